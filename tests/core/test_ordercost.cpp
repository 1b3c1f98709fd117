#include "ordercost.h"

#include "duration.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <cmath>

using namespace vl;

namespace {

// The server's sections as a table: section code -> manufacture, section number -> line and hour
// price. Every question is written down, so the order of the calls can be checked.
class FakeSource : public CostSource {
public:
    QHash<int, Value> manufactures{{23, 101}, {19, 102}, {18, 103}, {21, 104}};
    QHash<int, std::pair<Value, Value>> lines{
        {1, {11, 900.0}}, {2, {12, 2600.0}}, {3, {13, 1500.0}}, {4, {14, 1200.0}}};
    QStringList calls;

    Value GetMN(int code) override
    {
        calls << QStringLiteral("Inv_GetMN(%1)").arg(code);
        return manufactures.value(code, Value::null());
    }
    void LinesPrice(int number, Value &lineId, Value &hourPrice) override
    {
        calls << QStringLiteral("INV_LinesPrice(%1)").arg(number);
        const auto it = lines.constFind(number);
        lineId = it == lines.cend() ? Value::null() : it->first;
        hourPrice = it == lines.cend() ? Value::null() : it->second;
    }
};

QStringList list(std::initializer_list<const char *> texts)
{
    QStringList l;
    for (const char *t : texts)
        l << QString::fromUtf8(t);
    return l;
}

Value hoursValue(double h)
{
    return Value(duration::fromHours(h));
}

// A header as the order window holds it: durations for times, numbers for the rest.
struct SectionHeader {
    Value time = Value::null(), tuning = Value::null(), delta = Value::null(), price = Value::null(),
          amount = Value::null(), raw2 = Value::null(), stat = Value::null();
};
HeaderReader header(const std::array<SectionHeader, 4> &sections)
{
    const QStringList tags{QStringLiteral("Form"), QStringLiteral("Print"), QStringLiteral("Lam"),
                           QStringLiteral("Rez")};
    QHash<QString, Value> fields;
    for (int i = 0; i < 4; ++i) {
        const SectionHeader &s = sections[std::size_t(i)];
        const QString &t = tags[i];
        fields.insert(QStringLiteral("Time_%1_Time").arg(t), s.time);
        fields.insert(QStringLiteral("Time_%1_Tuning").arg(t), s.tuning);
        fields.insert(QStringLiteral("Time_%1Delta").arg(t), s.delta);
        fields.insert(QStringLiteral("Time_%1Price").arg(t), s.price);
        fields.insert(QStringLiteral("Raw_%1Amount").arg(t), s.amount);
        fields.insert(QStringLiteral("Raw_") + t + QStringLiteral("2"), s.raw2);
        fields.insert(QStringLiteral("Raw_%1PriceStat").arg(t), s.stat);
    }
    return [fields](const QString &f) { return fields.value(f, Value::null()); };
}

void expectNear(const Value &actual, std::optional<double> expected, const char *what)
{
    SCOPED_TRACE(what);
    if (!expected) {
        EXPECT_TRUE(actual.isNull()) << actual.toString().toStdString();
        return;
    }
    ASSERT_FALSE(actual.isNullOrEmpty());
    EXPECT_NEAR(actual.toDouble(), *expected, 1e-6);
}

// Unit costs by section, worked out by hand.
struct Expected {
    std::array<std::optional<double>, 4> unit;
    std::array<double, 4> total;
};

void expectSections(const TInvObj &m, const Expected &e)
{
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(m.Line(i).Name.toStdString());
        expectNear(m.Line(i).UnitCost(), e.unit[std::size_t(i)], "UnitCost");
        EXPECT_NEAR(m.Line(i).TotalCost(), e.total[std::size_t(i)], 1e-6);
    }
}

} // namespace

// The model asks the server about each section in the order the server expects, and nothing
// else.
TEST(OrderCost, SectionsAreSetUpFromTheServerInOrder)
{
    FakeSource src;
    TInvObj m(src);
    EXPECT_EQ(src.calls,
              list({"Inv_GetMN(23)", "INV_LinesPrice(1)", "Inv_GetMN(19)", "Inv_GetMN(23)", "INV_LinesPrice(2)",
                    "Inv_GetMN(18)", "INV_LinesPrice(3)", "Inv_GetMN(21)", "INV_LinesPrice(4)"}));
    EXPECT_EQ(m.Print().MnId2, Value(101));
    EXPECT_EQ(m.Lam().MnId, Value(103));
    EXPECT_EQ(m.Rez().LineId, Value(14));
    EXPECT_EQ(m.Rez().Prev, &m.Lam());
    EXPECT_EQ(m.Form().Prev, nullptr);
    EXPECT_EQ(m.Form().Name, QStringLiteral("№ 1 Формный уч."));
    for (const auto &l : m.Lines())
        EXPECT_TRUE(l->QtyIn.isNull() && l->RawCost.isNull() && l->QtyOut.isNull());
}

