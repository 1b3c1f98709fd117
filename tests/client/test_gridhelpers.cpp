// Grid layouts in the settings store, the title sort, the selection routines, and the dataset
// helpers of the dialogs and editors (change descriptions, detail rows, copies as new rows).

#include "support.h"

#include "../core/test_dataset_support.h"

#include "common/datagrid.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace vl;
using namespace vl::test;

namespace {

// Five fields in this order; column numbers 0 to 4 in the tests follow it, with SummOper at 3.
QList<FieldDesc> archiveFields()
{
    return {fd("id_LC_Oper", FieldType::Integer), fd("WareName", FieldType::String, 255),
            fd("AmountOper", FieldType::Float), fd("SummOper", FieldType::Float),
            fd("TypeName", FieldType::String, 20)};
}

// An archive-shaped list and its grid, as a window builds them on every open.
struct ArchiveWindow {
    // Titles with "|" are two-level titles; the widths 50, 150, 60, 70 and 60 are the design
    // layout, which a restore with nothing stored keeps.
    explicit ArchiveWindow(ScriptedConnection &conn)
    {
        ds.setConnection(&conn);
        ds.setProviderName(QStringLiteral("dsLcList"));
        grid.addColumn(QStringLiteral("id_LC_Oper"), QStringLiteral("№№"), 50);
        grid.addColumn(QStringLiteral("WareName"), QStringLiteral("Наименование товара/услуги"), 150);
        grid.addColumn(QStringLiteral("AmountOper"), QStringLiteral("Количество|Кол-во"), 60);
        grid.addColumn(QStringLiteral("SummOper"), QStringLiteral("Сумма|Сумма"), 70);
        grid.addColumn(QStringLiteral("TypeName"), QStringLiteral("Приход/ Расход"), 60);
        grid.setDataSet(&ds);
    }
    ClientDataSet ds;
    DataGrid grid;
};

class GridHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.fields = archiveFields();
        // Three rows with ids 7, 8 and 9; id 8 has a Null SummOper, which the sort and sum tests
        // rely on.
        conn.slices = {{
            {Value(7), txt("a"), Value(1.5), Value(100.0), txt("Приход")},
            {Value(8), txt("c"), Value(2.0), Value::null(), txt("Расход")},
            {Value(9), txt("e"), Value(4.0), Value(50.25), txt("Приход")},
        }};
    }

    const QString key = regKey(QStringLiteral("ArcLc\\TfArcLc"));
    TempRegistry reg;
    ScriptedConnection conn;
};

} // namespace

// ---- layouts ----

TEST_F(GridHelpers, SortedTwiceAndReopenedComesBackDescendingWithTheDownMarker)
{
    {
        ArchiveWindow w(conn);
        RestoreGridEhLayout(&w.grid, key); // nothing stored: the design stays
        w.ds.open();
        // Column 3 is SummOper; two calls leave it descending with marker 1, and a third call
        // below makes it ascending with marker 2.
        SortGridEhByColumn(&w.grid, 3, QStringLiteral("id_LC_Oper"));
        SortGridEhByColumn(&w.grid, 3, QStringLiteral("id_LC_Oper"));
        EXPECT_EQ(w.grid.sortMarker(3), 1);
        w.grid.column(1).setWidth(210);
        w.grid.column(4).setVisible(false);
        // Column 0 moves to visual position 3, which gives the order 1, 2, 3, 0, 4.
        w.grid.moveColumn(0, 3);
        SaveGridEhLayout(&w.grid, key);
    }
    // Values are stored per column title: Column_ holds the width, VisibleColumn_ the visibility
    // and IndexColumn_ the position; the sort goes under IndexDefs_Fields0 and
    // IndexDefs_Descending0 by field name.
    EXPECT_EQ(reg.store().readInteger(key, QStringLiteral("Column_Наименование товара/услуги")), 210);
    EXPECT_EQ(reg.store().readBool(key, QStringLiteral("VisibleColumn_Приход/ Расход")), false);
    EXPECT_EQ(reg.store().readInteger(key, QStringLiteral("IndexColumn_№№")), 3);
    EXPECT_EQ(reg.store().readString(key, QStringLiteral("IndexDefs_Fields0")), QStringLiteral("SummOper"));
    EXPECT_EQ(reg.store().readBool(key, QStringLiteral("IndexDefs_Descending0")), true);

    // The window restores at creation, before its list is loaded.
    ArchiveWindow w(conn);
    // The restore comes before open, and the stored sort still applies once the list is loaded.
    RestoreGridEhLayout(&w.grid, key);
    w.ds.open();
    EXPECT_EQ(w.grid.column(1).width(), 210);
    EXPECT_FALSE(w.grid.column(4).isVisible());
    EXPECT_EQ(w.grid.columnsInOrder(), (QList<int>{1, 2, 3, 0, 4}));
    EXPECT_EQ(w.grid.sortMarker(3), 1);
    // Descending on SummOper: id 7 (100) first, then id 9 (50.25), then id 8 with Null.
    EXPECT_EQ(w.ds.valueAt(0, 0).toInt(), 7); // 100
    EXPECT_EQ(w.ds.valueAt(2, 0).toInt(), 8); // Null last when descending
    // A third click sorts ascending again.
    SortGridEhByColumn(&w.grid, 3, QStringLiteral("id_LC_Oper"));
    EXPECT_EQ(w.grid.sortMarker(3), 2);
}

