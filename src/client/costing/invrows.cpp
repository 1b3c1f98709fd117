/*
 * Computes the displayed figures of an order's time and raw-material rows and the sums that a cost
 * model reads from their datasets. Durations are date-time Values converted to and from hours
 * through the duration functions. Typed hours replace a duration only when they differ from it, so
 * an untouched duration keeps its precision. PlanHours reads the time dataset by index, while
 * PlanRawCost and SemiSum go through forEveryRow, which lifts any filter for the walk and then
 * restores it and the bookmark.
 */
#include "invrows.h"

#include "convert.h"
#include "duration.h"

#include <cmath>

namespace vl {

namespace {

Value hoursOrNull(const Value &d)
{
    const auto h = duration::hours(d);
    return h ? Value(*h) : Value::null();
}

Value typed(const Value &d, const Value &hours)
{
    if (hours.isNullOrEmpty())
        return Value::null();
    const auto current = duration::hours(d);
    // The 1e-9 tolerance keeps a round trip through hours from rewriting the stored value.
    if (current && std::abs(*current - hours.toDouble()) < 1e-9)
        return d; // unchanged: the stored duration stays to the millisecond
    return duration::fromHours(hours.toDouble());
}

Value product(const Value &a, const Value &b)
{
    // A missing factor gives Null rather than 0, so a row without a price shows empty sums.
    if (a.isNullOrEmpty() || b.isNullOrEmpty())
        return Value::null();
    return a.toDouble() * b.toDouble();
}

// Every row of a dataset, whatever its filter; the filter and the current row stay.
template <class F>
void forEveryRow(ClientDataSet &ds, F &&f)
{
    if (!ds.isActive())
        return;
    if (!ds.isFiltered()) {
        for (int i = 0; i < ds.recordCount(); ++i)
            f(ds.rowAt(i));
        return;
    }
    // Restore is declared after still, so its destructor runs first. It reapplies the filter and
    // returns to the saved row even if f throws.
    const ControlsDisabler still(ds);
    struct Restore {
        ClientDataSet &ds;
        Bookmark current;
        ~Restore()
        {
            ds.setFiltered(true);
            if (current.isValid())
                ds.gotoBookmark(current);
        }
    } restore{ds, ds.bookmark()};
    // With the filter off, recordCount and rowAt cover every row.
    ds.setFiltered(false);
    for (int i = 0; i < ds.recordCount(); ++i)
        f(ds.rowAt(i));
}

} // namespace

TimeDurations applyTypedHours(const Value &val, const Value &val2, const Value &valPlan, const Value &valPlan2)
{
    return {typed(val, val2), typed(valPlan, valPlan2)};
}

std::optional<QString> checkTypedHours(const Value &hours)
{
    if (hours.isNullOrEmpty())
        return std::nullopt;
    const double h = hours.toDouble();
    // The accepted range is [0, 840): 840 itself is rejected, and Null is accepted.
    if (h < 0 || h >= kMaxTypedHours)
        return QStringLiteral("Время должно быть от 0 до %1 часов").arg(int(kMaxTypedHours));
    return std::nullopt;
}

TimeRowFigures timeRowFigures(const Value &val, const Value &valPlan, const Value &price)
{
    TimeRowFigures f;
    f.val2 = hoursOrNull(val);
    f.valPlan2 = hoursOrNull(valPlan);
    // The time-of-day and hour differences are filled only when both hours exist. For example, a
    // plan of 5 and a fact of 3.5 give "1.50".
    if (!f.val2.isNull() && !f.valPlan2.isNull()) {
        f.rrr = duration::timeOfDayDifference(valPlan.toDateTime(), val.toDateTime());
        f.difference = formatFloat(f.valPlan2.toDouble() - f.val2.toDouble(), u"0.00");
    }
    f.summPlan = product(f.valPlan2, price);
    f.summF = product(f.val2, price);
    // Missing hours count as 0 here. For example, price 100, plan 5 and fact Null give 500.
    if (!price.isNullOrEmpty())
        f.rrrPPP = price.toDouble() * (nullToZero(f.valPlan2) - nullToZero(f.val2));
    return f;
}

Value durationToSave(const Value &d)
{
    // Only a DateTime whose duration is zero becomes Null; values of any other type pass
    // unchanged.
    if (d.type() == ValueType::DateTime && duration::isZero(d.toDateTime()))
        return Value::null();
    return d;
}

RawRowFigures rawRowFigures(const Value &amountPlan, const Value &pricePlan, const Value &amount, const Value &summ,
                            const Value &pllGoods)
{
    RawRowFigures f;
    f.fpp = !pllGoods.isNullOrEmpty();
    // The planned sum is always a number, because a Null price or quantity counts as 0.
    f.summOper2 = nullToZero(pricePlan) * nullToZero(amountPlan);
    if (!summ.isNullOrEmpty())
        f.delta = f.summOper2.toDouble() - summ.toDouble();
    // With a zero or Null quantity, the average is the sum itself. For example, a sum of 300 and a
    // quantity of 4 give 75.
    f.priceAvg = nullToZero(amount) != 0 ? Value(nullToZero(summ) / amount.toDouble()) : summ;
    // The semi-finished copies are filled only when PllGoods is set, so SemiSum reads them only on
    // those rows.
    if (f.fpp) {
        f.pppPrice = summ;
        f.pppPricePlan = f.summOper2;
        f.kAmountPlan = amountPlan;
        f.kAmount = amount;
    }
    return f;
}

Value PlanHours(const ClientDataSet &time, const Value &lineId, int kind)
{
    if (!time.isActive())
        return Value::null();
    const int fLine = time.fieldIndex(u"id_Lines"), fHours = time.fieldIndex(u"ValPlan2"),
              fExt = time.fieldIndex(u"ExtID");
    double sum = 0;
    for (int i = 0; i < time.recordCount(); ++i) {
        const Value hours = time.valueAt(i, fHours);
        if (hours.isNullOrEmpty() || !(time.valueAt(i, fLine) == lineId))
            continue;
        const Value ext = time.valueAt(i, fExt);
        // Selects the rows by kind: all of them, all but cliché mounting, or those whose ExtID
        // equals kind.
        const bool counts = kind == kAllActions             ? true
                            : kind == kAllButClicheMounting ? !(ext == Value(kClicheMounting))
                                                            : ext == Value(kind);
        if (counts)
            sum += hours.toDouble();
    }
    // A total of 0, including rows that cancel out, is returned as Null.
    return sum == 0 ? Value::null() : Value(sum);
}

Value PlanRawCost(ClientDataSet &raw, const Value &manufactId)
{
    // A manufacture id of 0 gives 0.0 rather than Null, without walking the rows.
    if (!manufactId.isNullOrEmpty() && manufactId.toInt() == 0)
        return 0.0;
    double sum = 0;
    forEveryRow(raw, [&](const RowView &row) {
        const Value planned = row.value(u"SummOper2");
        if (row.value(u"id_Manufact") == manufactId && !planned.isNullOrEmpty() && !row.value(u"FPP").toBool())
            sum += planned.toDouble();
    });
    return sum == 0 ? Value::null() : Value(sum);
}

double SemiSum(ClientDataSet &raw, const QString &field)
{
    double sum = 0;
    forEveryRow(raw, [&](const RowView &row) {
        // Only semi-finished rows count, and a Null value adds 0.
        if (row.value(u"FPP").toBool())
            sum += nullToZero(row.value(field));
    });
    return sum;
}

} // namespace vl