// Three orders from their headers, section by section.
TEST(OrderCost, FactModelFromTheHeader)
{
    struct Case {
        const char *name;
        std::array<SectionHeader, 4> sections;
        double semi;
        Expected expected;
    };
    const Case cases[] = {
        // Every section works. Forme: price 0 keeps the line's 900; 3 h x 900 + 8000 + semi 14000.
        // Printing is not chained: 7.5 h x 2600 + 48000 + 2000 over 1000 pieces = 69.5.
        // Laminating takes 1000 at 69.5: 69500 + 20000 + 4.5 h x 1500 = 96250 over 990.
        // Cutting takes 990 at that: 96250 + 1000 + 3.5 h x 1200 + cliché mounting 1.25 h x 900
        // = 102575 over 980, plus 0.52.
        {"four sections",
         {{{hoursValue(2), hoursValue(1), hoursValue(1.25), 0.0, 1.0, 8000.0, 0.0},
           {hoursValue(6), hoursValue(1.5), Value::null(), 2600.0, 1000.0, 50000.0, 2000.0},
           {hoursValue(4), hoursValue(0.5), Value::null(), 1500.0, 990.0, 20000.0, 0.0},
           {hoursValue(3), hoursValue(0.5), Value::null(), 1200.0, 980.0, 1000.0, Value::null()}}},
         14000,
         {{24700.0, 69.5, 96250.0 / 990, 102575.0 / 980 + 0.52}, {24700, 69500, 96250, 102575}}},
        // An empty printing section passes the forme's 500 pieces at 10 straight to laminating,
        // and cutting takes laminating's product as it is then: 5000 + 500 + 1500 = 7000 over 490.
        // The stored price 1000 of the forme wins over the line's.
        {"empty printing",
         {{{hoursValue(2), Value::null(), Value::null(), 1000.0, 500.0, 3000.0, Value::null()},
           {},
           {hoursValue(1), Value::null(), Value::null(), 0.0, 490.0, 500.0, 0.0},
           {hoursValue(1), Value::null(), Value::null(), 1200.0, 480.0, 100.0, 0.0}}},
         0,
         {{10.0, std::nullopt, 7000.0 / 490, 8300.0 / 480 + 0.52}, {5000, 0, 7000, 8300}}},
        // Nothing produced by printing: no unit cost there, so laminating takes its product at no
        // price (empty semi-finished cost) and counts only its own figures; cutting, with no output,
        // has a cost but no unit cost.
        {"printing without output",
         {{{},
           {hoursValue(2), Value::null(), Value::null(), 100.0, 0.0, 50.0, Value::null()},
           {hoursValue(1), Value::null(), Value::null(), 10.0, 5.0, 40.0, Value::null()},
           {}}},
         0,
         {{std::nullopt, std::nullopt, 10.0, std::nullopt}, {0, 250, 50, 50}}},
        // A header of Nulls: nothing to divide by, nothing that is not a number.
        {"all Null", {}, 0, {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {0, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSource src;
        TInvObj m(src);
        m.FillFact(header(c.sections), c.semi);
        expectSections(m, c.expected);
        for (const auto &l : m.Lines()) {
            for (const Value &v : {l->QtyIn, l->PriceIn, l->SemiCost(), l->WorkCost(), l->UnitCost()})
                EXPECT_TRUE(v.isNull() || std::isfinite(v.toDouble()));
        }
    }
}

TEST(OrderCost, ChainAndBypassDetails)
{
    FakeSource src;
    TInvObj m(src);
    m.FillFact(header({{{hoursValue(2), hoursValue(1), hoursValue(1.25), 0.0, 1.0, 8000.0, 0.0},
                        {hoursValue(6), hoursValue(1.5), Value::null(), 2600.0, 1000.0, 50000.0, 2000.0},
                        {hoursValue(4), hoursValue(0.5), Value::null(), 1500.0, 990.0, 20000.0, 0.0},
                        {hoursValue(3), hoursValue(0.5), Value::null(), 1200.0, 980.0, 1000.0, Value::null()}}}),
               14000);
    EXPECT_TRUE(m.Print().QtyIn.isNull()) << "printing is not chained";
    EXPECT_EQ(m.Lam().QtyIn, Value(1000.0));
    EXPECT_EQ(m.Form().HourPrice, Value(900.0)) << "a stored price of 0 keeps the line's";
    EXPECT_EQ(m.Form().AvgCost, Value(14000.0));
    EXPECT_EQ(m.Print().RawCost, Value(48000.0));
    EXPECT_DOUBLE_EQ(m.Form().WorkHours(), 3) << "cliché mounting is not work time of the section";

    // A quantity taken in that differs from the output spreads the output's cost over it.
    m.Rez().QtyIn = 495.0;
    m.ChainSections(false);
    EXPECT_NEAR(m.Rez().PriceIn.toDouble(), 96250.0 / 495, 1e-9);
    m.Rez().QtyIn = 990.03; // within 0.05: the unit cost as it is
    m.ChainSections(false);
    EXPECT_NEAR(m.Rez().PriceIn.toDouble(), 96250.0 / 990, 1e-9);
}

TEST(OrderCost, WriteBackIntoTheHeader)
{
    FakeSource src;
    TInvObj m(src);
    m.FillFact(header({{{hoursValue(2), hoursValue(1), hoursValue(1.25), 0.0, 1.0, 8000.0, 0.0},
                        {hoursValue(6), hoursValue(1.5), Value::null(), 2600.0, 1000.0, 50000.0, 2000.0},
                        {hoursValue(4), hoursValue(0.5), Value::null(), 1500.0, 990.0, 20000.0, 0.0},
                        {hoursValue(3), hoursValue(0.5), Value::null(), 1200.0, 980.0, 1000.0, Value::null()}}}),
               14000);
    QHash<QString, Value> w;
    for (const auto &[f, v] : m.WriteBack(14000, 5.5))
        w.insert(f, v);
    EXPECT_EQ(w.value(QStringLiteral("Time_Form_Time")), hoursValue(2));
    EXPECT_EQ(w.value(QStringLiteral("Time_FormDelta")), hoursValue(1.25));
    EXPECT_EQ(w.value(QStringLiteral("Time_FormPrice")), Value(900.0));
    EXPECT_EQ(w.value(QStringLiteral("Raw_Print2")), Value(50000.0)) << "raw materials and overheads";
    EXPECT_EQ(w.value(QStringLiteral("Raw_PrintPriceStat")), Value(2000.0));
    EXPECT_EQ(w.value(QStringLiteral("Raw_Form2")), Value(22000.0))
        << "the semi-finished rows are the forme's overheads";
    EXPECT_NEAR(w.value(QStringLiteral("Price")).toDouble(), 102575.0 / 980 + 0.52, 1e-9);
    EXPECT_EQ(w.value(QStringLiteral("Klishe_Inv2")), Value(24700.0));
    EXPECT_EQ(w.value(QStringLiteral("Klishe_Inv1")), Value(14000.0 + 900 * 5.5));

    // The header read back gives the same model.
    TInvObj again(src);
    again.FillFact([&w](const QString &f) { return w.value(f, Value::null()); }, 14000);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(again.Line(i).TotalCost(), m.Line(i).TotalCost(), 1e-6);

    // No planned hours (or no price): no preliminary cliché cost.
    for (const auto &[f, v] : m.WriteBack(14000, Value::null()))
        if (f == QStringLiteral("Klishe_Inv1")) {
            EXPECT_TRUE(v.isNull());
        }
}

namespace {

PlanFigures plan()
{
    PlanFigures p;
    p.planHours = [](const Value &line, int kind) -> Value {
        const QHash<std::pair<qint64, int>, double> hours{
            {{11, kAllButClicheMounting}, 4.25}, {{11, kClicheMounting}, 1.25}, {{11, kAllActions}, 5.5},
            {{12, kAllActions}, 8.75},           {{14, kAllActions}, 4.5},
        };
        const auto it = hours.constFind({line.toInt(), kind});
        return it == hours.cend() ? Value::null() : Value(*it);
    };
    p.planRawCost = [](const Value &mn) -> Value {
        const QHash<qint64, double> raw{{101, 12000}, {102, 30000}, {104, 800}};
        const auto it = raw.constFind(mn.toInt());
        return it == raw.cend() ? Value::null() : Value(*it);
    };
    p.semiPlan = 14000;
    return p;
}

} // namespace

// The preliminary sheet of an order without laminating, cell by cell where it matters.
TEST(OrderCost, PreliminarySheet)
{
    FakeSource src;
    TInvObj m(src);
    src.calls.clear();
    m.BuildPreliminary(src, plan());
    EXPECT_EQ(src.calls, list({"INV_LinesPrice(1)", "INV_LinesPrice(2)", "INV_LinesPrice(3)", "INV_LinesPrice(4)"}));

    const auto sheet = PreliminarySheet(m, 100000.0);
    ASSERT_EQ(sheet.size(), 11);
    struct Row {
        int row;
        int kind;
        std::array<const char *, 4> cells;
        const char *total;
    };
    // Forme: 4.25 h (cliché mounting apart), semi-finished 14000. Printing: 8.75 h, its raw
    // materials and the forme's (30000 + 12000). Laminating has no planned time or materials.
    // Cutting: 4.5 h, 800, and the forme's 1.25 h of cliché mounting at 900.
    const Row rows[] = {
        {0, 0, {"№ 1 Формный уч.", "№ 2 Уч. Печати", "№ 3 Уч. Ламинир.", "№ 4 Уч. Резки"}, "ИТОГО"},
        {1, 3, {"14000,00", "42000,00", "", "800,00"}, "56800,00"},
        {2, 4, {"", "", "", ""}, "0,00"},
        {3, 12, {"14000,00", "42000,00", "0,00", "800,00"}, "42800,00"},
        {4, 6, {"4,25", "8,75", "", "4,50"}, ""},
        {5, 8, {"1,25", "", "", ""}, ""},
        {6, 9, {"900,00", "2600,00", "1500,00", "1200,00"}, ""},
        {7, 14, {"3825,00", "22750,00", "0,00", "5400,00"}, "28150,00"},
        {8, 15, {"", "", "", ""}, "72075,00"},
        {9, 16, {"", "", "", ""}, "1,24"},
        {10, 17, {"17825,00", "", "", ""}, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(sheet[r.row].label.toStdString());
        EXPECT_EQ(sheet[r.row].kind, r.kind);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(sheetText(sheet[r.row].cells[std::size_t(i)]), QString::fromUtf8(r.cells[std::size_t(i)]));
        EXPECT_EQ(sheetText(sheet[r.row].total), QString::fromUtf8(r.total));
    }
    EXPECT_NEAR(PreliminaryUnitCost(m, 100000.0).toDouble(), 72075.0 / 100000 + 0.52, 1e-12);
    for (const Value &amount : {Value(0.0), Value::null(), Value(0)}) {
        EXPECT_TRUE(PreliminaryUnitCost(m, amount).isNull());
        EXPECT_EQ(sheetText(PreliminarySheet(m, amount)[9].total), QString());
    }
    EXPECT_TRUE(sheetRowBold(SheetUnit) && sheetRowBold(SheetRawTotal) && !sheetRowBold(SheetCliche));
}

// Without a line the section keeps no planned hours, and a missing manufacture gives no raw cost.
TEST(OrderCost, PreliminaryWithoutLinesOrMaterials)
{
    FakeSource src;
    src.lines.remove(2);
    TInvObj m(src);
    m.BuildPreliminary(src, PlanFigures{});
    EXPECT_TRUE(m.Print().RunHours.isNull());
    EXPECT_TRUE(m.Print().WorkCost().isNull()) << "no hour price";
    EXPECT_EQ(m.Print().PriceIn, Value(0.0));
    EXPECT_TRUE(m.Lam().PriceIn.isNull());
    EXPECT_EQ(PreliminaryOrderCost(m), 0);
}

TEST(OrderCost, NumbersThatAreNotNumbers)
{
    EXPECT_EQ(n(Value(std::nan(""))), 0);
    EXPECT_EQ(n(Value(HUGE_VAL)), 0);
    EXPECT_EQ(n(Value(QStringLiteral("12"))), 0) << "a text is no cost";
    EXPECT_EQ(n(Value(7)), 7);
    EXPECT_EQ(sheetText(Value(1)), QStringLiteral("1"));
    EXPECT_EQ(sheetText(Value(std::nan(""))), QString());
    EXPECT_EQ(sheetText(Value(1234.5)), QStringLiteral("1234,50"));
}

// Durations as the comparison list sends them, and what they read as.
TEST(OrderCost, ReportHours)
{
    struct Case {
        Value value;
        double hours;
    };
    const Case cases[] = {
        {Value::null(), 0},
        {DateTime::fromParts(1900, 1, 1, 12), 12},
        {DateTime::fromParts(1900, 1, 2, 12), 36},
        {DateTime::fromParts(1899, 12, 30, 1, 30), 1.5}, // a short duration of the order window
        {DateTime::fromParts(1899, 12, 29, 18), -6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_DOUBLE_EQ(ReportHours(c.value), c.hours);
    }
    for (double h : {0.0, 0.04, 12.0, 36.0, 1000.25, -6.0, -30.5})
        EXPECT_NEAR(ReportHours(reportDuration(h)), h, 1e-9) << h;
}