TEST_F(GridHelpers, PositionsBeyondTheColumnsAreIgnoredAndRenamedTitlesForgotten)
{
    RegistryStore &s = reg.store();
    // A position must be below the column count; 5 for five columns is dropped, so №№ keeps its
    // place among the rest.
    s.writeInteger(key, QStringLiteral("IndexColumn_№№"), 5); // == column count: ignored
    s.writeInteger(key, QStringLiteral("IndexColumn_Приход/ Расход"), 0);
    s.writeInteger(key, QStringLiteral("IndexColumn_Сумма|Сумма"), 1);
    s.writeInteger(key, QStringLiteral("Column_№№"), 33);
    s.writeInteger(key, QStringLiteral("Column_Количество|Кол-во"), 99);
    s.writeBool(key, QStringLiteral("VisibleColumn_Количество|Кол-во"), false);
    ArchiveWindow w(conn);
    // Retitling column 2 leaves its stored width of 99 and its hidden flag unmatched, since values
    // are looked up by title.
    w.grid.column(2).setTitle(QStringLiteral("Количество|Кол."));
    // One frozen column: the count survives the reordering and applies to whichever column now
    // comes first.
    w.grid.setFrozenColumns(1);
    QSignalSpy moved(&w.grid, &DataGrid::columnMoved);
    RestoreGridEhLayout(&w.grid, key);
    EXPECT_EQ(moved.count(), 0); // the grid's layout events are off while restoring
    // Columns 4 and 3 take positions 0 and 1; the others follow in their design order 0, 1, 2.
    EXPECT_EQ(w.grid.columnsInOrder(), (QList<int>{4, 3, 0, 1, 2}));
    EXPECT_EQ(w.grid.column(0).width(), 33);
    EXPECT_EQ(w.grid.column(2).width(), 60);
    EXPECT_TRUE(w.grid.column(2).isVisible());
    EXPECT_EQ(w.grid.frozenColumns(), 1);
    EXPECT_TRUE(w.grid.isFrozen(4));
}

TEST_F(GridHelpers, LayoutsForTheServerSpEndInSp)
{
    auto link = std::make_unique<StandInLink>();
    TDM dm(std::move(link), QString());
    // With the host name "sp", layouts go under the key with "SP" appended, and the plain key is
    // not written.
    dm.HostName = QStringLiteral("sp");
    {
        ArchiveWindow w(conn);
        w.grid.column(1).setWidth(222);
        SaveGridEhLayout(&w.grid, key);
    }
    EXPECT_FALSE(reg.store().keyExists(key));
    EXPECT_EQ(reg.store().readInteger(key + QStringLiteral("SP"), QStringLiteral("Column_Наименование товара/услуги")),
              222);
    ArchiveWindow again(conn);
    RestoreGridEhLayout(&again.grid, key);
    EXPECT_EQ(again.grid.column(1).width(), 222);
    // Another server starts from the design layout.
    dm.HostName = QStringLiteral("main");
    ArchiveWindow other(conn);
    RestoreGridEhLayout(&other.grid, key);
    // 150 is the design width, since nothing is stored under the plain key.
    EXPECT_EQ(other.grid.column(1).width(), 150);
}

