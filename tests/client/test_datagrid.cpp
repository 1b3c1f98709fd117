// The data grid widget: columns and titles, the cursor, selections by mouse and keyboard,
// frozen columns, footers, cell hooks, editing, and painting only what is on screen.

#include "support.h"

#include "../core/test_dataset_support.h"

#include "common/datagrid.h"
#include "common/foMyFuncEh.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace vl;
using namespace vl::test;

namespace {

// Sends a mouse event to a view's viewport at the centre of a cell.
void mouse(QTableView *view, QEvent::Type type, int row, int column, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The event lands on the centre of the cell's visual rect, in viewport coordinates.
    const QPoint pos = view->visualRect(view->model()->index(row, column)).center();
    // A move carries no button but keeps the left button held, as in a drag. A release reports no
    // held buttons. This lets press–move–release sequences act as drags.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, view->viewport()->mapToGlobal(pos), button, buttons, mods);
    // Item views take mouse input on their viewport. sendEvent delivers it synchronously, so
    // results can be checked on the next line.
    QApplication::sendEvent(view->viewport(), &e);
}

void click(QTableView *view, int row, int column, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Press then release only, with no double-click event.
    mouse(view, QEvent::MouseButtonPress, row, column, mods);
    mouse(view, QEvent::MouseButtonRelease, row, column, mods);
}

void key(QWidget *w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // A press alone, with no release, is enough for item-view navigation keys.
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
}

// A list of five goods: id, name, amount, price, a flag and a note.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the first five fields get columns in SetUp. Note is added by the wrap test as
        // column 5.
        conn.fields = {fd("id", FieldType::Integer),     fd("Name", FieldType::String, 50),
                       fd("Amount", FieldType::Float),   fd("Price", FieldType::Float),
                       fd("Sended", FieldType::Boolean), fd("Note", FieldType::String, 200)};
        // A single slice of five rows. Row 2 has a null Price, which the footer test relies on.
        conn.slices = {{
            {Value(1), txt("Болт"), Value(10.0), Value(2.5), Value(true), txt("")},
            {Value(2), txt("Гайка"), Value(20.0), Value(1.25), Value(false), txt("")},
            {Value(3), txt("Шайба"), Value(5.0), Value::null(), Value(true), txt("")},
            {Value(4), txt("Винт"), Value(7.5), Value(3.0), Value(false), txt("")},
            {Value(5), txt("Шуруп"), Value(1.0), Value(0.5), Value(true), txt("")},
        }};
        ds.setConnection(&conn);
        ds.setProviderName(QStringLiteral("dsGoods"));
        grid.addColumn(QStringLiteral("id"), QStringLiteral("№"), 40);
        grid.addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), 120);
        // The bar splits a title into levels. Amount and Price share the upper level "Количество".
        grid.addColumn(QStringLiteral("Amount"), QStringLiteral("Количество|Кол-во"), 70);
        grid.addColumn(QStringLiteral("Price"), QStringLiteral("Количество|Цена"), 70);
        grid.addColumn(QStringLiteral("Sended"), QStringLiteral("Отпр."), 30).setVerticalTitle(true);
        // The dataset is still closed here. It opens in openAndShow, so tests can change the
        // layout before any data arrives.
        grid.setDataSet(&ds);
        grid.resize(500, 300);
    }

    void openAndShow()
    {
        ds.open();
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    ScriptedConnection conn;
    ClientDataSet ds;
    // Declared after conn and ds, so the grid is destroyed before the dataset it points at, and
    // that dataset before its connection.
    DataGrid grid;
};

} // namespace

TEST_F(GridTest, ColumnsKeepTheirLayoutWhileTheDataSetIsClosed)
{
    // Layouts are restored before the first load: the columns exist without fields.
    EXPECT_EQ(grid.model()->columnCount(), 5);
    EXPECT_EQ(grid.model()->rowCount(), 0);
    grid.column(1).setWidth(150);
    // Logical column 3 moves to the front, giving the display order 3, 0, 1, 2, 4.
    grid.moveColumn(3, 0);
    openAndShow();
    EXPECT_EQ(grid.header()->sectionSize(1), 150);
    EXPECT_EQ(grid.columnsInOrder(), (QList<int>{3, 0, 1, 2, 4}));
    EXPECT_EQ(grid.model()->rowCount(), 5);
    EXPECT_EQ(grid.cellText(1, 1), QStringLiteral("Гайка"));
    ds.close();
    ds.open();
    EXPECT_EQ(grid.header()->sectionSize(1), 150);
    EXPECT_EQ(grid.columnsInOrder(), (QList<int>{3, 0, 1, 2, 4}));
    // A column whose field the dataset lacks stays, empty.
    grid.addColumn(QStringLiteral("NoSuchField"), QStringLiteral("Нет"));
    EXPECT_EQ(grid.cellText(0, 5), QString());
    EXPECT_EQ(grid.column(5).field(), nullptr);
}

