// The rules of the order window and its pages, the figures of the time and raw rows and the sums
// the cost model reads, as tables of cases: no widgets, no server.
#include "costing/invmainrules.h"
#include "costing/invrows.h"

#include "codes.h"

#include "duration.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace Qt::StringLiterals;

namespace {

// Both rights together. The cases named "no right 1001" keep only RightOrderCostReport, so they
// show what happens when RightOrderCosting is missing.
const QSet<int> kAll{RightOrderCostReport, RightOrderCosting};

// From the case names, the OrderState fields are: a new order, the plan visa, the fact visa and
// the set of rights. In these cases the report page follows RightOrderCosting and the preliminary
// page follows RightOrderCostReport, while the fact visa makes both grids read-only and turns the
// date off.
TEST(InvMainRules, VisasAndRightsLockTheWindow)
{
    struct Case {
        const char *what;
        OrderState state;
        // caption, visa plan/fact/button, locked, time RO, raw RO, date on, prelim page, report page
        QString caption;
        bool visaPlan, visaFact, visaButton, locked, timeRO, rawRO, dateOn, prelim, report;
    } cases[] = {
        {"new order",
         {true, false, false, kAll},
         u"Новый заказ"_s,
         true,
         true,
         true,
         false,
         false,
         false,
         true,
         true,
         true},
        {"plan approved",
         {false, true, false, {RightOrderCosting}},
         u"Заказ"_s,
         false,
         true,
         true,
         false,
         false,
         false,
         true,
         false,
         true},
        {"fact approved",
         {false, true, true, kAll},
         u"Заказ"_s,
         false,
         false,
         false,
         true,
         true,
         true,
         false,
         true,
         true},
        {"no right 1001",
         {false, false, false, {RightOrderCostReport}},
         u"Заказ"_s,
         true,
         true,
         true,
         true,
         false,
         true,
         false,
         true,
         false},
    };
    // Failures are labelled with the case name, because every case checks thirteen results of the
    // same look.
    for (const Case &c : cases) {
        const OrderLook l = orderLook(c.state);
        EXPECT_EQ(l.caption, c.caption) << c.what;
        EXPECT_EQ(l.visaPlan, c.visaPlan) << c.what;
        EXPECT_EQ(l.visaFact, c.visaFact) << c.what;
        EXPECT_EQ(l.visaButton, c.visaButton) << c.what;
        EXPECT_EQ(l.locked, c.locked) << c.what;
        EXPECT_EQ(l.timeReadOnly, c.timeRO) << c.what;
        EXPECT_EQ(l.rawReadOnly, c.rawRO) << c.what;
        // Number and amount read-only are checked against the locked flag, and the comment field
        // against the date flag, so each pair has to change together.
        EXPECT_EQ(l.numberReadOnly, c.locked) << c.what;
        EXPECT_EQ(l.amountReadOnly, c.locked) << c.what;
        EXPECT_EQ(l.dateEnabled, c.dateOn) << c.what;
        EXPECT_EQ(l.commentEnabled, c.dateOn) << c.what;
        EXPECT_EQ(l.preliminaryPage, c.prelim) << c.what;
        EXPECT_EQ(l.reportPage, c.report) << c.what;
    }
}

// Which cells the user may type into: before the plan visa the plan, after it the fact; nothing
// once the fact is approved; without right 1001 the time grid but not the raw grid.
TEST(InvMainRules, EditableColumns)
{
    // Four looks are built once and reused for every column: open, plan visa, fact visa, and open
    // without RightOrderCosting.
    const OrderLook open = orderLook({false, false, false, kAll});
    const OrderLook plan = orderLook({false, true, false, kAll});
    const OrderLook fact = orderLook({false, true, true, kAll});
    const OrderLook noRight = orderLook({false, false, false, {RightOrderCostReport}});
    struct Case {
        const char *field;
        bool time; // a time grid column, else a raw grid one
        bool open, plan, fact, noRight;
    } cases[] = {
        {"ValPlan2", true, true, false, false, true},        {"Val2", true, true, true, false, true},
        {"ValPlan", true, false, false, false, false},       {"Name", true, false, false, false, false},
        {"TimePricePlan", true, false, false, false, false}, {"AmountPlan", false, true, false, false, false},
        {"PricePlan", false, true, false, false, false},     {"Amount", false, false, true, false, false},
        {"Summ", false, false, true, false, false},          {"GName", false, false, false, false, false},
        {"Delta", false, false, false, false, false},
    };
    for (const Case &c : cases) {
        // The lambda sends the field to the time or raw grid check, so one row of the table covers
        // one column in all four looks. For example, Val2 is editable both before and after the
        // plan visa, and AmountPlan only before it.
        const auto editable = [&c](const OrderLook &l) {
            const QString f = QString::fromLatin1(c.field);
            return c.time ? timeColumnEditable(l, f) : rawColumnEditable(l, f);
        };
        EXPECT_EQ(editable(open), c.open) << c.field;
        EXPECT_EQ(editable(plan), c.plan) << c.field;
        EXPECT_EQ(editable(fact), c.fact) << c.field;
        EXPECT_EQ(editable(noRight), c.noRight) << c.field;
    }
}

TEST(InvMainRules, HeaderCheckReportsTheFirstMissingEntry)
{
    const Value date = DateTime::fromParts(2026, 3, 1);
    struct Case {
        HeaderInput input;
        std::optional<HeaderField> field;
        QString text;
    } cases[] = {
        {{u"12"_s, date, u"Пакет"_s, 10.0}, std::nullopt, QString()},
        {{u"  "_s, Value::null(), QString(), Value::null()}, HeaderField::Number, u"Не введен номер заказа"_s},
        {{u"12"_s, Value::null(), QString(), Value::null()}, HeaderField::Date, u"Не введена дата"_s},
        {{u"12"_s, date, u" "_s, 10.0}, HeaderField::Name, u"Не введено название заказа"_s},
        {{u"12"_s, date, u"Пакет"_s, 0.004}, HeaderField::Amount, u"Не введено количество"_s},
        {{u"12"_s, date, u"Пакет"_s, -0.004}, HeaderField::Amount, u"Не введено количество"_s},
        {{u"12"_s, date, u"Пакет"_s, Value::null()}, HeaderField::Amount, u"Не введено количество"_s},
        {{u"12"_s, date, u"Пакет"_s, -0.005}, std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        const auto p = validateHeader(c.input);
        // ASSERT ends the test when presence differs, so *c.field is never read while it is empty.
        ASSERT_EQ(p.has_value(), c.field.has_value()) << c.text.toStdString();
        if (p) {
            EXPECT_EQ(p->field, *c.field);
            EXPECT_EQ(p->text, c.text);
        }
    }
}

// A null section and a section of 0 both mean no section: -1, no text and no filtering. A section
// of 7 gives "id_Manufact=7". The view adds AmountPlan>0 or Amount>0, joined to the section with
// AND.
TEST(InvRawRules, FilterViewsAndCommands)
{
    struct Case {
        Value section;
        RawView view;
        RawFilter expected;
    } cases[] = {
        {Value::null(), RawView::All, {-1, QString(), false}},
        {Value(0), RawView::All, {-1, QString(), false}},
        {Value(7), RawView::All, {7, u"id_Manufact=7"_s, true}},
        {Value::null(), RawView::PlanOnly, {-1, u"AmountPlan>0"_s, true}},
        {Value(7), RawView::FactOnly, {7, u"id_Manufact=7 AND Amount>0"_s, true}},
    };
    // The expected filter text labels a failure; it is empty for the two unfiltered cases.
    for (const Case &c : cases)
        EXPECT_EQ(rawFilter(c.section, c.view), c.expected) << c.expected.text.toStdString();

    // Captions starting "План|" are hidden in the fact view, and captions starting "Факт|" are
    // hidden in the plan view. A caption with neither prefix gets no answer (nullopt) in the plan
    // view.
    EXPECT_EQ(rawColumnVisible(u"План|Цена", RawView::FactOnly), false);
    EXPECT_EQ(rawColumnVisible(u"План|Цена", RawView::PlanOnly), true);
    EXPECT_EQ(rawColumnVisible(u"Факт|Сумма", RawView::All), true);
    EXPECT_EQ(rawColumnVisible(u"Факт|Сумма", RawView::PlanOnly), false);
    EXPECT_EQ(rawColumnVisible(u"Участок", RawView::PlanOnly), std::nullopt);

    // All three raw commands are on only in an open order with a section. The plan visa turns them
    // all off, and so does a missing RightOrderCosting, even with section 7.
    const OrderLook open = orderLook({false, false, false, kAll});
    const OrderLook plan = orderLook({false, true, false, kAll});
    const OrderLook noRight = orderLook({false, false, false, {RightOrderCostReport}});
    EXPECT_EQ(rawCommands(open, 7, true), (RawCommands{true, true, true}));
    EXPECT_EQ(rawCommands(open, -1, false), (RawCommands{false, false, false})) << "no section: nothing to add to";
    EXPECT_EQ(rawCommands(plan, 7, true), (RawCommands{false, false, false}));
    EXPECT_EQ(rawCommands(noRight, 7, true), (RawCommands{false, false, false}));

    // A count of 0 names the single ware in quotes; a count of 3 puts the number in the text
    // instead.
    EXPECT_EQ(removeWareQuestion(0, u"Клей"_s).text, u"Удалить товар \"Клей\"?"_s);
    EXPECT_EQ(removeWareQuestion(3, u"Клей"_s).text, u"Удалить 3 товаров?"_s);
    // Questions that remove something answer Enter with "Нет"; the missing price with "Да",
    // which stops to let the user correct it.
    for (const MessageRequest &q : {removeWareQuestion(1, QString()), clearWareQuestion(), repeatedGoodsQuestion(),
                                    deleteTimeRowQuestion(u"Резка"_s)})
        EXPECT_EQ(q.defaultButton, QMessageBox::No) << q.text.toStdString();
    EXPECT_EQ(clearWareQuestion().caption, u"Подтвердите очистку"_s);
    EXPECT_EQ(missingPlanPriceQuestion().caption, u"Не введена цена"_s);
    EXPECT_EQ(missingPlanPriceQuestion().defaultButton, QMessageBox::Yes);
    // A nonzero value keeps the row on copy; zero and null drop it.
    EXPECT_TRUE(keepRawRowOnCopy(Value(0.5)));
    EXPECT_FALSE(keepRawRowOnCopy(Value(0.0)));
    EXPECT_FALSE(keepRawRowOnCopy(Value::null()));
    // A first value of 2.0 lacks a price at 0.004 but not at 0.006. A first value of 0.004 needs
    // no price even when the second is null.
    EXPECT_TRUE(lacksPlanPrice(Value(2.0), Value(0.004)));
    EXPECT_FALSE(lacksPlanPrice(Value(2.0), Value(0.006)));
    EXPECT_FALSE(lacksPlanPrice(Value(0.004), Value::null()));
}

// Typed hours, the durations they become and what a time row shows.
TEST(InvTimeRows, TypedHoursBecomeDurations)
{
    struct Case {
        Value typed;
        QString text; // the duration as the grid shows it
        double hours;
    } cases[] = {
        {Value(1.5), u"01:30"_s, 1.5},
        {Value(26.0), u"1 02:00"_s, 26},
        {Value(0.25), u"00:15"_s, 0.25},
        {Value(48.0), u"2 00:00"_s, 48},
    };
    for (const Case &c : cases) {
        // Only the fourth argument is typed, so it becomes valPlan and val stays null. Whole days
        // show as a prefix: 26 hours shows as "1 02:00".
        const TimeDurations d = applyTypedHours(Value::null(), Value::null(), Value::null(), c.typed);
        EXPECT_EQ(duration::text(d.valPlan), c.text);
        EXPECT_TRUE(d.val.isNull());
        // Reading valPlan2 back through timeRowFigures gives the typed hours again, so the trip
        // from hours to duration and back loses nothing in these cases.
        EXPECT_DOUBLE_EQ(timeRowFigures(Value::null(), d.valPlan, Value::null()).valPlan2.toDouble(), c.hours);
    }
    // Unchanged hours keep the stored duration to the millisecond; cleared hours clear it.
    const Value stored = DateTime{duration::fromHours(2).ms + 7};
    // The stored value is 2 hours plus 7 ms. Passing back the same hours leaves it exactly as it
    // was; rebuilding it from hours would lose the 7 ms.
    EXPECT_EQ(applyTypedHours(stored, Value(duration::hours(stored.toDateTime())), Value::null(), Value::null()).val,
              stored);
    // A null in the second argument clears val, even though a duration was stored.
    EXPECT_TRUE(applyTypedHours(stored, Value::null(), Value::null(), Value::null()).val.isNull());
    // A stored duration of 40 days and 2 hours counts as 2 hours.
    const Value calendar = DateTime::fromParts(1900, 2, 8, 2);
    EXPECT_DOUBLE_EQ(timeRowFigures(calendar, Value::null(), Value::null()).val2.toDouble(), 2);

    // The range stops just below 840: 839.75 passes, 840 and -1 fail, and null is not checked.
    EXPECT_FALSE(checkTypedHours(Value(839.75)).has_value());
    EXPECT_EQ(checkTypedHours(Value(840.0)), u"Время должно быть от 0 до 840 часов"_s);
    EXPECT_TRUE(checkTypedHours(Value(-1.0)).has_value());
    EXPECT_FALSE(checkTypedHours(Value::null()).has_value());

    EXPECT_TRUE(durationToSave(duration::fromHours(0)).isNull()) << "a planned time of 00:00 is none";
    EXPECT_FALSE(durationToSave(duration::fromHours(24)).isNull()) << "a whole day is kept";
}

// Tracing the first case: the plan is 3 × 100 = 300 and the fact is 2.5 × 100 = 250, so rrrPPP is
// 50 and the difference is "0,50". The difference uses the whole durations, so 26 less 1.5 gives
// "24,50". With no plan, rrrPPP is 0 − 200, and with a null price every sum is null.
TEST(InvTimeRows, FiguresOfARow)
{
    struct Case {
        double plan, fact; // hours; -1: none
        Value price;
        Value summPlan, summF, rrrPPP;
        QString difference;
    } cases[] = {
        {3, 2.5, 100.0, 300.0, 250.0, 50.0, u"0,50"_s},
        {26, 1.5, 10.0, 260.0, 15.0, 245.0, u"24,50"_s},
        {-1, 2, 100.0, Value::null(), 200.0, -200.0, QString()},
        {3, -1, Value::null(), Value::null(), Value::null(), Value::null(), QString()},
    };
    // Negative hours stand for no duration and become null.
    const auto d = [](double h) { return h < 0 ? Value::null() : Value(duration::fromHours(h)); };
    for (const Case &c : cases) {
        // The arguments go fact, plan, price, which is the reverse of how the Case fields are
        // ordered.
        const TimeRowFigures f = timeRowFigures(d(c.fact), d(c.plan), c.price);
        EXPECT_EQ(f.summPlan, c.summPlan) << c.plan << " " << c.fact;
        EXPECT_EQ(f.summF, c.summF) << c.plan << " " << c.fact;
        EXPECT_EQ(f.rrrPPP, c.rrrPPP) << c.plan << " " << c.fact;
        EXPECT_EQ(f.difference, c.difference) << c.plan << " " << c.fact;
    }
    // "rrr" takes the times of day alone: 1 02:00 less 01:30.
    EXPECT_DOUBLE_EQ(duration::hours(timeRowFigures(d(1.5), d(26), Value::null()).rrr.toDateTime()), 0.5);
}

// First case: summOper2 is 10 × 5 = 50, delta is 50 − 48 = 2 and priceAvg is 48 / 8 = 6. With an
// amount of 0, priceAvg equals summ (100) and no division happens. A PLL goods id marks the row
// fpp.
TEST(InvRawRows, FiguresOfARow)
{
    struct Case {
        Value amountPlan, pricePlan, amount, summ, pll;
        Value summOper2, delta, priceAvg;
        bool fpp;
    } cases[] = {
        {10.0, 5.0, 8.0, 48.0, Value::null(), 50.0, 2.0, 6.0, false},
        {Value::null(), 5.0, 0.0, 100.0, Value::null(), 0.0, -100.0, 100.0, false},
        {2.0, Value::null(), Value::null(), Value::null(), 77, 0.0, Value::null(), Value::null(), true},
    };
    for (const Case &c : cases) {
        const RawRowFigures f = rawRowFigures(c.amountPlan, c.pricePlan, c.amount, c.summ, c.pll);
        EXPECT_EQ(f.summOper2, c.summOper2);
        EXPECT_EQ(f.delta, c.delta);
        EXPECT_EQ(f.priceAvg, c.priceAvg);
        EXPECT_EQ(f.fpp, c.fpp);
        // pppPrice and kAmountPlan copy summ and amountPlan only for fpp rows; otherwise they stay
        // null.
        EXPECT_EQ(f.pppPrice, c.fpp ? c.summ : Value::null());
        EXPECT_EQ(f.kAmountPlan, c.fpp ? c.amountPlan : Value::null());
    }
}

// The sums the cost model reads, over local rows.
TEST(InvSums, PlanHoursRawCostAndSemiFinishedSums)
{
    ClientDataSet time;
    time.createDataSet(
        {{u"id_Lines"_s, FieldType::Integer}, {u"ExtID"_s, FieldType::Integer}, {u"ValPlan2"_s, FieldType::Float}});
    const auto addTime = [&time](const Value &line, const Value &ext, const Value &hours) {
        time.append();
        time.setValue(u"id_Lines", line);
        time.setValue(u"ExtID", ext);
        time.setValue(u"ValPlan2", hours);
        time.post();
    };
    addTime(1, Value::null(), 2.0);
    addTime(1, 1, 1.5); // cliché mounting
    addTime(1, 2, 0.5);
    addTime(1, Value::null(), Value::null());
    addTime(2, Value::null(), 7.0);
    EXPECT_EQ(PlanHours(time, 1, kAllActions), Value(4.0));
    EXPECT_EQ(PlanHours(time, 1, kAllButClicheMounting), Value(2.5));
    EXPECT_EQ(PlanHours(time, 1, kClicheMounting), Value(1.5));
    EXPECT_EQ(PlanHours(time, 2, kClicheMounting), Value::null()) << "a sum of 0 is none";
    // A line with no rows gives null, just as a sum of zero does.
    EXPECT_EQ(PlanHours(time, 9, kAllActions), Value::null());

    ClientDataSet raw;
    raw.createDataSet({{u"id_Manufact"_s, FieldType::Integer},
                       {u"AmountPlan"_s, FieldType::Float},
                       {u"PricePlan"_s, FieldType::Float},
                       {u"Summ"_s, FieldType::Float},
                       {u"PLLid_Goods"_s, FieldType::Integer}});
    // onCalcFields fills the calculated fields of each row from rawRowFigures. The fact amount is
    // passed as null, because only the plan figures are read here.
    raw.addCalculatedField(u"SummOper2"_s, FieldType::Float);
    raw.addCalculatedField(u"FPP"_s, FieldType::Boolean);
    raw.addCalculatedField(u"PPPPrice"_s, FieldType::Float);
    raw.onCalcFields = [](CalcRow &row) {
        const RawRowFigures f = rawRowFigures(row.value(u"AmountPlan"), row.value(u"PricePlan"), Value::null(),
                                              row.value(u"Summ"), row.value(u"PLLid_Goods"));
        row.setValue(u"SummOper2", f.summOper2);
        row.setValue(u"FPP", f.fpp);
        row.setValue(u"PPPPrice", f.pppPrice);
    };
    const auto addRaw = [&raw](int section, double amount, double price, double summ, const Value &pll) {
        raw.append();
        raw.setValue(u"id_Manufact", section);
        raw.setValue(u"AmountPlan", amount);
        raw.setValue(u"PricePlan", price);
        raw.setValue(u"Summ", summ);
        raw.setValue(u"PLLid_Goods", pll);
        raw.post();
    };
    // Section 5 costs 10 × 3 = 30 and section 6 costs 2 × 4 = 8. Each semi-finished row is left
    // out of its section's raw cost.
    addRaw(5, 10, 3, 31, Value::null());
    addRaw(5, 1, 100, 140, 77); // semi-finished: not in the raw cost
    addRaw(6, 2, 4, 9, Value::null());
    addRaw(6, 1, 50, 60, 78);
    // Filtered to one section, standing on its second row: the sums see every row, and the
    // filter and the current row stay.
    raw.setFilterText(u"id_Manufact=6"_s);
    raw.setFiltered(true);
    raw.last();
    const Bookmark here = raw.bookmark();
    EXPECT_EQ(PlanRawCost(raw, 5), Value(30.0));
    EXPECT_EQ(PlanRawCost(raw, 6), Value(8.0));
    EXPECT_EQ(PlanRawCost(raw, 0), Value(0.0));
    EXPECT_EQ(PlanRawCost(raw, 9), Value::null());
    // These sums cover only the semi-finished rows. PPPPrice gives 140 + 60 = 200, and SummOper2
    // gives 1 × 100 + 1 × 50 = 150. Both span the two sections, although the filter shows only
    // one.
    EXPECT_DOUBLE_EQ(SemiSum(raw, u"PPPPrice"_s), 200);
    EXPECT_DOUBLE_EQ(SemiSum(raw, u"SummOper2"_s), 150);
    // The filter and the record count of 2 must be unchanged, and the bookmark must be the same
    // row, so the sums leave the dataset as they found it.
    EXPECT_TRUE(raw.isFiltered());
    EXPECT_EQ(raw.recordCount(), 2);
    EXPECT_EQ(raw.bookmark(), here);
}

} // namespace
