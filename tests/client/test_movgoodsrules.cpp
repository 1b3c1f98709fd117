// The warehouse state window's rules as tables of cases: no server, no widgets.

#include "reports/movgoodsrules.h"

#include "memtable.h"

#include <gtest/gtest.h>

using namespace vl;

namespace vl {
// These overloads sit in namespace vl so that gtest finds them by argument-dependent lookup and
// prints the structs readably when an expectation fails.
void PrintTo(const MovGoodsPopup &p, std::ostream *os)
{
    *os << "expand " << p.expandNode << " collapse " << p.collapseNode << " export " << p.exportNode;
}
void PrintTo(const MovGoodsLocate &l, std::ostream *os)
{
    *os << "goods " << l.goods << " category " << l.category;
}
} // namespace vl

namespace {

TEST(MovGoodsRules, CaptionCarriesTheLastUpdateOnce)
{
    // A null stamp gives the plain caption. A stamp appends a two-digit-year date and the hours
    // and minutes; the 59 seconds are dropped.
    EXPECT_EQ(MovWHCaption(Value::null()), QStringLiteral("Состояние склада"));
    const Value stamp(DateTime::fromParts(2026, 12, 3, 9, 5, 59));
    const QString once = QStringLiteral("Состояние склада - последнее обновление 26-12-03 09:05");
    EXPECT_EQ(MovWHCaption(stamp), once);
    // Business and warehouse names are joined by a slash.
    EXPECT_EQ(MovWHWarehouseText(QStringLiteral("ООО «Вектор»"), QStringLiteral("Центральный склад")),
              QStringLiteral("ООО «Вектор»/Центральный склад"));
}

// The two text handlers, in the Russian locale's decimal comma.
TEST(MovGoodsRules, FiguresShowThroughTheirFormats)
{
    // The amount format drops trailing zeros and the fixed one keeps two decimals. Both round to
    // two places (1234567.125 becomes 1234567,13) and show null as empty text.
    const struct {
        Value value;
        const char *amount; // "0.##"
        const char *fixed;  // "0.00"
    } cases[] = {
        {Value(12.5), "12,5", "12,50"},    {Value::null(), "", ""},
        {Value(0.0), "0", "0,00"},         {Value(7), "7", "7,00"},
        {Value(-3.456), "-3,46", "-3,46"}, {Value(1234567.125), "1234567,13", "1234567,13"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(MovGoodsAmountText(c.value), QString::fromUtf8(c.amount));
        EXPECT_EQ(MovGoodsFixedText(c.value), QString::fromUtf8(c.fixed));
    }
    // Which columns take which.
    for (const char16_t *f : {u"TotalAmount", u"totalsum", u"Id_Currency", u"TotalSumOld"}) {
        EXPECT_TRUE(MovGoodsIsAmountField(f));
        EXPECT_FALSE(MovGoodsIsFixedField(f));
    }
    for (const char16_t *f : {u"AvgPrice", u"TotalAmountRez", u"TotalSumRez", u"AmountDelta"}) {
        EXPECT_TRUE(MovGoodsIsFixedField(f));
        EXPECT_FALSE(MovGoodsIsAmountField(f));
    }
    EXPECT_FALSE(MovGoodsIsAmountField(u"Name"));
}

TEST(MovGoodsRules, RedBelowMinusFifty)
{
    const struct {
        Value delta;
        bool red;
    } cases[] = {
        {Value(-50.0), false}, {Value(-50.01), true}, {Value::null(), false},
        {Value(0.0), false},   {Value(-51), true},    {Value(12.5), false},
    };
    // Red only strictly below -50: -50 itself, zero and null are not red.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.delta.toString().toStdString());
        EXPECT_EQ(MovGoodsRedRow(c.delta), c.red);
    }
}

TEST(MovGoodsRules, PopupCommandsFollowTheFocusedNode)
{
    const struct {
        const char *what;
        MovGoodsNode node;
        MovGoodsPopup on;
    } cases[] = {
        {"nothing focused", {false, false, false}, {false, false, false}},
        {"leaf", {true, false, false}, {false, false, true}},
        {"collapsed branch", {true, true, false}, {true, false, true}},
        {"expanded branch", {true, true, true}, {true, true, true}},
    };
    // Export is offered for any focused node and expand for any branch; collapse appears only on
    // an expanded branch.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MovGoodsPopupCommands(c.node), c.on);
    }
}

