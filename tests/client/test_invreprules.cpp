// The rules of the comparison list of orders and of the column settings dialog, as tables of
// cases: the row figures, the red cells, the loss filter on a local dataset, the commands by
// rights, and moving, checking and applying columns.
#include "common/arcproprules.h"
#include "common/datagrid.h"
#include "costing/invreprules.h"
#include "memtable.h"

#include "codes.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

// A row of the list by field name; absent fields are Null.
std::function<Value(const QString &)> row(const QHash<QString, Value> &fields)
{
    // The lambda holds its own copy of the hash, so the returned function stays usable after the
    // braced list it was built from is gone; any field not in the hash reads as Value::null().
    return [fields](const QString &f) { return fields.value(f, Value::null()); };
}

// Builds a date-time value from parts, with the time of day defaulting to midnight, for the
// duration fields that the row carries as date-times.
Value dt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Value(DateTime::fromParts(year, month, day, hour, minute, second));
}

TEST(InvRepRules, RowFigures)
{
    // A loss of 10 a unit on 1000 pieces.
    InvRepFigures f = invRepFigures(row({{u"Inv1"_s, 90.0}, {u"Inv2"_s, 100.0}, {u"Amount2"_s, 1000.0}}));
    // Inv1 minus Inv2 gives 90 - 100 = -10 a unit, and that difference times Amount2 gives -10 ×
    // 1000 = -10000; both are negative, so both cells are red.
    EXPECT_EQ(f.INV_Delta, Value(-10.0));
    EXPECT_EQ(f.INV_DeltaVal, Value(-10000.0));
    EXPECT_TRUE(invRepRed(u"INV_Delta", f.INV_Delta));
    EXPECT_TRUE(invRepRed(u"INV_DeltaVal", f.INV_DeltaVal));
    EXPECT_TRUE(f.KL_Delta.isNull()) << "neither cliché cost: no difference";

    // Nulls count as 0 on either side once one of them is there.
    f = invRepFigures(row({{u"Klishe_Inv2"_s, 1500.0}}));
    // Only Klishe_Inv2 is set, so 0 - 1500 gives -1500, while both Inv fields are missing and
    // INV_Delta still comes out 0.0 rather than Null.
    EXPECT_EQ(f.KL_Delta, Value(-1500.0));
    EXPECT_EQ(f.INV_Delta, Value(0.0));
    EXPECT_EQ(f.INV_DeltaVal, Value(0.0)) << "no actual quantity";

    // Hours of the durations as the server sends them, and their differences.
    struct Case {
        const char *what;
        Value plan, fact;
        double planHours, factHours;
        std::optional<double> delta;
    } cases[] = {
        {"12 hours and 36 hours", dt(1900, 1, 1, 12), dt(1900, 1, 2, 12), 12, 36, -24},
        {"0.04 hours apart shows nothing", dt(1900, 1, 1, 2, 0), dt(1899, 12, 30, 1, 57, 36), 2, 1.96, {}},
        {"no time at all", Value::null(), Value::null(), 0, 0, {}},
        {"a plan only", dt(1900, 1, 1, 1, 30), Value::null(), 1.5, 0, 1.5},
    };
    // Element 1 of Time1_v, Time2_v and T_Delta holds hours. A clock a day later reads 24 hours
    // more (12 against 36), and 1:57:36 reads 1.96 hours. The 2 - 1.96 = 0.04 gap leaves T_Delta
    // Null. A missing fact counts as 0, so a 1.5-hour plan alone gives a difference of 1.5.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const InvRepFigures g = invRepFigures(row({{u"Time_Print1"_s, c.plan}, {u"Time_Print2"_s, c.fact}}));
        EXPECT_NEAR(g.Time1_v[1].toDouble(), c.planHours, 1e-9);
        EXPECT_NEAR(g.Time2_v[1].toDouble(), c.factHours, 1e-9);
        if (c.delta)
            EXPECT_NEAR(g.T_Delta[1].toDouble(), *c.delta, 1e-9);
        else
            EXPECT_TRUE(g.T_Delta[1].isNull());
    }
}