TEST_F(GridHelpers, DataGridLayoutIsKeyedByFieldName)
{
    // SaveGridLayout and RestoreGridLayout name their values by field name, such as
    // Column_WareName, rather than by title.
    const QString gridKey = regKey(QStringLiteral("CntrAgentList"));
    {
        ArchiveWindow w(conn);
        w.ds.open();
        w.grid.column(1).setWidth(201);
        SortByField(&w.ds, QStringLiteral("WareName"));
        SaveGridLayout(&w.grid, gridKey);
        // A later save without a sort must not leave the old one behind.
        SortByField(&w.ds, QStringLiteral("WareName"));
        // Saving with no index defs has to remove the IndexDefs_Fields0 left by the earlier save.
        w.ds.clearIndexDefs();
        SaveGridLayout(&w.grid, gridKey);
        EXPECT_FALSE(reg.store().valueExists(gridKey, QStringLiteral("IndexDefs_Fields0")));
        // One call sorts ascending, the state the restore below brings back.
        SortByField(&w.ds, QStringLiteral("AmountOper"));
        SaveGridLayout(&w.grid, gridKey);
    }
    EXPECT_EQ(reg.store().readInteger(gridKey, QStringLiteral("Column_WareName")), 201);
    ArchiveWindow w(conn);
    // A width stored under AmountOper does not reach a column now bound to AmountOper2, so that
    // column keeps 61.
    w.grid.column(2).setFieldName(QStringLiteral("AmountOper2")); // a renamed field loses its width
    w.grid.column(2).setWidth(61);
    w.ds.open();
    // Here the restore comes after open, so the sort is set on a list already loaded.
    RestoreGridLayout(&w.grid, gridKey);
    EXPECT_EQ(w.grid.column(1).width(), 201);
    EXPECT_EQ(w.grid.column(2).width(), 61);
    ASSERT_NE(w.ds.activeIndex(), nullptr);
    EXPECT_EQ(w.ds.activeIndex()->fields, QStringLiteral("AmountOper"));
    EXPECT_FALSE(w.ds.activeIndex()->descending());
}

TEST_F(GridHelpers, SortToggle)
{
    ClientDataSet ds;
    ds.setConnection(&conn);
    ds.setProviderName(QStringLiteral("dsLcList"));
    ds.addCalculatedField(QStringLiteral("Calc"), FieldType::Integer);
    ds.open();
    const Field *summ = ds.findField(u"SummOper");
    const Field *amount = ds.findField(u"AmountOper");
    // GetSortState gives 0 for unsorted, 2 after one call and 1 after a second call on the same
    // field; the layout test shows that one call sorts ascending.
    EXPECT_EQ(GetSortState(summ), 0);
    SortByField(&ds, QStringLiteral("SummOper"));
    EXPECT_EQ(GetSortState(summ), 2);
    // The index is named "ix" plus the field name, and it ignores case.
    EXPECT_EQ(ds.activeIndex()->name, QStringLiteral("ixSummOper"));
    EXPECT_TRUE(ds.activeIndex()->caseInsensitive());
    SortByField(&ds, QStringLiteral("summoper")); // names without regard to case
    EXPECT_EQ(GetSortState(summ), 1);
    SortByField(&ds, QStringLiteral("SummOper"));
    EXPECT_EQ(GetSortState(summ), 2);
    // Sorting on another field replaces the index instead of adding one, so only one def remains.
    SortByField(&ds, QStringLiteral("AmountOper"));
    EXPECT_EQ(GetSortState(summ), 0);
    EXPECT_EQ(GetSortState(amount), 2);
    EXPECT_EQ(ds.indexDefs().size(), 1);
    SortByField(&ds, QStringLiteral("NoSuchField")); // nothing happens
    EXPECT_EQ(GetSortState(amount), 2);
    SortByField(&ds, QStringLiteral("Calc")); // a calculated field leaves the list unsorted
    EXPECT_EQ(ds.activeIndex(), nullptr);
    // The load order is back: id 7 first.
    EXPECT_EQ(ds.valueAt(0, 0).toInt(), 7);
    // A null field reads as unsorted.
    EXPECT_EQ(GetSortState(nullptr), 0);
}

// ---- selection routines ----

