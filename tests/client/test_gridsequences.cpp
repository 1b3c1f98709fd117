// Random sequences of filter changes, sorts, refreshes, cursor moves, selections, edits and
// deletions over a grid on a dataset: after every step the grid shows the dataset's rows, the
// cursor is on one of them and the footers add up the rows shown.

#include "gridsequence.h"
#include "support.h"

#include "../core/test_dataset_support.h"

#include "common/datagrid.h"

#include <QTableView>
#include <QTest>

using namespace vl;
using namespace vl::test;

namespace {

// Operations of five kinds, some with a visa date, as the archive lists them.
class GridSequences : public ::testing::Test {
protected:
    // Every test starts from the same 763 scripted rows, so counts such as 763 / 7 below are
    // fixed.
    void SetUp() override
    {
        conn.fields = {fd("id", FieldType::Integer),      fd("Kind", FieldType::Integer),
                       fd("Name", FieldType::String, 40), fd("Amount", FieldType::Float),
                       fd("Summ", FieldType::Float),      fd("Visa", FieldType::DateTime),
                       fd("Sent", FieldType::Boolean)};
        QList<Row> rows;
        for (int i = 1; i <= 763; ++i) {
            // Kind 5 wins over 2 when both hold. For example, i = 21 is divisible by 7 and 3 and
            // gets 5, i = 9 gets 2 and i = 10 gets 1, so 109 rows have kind 5.
            const int kind = i % 7 == 0 ? 5 : (i % 3 == 0 ? 2 : 1);
            // Names repeat every 50 rows and Amount runs from 0 to 39, so "Amount>30" keeps only
            // rows with i % 40 from 31 to 39. Visa is null on every fourth row and Sent is true on
            // every fifth.
            rows.append({Value(i), Value(kind), Value(QStringLiteral("Строка %1").arg(i % 50)), Value(double(i % 40)),
                         Value(i * 12.5),
                         i % 4 == 0 ? Value::null() : Value(DateTime::fromDate(QDate(2026, 1, 1 + i % 28))),
                         Value(i % 5 == 0)});
        }
        conn.slices = {rows};
        ds.setConnection(&conn);
        ds.setProviderName(QStringLiteral("dsList"));
        GridFooter count;
        count.kind = GridFooter::Kind::Count;
        grid.addColumn(QStringLiteral("id"), QStringLiteral("№"), 50).setFooter(count);
        grid.addColumn(QStringLiteral("Kind"), QStringLiteral("Тип"), 30);
        grid.addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), 120);
        grid.addColumn(QStringLiteral("Amount"), QStringLiteral("Количество|Кол-во"), 60).setFooterSum();
        grid.addColumn(QStringLiteral("Summ"), QStringLiteral("Сумма"), 80).setFooterSum(QStringLiteral("#,##0.00"));
        // column(4) is the fifth column added, Summ, so its cells take the same format as its
        // footer sum.
        grid.column(4).setDisplayFormat(QStringLiteral("#,##0.00"));
        grid.addColumn(QStringLiteral("Visa"), QStringLiteral("Виза"), 80);
        grid.addColumn(QStringLiteral("Sent"), QStringLiteral("Отпр."), 30);
        grid.setFooterRowCount(1);
        grid.setFrozenColumns(1);
        grid.setAllowedSelections(DataGrid::AllowRows | DataGrid::AllowRectangle | DataGrid::AllowColumns
                                  | DataGrid::AllowAll);
        grid.setDataSet(&ds);
        grid.resize(520, 320);
        ds.open();
        grid.show();
        // A fatal failure in SetUp skips the test body, so the key clicks below never run against
        // a window that was not exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // Each call builds a fresh description. Its steps capture this, so the sequence has to run
    // while the fixture lives, as the test below does.
    GridSequence sequence()
    {
        GridSequence s;
        s.grid = &grid;
        s.keyField = QStringLiteral("id");
        // The filters overlap, and "id<0" leaves no row at all, so the sequence also meets an
        // empty list.
        s.filters = {QStringLiteral("Kind<>1"),      QStringLiteral("Kind<>1 AND Kind<>2"),
                     QStringLiteral("Visa IS NULL"), QStringLiteral("Visa IS NOT NULL OR Kind=5"),
                     QStringLiteral("Amount>30"),    QStringLiteral("id<0")};
        s.steps.push_back({QStringLiteral("refresh"), [this](GridRng &) { ds.refresh(); }});
        s.steps.push_back({QStringLiteral("re-open"), [this](GridRng &) {
                               // The disabler lasts to the end of the lambda, so both close and
                               // open happen under it.
                               const ControlsDisabler quiet(ds);
                               ds.close();
                               ds.open();
                           }});
        return s;
    }

    ScriptedConnection conn;
    ClientDataSet ds;
    DataGrid grid;
};

} // namespace

// The archive's reported sequence first: the cursor at the end, then a filter that leaves fewer
// rows than the cursor's old position, with and without the views kept still meanwhile.
TEST_F(GridSequences, AFilterThatShortensTheListUnderTheCursor)
{
    // The filter is switched off at the start of each pass, so the second pass starts again from
    // all 763 rows.
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "controls disabled" : "controls enabled");
        ds.setFiltered(false);
        grid.setCurrentColumn(4);
        // Ctrl+End puts the cursor on the last of the 763 rows, at index 762.
        QTest::keyClick(grid.view(), Qt::Key_End, Qt::ControlModifier);
        ASSERT_EQ(ds.currentRow(), 762);
        QString seen;
        // The grid is checked at each reset, while the change is under way and not only
        // afterwards; seen keeps the text of the last check. The grid is the context object, so
        // the connection cannot outlive it.
        const auto watch = QObject::connect(&ds, &ClientDataSet::reset, &grid, [&] { seen = checkGrid(grid); });
        if (quiet) {
            // The disabler ends with this block, before the disconnect below, so anything it sends
            // on release is still checked.
            const ControlsDisabler still(ds);
            ds.setFilterText(QStringLiteral("Kind=5"));
            ds.setFiltered(true);
        } else {
            ds.setFilterText(QStringLiteral("Kind=5"));
            ds.setFiltered(true);
        }
        QObject::disconnect(watch);
        EXPECT_TRUE(seen.isEmpty()) << "while the views were told: " << qPrintable(seen);
        const QString after = checkGrid(grid);
        EXPECT_TRUE(after.isEmpty()) << qPrintable(after);
        // Rows 7, 14, ..., 763 have kind 5, which is 109 rows, far fewer than the cursor's old
        // index 762.
        EXPECT_EQ(ds.recordCount(), 763 / 7);
    }
}

TEST_F(GridSequences, RandomStepsKeepTheGridInStep)
{
    // Fixed seeds make any failure repeatable. runGridSequence gives empty text when all 1000
    // steps pass.
    for (quint32 seed : {1u, 2u, 3u}) {
        const QString fault = runGridSequence(sequence(), seed, 1000);
        EXPECT_TRUE(fault.isEmpty()) << qPrintable(fault);
    }
}
