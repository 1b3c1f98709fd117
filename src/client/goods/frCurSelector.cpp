/*
 * A labelled combo box of one business's quick-access currencies. Item 0, "Выбрать...", carries no
 * id, and selecting it opens the full currency dialog. Programmatic changes set m_filling so that
 * the index handler ignores them. SetCurrency emits currencyChanged itself, and the handler emits
 * it after a user's pick. Currencies not in the list are inserted at position 1, just under
 * "Выбрать...", and made current.
 */
#include "frCurSelector.h"

#include "uFormApi_Crn.h"

#include "datasetmodel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace vl {

namespace {

// This is the text of the head item, which is recognised by its missing id rather than by this
// text.
const QString kChoose = QStringLiteral("Выбрать...");

// Ids travel in the list as item data; the "Выбрать..." entry has none.
QVariant idData(const Value &id)
{
    return DataSetModel::toVariant(id);
}

} // namespace

TfCurSelector::TfCurSelector(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fCurSelector"));
    lbCur = new QLabel(QStringLiteral("Валюта"), this);
    lbCur->setObjectName(QStringLiteral("lbCur"));
    cbCur = new QComboBox(this);
    cbCur->setObjectName(QStringLiteral("cbCur"));
    lbCur->setBuddy(cbCur);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbCur);
    layout->addWidget(cbCur, 1);
    cbCur->installEventFilter(this);

    // Index 0 with a null id is the "Выбрать..." entry, which opens the dialog. currencyChanged is
    // emitted whether or not a currency was picked there.
    connect(cbCur, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling)
            return;
        if (index == 0 && currencyAt(0).id.isNull())
            chooseFromDialog();
        emit currencyChanged();
    });
}

void TfCurSelector::LoadCurrencies(int idBusiness)
{
    // The business starts at -1, so the first real call always loads.
    if (idBusiness == m_business)
        return;
    m_business = idBusiness;
    // clear and addItem change the current index, and m_filling keeps those changes from reaching
    // the handler.
    m_filling = true;
    cbCur->clear();
    cbCur->addItem(kChoose);
    try {
        Q_ASSERT(CurrentSession());
        ClientDataSet cds;
        cds.setConnection(&CurrentSession()->rsCA());
        cds.setProviderName(QStringLiteral("dsCur2"));
        // The provider is asked for currencies with fast access and payment availability set to
        // true, for the given business.
        cds.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
        cds.addParam(QStringLiteral("@FastAccess")).value = true;
        cds.addParam(QStringLiteral("@AvForPay")).value = true;
        cds.addParam(QStringLiteral("@id_Bsn")).value = idBusiness;
        cds.open();
        for (cds.first(); !cds.eof(); cds.next())
            cbCur->addItem(cds.value(u"ShortName").toString(), idData(cds.value(u"Id_Currency")));
    } catch (...) {
        cbCur->setCurrentIndex(-1);
        m_filling = false;
        throw;
    }
    // The list ends with nothing selected, so the fill does not select "Выбрать..." and open the
    // dialog.
    cbCur->setCurrentIndex(-1);
    updateLineCount();
    m_filling = false;
}

TCurObj TfCurSelector::currencyAt(int index) const
{
    TCurObj obj;
    const QVariant stored = cbCur->itemData(index);
    // QComboBox returns an invalid QVariant for an out-of-range index, and "Выбрать..." stores
    // none. Both cases give an empty TCurObj with a Null id.
    if (index >= 0 && index < cbCur->count() && stored.isValid()) {
        obj.id = Value(stored.toLongLong());
        obj.Name = cbCur->itemText(index);
    }
    return obj;
}

void TfCurSelector::SetCurrency(const Value &idCurrency)
{
    // An empty value counts as Null. A Null id skips the list search but is still sent to the
    // server.
    const Value id = idCurrency.isEmpty() ? Value::null() : idCurrency;
    m_filling = true;
    const auto done = [this] {
        m_filling = false;
        emit currencyChanged();
    };
    if (!id.isNull()) {
        for (int i = 0; i < cbCur->count(); ++i) {
            // The Null check keeps the id-less "Выбрать..." row from matching.
            if (!currencyAt(i).id.isNull() && currencyAt(i).id == id) {
                cbCur->setCurrentIndex(i);
                done();
                return;
            }
        }
    }
    // CurByID gets the id followed by three Null slots. A result of 1 counts as found, and the
    // short name is then read from the third slot.
    QList<Value> args{id, Value::null(), Value::null(), Value::null()};
    Value found;
    try {
        Q_ASSERT(CurrentSession());
        found = CurrentSession()->rsCA().call(QStringLiteral("CurByID"), args);
    } catch (...) {
        // When the call throws, the flag is reset without emitting currencyChanged.
        m_filling = false;
        throw;
    }
    if (found.toInt() != 1) {
        cbCur->setCurrentIndex(-1);
    } else {
        // The head item is added first if the list was never filled, so that insertCurrency's
        // position 1 still sits below "Выбрать...".
        if (cbCur->count() == 0)
            cbCur->addItem(kChoose);
        insertCurrency(id, args.value(2).toString());
    }
    done();
}

Value TfCurSelector::GetCurrencyID() const
{
    const TCurObj obj = currencyAt(cbCur->currentIndex());
    return obj.id;
}

Value TfCurSelector::GetCurrencyName() const
{
    const Value id = GetCurrencyID();
    // A negative id also yields Null, not just an empty selection.
    if (id.isNull() || id.toInt() < 0)
        return Value::null();
    return Value(cbCur->currentText());
}

void TfCurSelector::chooseFromDialog()
{
    // The dialog is seeded with a Null id and is restricted to the business last loaded into the
    // list.
    Value id = Value::null();
    QString shortName;
    if (!SelectCurrency(id, shortName, m_business))
        return; // "Выбрать..." stays selected
    m_filling = true;
    // The search starts at 1 to skip "Выбрать...". A currency already in the list is selected
    // there instead of being inserted a second time.
    for (int i = 1; i < cbCur->count(); ++i) {
        if (currencyAt(i).id == id) {
            cbCur->setCurrentIndex(i);
            m_filling = false;
            return;
        }
    }
    insertCurrency(id, shortName);
    m_filling = false;
}

void TfCurSelector::insertCurrency(const Value &id, const QString &shortName)
{
    // Inserting at 1 keeps "Выбрать..." at the top, and each newly inserted currency pushes
    // earlier inserts down one place.
    cbCur->insertItem(1, shortName, idData(id));
    cbCur->setCurrentIndex(1);
    updateLineCount();
}

void TfCurSelector::updateLineCount()
{
    // The visible count follows the item count up to 20: 5 items show 5 rows, and 25 items show 20
    // with a scroll bar.
    cbCur->setMaxVisibleItems(qMin(cbCur->count(), 20));
}

bool TfCurSelector::eventFilter(QObject *watched, QEvent *event)
{
    // Escape clears the currency through SetCurrency, which also emits currencyChanged. The key is
    // consumed so that it does not reach the combo box or close a dialog.
    if (watched == cbCur && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        SetCurrency(Value::null());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vl
