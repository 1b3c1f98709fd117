/*
 * Shows and edits the goods lines of one operation. A client dataset is filled from the "dsLcWare"
 * provider by operation id and bound to a grid. A toolbar's four actions add, remove, price-by-sum
 * and clear lines. Every open, post and delete on the dataset runs updateState, which enables the
 * actions and decides whether the quantity and measure footers can show a total. The operation's
 * header record, set through setOperation, supplies direction, warehouses, business and offset
 * currency; AddWare refuses to run until checkHeader finds them. Goods are picked through the
 * replaceable chooseGoods callback.
 */
#include "frOperWareLines.h"

#include "uOperMesSelector.h"

#include "common/session.h"
#include "codes.h"
#include "catalogue/uLCSelectorUn.h"
#include "common/datagrid.h"
#include "common/foMyFuncDs.h"
#include "common/messageservice.h"
#include "common/uInputBoxDigit.h"
#include "common/waitcursor.h"

#include <QAction>
#include <QPalette>
#include <QToolBar>
#include <QVBoxLayout>

namespace vl {

namespace {

// Field names shared by the grid columns, the cell hook, CellMissing and the footers; kSumm is the
// calculated line sum, not a stored field.
const QString kAmount = QStringLiteral("AmountOper");
const QString kPrice = QStringLiteral("PriceOper");
const QString kSumm = QStringLiteral("SummOper2");
const QString kSummSys = QStringLiteral("SummSys");
const QString kMeasureName = QStringLiteral("MeasureName");
const QString kWareName = QStringLiteral("WareName");

// Wraps a text in double quotes for messages: a ware name X becomes "X".
QString quoted(const QString &text)
{
    return QStringLiteral("\"") + text + u'"';
}

} // namespace

TfOperWareLines::TfOperWareLines(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fOperWareLines"));

    // The lines read through the current session's connection, so a session must exist before the
    // widget is built.
    Q_ASSERT(CurrentSession());
    cdsOperWare.setConnection(&CurrentSession()->rsCA());
    cdsOperWare.setProviderName(QStringLiteral("dsLcWare"));
    // The provider takes a result parameter and the operation id; OpenLines fills the id before
    // each open.
    cdsOperWare.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsOperWare.addParam(QStringLiteral("@id_LC_Oper"));
    cdsOperWare.addCalculatedField(kSumm, FieldType::Float).setDisplayFormat(QStringLiteral("#,##0.00"));
    cdsOperWare.addCalculatedField(QStringLiteral("Numb"), FieldType::Integer);
    // Line sum is amount times price: amount 3, price 2.5 gives 7.5. With a zero amount the price
    // itself is shown as the sum: amount 0, price 40 gives 40.
    cdsOperWare.onCalcFields = [](CalcRow &row) {
        const double amount = row.value(u"AmountOper").toDouble();
        const Value price = row.value(u"PriceOper");
        row.setValue(u"SummOper2", amount != 0 ? Value(amount * price.toDouble()) : price);
    };
    // Any change to the set of rows re-evaluates the actions and the footers.
    cdsOperWare.afterPost = [this](ClientDataSet &) { updateState(); };
    cdsOperWare.afterDelete = [this](ClientDataSet &) { updateState(); };
    cdsOperWare.afterOpen = [this](ClientDataSet &) { updateState(); };

    // The default chooser preselects the current goods so the selector opens on them, and limits
    // it to the goods kind and the given warehouse. On cancel it returns false and leaves id and
    // name untouched.
    chooseGoods = [](const Value &business, const Value &warehouse, const Value &preselect, Value &id, QString &name) {
        TSelectedObj sel;
        if (!preselect.isNullOrEmpty()) {
            sel.id = preselect;
            sel.Kind = LCGoods;
        }
        if (!SelectLCObjectInBsn(int(business.toInt()), sel, Value(0), true, int(warehouse.toInt()),
                                 lcKindBit(LCGoods)))
            return false;
        id = sel.id;
        name = sel.Name;
        return true;
    };

    tbWare = new QToolBar(this);
    aAddWare = tbWare->addAction(QStringLiteral("Добавить товар"));
    aDelWare = tbWare->addAction(QStringLiteral("Убрать товар"));
    aSetSumm = tbWare->addAction(QStringLiteral("Ввести сумму товара"));
    aClear = tbWare->addAction(QStringLiteral("Очистить"));
    aAddWare->setObjectName(QStringLiteral("aAddWare"));
    aDelWare->setObjectName(QStringLiteral("aDelWare"));
    aSetSumm->setObjectName(QStringLiteral("aSetSumm"));
    aClear->setObjectName(QStringLiteral("aClear"));
    // The toolbar always appends; replacing the current goods comes only from a double click on
    // the name column.
    connect(aAddWare, &QAction::triggered, this, [this] { AddWare(false); });
    connect(aDelWare, &QAction::triggered, this, &TfOperWareLines::RemoveLine);
    connect(aSetSumm, &QAction::triggered, this, &TfOperWareLines::EnterLineSum);
    connect(aClear, &QAction::triggered, this, &TfOperWareLines::ClearLines);

    grdOperWare = new DataGrid(this);
    grdOperWare->setObjectName(QStringLiteral("grdOperWare"));
    grdOperWare->setDataSet(&cdsOperWare);
    // Numb has no stored value; the cell hook writes the row index plus one as its text.
    grdOperWare->addColumn(QStringLiteral("Numb"), QStringLiteral("№№"), 30).setReadOnly(true);
    grdOperWare->addColumn(kWareName, QStringLiteral("Наименование"), 220).setReadOnly(true);
    grdOperWare->addColumn(kAmount, QStringLiteral("Кол-во"), 70).setFooterSum();
    grdOperWare->addColumn(kMeasureName, QStringLiteral("Ед. изм"), 60).setReadOnly(true);
    grdOperWare->addColumn(kPrice, QStringLiteral("Цена"), 80);
    auto &summ = grdOperWare->addColumn(kSumm, QStringLiteral("Сумма"), 90);
    summ.setReadOnly(true);
    summ.setFooterSum();
    grdOperWare->addColumn(kSummSys, QStringLiteral("Зачтено"), 80).setFooterSum();
    grdOperWare->setFooterRowCount(1);
    // Runs per painted cell. It numbers rows from 1. It greys the column not used for settlement:
    // the offset sum when the currency is the same, price and sum when it differs. It tints every
    // cell that CellMissing reports.
    grdOperWare->setCellStyleHook([this](const GridCellInfo &cell, GridCellStyle &style) {
        const QString &name = cell.column.fieldName();
        if (name == u"Numb")
            style.text = QString::number(cell.row + 1);
        // Evaluated for each cell, so an otherCurrency callback is called on every repaint.
        const bool other = settledInOtherCurrency();
        if ((name == kSummSys && !other) || ((name == kSumm || name == kPrice) && other))
            style.textColor = palette().color(QPalette::Disabled, QPalette::Text);
        // The grid has no frame hook; a red tint marks the cell that still needs a value.
        if (CellMissing(cell.row, name))
            style.background = QColor(255, 200, 200);
    });
    // The "..." of the goods and measure columns: a double click on the cell.
    connect(grdOperWare, &DataGrid::dataDoubleClicked, this, [this](int, int column) {
        // The signal gives a column index, which is mapped to its field; double clicks on other
        // columns do nothing.
        const QString &name = grdOperWare->column(column).fieldName();
        if (name == kWareName)
            AddWare(true);
        else if (name == kMeasureName)
            ChooseMeasure();
    });

    // Toolbar above the grid, with the grid taking all the extra height.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tbWare);
    layout->addWidget(grdOperWare, 1);
    // Sets the initial state while the dataset is still closed: only adding is enabled, with a
    // quantity footer sum and no measure text.
    updateState();
}

void TfOperWareLines::setFocusControls(QWidget *direction, QWidget *ownObject, QWidget *otherObject)
{
    // Only stored; checkHeader moves the focus to these when a header value is missing, and any
    // may be null.
    m_focusDirection = direction;
    m_focusOwn = ownObject;
    m_focusOther = otherObject;
}

void TfOperWareLines::OpenLines(const Value &idOper)
{
    // Closing first makes open query again with the new id; afterOpen then refreshes the state.
    cdsOperWare.close();
    cdsOperWare.setParamValue(QStringLiteral("@id_LC_Oper"), idOper);
    cdsOperWare.open();
}

void TfOperWareLines::setReadOnly(bool on)
{
    m_readOnly = on;
    // The grid stops accepting edits; updateState then disables the actions.
    grdOperWare->setReadOnly(on);
    updateState();
}

bool TfOperWareLines::settledInOtherCurrency() const
{
    // The editor's callback wins. Otherwise a set Id_CurrencySys in the header record means
    // another currency. With no header record, or one that is closed or empty, the answer is
    // false.
    if (otherCurrency)
        return otherCurrency();
    return m_oper && m_oper->isActive() && !m_oper->isEmpty() && !m_oper->value(u"Id_CurrencySys").isNullOrEmpty();
}

double TfOperWareLines::TotalSumm() const
{
    // Sums the calculated line sums of all rows; a closed dataset gives 0.
    return cdsOperWare.isActive() ? cdsOperWare.sum(kSumm).toDouble() : 0;
}

bool TfOperWareLines::CellMissing(int row, const QString &fieldName) const
{
    // Rows outside the data are never reported as missing.
    if (row < 0 || row >= cdsOperWare.recordCount())
        return false;
    const RowView r = cdsOperWare.rowAt(row);
    // A zero price or quantity always counts as missing; a zero offset sum counts only when
    // settled in another currency.
    if (fieldName == kPrice || fieldName == kAmount)
        return r.value(fieldName).toDouble() == 0;
    if (fieldName == kSummSys)
        return settledInOtherCurrency() && r.value(fieldName).toDouble() == 0;
    return false;
}

bool TfOperWareLines::checkHeader()
{
    // Shows the error, focuses the matching control if one was set, and returns false so a check
    // can return it directly.
    const auto refuse = [](QWidget *focus, const QString &text, const QString &caption) {
        showErrorBox(text, caption);
        if (focus)
            focus->setFocus();
        return false;
    };
    // Checks in order, stopping at the first failure: the operation type, then the own side
    // (warehouse, manufacture or account), then the other side (representative, external
    // warehouse, manufacture or account).
    if (!m_oper || m_oper->isEmpty() || m_oper->value(u"OperTypeIn").isNullOrEmpty())
        return refuse(m_focusDirection, QStringLiteral("Не выбран тип операции"),
                      QStringLiteral("Сначала выберите тип операции"));
    if (m_oper->value(u"id_Warehouse").isNullOrEmpty() && m_oper->value(u"id_Manufact").isNullOrEmpty()
        && m_oper->value(u"id_Acc").isNullOrEmpty())
        return refuse(m_focusOwn, QStringLiteral("Не введен склад"), QStringLiteral("Сначала выберите склад"));
    if (m_oper->value(u"id_Repr").isNullOrEmpty() && m_oper->value(u"id_Warehouse_Ext").isNullOrEmpty()
        && m_oper->value(u"id_Manufact_Ext").isNullOrEmpty() && m_oper->value(u"id_Acc_Ext").isNullOrEmpty())
        return refuse(m_focusOther, QStringLiteral("Не введен получатель"),
                      QStringLiteral("Сначала выберите получателя"));
    return true;
}

void TfOperWareLines::focusQuantity()
{
    // The quantity column becomes current, so the user types the amount next.
    if (DataGridColumn *c = grdOperWare->findColumnByField(kAmount))
        grdOperWare->setCurrentColumn(c->index());
    grdOperWare->setFocus();
}

void TfOperWareLines::AddWare(bool replace)
{
    if (!checkHeader())
        return;
    // Replacing needs a current line; with no lines it becomes an append.
    if (replace && cdsOperWare.isEmpty())
        replace = false;
    // The current goods preselect the chooser and are compared against for the duplicate check.
    const Value current = cdsOperWare.isEmpty() ? Value::null() : cdsOperWare.value(u"id_Goods");
    // Incoming operations take goods from the external warehouse, others from the own one. A
    // missing warehouse is passed as -1.
    const bool incoming = m_oper->value(u"OperTypeIn").toBool();
    Value warehouse = m_oper->value(incoming ? u"id_Warehouse_Ext" : u"id_Warehouse");
    if (warehouse.isNullOrEmpty())
        warehouse = Value(-1);

    Value id;
    QString name;
    {
        // The wait cursor lasts only while the chooser runs; the block ends it before any message
        // box.
        WaitCursor wait;
        if (!chooseGoods || !chooseGoods(m_oper->value(u"id_business"), warehouse, current, id, name))
            return;
    }
    // Even after a successful choice, a read-only widget writes nothing.
    if (m_readOnly)
        return;
    // Replacing goods with the same goods skips the warning. The lookup returns id only when some
    // line already has these goods.
    const bool sameGoods = replace && id == current;
    if (!sameGoods && cdsOperWare.lookup(QStringLiteral("id_Goods"), {id}, QStringLiteral("id_Goods")) == id) {
        const auto answer = messageBox(QStringLiteral("Этот товар уже выбран. Вы можете не добавлять его повторно, а "
                                                      "просто изменить его количество.\r\nДобавить повторно?"),
                                       QStringLiteral("Этот товар уже выбран"), QMessageBox::Warning,
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // On No, the focus moves to the quantity instead, so the user can raise the amount of the
        // existing line.
        if (answer != QMessageBox::Yes) {
            focusQuantity();
            return;
        }
    }
    // Replace edits the current row; otherwise a new row is appended.
    if (replace)
        cdsOperWare.edit();
    else
        cdsOperWare.append();
    cdsOperWare.setValue(u"id_Goods", id);
    cdsOperWare.setValue(u"WareName", name);
    QList<Value> args{id, Value::null(), Value::null()};
    // Passes the goods id with two output slots. A result of 1 means args[1] and args[2] hold the
    // measure id and name, and the factor starts at 1. On any other result the measure fields are
    // not written.
    if (CurrentSession()->rsCA().call(QStringLiteral("PL_WareMeasureGet"), args).toInt() == 1) {
        cdsOperWare.setValue(u"id_Measure", args[1]);
        cdsOperWare.setValue(u"MeasureName", args[2]);
        cdsOperWare.setValue(u"RealKoef", 1.0);
    }
    // Posting fires afterPost, so the state and footers follow.
    cdsOperWare.post();
    focusQuantity();
}

void TfOperWareLines::ChooseMeasure()
{
    // Nothing happens without a line that has goods, or in read-only mode.
    if (cdsOperWare.isEmpty() || cdsOperWare.value(u"id_Goods").isNullOrEmpty() || m_readOnly)
        return;
    Value id;
    QString shortName;
    double factor = 1;
    // The selector gets the goods and their current measure. On cancel the line is left unchanged.
    if (!SelectOperMeasure(this, cdsOperWare.value(u"id_Goods"), cdsOperWare.value(u"id_Measure"), id, shortName,
                           factor))
        return;
    cdsOperWare.edit();
    // The old factor is read before it is overwritten, because the recount needs it.
    const Value oldKoef = cdsOperWare.value(u"RealKoef");
    cdsOperWare.setValue(u"MeasureName", shortName);
    cdsOperWare.setValue(u"id_Measure", id);
    cdsOperWare.setValue(u"RealKoef", factor);
    const Value price = cdsOperWare.value(u"PriceOper");
    // A zero factor cannot recount anything; the price stays as typed.
    if (!oldKoef.isNullOrEmpty() && oldKoef.toDouble() != 0 && !price.isNullOrEmpty()) {
        // New price is the new factor divided by the old factor, times the price. Old factor 1,
        // new 12, price 5 gives 60. On No the factor still changes but the price stays.
        const double recounted = factor / oldKoef.toDouble() * price.toDouble();
        if (messageBox(QStringLiteral("Вы изменили единицу измерения. Пересчитать ")
                           + quoted(QStringLiteral("Цену за единицу")) + u'?',
                       QStringLiteral("Изменена единица измерения"), QMessageBox::Question,
                       QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes)
            cdsOperWare.setValue(u"PriceOper", recounted);
    }
    // One post covers the new measure and any recounted price.
    cdsOperWare.post();
}

void TfOperWareLines::EnterLineSum()
{
    if (cdsOperWare.isEmpty() || m_readOnly)
        return;
    // A zero quantity cannot turn a sum into a price, so nothing is asked.
    const double amount = cdsOperWare.value(u"AmountOper").toDouble();
    if (amount == 0)
        return;
    // The input starts from the line's current calculated sum.
    Value sum = cdsOperWare.value(kSumm);
    if (!InputNumber(this, QStringLiteral("Сумма товара ") + quoted(cdsOperWare.value(u"WareName").toString()),
                     QStringLiteral("Сумма"), sum))
        return;
    cdsOperWare.edit();
    // Price is sum divided by quantity: 100 for 4 gives 25. The line sum is then recalculated from
    // it.
    cdsOperWare.setValue(u"PriceOper", sum.toDouble() / amount);
    cdsOperWare.post();
}

void TfOperWareLines::RemoveLine()
{
    if (cdsOperWare.isEmpty() || m_readOnly)
        return;
    // The line is deleted only after confirmation; afterDelete refreshes the state.
    if (ask(removalQuestion(QStringLiteral("Удалить товар ") + quoted(cdsOperWare.value(u"WareName").toString()) + u'?',
                            QStringLiteral("Подтвердите удаление"), QMessageBox::Warning)))
        cdsOperWare.deleteRecord();
}

void TfOperWareLines::ClearLines()
{
    if (cdsOperWare.isEmpty() || m_readOnly)
        return;
    if (!ask(removalQuestion(QStringLiteral("Очистить перечень товаров?"), QStringLiteral("Подтвердите очистку"),
                             QMessageBox::Warning)))
        return;
    // Deletes from the first record until none remain; each deletion fires afterDelete.
    while (!cdsOperWare.isEmpty()) {
        cdsOperWare.first();
        cdsOperWare.deleteRecord();
    }
}

void TfOperWareLines::CopyLinesAsNew()
{
    // The state is refreshed afterwards so that the actions and footers match the copied lines.
    CopyWareLinesAsNew(cdsOperWare);
    updateState();
}

void TfOperWareLines::updateState()
{
    // There are lines only when the dataset is open and has at least one row.
    const bool any = cdsOperWare.isActive() && !cdsOperWare.isEmpty();
    // Adding depends on read-only alone; the other commands also need a line.
    aAddWare->setEnabled(!m_readOnly);
    aDelWare->setEnabled(any && !m_readOnly);
    aSetSumm->setEnabled(any && !m_readOnly);
    aClear->setEnabled(any && !m_readOnly);

    // Compares each row's id_Measure with the first row's and stops at the first difference. No
    // lines, or one line, leaves it true.
    m_oneMeasure = true;
    if (any) {
        const int f = cdsOperWare.fieldIndex(QStringLiteral("id_Measure"));
        const Value first = cdsOperWare.valueAt(0, f);
        for (int r = 1; r < cdsOperWare.recordCount() && m_oneMeasure; ++r)
            m_oneMeasure = Value::compare(cdsOperWare.valueAt(r, f), first) == 0;
    }
    // Quantities in different measures do not add up: no total, no unit.
    DataGridColumn *amount = grdOperWare->findColumnByField(kAmount);
    DataGridColumn *measure = grdOperWare->findColumnByField(kMeasureName);
    // The quantity total appears only when all lines share one measure; otherwise the footer is
    // emptied.
    if (m_oneMeasure)
        amount->setFooterSum();
    else
        amount->setFooter(GridFooter{});
    // Shows the shared measure's name from the first row, or nothing when there are no lines or
    // the measures differ.
    measure->setFooterText(m_oneMeasure && any ? cdsOperWare.valueAt(0, cdsOperWare.fieldIndex(kMeasureName)).toString()
                                               : QString());
    // Redraws the footers after the changes above.
    grdOperWare->updateFooters();
}

} // namespace vl