TEST_F(GridTest, TitlesOfTwoLevelsAndVerticalTitlesMakeTheHeaderTaller)
{
    openAndShow();
    // Measured while Amount and Price still have two-level titles.
    const int twoLevels = grid.titleHeight();
    EXPECT_EQ(grid.column(2).titleLevels(), (QStringList{QStringLiteral("Количество"), QStringLiteral("Кол-во")}));
    grid.column(2).setTitle(QStringLiteral("Кол-во"));
    grid.column(3).setTitle(QStringLiteral("Цена"));
    grid.column(4).setVerticalTitle(false);
    const int oneLevel = grid.titleHeight();
    EXPECT_LT(oneLevel, twoLevels);
    // A long vertical title is drawn rotated, so its length sets the header height, which then
    // exceeds the two-level height.
    grid.column(1).setTitle(QStringLiteral("Очень длинное наименование товара"));
    grid.column(1).setVerticalTitle(true);
    EXPECT_GT(grid.titleHeight(), twoLevels);
    EXPECT_EQ(grid.header()->height(), grid.titleHeight());
    // The frozen view's header is kept at the same height as the main header.
    EXPECT_EQ(grid.frozenView()->horizontalHeader()->sizeHint().height(), grid.titleHeight());
}

TEST_F(GridTest, CursorFollowsTheDataSetBothWays)
{
    openAndShow();
    QSignalSpy rows(&grid, &DataGrid::currentRowChanged);
    // RecNo counts from 1, so record 4 is view row 3.
    ds.setRecNo(4);
    EXPECT_EQ(grid.view()->currentIndex().row(), 3);
    EXPECT_EQ(rows.count(), 1);
    click(grid.view(), 1, 2);
    EXPECT_EQ(ds.currentRow(), 1);
    EXPECT_EQ(grid.currentColumn(), 2);
    grid.view()->setFocus();
    key(grid.view(), Qt::Key_Down);
    EXPECT_EQ(ds.currentRow(), 2);
    key(grid.view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ds.currentRow(), 4);
    key(grid.view(), Qt::Key_Home);
    EXPECT_EQ(grid.currentColumn(), 0);
    // Sorting keeps the cursor on the same record, wherever it moves.
    ds.setRecNo(1); // "Болт"
    // Sorts by Name, with id as the key. Болт, id 1, comes first alphabetically, so the cursor
    // stays on it and lands on row 0.
    SortGridEhByColumn(&grid, 1, QStringLiteral("id"));
    EXPECT_EQ(ds.value(u"id").toInt(), 1);
    EXPECT_EQ(grid.view()->currentIndex().row(), ds.currentRow());
    EXPECT_EQ(ds.currentRow(), 0); // Болт, Винт, Гайка, Шайба, Шуруп
}

