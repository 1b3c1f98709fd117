/*
 * The time-cost tab of an order: a client dataset over the "dsTime" provider, with a calculated
 * difference and sums, shown in an editable grid whose footer totals the planned and actual time.
 * Before each post, the decimal hours the user typed (Val2, ValPlan2) become durations (Val,
 * ValPlan), and the durations are turned back into hours so both forms agree. Open attaches the
 * duration text and the number formats to the fields after each open. setLook decides which
 * columns are read-only, and ClearZeroDurations is meant to run before a save. Ctrl+Delete and
 * Enter on the grid view go through eventFilter to DeleteRow and PostEdits.
 */
#include "frInvTime.h"

#include "invgrid.h"
#include "invrows.h"

#include "common/session.h"
#include "codes.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/waitcursor.h"

#include "duration.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

namespace vl {

namespace {

// Field, title and width, then hidden, footer sum and number format in InvColumn order.
// TimePricePlan, SummPlan and rrrPPP are hidden. ValPlan2, SummPlan, Val2, SummF and rrrPPP get
// footer sums.
const InvColumn kColumns[] = {
    {u"LName", u"Линия", 153},
    {u"Name", u"Действие", 209},
    {u"ValPlan2", u"План|Время (доли часов)", 79, false, true, u"0.00"},
    {u"ValPlan", u"План|Время (часов:минут)", 86},
    {u"TimePricePlan", u"План|Цена часа", 72, true, false, u"0.00"},
    {u"SummPlan", u"План|Сумма", 71, true, true, u"0.00"},
    {u"Val2", u"Факт|Время (доли часов)", 85, false, true, u"0.00"},
    {u"Val", u"Факт|Время (часов:минут)", 80},
    {u"SummF", u"Факт|Сумма", 71, false, true, u"0.00"},
    {u"rrr", u"Разница|В часах", 100},
    {u"rrrPPP", u"Разница|Сумма", 80, true, true, u"0.00"},
};

} // namespace

TfInvTime::TfInvTime(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fInvTime"));
    cdsTime.setObjectName(QStringLiteral("cdsTime"));
    cdsTime.setProviderName(QStringLiteral("dsTime"));
    cdsTime.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsTime.addParam(QStringLiteral("@id_Project"));
    // onCalcFields fills these per row from Val, ValPlan and TimePricePlan through timeRowFigures.
    // The text of rrr comes from the handler set in Open, not from its DateTime value.
    cdsTime.addCalculatedField(QStringLiteral("rrr"), FieldType::DateTime);
    cdsTime.addCalculatedField(QStringLiteral("SummPlan"), FieldType::Float);
    cdsTime.addCalculatedField(QStringLiteral("SummF"), FieldType::Float);
    cdsTime.addCalculatedField(QStringLiteral("rrrPPP"), FieldType::Float);
    cdsTime.onCalcFields = [](CalcRow &row) {
        const TimeRowFigures f = timeRowFigures(row.value(u"Val"), row.value(u"ValPlan"), row.value(u"TimePricePlan"));
        row.setValue(u"rrr", f.rrr);
        row.setValue(u"SummPlan", f.summPlan);
        row.setValue(u"SummF", f.summF);
        row.setValue(u"rrrPPP", f.rrrPPP);
    };
    // Typed hours become the durations; the hours shown are those of the durations again.
    cdsTime.beforePost = [](ClientDataSet &ds) {
        // Both typed values are checked before any field changes, so a refused value throws and
        // leaves the row untouched. PostGridEdits catches that Error and shows it.
        for (const char16_t *typed : {u"Val2", u"ValPlan2"})
            if (const auto problem = checkTypedHours(ds.value(typed)))
                throw Error(*problem);
        const TimeDurations d =
            applyTypedHours(ds.value(u"Val"), ds.value(u"Val2"), ds.value(u"ValPlan"), ds.value(u"ValPlan2"));
        // Each field is written only when the derived value differs from the stored one.
        if (!(d.val == ds.value(u"Val")))
            ds.setValue(u"Val", d.val);
        if (!(d.valPlan == ds.value(u"ValPlan")))
            ds.setValue(u"ValPlan", d.valPlan);
        // No price is passed, since only the hours are read from the result.
        const TimeRowFigures f = timeRowFigures(d.val, d.valPlan, Value::null());
        if (!(f.val2 == ds.value(u"Val2")))
            ds.setValue(u"Val2", f.val2);
        if (!(f.valPlan2 == ds.value(u"ValPlan2")))
            ds.setValue(u"ValPlan2", f.valPlan2);
    };

    btnExcel = form::named(new QPushButton(QStringLiteral("В Excel"), this), "btnExcel");
    grdTime = form::named(new DataGrid(this), "grdTime");
    grdTime->setReadOnly(false);
    // The one footer row holds the time totals and the column sums.
    grdTime->setFooterRowCount(1);
    buildColumns();
    grdTime->setDataSet(&cdsTime);
    form::on(this, form::column({form::row({form::Stretch{1}, btnExcel}, {QMargins(4, 4, 4, 0), -1}), {grdTime, 1}},
                                {QMargins(), -1}));

    PostOnEnter(grdTime, cdsTime, this);
    // Ctrl+Delete and Enter on the table view reach eventFilter only through this filter.
    grdTime->view()->installEventFilter(this);
    // The totals are recomputed after a reopen and after every row change.
    connect(&cdsTime, &ClientDataSet::reset, this, &TfInvTime::updateTotals);
    connect(&cdsTime, &ClientDataSet::rowChanged, this, &TfInvTime::updateTotals);
}

bool TfInvTime::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdTime->view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Ctrl alone with Delete counts. Returning true consumes the key, so the view never
        // handles it.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            runGuarded([this] { DeleteRow(); });
            return true;
        }
        // Enter without modifiers (the keypad flag is ignored) posts only while a row is being
        // edited. Any other Enter falls through to the view.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && cdsTime.isEditing()) {
            PostEdits();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Sums the durations of every row. A row whose value gives no hours adds nothing. For example,