TEST_F(GridHelpers, SelectionAsTextAndSum)
{
    // Row 3 has a Null SummOper, which shows as an empty cell in the text.
    conn.slices = {{
        {Value(1), txt("a"), Value(1.0), Value(10.0), txt("b")},
        {Value(2), txt("c"), Value(2.0), Value(20.0), txt("d")},
        {Value(3), txt("e"), Value(4.0), Value::null(), txt("f")},
    }};
    ArchiveWindow w(conn);
    // One footer row: a fixed text under WareName and a sum under SummOper written with "0.##".
    w.grid.setFooterRowCount(1);
    w.grid.column(1).setFooterText(QStringLiteral("Итого"));
    w.grid.column(3).setFooterSum(QStringLiteral("0.##"));
    // The visual order becomes 0, 1, 4, 2, 3.
    w.grid.moveColumn(4, 2); // TypeName now right of WareName
    w.ds.open();

    // A two-by-two rectangle: no line break after the last line.
    const int nameCol = w.grid.visualIndex(1);
    // nameCol is visual 1, so the rectangle spans WareName and TypeName over rows 0 and 1.
    w.grid.selectRectangle({nameCol, 0, nameCol + 1, 1});
    // Cells in a line are separated by tabs, and lines are joined by CRLF.
    EXPECT_EQ(GridSelectionText(&w.grid), QStringLiteral("a\tb\r\nc\td"));
    // Both columns hold text, so there is no sum with either flag.
    EXPECT_TRUE(GridSelectionSum(&w.grid, false).isNull());
    EXPECT_TRUE(GridSelectionSum(&w.grid, true).isNull()); // no numeric cell at all

    // Over a text column and two numeric ones.
    w.grid.selectRectangle({w.grid.visualIndex(4), 0, w.grid.visualIndex(3), 2});
    // With false, a text column in the rectangle makes the sum Null; with true it is skipped,
    // leaving 1+2+4+10+20 = 37. The Null in row 3 adds nothing.
    EXPECT_TRUE(GridSelectionSum(&w.grid, false).isNull());
    EXPECT_DOUBLE_EQ(GridSelectionSum(&w.grid, true).toDouble(), 1 + 2 + 4 + 10 + 20);
    // A hidden column is not part of the rectangle.
    w.grid.column(4).setVisible(false);
    // With TypeName hidden only numeric columns remain, so false gives 37 as well.
    EXPECT_DOUBLE_EQ(GridSelectionSum(&w.grid, false).toDouble(), 37);
    w.grid.column(4).setVisible(true);

    // Rows: every visible column, each line ended.
    w.grid.selectRow(0);
    w.grid.selectRow(2);
    EXPECT_EQ(GridSelectionText(&w.grid), QStringLiteral("1\ta\tb\t1\t10\r\n3\te\tf\t4\t\r\n"));
    // A selection of rows gives no sum even with true.
    EXPECT_TRUE(GridSelectionSum(&w.grid, true).isNull());

    // Columns: titles, every record, the footer row.
    w.grid.selectColumns({3, 1});
    EXPECT_EQ(GridSelectionText(&w.grid),
              QStringLiteral("Наименование товара/услуги\tСумма|Сумма\r\na\t10\r\nc\t20\r\ne\t\r\nИтого\t30\r\n"));
    w.grid.column(4).setVisible(false);
    w.grid.column(0).setVisible(false);
    w.grid.column(2).setVisible(false);
    // The default allowed selections leave out select-all, so the column selection stays.
    w.grid.selectAll(); // nothing allowed: no change
    EXPECT_EQ(w.grid.selectionType(), DataGrid::SelectionType::Columns);
    w.grid.setAllowedSelections(DataGrid::AllowAll);
    w.grid.selectAll();
    // Select-all with only columns 1 and 3 visible gives the same form as a column selection.
    EXPECT_TRUE(GridSelectionText(&w.grid).startsWith(QStringLiteral("Наименование товара/услуги\tСумма|Сумма\r\n")));
    EXPECT_TRUE(GridSelectionSum(&w.grid, true).isNull());

    // No selection: the current cell.
    w.grid.clearSelection();
    // Record number 2 is row index 1: id 2 with SummOper 20.
    w.ds.setRecNo(2);
    w.grid.setCurrentColumn(3);
    EXPECT_EQ(GridSelectionText(&w.grid), QStringLiteral("20"));
    EXPECT_EQ(GridSelectionSum(&w.grid, false).toDouble(), 20.0);
    w.grid.setCurrentColumn(1);
    // WareName holds text, so the current cell gives no sum.
    EXPECT_TRUE(GridSelectionSum(&w.grid, false).isNull());
    EXPECT_EQ(w.ds.currentRow(), 1); // the walk never moved the cursor

    // The current cell is now WareName of row 1, "c".
    CopyTextToClipboard(GridSelectionText(&w.grid));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("c"));
    CopyTextToClipboard(QString()); // nothing for an empty text
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("c"));
}