TEST_F(GridTest, TitleClicksReportTheColumnAndSortMarkersFollowTheIndex)
{
    openAndShow();
    QSignalSpy titles(&grid, &DataGrid::titleClicked);
    QObject::connect(&grid, &DataGrid::titleClicked, &grid,
                     [this](int column) { SortGridEhByColumn(&grid, column, QStringLiteral("id")); });
    QHeaderView *h = grid.header();
    // 10 px into column 2's section and 5 px above the header's lower edge.
    const QPoint title(h->sectionViewportPosition(2) + 10, h->height() - 5);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles.at(0).at(0).toInt(), 2);
    // The connection above sorted on the click. Marker 2 comes with ascending order: amounts 10,
    // 20, 5, 7.5 and 1 put 1.0 first.
    EXPECT_EQ(grid.sortMarker(2), 2);
    EXPECT_EQ(ds.valueAt(0, 2).toDouble(), 1.0);
    SortGridEhByColumn(&grid, 2, QStringLiteral("id"));
    // A second sort on the same column flips to marker 1 and descending order, with 20.0 first.
    EXPECT_EQ(grid.sortMarker(2), 1);
    EXPECT_EQ(ds.valueAt(0, 2).toDouble(), 20.0);
    SortGridEhByColumn(&grid, 1, QStringLiteral("id"));
    // Sorting another column clears column 2's marker to 0.
    EXPECT_EQ(grid.sortMarker(2), 0);
    EXPECT_EQ(grid.sortMarker(1), 2);
    // Pressing a title never moves the cursor.
    ds.setRecNo(3);
    // This click re-sorts again through the connection. The view's current row must still match
    // the dataset's record.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_EQ(ds.value(u"id"), grid.cellValue(ds.currentRow(), 0));
    EXPECT_EQ(grid.view()->currentIndex().row(), ds.currentRow());
}