// rows of 1.5 and 23 hours total 24.5 hours, written by duration::text. With no duration in any
// row, the footer is empty.
void TfInvTime::updateTotals()
{
    for (const char16_t *f : {u"ValPlan", u"Val"}) {
        double hours = 0;
        bool any = false;
        // An inactive dataset leaves both footers empty.
        if (cdsTime.isActive()) {
            const int field = cdsTime.fieldIndex(f);
            for (int r = 0; r < cdsTime.recordCount(); ++r)
                if (const auto h = duration::hours(cdsTime.valueAt(r, field))) {
                    hours += *h;
                    any = true;
                }
        }
        grdTime->findColumnByField(f)->setFooterText(any ? duration::text(duration::fromHours(hours)) : QString());
    }
    grdTime->updateFooters();
}

void TfInvTime::buildColumns()
{
    AddInvColumns(grdTime, kColumns);
    for (const char16_t *f : {u"ValPlan", u"Val", u"rrr"})
        grdTime->findColumnByField(f)->setAlignment(Qt::AlignRight);
    // The planned and actual time of all rows, across midnight and past a day.
    for (const char16_t *f : {u"ValPlan", u"Val"}) {
        DataGridColumn *col = grdTime->findColumnByField(f);
        GridFooter footer;
        // A text footer, filled by updateTotals instead of a sum, because these columns hold
        // durations.
        footer.kind = GridFooter::Kind::Text;
        footer.alignment = Qt::AlignRight;
        col->setFooter(footer);
    }
    // Applies the stored look so the new columns get their read-only state.
    setLook(m_look);
}

void TfInvTime::Open(int orderId)
{
    WaitCursor wait;
    // Closed first, so the connection and the order parameter can be set before reopening.
    cdsTime.close();
    cdsTime.setConnection(&CurrentSession()->rsCA());
    cdsTime.setParamValue(QStringLiteral("@id_Project"), Value(orderId));
    cdsTime.open();
    // The handlers are attached after open, on the fields of the opened dataset.
    const auto durationText = [](const RowView &, const Value &v) { return duration::text(v); };
    cdsTime.fieldByName(u"Val").setTextHandler(durationText);
    cdsTime.fieldByName(u"ValPlan").setTextHandler(durationText);
    // rrr ignores its own value and shows the difference that timeRowFigures derives from Val and
    // ValPlan.
    cdsTime.fieldByName(u"rrr").setTextHandler([](const RowView &row, const Value &) {
        return timeRowFigures(row.value(u"Val"), row.value(u"ValPlan"), Value::null()).difference;
    });
    for (const char16_t *f : {u"Val2", u"ValPlan2"}) {
        cdsTime.fieldByName(f).setDisplayFormat(QStringLiteral("0.00"));
        // Shown with two decimals; edited with up to two and no trailing zeros.
        cdsTime.fieldByName(f).setEditFormat(QStringLiteral("0.##"));
    }
    updateTotals();
}

void TfInvTime::setLook(const OrderLook &look)
{
    m_look = look;
    for (int i = 0; i < grdTime->columnCount(); ++i) {
        DataGridColumn &col = grdTime->column(i);
        // A column is editable only when timeColumnEditable allows its field under this look.
        col.setReadOnly(!timeColumnEditable(look, col.fieldName()));
    }
}

bool TfInvTime::PostEdits()
{
    return PostGridEdits(cdsTime);
}

void TfInvTime::DeleteRow()
{
    // Nothing is deleted when there are no rows, when the time is read-only, or when the plan is
    // fixed.
    if (cdsTime.isEmpty() || m_look.timeReadOnly || m_look.planFixed)
        return;
    if (!ask(deleteTimeRowQuestion(cdsTime.value(u"Name").toString())))
        return;
    // A pending edit is cancelled so it is not posted by the deletion.
    if (cdsTime.isEditing())
        cdsTime.cancel();
    cdsTime.deleteRecord();
}

void TfInvTime::ClearZeroDurations()
{
    if (!cdsTime.isActive())
        return;
    cdsTime.checkBrowseMode();
    // The current row is restored after the walk, which moves through every record.
    const Bookmark here = cdsTime.bookmark();
    for (int r = 0; r < cdsTime.recordCount(); ++r) {
        // setRecNo is 1-based, so row r is record r + 1.
        cdsTime.setRecNo(r + 1);
        bool changed = false;
        for (const char16_t *f : {u"Val", u"ValPlan"}) {
            const Value v = cdsTime.value(f);
            // A non-empty value that durationToSave turns into null is a zero duration and is
            // cleared.
            if (!v.isNullOrEmpty() && durationToSave(v).isNull()) {
                // The row enters edit once and is posted once, however many of its fields are
                // cleared.
                if (!changed)
                    cdsTime.edit();
                changed = true;
                cdsTime.setValue(f, Value::null());
            }
        }
        if (changed)
            cdsTime.post();
    }
    cdsTime.gotoBookmark(here);
}

} // namespace vl