TEST(InvRepRules, RedCells)
{
    // The film-cost boundary lies between -0.005 and -0.006, and only the more negative one is
    // red. Negative differences of cliché, cut, lamination and form time are red too, and a
    // positive one is not. A plain quantity such as Inv2 is not red however negative, and Null or
    // NaN is not red.
    struct Case {
        const char16_t *field;
        Value value;
        bool red;
    } cases[] = {
        {u"INV_DeltaVal", -0.006, true},     {u"INV_DeltaVal", -0.005, false}, {u"KL_Delta", -1.0, true},
        {u"T_RezDelta", -0.5, true},         {u"Raw_LamDelta", -3.0, true},    {u"Time_FormDelta", -1.0, true},
        {u"Raw_LamDelta", 3.0, false},       {u"Inv2", -5.0, false},           {u"KL_Delta", Value::null(), false},
        {u"INV_Delta", std::nan(""), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(invRepRed(c.field, c.value), c.red) << QString::fromUtf16(c.field).toStdString();
}

// The filter texts as the dataset's filter reads them, with the decimal comma.
TEST(InvRepRules, LossFilterOnTheList)
{
    // Row 1 has a film loss and no cliché cost, rows 2 and 3 have a difference of only -0.004 in
    // one column, and row 4 gains in both.
    ClientDataSet ds;
    fillTable(
        ds,
        {{u"PrjNum"_s, FieldType::Integer}, {u"INV_DeltaVal"_s, FieldType::Float}, {u"KL_Delta"_s, FieldType::Float}},
        {{1, -10000.0, Value::null()}, {2, 0.0, -0.004}, {3, -0.004, -250.0}, {4, 12.0, 3.0}});
    EXPECT_EQ(invRepFilterItems(),
              QStringList({u"Показывать все"_s, u"Убыточные по пленке"_s, u"Убыточные по клише"_s}));
    // An empty filter text switches filtering off, so item 0 must give back every row and leave
    // the dataset unfiltered; the numbers are read from the filtered view.
    const auto listed = [&ds](int item) {
        const QString text = invRepFilterText(item);
        ds.setFilterText(text);
        ds.setFiltered(!text.isEmpty());
        QList<qint64> numbers;
        for (int i = 0; i < ds.recordCount(); ++i)
            numbers << ds.rowAt(i).value(u"PrjNum").toInt();
        return numbers;
    };
    // The -0.004 film figure of row 3 does not count as a loss, so only row 1 is listed; likewise
    // the -0.004 cliché figure of row 2 is left out of item 2.
    EXPECT_EQ(listed(1), QList<qint64>({1}));
    EXPECT_EQ(listed(2), QList<qint64>({3})) << "no cliché cost is never a loss";
    EXPECT_EQ(listed(0), QList<qint64>({1, 2, 3, 4}));
    EXPECT_FALSE(ds.isFiltered());
}

TEST(InvRepRules, CommandsTitleAndQuestion)
{
    using C = InvRepCommands;
    // The comparison right alone enables no command. With the costing right too and true as the
    // second argument, all four are on. The costing right with false leaves the last two off.
    EXPECT_EQ(invRepCommands({RightOrderComparison}, true), (C{false, false, false, false}));
    EXPECT_EQ(invRepCommands({RightOrderComparison, RightOrderCosting}, true), (C{true, true, true, true}));
    EXPECT_EQ(invRepCommands({RightOrderCosting}, false), (C{true, true, false, false}));
    // The title is followed by the two dates, each as day-month-year with hyphens, joined by a
    // further hyphen.
    EXPECT_EQ(invRepExcelTitle(u"Сравнительная таблица по себестоимости"_s, QDate(2026, 11, 13), QDate(2026, 12, 13)),
              u"Сравнительная таблица по себестоимости 13-11-2026-13-12-2026"_s);
    const MessageRequest q = invRepUnvisaQuestion();
    EXPECT_EQ(q.text, u"Снять визирование?"_s);
    EXPECT_EQ(q.caption, u"Подтвердите визирование"_s);
    // Enter on the box answers No unless the user picks Yes.
    EXPECT_EQ(q.defaultButton, QMessageBox::No);
}

// Builds one checked column item per pair, titled by its column number and carrying the pair's
// selected flag.
QList<ColumnItem> items(std::initializer_list<std::pair<int, bool>> columnsSelected)
{
    QList<ColumnItem> out;
    for (const auto &[column, selected] : columnsSelected)
        out.append({QString::number(column), column, true, selected});
    return out;
}
// The column numbers in list order, to compare orders after a move.
QList<int> order(const QList<ColumnItem> &list)
{
    QList<int> out;
    for (const ColumnItem &i : list)
        out << i.column;
    return out;
}

TEST(ArcPropRules, MovingSelectedColumns)
{
    struct Case {
        const char *what;
        QList<ColumnItem> list;
        bool up;
        QList<int> expected;
        int moved;
    } cases[] = {
        {"one up", items({{0, false}, {1, false}, {2, true}}), true, {0, 2, 1}, 1},
        {"the first stays", items({{0, true}, {1, false}}), true, {0, 1}, -1},
        {"a block up", items({{0, false}, {1, true}, {2, true}}), true, {1, 2, 0}, 1},
        {"two apart down", items({{0, true}, {1, false}, {2, true}, {3, false}}), false, {1, 0, 3, 2}, 1},
        {"the last stays", items({{0, false}, {1, true}}), false, {0, 1}, -1},
    };
    // Each selected item steps one place past its unselected neighbour. In the block case, 0 ends
    // up below both selected items, and two separate selected items move down independently. The
    // return is -1 when a selected item already sits at the edge and nothing moves, and 1 in every
    // moving case here.
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.up ? moveSelectedUp(c.list) : moveSelectedDown(c.list), c.moved);
        EXPECT_EQ(order(c.list), c.expected);
    }
    // Moving up is blocked once the first item is selected, and moving down once the last one is;
    // an empty list cannot move up.
    EXPECT_FALSE(canMoveUp(items({{0, true}, {1, false}})));
    EXPECT_TRUE(canMoveDown(items({{0, true}, {1, false}})));
    EXPECT_FALSE(canMoveDown(items({{0, false}, {1, true}})));
    EXPECT_FALSE(canMoveUp({}));
    // frozenCount rounds half up and does not go below zero: 2.4 gives 2, 2.5 gives 3, and -0.1
    // gives 0.
    for (const auto &[value, count] :
         std::initializer_list<std::pair<double, int>>{{-0.1, 0}, {0, 0}, {2.4, 2}, {2.5, 3}})
        EXPECT_EQ(frozenCount(value), count) << value;
}

