/*
 * Lets the user pick one business from the server list "dsBsnByFunc", filtered by a function code
 * and the signed-in user. The constructor wires a read-only dataset to a table through
 * DataSetModel. load must run before the dialog is shown, because it fills the parameters and
 * opens the dataset. The grid's current row and the dataset cursor follow each other, so
 * currentBusiness and currentName read the row the user sees. SelectBusiness runs the whole
 * exchange and turns the three exits (OK, Отцепить, cancel) into its outputs.
 */
#include "uBsnSelector.h"

#include "common/session.h"
#include "codes.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include "datasetmodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vl {

TBsnSelector::TBsnSelector(QWidget *parent, bool offerDetach) : QDialog(parent)
{
    setObjectName(QStringLiteral("BsnSelector"));
    setWindowTitle(QStringLiteral("Выберите бизнес"));
    resize(360, 300);

    // A session must exist: its connection serves the list, and its user id fills @id_User in
    // load.
    Q_ASSERT(CurrentSession());
    cdsBsn.setConnection(&CurrentSession()->rsCA());
    cdsBsn.setProviderName(QStringLiteral("dsBsnByFunc"));
    cdsBsn.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsBsn.addParam(QStringLiteral("@UID"));
    cdsBsn.addParam(QStringLiteral("@id_User"));
    cdsBsn.setReadOnly(true);

    m_model = new DataSetModel(&cdsBsn, this);
    m_model->setFieldNames({QStringLiteral("Name")});
    grdBsn = new QTableView(this);
    grdBsn->setObjectName(QStringLiteral("grdBsn"));
    grdBsn->setModel(m_model);
    grdBsn->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdBsn->setSelectionMode(QAbstractItemView::SingleSelection);
    grdBsn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdBsn->verticalHeader()->hide();
    grdBsn->horizontalHeader()->setStretchLastSection(true);
    grdBsn->verticalHeader()->setDefaultSectionSize(grdBsn->fontMetrics().height() + 6);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnDetach = new QPushButton(QStringLiteral("Отцепить"), this);
    btnDetach->setObjectName(QStringLiteral("btnDetach"));
    btnDetach->setAutoDefault(false);
    btnDetach->setVisible(offerDetach);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDetach);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdBsn, 1);
    layout->addLayout(buttons);

    // OK on an empty list does nothing; the double click below checks the same. So an accepted
    // dialog always has a current row.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (!cdsBsn.isEmpty())
            accept();
    });
    // Ends with code 2, which SelectBusiness tells apart from Accepted (1) and Rejected (0).
    connect(btnDetach, &QPushButton::clicked, this, [this] { done(Detached); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click on a row (not on the titles) chooses it.
    connect(grdBsn, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && !cdsBsn.isEmpty())
            accept();
    });
    // The grid's current row and the dataset cursor follow each other.
    connect(grdBsn->selectionModel(), &QItemSelectionModel::currentRowChanged, m_model,
            [this](const QModelIndex &current) { m_model->setCurrentRow(current.row()); });
    // Compares rows first, so a move that came from the grid does not set the grid's index again
    // and the two connections do not feed each other. Row -1 leaves the grid as it is.
    connect(m_model, &DataSetModel::currentRowChanged, grdBsn, [this](int row) {
        if (row >= 0 && grdBsn->currentIndex().row() != row)
            grdBsn->setCurrentIndex(m_model->index(row, 0));
    });
    // After any model reset, OK is enabled again only when the list has rows.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateOk(); });
}

// Closes first so the new parameters are used on open. The wanted business becomes current; if
// locate cannot find it, the first row is taken, and the grid is moved to the same row.
void TBsnSelector::load(const Value &functionCode, const Value &business)
{
    cdsBsn.close();
    cdsBsn.setParamValue(QStringLiteral("@UID"), functionCode);
    cdsBsn.setParamValue(QStringLiteral("@id_User"), CurrentSession()->id_User);
    cdsBsn.open();
    if (Field *name = cdsBsn.findField(u"Name"))
        name->setDisplayLabel(QStringLiteral("Бизнес"));
    // Runs after the label is set, so the rebuilt column shows "Бизнес".
    m_model->refreshColumns();
    if (!cdsBsn.isEmpty()) {
        if (!cdsBsn.locate(QStringLiteral("id_business"), business))
            cdsBsn.first();
        grdBsn->setCurrentIndex(m_model->index(cdsBsn.currentRow(), 0));
    }
    updateOk();
}

Value TBsnSelector::currentBusiness() const
{
    return cdsBsn.isActive() && !cdsBsn.isEmpty() ? cdsBsn.value(u"id_business") : Value::null();
}

QString TBsnSelector::currentName() const
{
    return cdsBsn.isActive() && !cdsBsn.isEmpty() ? cdsBsn.value(u"Name").toString() : QString();
}

void TBsnSelector::updateOk()
{
    btnOK->setEnabled(cdsBsn.isActive() && !cdsBsn.isEmpty());
}

// With takeSingle and exactly one row, the dialog is never shown and that row is returned.
// Otherwise Отцепить gives true with a Null business and an empty name, and OK gives the current
// row. Any other ending gives false and leaves business and name untouched.
bool SelectBusiness(Value &business, QString &name, const Value &functionCode, bool takeSingle, bool offerDetach,
                    QWidget *owner)
{
    TBsnSelector dialog(input::dialogParent(owner), offerDetach);
    dialog.load(functionCode, business);
    if (takeSingle && dialog.cdsBsn.recordCount() == 1) {
        business = dialog.currentBusiness();
        name = dialog.currentName();
        return true;
    }
    const int result = execDialog(dialog);
    if (result == TBsnSelector::Detached) {
        business = Value::null();
        name.clear();
        return true;
    }
    if (result != QDialog::Accepted)
        return false;
    business = dialog.currentBusiness();
    name = dialog.currentName();
    return true;
}

} // namespace vl
