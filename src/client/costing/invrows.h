#pragma once

// The figures of an order's time rows and raw-material rows, and the sums over them that the
// cost model reads. Durations are date-time values (see duration.h).

#include "dataset.h"
#include "ordercost.h"
#include "value.h"

#include <QString>

#include <optional>

namespace vl {

// ---- time rows ----

// The durations of a time row after an edit: where the typed hours (Val2, ValPlan2) no longer
// match the duration's hours, the hours typed win. Typed hours of Null clear the duration.
struct TimeDurations {
    Value val = Value::null();
    Value valPlan = Value::null();
};
TimeDurations applyTypedHours(const Value &val, const Value &val2, const Value &valPlan, const Value &valPlan2);

// Typed hours outside 0 ... 840 (35 days: longer reads as a calendar date) give the message.
std::optional<QString> checkTypedHours(const Value &hours);
inline constexpr double kMaxTypedHours = 840;

// What a time row shows beside its durations.
struct TimeRowFigures {
    Value val2 = Value::null();     // actual hours
    Value valPlan2 = Value::null(); // planned hours
    Value rrr = Value::null();      // time of day of the plan less that of the fact
    Value summPlan = Value::null(); // planned hours x price
    Value summF = Value::null();    // actual hours x price
    Value rrrPPP = Value::null();   // price x (planned - actual hours)
    QString difference;             // "Разница|В часах": planned - actual hours, "0.00"
};
TimeRowFigures timeRowFigures(const Value &val, const Value &valPlan, const Value &price);

// The duration that is stored: none for no time at all.
Value durationToSave(const Value &d);

// ---- raw-material rows ----

struct RawRowFigures {
    Value summOper2 = Value::null(); // planned sum
    Value delta = Value::null();     // planned less actual sum
    Value priceAvg = Value::null();  // actual average price
    bool fpp = false;                // a semi-finished product
    Value pppPrice = Value::null();  // its actual sum, planned sum, planned and actual quantity
    Value pppPricePlan = Value::null();
    Value kAmountPlan = Value::null();
    Value kAmount = Value::null();
};
RawRowFigures rawRowFigures(const Value &amountPlan, const Value &pricePlan, const Value &amount, const Value &summ,
                            const Value &pllGoods);

// ---- sums for the cost model ----

// Kinds of PlanHours: kAllActions, kAllButClicheMounting, kClicheMounting (ordercost.h).
// The planned hours (ValPlan2) of the time rows on a line: every row (kAllActions), the rows that
// are not cliché mounting (kAllButClicheMounting), or those whose ExtID is `kind`. Null for 0.
Value PlanHours(const ClientDataSet &time, const Value &lineId, int kind);
// The planned sum (PricePlan x AmountPlan) of the raw rows of a manufacture that are not
// semi-finished; Null for 0; 0 for the manufacture id 0. Every row counts, whatever the filter;
// the filter and the current row stay.
Value PlanRawCost(ClientDataSet &raw, const Value &manufactId);
// The sum of a field over the semi-finished raw rows ("PPPPrice": their actual sums,
// "PPPPricePlan": their planned sums, "K_AmountPlan", "K_Amount"); 0 when there are none. Every
// row counts, whatever the filter.
double SemiSum(ClientDataSet &raw, const QString &field);

} // namespace vl