TEST_F(GridTest, RowSelectionByMouseAndKeyboard)
{
    grid.setAllowedSelections(DataGrid::AllowRows | DataGrid::AllowRectangle);
    openAndShow();
    QSignalSpy changed(&grid, &DataGrid::selectionChanged);
    // Ctrl-clicks add rows one at a time, and the cursor follows the last clicked row.
    click(grid.view(), 1, 1, Qt::ControlModifier);
    click(grid.view(), 3, 1, Qt::ControlModifier);
    EXPECT_EQ(grid.selectionType(), DataGrid::SelectionType::Rows);
    EXPECT_EQ(grid.selectedRows(), (QList<int>{1, 3}));
    EXPECT_EQ(grid.selectedBookmarks(), (QList<Bookmark>{ds.bookmarkAt(1), ds.bookmarkAt(3)}));
    EXPECT_EQ(ds.currentRow(), 3);
    click(grid.view(), 1, 1, Qt::ControlModifier); // toggles off
    EXPECT_EQ(grid.selectedRows(), (QList<int>{3}));
    // Shift extends from the last clicked row, row 1, to row 3.
    click(grid.view(), 3, 1, Qt::ShiftModifier); // from the last clicked row
    EXPECT_EQ(grid.selectedRows(), (QList<int>{1, 2, 3}));
    // A selected row covers every column, including the last one.
    EXPECT_TRUE(grid.view()->selectionModel()->isSelected(grid.model()->index(2, 4)));
    click(grid.view(), 4, 0); // a plain click clears
    EXPECT_EQ(grid.selectionType(), DataGrid::SelectionType::None);
    EXPECT_FALSE(grid.view()->selectionModel()->hasSelection());
    grid.view()->setFocus();
    // Starting from row 4, two Shift+Up steps select rows 2 to 4.
    key(grid.view(), Qt::Key_Up, Qt::ShiftModifier);
    key(grid.view(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(grid.selectedRows(), (QList<int>{2, 3, 4}));
    // Ctrl+A without "all" in the allowed kinds selects every row.
    key(grid.view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.selectionType(), DataGrid::SelectionType::Rows);
    EXPECT_EQ(grid.selectedRows().size(), 5);
    // At least one change was reported for each selecting action above.
    EXPECT_GE(changed.count(), 6);
    // Re-sorting or re-opening gives new rows: the selection goes.
    ds.close();
    ds.open();
    EXPECT_EQ(grid.selectionType(), DataGrid::SelectionType::None);
    EXPECT_TRUE(grid.selectedRows().isEmpty());
}

TEST_F(GridTest, RectangleColumnsAndWholeGrid)
{
    grid.setAllowedSelections(DataGrid::AllowRows | DataGrid::AllowRectangle | DataGrid::AllowColumns
                              | DataGrid::AllowAll);
    openAndShow();
    // Press at (1,1), drag through (2,2) and release at (3,3): the rectangle spans rows 1–3 and
    // columns 1–3.
    mouse(grid.view(), QEvent::MouseButtonPress, 1, 1);
    mouse(grid.view(), QEvent::MouseMove, 2, 2);
    mouse(grid.view(), QEvent::MouseMove, 3, 3);
    mouse(grid.view(), QEvent::MouseButtonRelease, 3, 3);
    EXPECT_EQ(grid.selectionType(), DataGrid::SelectionType::Rectangle);
    EXPECT_EQ(grid.selectionRect(), (DataGrid::CellRect{1, 1, 3, 3}));
    EXPECT_TRUE(grid.view()->selectionModel()->isSelected(grid.model()->index(2, 3)));
    EXPECT_FALSE(grid.view()->selectionModel()->isSelected(grid.model()->index(2, 0)));
    EXPECT_EQ(ds.currentRow(), 3); // the cursor follows the drag

    // Ctrl+click on titles picks columns.
    QHeaderView *h = grid.header();
    const auto titleClick = [h](int logical, Qt::KeyboardModifiers mods) {
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods,
                          QPoint(h->sectionViewportPosition(logical) + 5, h->height() - 4));
    };
    QSignalSpy titles(&grid, &DataGrid::titleClicked);
    // Ctrl-clicks on titles pick columns, in the order 3 then 1. The list comes back sorted and no
    // titleClicked is emitted.
    titleClick(3, Qt::ControlModifier);
    titleClick(1, Qt::ControlModifier);
    EXPECT_EQ(grid.selectionType(), DataGrid::SelectionType::Columns);
    EXPECT_EQ(grid.selectedColumns(), (QList<int>{1, 3}));
    EXPECT_EQ(titles.count(), 0);

    grid.view()->setFocus();
    key(grid.view(), Qt::Key_A, Qt::ControlModifier);
    // With AllowAll permitted, Ctrl+A gives the All type. Every row counts as selected, but
    // selectedRows stays empty.
    EXPECT_EQ(grid.selectionType(), DataGrid::SelectionType::All);
    EXPECT_TRUE(grid.isRowSelected(4));
    EXPECT_TRUE(grid.selectedRows().isEmpty()); // whole grid, not a list of rows
}

TEST_F(GridTest, FrozenColumnsStayWhileTheRestScrolls)
{
    for (int i = 0; i < 40; ++i)
        conn.slices[0].append({Value(10 + i), txt("Деталь"), Value(double(i)), Value(1.0), Value(false), txt("")});
    grid.column(1).setWidth(300);
    grid.column(2).setWidth(300);
    grid.setFrozenColumns(2);
    openAndShow();
    QTableView *frozen = grid.frozenView();
    QTableView *main = grid.view();
    ASSERT_TRUE(frozen->isVisible());
    // Two frozen columns: id at 40 px plus Name at 300 px.
    EXPECT_EQ(frozen->width(), 40 + 300);
    EXPECT_TRUE(grid.isFrozen(0));
    EXPECT_TRUE(grid.isFrozen(1));
    EXPECT_FALSE(grid.isFrozen(2));
    // Each view hides the columns the other shows: the main view hides the frozen ones, and the
    // frozen view hides the rest.
    EXPECT_TRUE(main->isColumnHidden(0));
    EXPECT_FALSE(frozen->isColumnHidden(1));
    EXPECT_TRUE(frozen->isColumnHidden(2));

    // Sideways: only the scrolling view moves.
    ASSERT_GT(grid.horizontalScrollBar()->maximum(), 0);
    // The grid's own horizontal bar drives the main view. The frozen header keeps offset 0.
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    EXPECT_EQ(main->horizontalScrollBar()->value(), grid.horizontalScrollBar()->maximum());
    EXPECT_EQ(main->horizontalHeader()->offset(), grid.horizontalScrollBar()->maximum());
    EXPECT_EQ(frozen->horizontalHeader()->offset(), 0);

    // Up and down: together, from either side.
    main->verticalScrollBar()->setValue(100);
    EXPECT_EQ(frozen->verticalScrollBar()->value(), 100);
    EXPECT_EQ(frozen->rowViewportPosition(10), main->rowViewportPosition(10));
    frozen->verticalScrollBar()->setValue(40);
    EXPECT_EQ(main->verticalScrollBar()->value(), 40);

    // A cursor put in a frozen column shows its row without moving sideways.
    const int sideways = main->horizontalScrollBar()->value();
    // RecNo 44 is row 43, the same row that is clicked next in the frozen view.
    ds.setRecNo(44);
    click(frozen, 43, 1);
    EXPECT_EQ(ds.currentRow(), 43);
    EXPECT_EQ(grid.currentColumn(), 1);
    EXPECT_EQ(main->horizontalScrollBar()->value(), sideways);
    // Row 43 must be visible in the main view, either by its cell centre or by its bottom edge.
    EXPECT_TRUE(main->viewport()->rect().contains(main->visualRect(main->model()->index(43, 2)).center())
                || main->rowViewportPosition(43) + main->rowHeight(43) <= main->viewport()->height());
    // The keyboard crosses from the scrolling columns into the frozen ones.
    EXPECT_TRUE(main->hasFocus());
    grid.setCurrentColumn(2);
    // Left from column 2 moves focus into frozen column 1, and Right moves back.
    key(main, Qt::Key_Left);
    EXPECT_EQ(grid.currentColumn(), 1);
    key(main, Qt::Key_Right);
    EXPECT_EQ(grid.currentColumn(), 2);

    // Frozen count follows the visible columns in display order.
    grid.column(0).setVisible(false);
    EXPECT_TRUE(grid.isFrozen(1));
    EXPECT_TRUE(grid.isFrozen(2));
    EXPECT_EQ(frozen->width(), 600);
    // Zero hides the frozen view, and the main view shows column 1 again.
    grid.setFrozenColumns(0);
    EXPECT_FALSE(frozen->isVisible());
    EXPECT_FALSE(main->isColumnHidden(1));
}

TEST_F(GridTest, FootersShowSumsCountsAndTexts)
{
    grid.setFooterRowCount(2);
    grid.column(1).setFooterText(QStringLiteral("Итого:"));
    grid.column(2).setFooterSum(QStringLiteral("0.00"));
    grid.column(3).setFooterSum();
    // Footer row 1 of column 0 counts records. Its other footer cells stay empty.
    grid.column(0).setFooter({GridFooter::Kind::Count, {}, {}, {}}, 1);
    openAndShow();
    ds.fieldByName(u"Price").setDisplayFormat(QStringLiteral("0.##"));
    grid.updateFooters();
    EXPECT_EQ(grid.footerText(0, 1), QStringLiteral("Итого:"));
    // 10 + 20 + 5 + 7.5 + 1 = 43.5, in the column's "0.00" format.
    EXPECT_EQ(grid.footerText(0, 2), QStringLiteral("43,50"));
    // 2.5 + 1.25 + 3 + 0.5 = 7.25, shown in the field's "0.##" format because the column gives
    // none.
    EXPECT_EQ(grid.footerText(0, 3), QStringLiteral("7,25")); // the field's format; Null counts nothing
    EXPECT_EQ(grid.footerText(1, 0), QStringLiteral("5"));
    EXPECT_EQ(grid.footerText(1, 2), QString());
    // Editing a row moves the sum.
    ds.setRecNo(1);
    ds.edit();
    ds.setValue(u"Amount", Value(100.0));
    ds.post();
    // Record 2's amount goes from 20 to 100, so 43.5 + 80 = 133.5.
    EXPECT_EQ(grid.footerText(0, 2), QStringLiteral("133,50"));
    ds.setFilterText(QStringLiteral("id > 3"));
    ds.setFiltered(true);
    // Only ids 4 and 5 pass the filter: 7.5 + 1 = 8.5, over 2 records.
    EXPECT_EQ(grid.footerText(0, 2), QStringLiteral("8,50"));
    EXPECT_EQ(grid.footerText(1, 0), QStringLiteral("2"));
}

TEST_F(GridTest, HooksStyleOnlyTheCellsThatArePainted)
{
    openAndShow();
    QList<int> rowsAsked;
    // style arrives already filled with the cell text, and with checkbox state for Boolean fields,
    // before the hook changes it.
    grid.setCellStyleHook([&](const GridCellInfo &cell, GridCellStyle &style) {
        rowsAsked.append(cell.row);
        if (!cell.rowView[u"Sended"].toBool())
            style.bold = true;
        if (cell.rowView[u"id"].toInt() == 3)
            style.greyStruck();
        if (cell.column.fieldName() == u"Name") {
            EXPECT_EQ(style.text, grid.cellText(cell.row, cell.column.index()));
        }
        if (cell.column.fieldName() == u"Sended") {
            EXPECT_TRUE(style.checkBox);
            EXPECT_EQ(style.checkState, cell.value.toBool() ? Qt::Checked : Qt::Unchecked);
        }
    });
    // Clearing counts only this synchronous repaint.
    rowsAsked.clear();
    grid.view()->viewport()->repaint();
    ASSERT_FALSE(rowsAsked.isEmpty());
    EXPECT_EQ(*std::max_element(rowsAsked.begin(), rowsAsked.end()), 4);
    // All five rows fit in the viewport, so the last row asked for is 4. Each row is asked once
    // for each of its 5 columns.
    EXPECT_EQ(rowsAsked.count(2), 5); // once per visible column
}

TEST_F(GridTest, DoubleClickOnDataButNotOnTitles)
{
    openAndShow();
    QSignalSpy dbl(&grid, &DataGrid::dataDoubleClicked);
    const QPoint cell = grid.view()->visualRect(grid.model()->index(2, 1)).center();
    // The single click comes first, so the double click follows a real press on the same cell.
    QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(grid.view()->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    ASSERT_EQ(dbl.count(), 1);
    EXPECT_EQ(dbl.at(0).at(0).toInt(), 2);
    EXPECT_EQ(dbl.at(0).at(1).toInt(), 1);
    // Below the last row still counts: the current operation opens.
    QTest::mouseDClick(grid.view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(20, grid.view()->viewport()->height() - 3));
    EXPECT_EQ(dbl.count(), 2);
    // A double click on the header adds no signal.
    QTest::mouseDClick(grid.header()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 5));
    EXPECT_EQ(dbl.count(), 2);
}

TEST_F(GridTest, EditingGoesThroughTheDataSet)
{
    openAndShow();
    QAbstractItemModel *m = grid.model();
    EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable); // read-only by default
    EXPECT_FALSE(m->setData(m->index(0, 1), QStringLiteral("Х")));
    grid.setReadOnly(false);
    grid.column(0).setReadOnly(true);
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    QSignalSpy errors(&grid, &DataGrid::editError);
    // "1 234,5" parses with a space as group separator and a comma as decimal mark, giving 1234.5.
    // The dataset goes into Edit.
    ASSERT_TRUE(m->setData(m->index(1, 3), QStringLiteral("1 234,5")));
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds.value(u"Price").toDouble(), 1234.5);
    // Unparsable text is refused and reported through editError with the text in the message. It
    // never reaches the field.
    EXPECT_FALSE(m->setData(m->index(1, 3), QStringLiteral("много")));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.at(0).at(0).toString().contains(QStringLiteral("много")));
    // Moving to another row posts the edit.
    click(grid.view(), 3, 1);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.changeCount(), 1);
    // The in-place editor shows the value as the user types numbers and commits on Enter.
    click(grid.view(), 2, 2);
    grid.view()->setFocus();
    // F2 opens the editor on row 2, column 2. An amount of 5.0 shows as "5".
    key(grid.view(), Qt::Key_F2);
    auto *editor = grid.view()->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("5"));
    editor->setText(QStringLiteral("6,75"));
    key(editor, Qt::Key_Return);
    // Without this the queued commit has not run yet, and the value would still be 5.
    QCoreApplication::processEvents(); // the delegate commits on a queued call
    EXPECT_EQ(ds.value(u"Amount").toDouble(), 6.75);
    EXPECT_EQ(grid.cellText(2, 2), QStringLiteral("6,75"));
    // A Boolean cell toggles with a click.
    EXPECT_TRUE(m->flags(m->index(3, 4)) & Qt::ItemIsUserCheckable);
    // Row 3 is id 4, whose Sended is false, so the click sets it to true.
    click(grid.view(), 3, 4);
    EXPECT_TRUE(ds.value(u"Sended").toBool());
}