TEST_F(GridHelpers, CellUnderAPoint)
{
    ArchiveWindow w(conn);
    // One frozen column shown in its own view, plus a footer row, so points in both views are
    // tested.
    w.grid.setFrozenColumns(1);
    w.grid.setFooterRowCount(1);
    w.grid.resize(500, 300);
    w.ds.open();
    w.grid.show();
    // The views need real geometry, so the grid must be shown and exposed before points are
    // mapped.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.grid));
    QTableView *v = w.grid.view();
    // GridCellAt takes grid coordinates, so the cell centre is mapped from the view's viewport to
    // the grid.
    const QPoint cell = v->viewport()->mapTo(&w.grid, v->visualRect(w.grid.model()->index(2, 3)).center());
    GridCoord c = GridCellAt(&w.grid, cell.x(), cell.y());
    EXPECT_EQ(c.area, GridCoord::Area::Data);
    EXPECT_EQ(c.row, 2);
    EXPECT_EQ(c.column, 3);
    // Column 0 is frozen and drawn by the frozen view, yet it maps to the same row and column
    // numbers.
    QTableView *f = w.grid.frozenView();
    const QPoint frozenCell = f->viewport()->mapTo(&w.grid, f->visualRect(w.grid.model()->index(1, 0)).center());
    c = GridCellAt(&w.grid, frozenCell.x(), frozenCell.y());
    EXPECT_EQ(c.row, 1);
    EXPECT_EQ(c.column, 0);
    // A point 3 pixels into the header section of column 2 falls in the title area, where row is
    // -1.
    const QPoint title = w.grid.header()->mapTo(&w.grid, QPoint(w.grid.header()->sectionViewportPosition(2) + 3, 3));
    c = GridCellAt(&w.grid, title.x(), title.y());
    EXPECT_EQ(c.area, GridCoord::Area::Title);
    EXPECT_EQ(c.column, 2);
    EXPECT_EQ(c.row, -1);
    // Below the last row: a column but no row.
    const QPoint below = v->viewport()->mapTo(
        &w.grid, QPoint(v->visualRect(w.grid.model()->index(0, 3)).center().x(), v->viewport()->height() - 2));
    // Two pixels above the bottom of the viewport lies below the three rows, so no row is found
    // but the column is.
    c = GridCellAt(&w.grid, below.x(), below.y());
    EXPECT_EQ(c.area, GridCoord::Area::Data);
    EXPECT_EQ(c.column, 3);
    EXPECT_EQ(c.row, -1);
}

// ---- change descriptions ----

TEST_F(GridHelpers, FieldChangesAreDescribedOnlyWhenSomethingChanged)
{
    ClientDataSet ds;
    ds.setConnection(&conn);
    ds.setProviderName(QStringLiteral("dsLcProp"));
    ds.open();
    QStringList lines;
    // Arguments: the field, the title for the line, the number format, and whether old and new
    // values are written.
    DescribeFieldChange(ds, QStringLiteral("SummOper"), QStringLiteral("Сумма"), QStringLiteral("0.##"), true, lines);
    EXPECT_TRUE(lines.isEmpty()); // nothing pending
    ds.setRecNo(2);               // SummOper is Null
    ds.edit();
    ds.setValue(u"SummOper", Value(7));
    // "2" for a Float holding 2.0 leaves the value the same, so no line comes of it.
    ds.setValue(u"AmountOper", Value(QStringLiteral("2")));
    DescribeFieldChange(ds, QStringLiteral("SummOper"), QStringLiteral("Сумма"), QStringLiteral("0.##"), true, lines);
    DescribeFieldChange(ds, QStringLiteral("AmountOper"), QStringLiteral("Кол-во"), QStringLiteral("0.##"), true,
                        lines);
    // An unknown field adds nothing.
    DescribeFieldChange(ds, QStringLiteral("NoSuchField"), QStringLiteral("Нет"), QStringLiteral("0.##"), true, lines);
    ds.post();
    ds.edit();
    ds.setValue(u"WareName", Value(QStringLiteral("d")));
    ds.post();
    // Called after post the change is still found; with false the line holds only the title and no
    // values.
    DescribeFieldChange(ds, QStringLiteral("WareName"), QStringLiteral("Товар"), QString(), false, lines);
    // A Null old value reads "не задано"; the new 7 is written with "0.##".
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("изменено Сумма: \"не задано\" -> 7"), QStringLiteral("изменено Товар")}));
}

