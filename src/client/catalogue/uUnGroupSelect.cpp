/*
 * Lets the user pick one group from the tree of a group kind within a business. The constructor
 * builds the kind's tree, and load fills it. OK, the Enter key and a double click on a group all
 * go through canAccept, which groupChanged also uses to keep OK enabled. SelectLCGroup runs the
 * dialog and reads the chosen id and name from the tree; installGroupSelector registers it.
 */
#include "uUnGroupSelect.h"

#include "frAccGroup.h"
#include "frMNGroup.h"
#include "frReprGroup.h"
#include "frWHGroup.h"

#include "common/messageservice.h"
#include "common/uInputBox.h"
#include "common/uInputQuery_AccGrp.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Maps the four group kinds to their tree classes. Any other kind throws, so no dialog is ever
// built without a tree.
TfGroupTree *makeTree(int kind, QWidget *parent)
{
    switch (kind) {
    case LCAccountGroup: return new TfAccGroup(parent);
    case LCWarehouseGroup: return new TfWHGroup(parent);
    case LCManufactureGroup: return new TfMNGroup(parent);
    case LCReprGroup: return new TfReprGroup(parent);
    default: throw Error(QStringLiteral("Неизвестный вид группы: %1").arg(kind));
    }
}

} // namespace

TUnGroupSelect::TUnGroupSelect(QWidget *parent, int kind) : QDialog(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("UnGroupSelect"));
    setWindowTitle(QStringLiteral("Выбор группы"));
    resize(320, 420);

    fGroup = makeTree(kind, this);
    fGroup->setObjectName(QStringLiteral("fGroup"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fGroup, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TUnGroupSelect::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(fGroup, &TfGroupTree::groupChanged, this, [this] { updateOk(); });
    // A double click on a group chooses it; on a business node it only opens or closes it.
    connect(fGroup->OrgTreeView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->type() == GroupTreeItem::Type && canAccept())
            accept();
    });
}

void TUnGroupSelect::load(const Value &business, const Value &group, const Value &markedGroup, bool showNoGroup,
                          bool showFullList)
{
    // Only the account tree takes a marked group; when markedGroup is Null or empty, it receives
    // -555 instead. The other trees ignore markedGroup.
    if (auto *acc = qobject_cast<TfAccGroup *>(fGroup))
        acc->ShowGroups(nullptr, group, business, false, true, showFullList, showNoGroup, -1,
                        markedGroup.isNullOrEmpty() ? Value(-555) : markedGroup);
    else
        fGroup->ShowGroups(nullptr, group, business, false, true, showFullList, showNoGroup, -1);
    updateOk();
}

// Refuses when there is no current node. In the account tree, it also refuses a selection the tree
// reports as marked.
bool TUnGroupSelect::canAccept() const
{
    if (!fGroup->OrgTreeView->currentItem())
        return false;
    if (auto *acc = qobject_cast<TfAccGroup *>(fGroup))
        return !acc->SelectionMarked();
    return true;
}

void TUnGroupSelect::updateOk()
{
    btnOK->setEnabled(canAccept());
}

void TUnGroupSelect::accept()
{
    if (!canAccept())
        return;
    QDialog::accept();
}

bool SelectLCGroup(int kind, const Value &business, Value &group, const Value &markedGroup, bool showNoGroup,
                   bool showFullList, QString &name)
{
    TUnGroupSelect dialog(input::dialogParent(nullptr), kind);
    dialog.load(business, group, markedGroup, showNoGroup, showFullList);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    // Read only after OK, so a node is current. On cancel, group and name stay as they were.
    group = Value(dialog.fGroup->SelectedGroupId());
    name = dialog.fGroup->SelectedGroupName();
    return true;
}

void installGroupSelector()
{
    setSelectLCGroup(&SelectLCGroup);
}

} // namespace vl