TEST_F(GridTest, UserMovesAndResizesReportLayoutChanges)
{
    openAndShow();
    QSignalSpy moved(&grid, &DataGrid::columnMoved);
    QSignalSpy resized(&grid, &DataGrid::columnResized);
    // Visual position 0 goes to 2. The signal reports logical column 0.
    grid.header()->moveSection(0, 2);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 0);
    EXPECT_EQ(grid.visualIndex(0), 2);
    grid.header()->resizeSection(1, 133);
    ASSERT_EQ(resized.count(), 1);
    EXPECT_EQ(grid.column(1).width(), 133);
    // Returns the previous blocking state, so it can be restored exactly. While blocked, the width
    // still changes but no signal is sent.
    const bool old = grid.blockLayoutSignals(true);
    grid.header()->resizeSection(1, 90);
    grid.blockLayoutSignals(old);
    EXPECT_EQ(resized.count(), 1);
    EXPECT_EQ(grid.column(1).width(), 90);
}

TEST_F(GridTest, WrappedColumnsGrowTheirRows)
{
    // Only row 1 gets a long note, so only its height should grow.
    conn.slices[0][1][5] = txt("Длинное примечание, которое не помещается в одну строку узкой колонки");
    grid.addColumn(QStringLiteral("Note"), QStringLiteral("Примечание"), 90).setWordWrap(true);
    openAndShow();
    // Row heights are adjusted after pending events run.
    QCoreApplication::processEvents();
    QTableView *v = grid.view();
    EXPECT_EQ(v->rowHeight(0), grid.defaultRowHeight());
    EXPECT_GT(v->rowHeight(1), 2 * grid.defaultRowHeight());
    // The frozen view copies row heights, even with no frozen columns.
    EXPECT_EQ(grid.frozenView()->rowHeight(1), v->rowHeight(1));
    grid.column(5).setWordWrap(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->rowHeight(1), grid.defaultRowHeight());
}