// ---- detail rows ----

TEST_F(GridHelpers, SavingDetailRows)
{
    ClientDataSet ds;
    ds.setConnection(&conn);
    ds.setProviderName(QStringLiteral("dsComments"));
    ds.open();
    int posts = 0;
    // Counts posts to see whether the handler runs while the helper saves.
    ds.afterPost = [&posts](ClientDataSet &) { ++posts; };

    // Nothing pending: true, and nothing goes to the server.
    EXPECT_TRUE(SaveDetailRows(ds, QStringLiteral("id_LC_Oper"), Value(77), false));
    EXPECT_TRUE(conn.lastChanges.isEmpty());
    EXPECT_EQ(ds.value(u"id_LC_Oper").toInt(), 7);

    // Forced: every row gets the key and is sent; the filter goes off; the cursor stays.
    ds.setFilterText(QStringLiteral("id_LC_Oper <> 8"));
    ds.setFiltered(true);
    ds.setRecNo(2);
    EXPECT_TRUE(SaveDetailRows(ds, QStringLiteral("id_LC_Oper"), Value(77), true));
    EXPECT_FALSE(ds.isFiltered());
    // One change per row, with zero allowed errors.
    EXPECT_EQ(conn.lastChanges.size(), 3);
    EXPECT_EQ(conn.lastMaxErrors, 0);
    // Applied changes are merged, so none stay pending.
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(ds.value(u"WareName").toString(), QStringLiteral("e"));
    for (int r = 0; r < ds.recordCount(); ++r)
        EXPECT_EQ(ds.valueAt(r, 0).toInt(), 77);
    // The handler is off while the helper posts rows and is back afterwards.
    EXPECT_EQ(posts, 0);
    ds.edit();
    ds.setValue(u"WareName", Value(QStringLiteral("x")));
    ds.post();
    EXPECT_EQ(posts, 1); // the event is back

    // A pending edit is posted first; a refused row gives false and keeps the changes.
    conn.onApply = [](const QList<Change> &changes, int) {
        ApplyResult r;
        r.errors.append({0, QStringLiteral("Отказано")});
        r.applied = int(changes.size()) - 1;
        return r;
    };
    ds.edit();
    ds.setValue(u"WareName", Value(QStringLiteral("y")));
    // An empty key name writes no key; the pending edit is posted before sending.
    EXPECT_FALSE(SaveDetailRows(ds, QString(), Value(), false));
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_GT(ds.changeCount(), 0);

    // A failing call is reported by the result only.
    conn.onApply = [](const QList<Change> &, int) -> ApplyResult {
        throw ServerError(QStringLiteral("failed"), QStringLiteral("Сервер недоступен"));
    };
    // The thrown ServerError does not leave the helper.
    EXPECT_FALSE(SaveDetailRows(ds, QStringLiteral("id_LC_Oper"), Value(78), false));
    // The afterPost handler is back even after the failure.
    EXPECT_TRUE(static_cast<bool>(ds.afterPost));
}