TEST(MovGoodsRules, RefreshComesBackToTheGoodsOrTheCategory)
{
    ClientDataSet rows;
    test::fillTable(rows,
                    {FieldDesc{QStringLiteral("id_Ctg_Goods"), FieldType::Integer},
                     FieldDesc{QStringLiteral("id_Goods"), FieldType::Integer},
                     FieldDesc{QStringLiteral("AmountDelta"), FieldType::Float}},
                    {{Value(7), Value::null(), Value(1.0)}, // a category
                     {Value(-1), Value(42), Value::null()}, // a goods item
                     {Value(8), Value::null(), Value::null()}});
    // The category row has id_Ctg_Goods 7 and no goods, and the goods row has goods 42 with
    // category -1.
    const RowView category = rows.rowAt(0), goods = rows.rowAt(1), other = rows.rowAt(2);

    // The key keeps the focused row's id in its own slot and -13 in the other: goods 42 in the
    // first, category 7 in the second, and -13 in both when nothing is focused.
    EXPECT_EQ(MovGoodsRefreshKey(nullptr), (MovGoodsLocate{-13, -13})) << "nothing focused";
    EXPECT_EQ(MovGoodsRefreshKey(&category), (MovGoodsLocate{-13, 7}));
    EXPECT_EQ(MovGoodsRefreshKey(&goods), (MovGoodsLocate{42, -13}));

    const struct {
        const char *what;
        MovGoodsLocate key;
        const RowView *row;
        bool match;
    } cases[] = {
        {"the goods item", {42, -13}, &goods, true},
        {"a category is not the goods item", {42, -13}, &category, false},
        {"the category", {-13, 7}, &category, true},
        {"another category", {-13, 7}, &other, false},
        {"-13 finds no goods row by its -1", {-13, -13}, &goods, false},
        {"-13 finds no category", {-13, -13}, &category, false},
        {"the goods row's -1 is no category", {-13, -1}, &goods, false},
    };
    // A slot holding -13 matches no row, and the goods row's -1 in id_Ctg_Goods does not make it a
    // category.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MovGoodsMatches(c.key, *c.row), c.match);
    }
    // The goods row gets image 0 and the category image 3.
    EXPECT_EQ(MovGoodsNodeImage(goods), 0);
    EXPECT_EQ(MovGoodsNodeImage(category), 3);
}

TEST(MovGoodsRules, LoadAsksFromTheStartOfTheScaleToTwentyYearsOn)
{
    const DateTime now = DateTime::fromParts(2026, 12, 13, 10, 30);
    // The parameters carry the warehouse and the show-null flag. They ask from the start of the
    // scale to 7300 days after now, keeping the time of day, and a null warehouse leaves the
    // window unopened.
    const MovGoodsLoad l = MovGoodsLoadParams(Value(5), true, now);
    EXPECT_TRUE(l.open);
    EXPECT_EQ(l.warehouse.toInt(), 5);
    EXPECT_TRUE(l.showNull.toBool());
    EXPECT_EQ(l.dateFrom.toDateTime(), DateTime::fromParts(1899, 12, 30));
    EXPECT_EQ(l.dateTo.toDateTime(), DateTime::fromParts(2046, 12, 8, 10, 30)); // 7300 days on
    EXPECT_FALSE(MovGoodsLoadParams(Value::null(), false, now).open);
}

} // namespace