TEST(GridScrolling, TwoHundredThousandRowsArePaintedOnlyWhereShown)
{
    ScriptedConnection conn;
    conn.fields = {fd("id", FieldType::Integer), fd("Name", FieldType::String, 40), fd("Summ", FieldType::Float)};
    QList<Row> rows;
    rows.reserve(200000);
    for (int i = 0; i < 200000; ++i)
        rows.append({Value(i), Value(QStringLiteral("Операция %1").arg(i)), Value(i * 0.5)});
    conn.slices = {rows};
    ClientDataSet ds;
    ds.setConnection(&conn);
    ds.setProviderName(QStringLiteral("dsLcList"));
    ds.open();
    int texts = 0;
    // Set after open. It counts each display text the grid asks for in the Name column.
    ds.fieldByName(u"Name").setTextHandler([&texts](const RowView &, const Value &v) {
        ++texts;
        return v.toString();
    });
    int hooks = 0;
    DataGrid grid;
    grid.addColumn(QStringLiteral("id"), QStringLiteral("№"), 60);
    grid.addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), 160);
    grid.addColumn(QStringLiteral("Summ"), QStringLiteral("Сумма"), 80).setFooterSum();
    grid.setFooterRowCount(1);
    grid.setFrozenColumns(1);
    grid.setCellStyleHook([&hooks](const GridCellInfo &, GridCellStyle &) { ++hooks; });
    grid.setDataSet(&ds);
    grid.resize(400, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    ASSERT_EQ(grid.model()->rowCount(), 200000);

    QScrollBar *bar = grid.view()->verticalScrollBar();
    // Rows that fit in the viewport, plus 2 for rows cut at the top and bottom edges.
    const int onScreen = grid.view()->viewport()->height() / grid.defaultRowHeight() + 2;
    texts = hooks = 0;
    const int steps = 50;
    for (int s = 0; s <= steps; ++s) {
        // The product is taken in 64 bits before dividing. s = steps lands exactly on maximum.
        bar->setValue(int(qint64(bar->maximum()) * s / steps));
        grid.view()->viewport()->repaint();
        grid.frozenView()->viewport()->repaint();
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    // Scrolling may paint a strip twice (the scroll and the repaint); still nowhere near every row.
    EXPECT_LE(texts, 2 * (steps + 1) * onScreen);
    // Three columns, so each painted row can call the hook up to three times.
    EXPECT_LE(hooks, 2 * (steps + 1) * onScreen * 3);
    EXPECT_GT(texts, 0);

    // The keyboard reaches the last row and brings it into sight.
    texts = 0;
    bar->setValue(0);
    grid.view()->setFocus();
    // Ctrl+End moves to row 199999 and scrolls the bar to its maximum.
    key(grid.view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ds.currentRow(), 199999);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Sorting re-orders every row but reads no display text.
    SortGridEhByColumn(&grid, 1, QStringLiteral("id"));
    EXPECT_EQ(ds.value(u"id").toInt(), 199999);
    grid.view()->viewport()->repaint();
    EXPECT_LE(texts, 3 * onScreen);
}