TEST_F(GridHelpers, CopyingRowsAsNew)
{
    ClientDataSet ds;
    // TypeName is read-only, so the copies leave it empty.
    conn.fields[4].readOnly = true; // TypeName
    ds.setConnection(&conn);
    ds.setProviderName(QStringLiteral("dsOrderTime"));
    ds.addParam(QStringLiteral("@id_Inv"), ParamDirection::Input, Value(5));
    ds.addCalculatedField(QStringLiteral("Calc"), FieldType::Integer);
    ds.onCalcFields = [](CalcRow &row) { row.setValue(u"Calc", Value(1)); };
    ds.open();
    // The cursor is moved away to check that it returns to row 0.
    ds.setRecNo(3);
    const QList<Row> original = conn.slices.at(0);
    // The next fetch returns this single row, the one that opening under -888 brings.
    conn.slices = {{{Value(99), txt("arrived"), Value(0.0), Value(0.0), txt("x")}}}; // what -888 brings
    // The parameter is named without its "@", and the excluded field is given in upper case and
    // still matched.
    CopyRowsAsNew(ds, QStringLiteral("id_Inv"), QStringLiteral("ID_LC_OPER"));
    // The parameter is set to -888 and the list reopened, then the three earlier rows are added as
    // insertions.
    EXPECT_EQ(ds.paramValue(u"@id_Inv").toInt(), -888);
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_TRUE(static_cast<bool>(ds.onCalcFields));
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(ds.valueAt(r, 0).isNullOrEmpty());     // excluded
        EXPECT_EQ(ds.valueAt(r, 1), original.at(r).at(1)); // copied
        EXPECT_EQ(ds.valueAt(r, 3), original.at(r).at(3));
        EXPECT_TRUE(ds.valueAt(r, 4).isNullOrEmpty()); // read-only
        EXPECT_EQ(ds.updateStatus(ds.bookmarkAt(r)), UpdateStatus::Inserted);
    }
    ds.applyUpdates(0);
    int inserts = 0, deletes = 0;
    for (const Change &c : conn.lastChanges) {
        inserts += c.kind == Change::Kind::Insert ? 1 : 0;
        deletes += c.kind == Change::Kind::Delete ? 1 : 0;
    }
    EXPECT_EQ(inserts, 3);
    // Applying sends three inserts and deletes the row that came with the reopen.
    EXPECT_EQ(deletes, 1); // the row that arrived under -888
}

TEST_F(GridHelpers, CopyingExtraValuesAndWareLinesAsNew)
{
    ClientDataSet ext;
    // The fourth argument true makes the key read-only, which is why the writes below need
    // setAllowReadOnlyWrites.
    ext.createDataSet({fd("id_Oper_ExtDataValues", FieldType::Integer, 0, true), fd("Type", FieldType::Integer),
                       fd("NumPrm", FieldType::Integer), fd("StrVal", FieldType::String, 300),
                       fd("Comment", FieldType::String, 50)});
    const QString longText(150, u'ж'); // longer than a copy table would hold: kept whole
    ext.setAllowReadOnlyWrites(true);
    for (int i = 0; i < 2; ++i) {
        ext.append();
        ext.setValue(u"id_Oper_ExtDataValues", Value(100 + i));
        ext.setValue(u"Type", Value(2));
        ext.setValue(u"NumPrm", Value(i + 1));
        ext.setValue(u"StrVal", Value(longText));
        ext.post();
    }
    ext.setAllowReadOnlyWrites(false);
    // Merging makes both rows stored rather than pending, so the copies are the only changes
    // counted.
    ext.mergeChangeLog();
    CopyExtRowsAsNew(ext);
    ASSERT_EQ(ext.recordCount(), 2);
    EXPECT_EQ(ext.changeCount(), 2); // two insertions, no deletion
    EXPECT_TRUE(ext.valueAt(0, 0).isNullOrEmpty());
    // The key is emptied, while NumPrm (2 in the second row) and the 150-character text are kept.
    EXPECT_EQ(ext.valueAt(1, 2).toInt(), 2);
    EXPECT_EQ(ext.valueAt(1, 3).toString(), longText);

    ScriptedConnection lines;
    // The key id_LC_Oper_Goods is read-only, so the copies leave it empty.
    lines.fields = {fd("id_LC_Oper_Goods", FieldType::Integer, 0, true), fd("id_Goods", FieldType::Integer),
                    fd("AmountOper", FieldType::Float), fd("WareName", FieldType::String, 255)};
    lines.slices = {
        {{Value(1), Value(501), Value(3.0), txt("Болт")}, {Value(2), Value(502), Value(4.0), txt("Гайка")}}};
    ClientDataSet goods;
    goods.setConnection(&lines);
    goods.setProviderName(QStringLiteral("dsOperGoods"));
    goods.addParam(QStringLiteral("@id_LC_Oper"), ParamDirection::Input, Value(44));
    int beforeInserts = 0;
    goods.beforeInsert = [&beforeInserts](ClientDataSet &) { ++beforeInserts; };
    goods.open();
    // Reopening under -1 brings no rows, so only the two copies remain.
    lines.slices = {{}};
    CopyWareLinesAsNew(goods);
    EXPECT_EQ(goods.paramValue(u"@id_LC_Oper").toInt(), -1);
    ASSERT_EQ(goods.recordCount(), 2);
    // beforeInsert is detached during the copy.
    EXPECT_EQ(beforeInserts, 0);
    EXPECT_EQ(goods.valueAt(1, 1).toInt(), 502);
    EXPECT_EQ(goods.valueAt(1, 3).toString(), QStringLiteral("Гайка"));
    EXPECT_TRUE(goods.valueAt(1, 0).isNullOrEmpty());
    goods.append();
    goods.cancel();
    EXPECT_EQ(beforeInserts, 1); // attached again

    ClientDataSet empty;
    empty.createDataSet({fd("Type", FieldType::Integer)});
    CopyExtRowsAsNew(empty); // nothing for an empty dataset
    EXPECT_EQ(empty.changeCount(), 0);
}