// OK puts the grid's columns in the list's order, shows the checked ones and freezes as many as
// asked; unchecking every item hides every column.
TEST(ArcPropRules, ApplyingToAGrid)
{
    DataGrid grid;
    // The bar in each header becomes a space in the item title, so Группа|B is listed as Группа B.
    for (const char16_t *f : {u"A", u"B", u"C", u"D"})
        grid.addColumn(QString::fromUtf16(f), u"Группа|"_s + QString::fromUtf16(f));
    QList<ColumnItem> list = columnItems(grid);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[1].title, u"Группа B"_s);
    list[3].selected = true;
    // Selecting D and moving it up twice gives the order 0, 3, 1, 2; unchecking item 0 then hides
    // column A.
    moveSelectedUp(list);
    moveSelectedUp(list);
    list[0].checked = false;
    applyColumnItems(grid, list, 2);
    // logicalIndex maps a visual position to a column, so position 1 now shows D and position 2
    // shows B.
    EXPECT_EQ(grid.logicalIndex(0), 0);
    EXPECT_EQ(grid.logicalIndex(1), 3);
    EXPECT_EQ(grid.logicalIndex(2), 1);
    EXPECT_FALSE(grid.column(0).isVisible());
    EXPECT_TRUE(grid.column(3).isVisible());
    EXPECT_EQ(grid.frozenColumns(), 2);

    // Reading the items back from the grid gives its new visual order, not the order the columns
    // were added in.
    list = columnItems(grid);
    EXPECT_EQ(order(list), QList<int>({0, 3, 1, 2}));
    checkAll(list, false);
    applyColumnItems(grid, list, 0);
    for (int i = 0; i < grid.columnCount(); ++i)
        EXPECT_FALSE(grid.column(i).isVisible());
    EXPECT_EQ(grid.frozenColumns(), 0);
}

} // namespace
