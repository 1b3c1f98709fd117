/*
 * Tests DataSetModel, the Qt item model over a ClientDataSet. It covers columns, headers, roles
 * and flags, whether the model follows every dataset change, whether its current row and the
 * dataset cursor track each other, and how disableControls freezes it. Each test attaches a
 * QAbstractItemModelTester in warning mode, and the WarningsFail base turns any Qt warning raised
 * during the test into a failure at teardown.
 */
#include "datasetmodel.h"
#include "test_dataset_support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::test;

namespace {

// Any warning from the model tester (or Qt) during a test is a failure.
class WarningsFail : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_warnings.clear();
        // The handler must be a capture-less lambda to convert to QtMessageHandler, which is why
        // s_warnings is static. Debug and info messages are ignored.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                s_warnings.append(msg);
        });
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        // The check runs after the previous handler is restored, so the failure report itself is
        // not captured.
        EXPECT_TRUE(s_warnings.isEmpty()) << s_warnings.join(u'\n').toStdString();
    }
    static inline QStringList s_warnings;
    QtMessageHandler m_previous = nullptr;
};

class DataSetModelTest : public WarningsFail {
protected:
    // The model base SetUp runs first so that warnings raised while building the fixture also
    // count.
    void SetUp() override
    {
        WarningsFail::SetUp();
        ds.createDataSet({fd("id", FieldType::Integer), fd("Name", FieldType::String, 30), fd("Sum", FieldType::Float),
                          fd("Done", FieldType::Boolean), fd("Hidden", FieldType::String, 5),
                          fd("Key", FieldType::Integer, 0, true)});
        // Four rows are built next, with ids 1..4, names б, А, в, Г, Sum 0, 1.5, 3, 4.5 and Done
        // true for ids 1 and 3. The change log is then merged and the cursor placed on row 0.
        ds.fieldByName(u"Hidden").setVisible(false);
        ds.fieldByName(u"Name").setDisplayLabel(str("Наименование"));
        ds.fieldByName(u"Sum").setDisplayFormat(QStringLiteral("0.00"));
        const char *names[] = {"б", "А", "в", "Г"};
        for (int i = 0; i < 4; ++i) {
            ds.append();
            ds.setValue(u"id", Value(i + 1));
            ds.setValue(u"Name", txt(names[i]));
            ds.setValue(u"Sum", Value(i * 1.5));
            ds.setValue(u"Done", Value(i % 2 == 0));
            ds.post();
        }
        ds.mergeChangeLog();
        ds.first();
    }

    ClientDataSet ds;
};

TEST_F(DataSetModelTest, RolesHeadersAndFlags)
{
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(model.rowCount(), 4);
    // The vertical header below yields 3 for row 2, a one-based row number.
    ASSERT_EQ(model.columnCount(), 5); // "Hidden" is not shown
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), str("Наименование"));
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toInt(), 3);

    const QModelIndex sum = model.index(1, model.columnOf(u"Sum"));
    // Row 1 has Sum 1.5. Its display text applies the "0.00" format, while EditRole returns the
    // raw double.
    EXPECT_EQ(model.data(sum).toString(), QStringLiteral("1,50"));
    EXPECT_EQ(model.data(sum, Qt::EditRole).toDouble(), 1.5);
    EXPECT_EQ(model.data(sum, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    const QModelIndex done = model.index(0, model.columnOf(u"Done"));
    EXPECT_EQ(model.data(done, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(model.flags(done) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model.flags(model.index(0, model.columnOf(u"Key"))) & Qt::ItemIsEditable);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).typeId(), QMetaType::LongLong);

    // The result shows how setFieldNames resolves names: "name" still finds Name, the unknown name
    // is dropped, and Hidden is shown once named explicitly.
    model.setFieldNames({QStringLiteral("name"), QStringLiteral("Missing"), QStringLiteral("Hidden")});
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.fieldAt(1)->name(), QStringLiteral("Hidden"));
}

TEST_F(DataSetModelTest, FollowsEveryDatasetChange)
{
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Switching the index causes exactly one reset. The case-insensitive order then starts with А.
    ds.addIndex(QStringLiteral("ixName"), QStringLiteral("Name"), IndexOption::CaseInsensitive);
    ds.setIndexName(QStringLiteral("ixName"));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), str("А"));

    // insert() opens the new row before Г, at row 3, so the model already has 5 rows before the
    // post.
    ds.last();
    ds.insert();
    EXPECT_EQ(model.rowCount(), 5);
    ds.setValue(u"Name", txt("Б"));
    ds.setValue(u"id", Value(9));
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), str("Б"));
    // After posting, Б takes row 2 and the model's current row follows it there.
    ds.post(); // moves to its sorted place
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), str("Б"));
    EXPECT_EQ(model.currentRow(), 2);

    ds.setFilterText(QStringLiteral("Sum > 1"));
    ds.setFiltered(true);
    EXPECT_EQ(model.rowCount(), ds.recordCount());
    ds.setFiltered(false);
    ds.first();
    // With the filter off, deleting the first row leaves 4 of the 5 rows. Closing must then empty
    // the model, so index(0, 0) returns no data.
    ds.deleteRecord();
    EXPECT_EQ(model.rowCount(), 4);
    ds.edit();
    ds.cancel();
    ds.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

TEST_F(DataSetModelTest, CurrentRowIsKeptInStepBothWays)
{
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy moved(&model, &DataSetModel::currentRowChanged);
    EXPECT_EQ(model.currentRow(), 0);
    // Moving the dataset emits currentRowChanged once with the new zero-based row.
    // setCurrentRow(3) then lands on recNo 4, which is one-based.
    ds.next();
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.last().at(0).toInt(), 1);
    model.setCurrentRow(3);
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_EQ(model.currentRow(), 3);

    // Editing through the model edits the dataset's row; leaving the row posts it.
    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("Новое")));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    // The check-state edit joins the same open edit, so moving to row 2 posts both changes as one
    // logged change.
    EXPECT_TRUE(model.setData(model.index(0, model.columnOf(u"Done")), Qt::Unchecked, Qt::CheckStateRole));
    model.setCurrentRow(2);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.changeCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), str("Новое"));

    QSignalSpy errors(&model, &DataSetModel::editError);
    // Text that cannot go into the integer id is refused and reported through editError. cancel()
    // drops any edit the attempt left open.
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("abc")));
    EXPECT_EQ(errors.count(), 1);
    ds.cancel();
}

TEST_F(DataSetModelTest, DisabledControlsFreezeTheModelUntilOneReset)
{
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // While controls are disabled, the model keeps reporting the old 4 rows.
    ds.disableControls();
    for (int i = 0; i < 3; ++i) {
        ds.append();
        ds.setValue(u"id", Value(100 + i));
        ds.post();
    }
    ds.first();
    ds.deleteRecord();
    EXPECT_EQ(model.rowCount(), 4); // unchanged while disabled
    EXPECT_TRUE(model.data(model.index(3, 0)).isValid());
    // Re-enabling must produce a single reset and no rowsInserted, after which the model shows 4 +
    // 3 − 1 = 6 rows.
    ds.enableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.currentRow(), ds.currentRow());
}

} // namespace