TEST(OperRows, CompletenessOfTheParticipants)
{
    // Each case builds a one-row dataset and checks both forms of IsOperRowComplete, on the
    // dataset and on its row.
    struct Case {
        const char *what;
        Value kind, caName, repr, reprEx, business, reprName;
        bool withReprEx;
        bool complete;
    };
    const Value n = Value::null();
    const Value some(1);
    const Value name(QStringLiteral("x"));
    // Value columns in order: OperVid, ContrAgentName, id_Repr, id_Repr_Ex, BusinessName,
    // ReprName; then whether id_Repr_Ex exists, and the expected result.
    const Case cases[] = {
        {"empty operation", Value(0), name, some, n, name, name, true, false},
        {"kind 102", Value(102), n, some, n, n, n, true, true},
        {"representative without counteragent", Value(1), n, some, n, name, n, true, false},
        {"listed representative without counteragent", Value(1), n, n, some, name, n, true, false},
        {"no business", Value(1), name, n, n, n, n, true, false},
        {"representative set", Value(1), name, some, some, name, name, true, true},
        {"no listed-representative field", Value(2), n, n, n, name, n, false, true},
        {"listed representative not set", Value(2), n, n, n, name, n, true, true},
        {"listed representative without name", Value(2), name, n, some, name, n, true, true},
        {"listed representative with name", Value(2), name, n, some, name, name, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClientDataSet ds;
        QList<FieldDesc> fields{fd("OperVid", FieldType::Integer), fd("ContrAgentName", FieldType::String, 50),
                                fd("id_Repr", FieldType::Integer), fd("BusinessName", FieldType::String, 50),
                                fd("ReprName", FieldType::String, 50)};
        // id_Repr_Ex is added only when the case asks for it; without it the value in reprEx is
        // ignored.
        if (c.withReprEx)
            fields.append(fd("id_Repr_Ex", FieldType::Integer));
        ds.createDataSet(fields);
        ds.append();
        ds.setValue(u"OperVid", c.kind);
        ds.setValue(u"ContrAgentName", c.caName);
        ds.setValue(u"id_Repr", c.repr);
        ds.setValue(u"BusinessName", c.business);
        ds.setValue(u"ReprName", c.reprName);
        if (c.withReprEx)
            ds.setValue(u"id_Repr_Ex", c.reprEx);
        ds.post();
        EXPECT_EQ(IsOperRowComplete(ds), c.complete);
        EXPECT_EQ(IsOperRowComplete(ds.rowAt(0)), c.complete);
    }
    ClientDataSet closed;
    // A dataset that was never opened is not complete.
    EXPECT_FALSE(IsOperRowComplete(closed));
}

TEST(ControlTrees, DisableAndEnableEverythingInside)
{
    QWidget panel;
    auto *inner = new QWidget(&panel);
    auto *edit = new QLineEdit(inner);
    auto *combo = new QComboBox(&panel);
    // The edit's Base colour is kept to compare after EnableTree.
    const QColor base = edit->palette().color(QPalette::Base);
    DisableTree(&panel);
    EXPECT_FALSE(panel.isEnabled());
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    // Disabling changes the Base colour, and the combo gets the same colour as the edit.
    EXPECT_NE(edit->palette().color(QPalette::Base), base);
    EXPECT_EQ(combo->palette().color(QPalette::Base), edit->palette().color(QPalette::Base));
    EnableTree(&panel);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(combo->isEnabled());
    // Enabling brings the Base colour back as it was.
    EXPECT_EQ(edit->palette().color(QPalette::Base), base);
}
