/*
 * Tests ClientDataSet against a ScriptedConnection that serves fixed rows in slices, records what
 * open and applyUpdates send, and can be made to fail or answer with scripted results. The fixture
 * gives every test the same six rows, spread over four slices. The tests cover cursor moves, index
 * sorting, filters, bookmarks, locate and lookup, the change log with its apply and cancel, field
 * rules, calculated fields, events, batched signals and refresh.
 */
#include "dataset.h"
#include "test_dataset_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::test;

namespace {

// The milliseconds check that a loaded date-time keeps its full precision.
const DateTime kMarch15 = DateTime::fromParts(2026, 3, 15, 10, 20, 30, 123);

class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two field tests show what the trailing fd flags do: a fifth argument of true makes a
        // field required, and a fourth of true makes it read-only.
        conn.fields = {fd("id", FieldType::Integer, 0, false, true),
                       fd("Name", FieldType::String, 50),
                       fd("Price", FieldType::Float),
                       fd("Flag", FieldType::Boolean),
                       fd("Dt", FieldType::DateTime),
                       fd("Code", FieldType::String, 10, true)};
        // The third slice is empty, so open must join the slices in order and pass over the empty
        // one to get ids 1 to 6. Rows 2 and 6 have names that differ only in case, row 5 has a
        // Null name, and row 4 a Null Code.
        conn.slices = {
            {{Value(1), txt("Борис"), Value(10.5), Value(true), Value(kMarch15), txt("A1")},
             {Value(2), txt("анна"), Value::null(), Value(false), Value::null(), txt("A2")}},
            {{Value(3), txt("Виктор"), Value(3.0), Value::null(), Value::null(), txt("A3")},
             {Value(4), txt("alpha"), Value(7.25), Value(true), Value::null(), Value::null()},
             {Value(5), Value::null(), Value(1), Value(false), Value::null(), txt("A5")}},
            {},
            {{Value(6), txt("Анна"), Value(-2.5), Value(true), Value::null(), txt("A6")}},
        };
        ds.setConnection(&conn);
        ds.setProviderName(QStringLiteral("dsTest"));
    }

    // An ASSERT failing in a helper only returns from the helper; the calling test goes on.
    void openDs()
    {
        ds.open();
        ASSERT_EQ(ds.recordCount(), 6);
    }

    // Clears the old definitions first, so after each sort exactly one index exists, as SortToggle
    // checks through indexDefs().size().
    void sortBy(const char *field, IndexOptions opts)
    {
        ds.clearIndexDefs();
        ds.addIndex(QStringLiteral("ix") + str(field), str(field), opts);
        ds.setIndexName(QStringLiteral("ix") + str(field));
    }

    ScriptedConnection conn;
    ClientDataSet ds;
};

TEST_F(DataSetTest, OpenDecodesSlicesSendsInputParamsAndStoresOutputParams)
{
    ds.addParam(QStringLiteral("@id_business"), ParamDirection::Input, Value(7));
    ds.addParam(QStringLiteral("@Total"), ParamDirection::Output);
    ds.addParam(QStringLiteral("@Both"), ParamDirection::InputOutput, Value(1));
    conn.outParams = {{QStringLiteral("@RETURN_VALUE"), Value(1)}, {QStringLiteral("@total"), Value(42)}};
    openDs();

    EXPECT_EQ(conn.lastProvider, QStringLiteral("dsTest"));
    // An Output-only parameter is not sent; the other two go in the order they were added.
    ASSERT_EQ(conn.lastParams.size(), 2); // input and input/output only
    EXPECT_EQ(conn.lastParams[0].first, QStringLiteral("@id_business"));
    EXPECT_EQ(conn.lastParams[0].second, Value(7));
    EXPECT_EQ(conn.lastParams[1].first, QStringLiteral("@Both"));
    // Parameter names match case-insensitively: the server's "@total" fills "@Total", and the
    // unrequested "@RETURN_VALUE" is added as a Result parameter that can also be found in lower
    // case.
    EXPECT_EQ(ds.paramValue(u"@Total"), Value(42));
    EXPECT_EQ(ds.paramByName(u"@return_value").direction, ParamDirection::Result);
    EXPECT_EQ(ds.paramValue(u"@RETURN_VALUE"), Value(1));

    EXPECT_EQ(ids(ds), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    ds.first();
    EXPECT_EQ(ds.value(u"name"), txt("Борис"));
    EXPECT_EQ(ds.value(u"Price").type(), ValueType::Float);
    EXPECT_EQ(ds.value(u"Dt").toDateTime(), kMarch15);
    EXPECT_EQ(ds.value(u"Flag"), Value(true));
    ds.last();
    // An integer the server sent for a float field reads back as a float.
    EXPECT_TRUE(ds.locate(QStringLiteral("id"), Value(5)));
    EXPECT_EQ(ds.value(u"Price").type(), ValueType::Float);
    EXPECT_TRUE(ds.value(u"Name").isNull());

    ds.open(); // already open: no second request
    EXPECT_EQ(conn.opens, 1);
}

TEST_F(DataSetTest, FailedOpenLeavesDatasetClosedAndRefreshKeepsOldRowsOnFailure)
{
    // A refused open raises a ServerError carrying the server's own message, and the dataset stays
    // closed.
    conn.openError = str("Нет прав");
    try {
        ds.open();
        FAIL() << "open should fail";
    } catch (const ServerError &e) {
        EXPECT_EQ(e.message(), str("Нет прав"));
    }
    EXPECT_FALSE(ds.isActive());

    conn.openError.clear();
    // A reply with a value of the wrong type is refused as a whole.
    conn.slices.append({{txt("x"), txt("y"), Value(1.0), Value(true), Value::null(), Value::null()}});
    EXPECT_THROW(ds.open(), Error);
    EXPECT_FALSE(ds.isActive());

    conn.slices.removeLast();
    openDs();
    ds.setRecNo(4);
    conn.openError = str("Сервер недоступен");
    // A failed refresh leaves the loaded rows and the record number as they were.
    EXPECT_THROW(ds.refresh(), Error);
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.recNo(), 4);
}

TEST_F(DataSetTest, CursorWalksAndReportsBofEof)
{
    openDs();
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
    QList<qint64> seen;
    // recNo counts from 1. Calling next on the last row sets eof but leaves recNo at 6.
    for (ds.first(); !ds.eof(); ds.next())
        seen.append(ds.value(u"id").toInt());
    EXPECT_EQ(seen, (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ds.recNo(), 6);
    seen.clear();
    for (ds.last(); !ds.bof(); ds.prior())
        seen.append(ds.value(u"id").toInt());
    EXPECT_EQ(seen, (QList<qint64>{6, 5, 4, 3, 2, 1}));
    // moveBy returns the rows actually moved: 3 from row 1 reaches row 4, and a request for 10
    // moves only the 2 rows left before eof.
    EXPECT_EQ(ds.moveBy(3), 3);
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_EQ(ds.moveBy(10), 2);
    EXPECT_TRUE(ds.eof());
    ds.setRecNo(2);
    EXPECT_EQ(ds.value(u"id"), Value(2));

    ds.close();
    // Reading a field of a closed dataset throws. A created dataset with no rows has bof and eof
    // both true, recNo 0 and Null values.
    EXPECT_THROW(ds.value(u"id"), Error);
    ClientDataSet empty;
    empty.createDataSet({fd("id", FieldType::Integer)});
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.recNo(), 0);
    EXPECT_TRUE(empty.value(u"id").isNull());
}

TEST_F(DataSetTest, SortToggleIsCaseInsensitiveStableAndKeepsCurrentRecord)
{
    openDs();
    ASSERT_TRUE(ds.locate(QStringLiteral("id"), Value(3)));
    const Bookmark viktor = ds.bookmark();

    sortBy("Name", IndexOption::CaseInsensitive);
    // Null first, Latin before Cyrillic, "анна" and "Анна" tie and keep their load order.
    EXPECT_EQ(ids(ds), (QList<qint64>{5, 4, 2, 6, 1, 3}));
    EXPECT_EQ(ds.value(u"id"), Value(3));
    // The cursor stays on the same row, which is now sixth.
    EXPECT_EQ(ds.recNo(), 6);

    sortBy("Name", IndexOption::CaseInsensitive | IndexOption::Descending);
    // Descending is not a plain reversal, because the tied rows 2 and 6 keep their load order
    // either way.
    EXPECT_EQ(ids(ds), (QList<qint64>{3, 1, 2, 6, 4, 5}));
    EXPECT_EQ(ds.value(u"id"), Value(3));
    EXPECT_EQ(ds.bookmark(), viktor);
    ASSERT_EQ(ds.indexDefs().size(), 1);
    EXPECT_EQ(ds.indexDefs()[0].fields, QStringLiteral("Name"));
    EXPECT_TRUE(ds.activeIndex()->descending());

    sortBy("Price", {});
    // Row 2's Null comes first, then -2.5, 1, 3, 7.25 and 10.5.
    EXPECT_EQ(ids(ds), (QList<qint64>{2, 6, 5, 3, 4, 1})); // Null below every number
    sortBy("Dt", IndexOption::Descending);
    // Only row 1 has a Dt, so descending puts it first.
    EXPECT_EQ(ids(ds).first(), 1);

    ds.setIndexName(QString());
    // An empty index name brings back the load order, and the cursor stays on the same row.
    EXPECT_EQ(ids(ds), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ds.value(u"id"), Value(3));

    ds.addCalculatedField(QStringLiteral("Calc"), FieldType::Integer);
    // A calculated field cannot be indexed, and an unknown index name throws.
    EXPECT_THROW(ds.addIndex(QStringLiteral("ixCalc"), QStringLiteral("Calc")), Error);
    EXPECT_THROW(ds.setIndexName(QStringLiteral("nope")), Error);
}

TEST_F(DataSetTest, BookmarksSurviveSortAndFilter)
{
    openDs();
    ds.setRecNo(2);
    const Bookmark anna = ds.bookmark();
    ds.setRecNo(4);
    const Bookmark alpha = ds.bookmark();

    sortBy("Name", IndexOption::CaseInsensitive);
    ds.setFilterText(QStringLiteral("Price > 0"));
    ds.setFiltered(true);
    // Price > 0 drops row 2 (Null) and row 6 (-2.5); the rest keep the index order.
    EXPECT_EQ(ids(ds), (QList<qint64>{5, 4, 1, 3}));
    EXPECT_EQ(ds.value(u"id"), Value(4)); // still current

    // gotoBookmark returns false for a filtered-out row and leaves the cursor where it was, but
    // the bookmark stays valid.
    EXPECT_FALSE(ds.gotoBookmark(anna)); // filtered out
    EXPECT_EQ(ds.value(u"id"), Value(4));
    EXPECT_TRUE(ds.bookmarkValid(anna));
    EXPECT_TRUE(ds.gotoBookmark(alpha));

    ds.setFiltered(false);
    EXPECT_EQ(ids(ds), (QList<qint64>{5, 4, 2, 6, 1, 3}));
    EXPECT_TRUE(ds.gotoBookmark(anna));
    EXPECT_EQ(ds.value(u"Name"), txt("анна"));
    // rowOf gives the zero-based position in the current view; the Name index is still active, so
    // row 2 sits at position 2.
    EXPECT_EQ(ds.rowOf(anna), 2);
}

TEST_F(DataSetTest, LocateAndLookup)
{
    openDs();
    struct Case {
        const char *fields;
        QList<Value> values;
        LocateOptions options;
        qint64 found; // -1: not found
    };
    // By default matching is exact and case-sensitive, while PartialKey matches a prefix. Null
    // finds the Null name, and text "6" finds the integer 6. With "Name;Flag", every value must
    // match, so row 6 is found and not row 2, whose Flag is false.
    const Case cases[] = {
        {"Name", {txt("анна")}, {}, 2},
        {"Name", {txt("АННА")}, {}, -1},
        {"Name", {txt("АННА")}, LocateOption::CaseInsensitive, 2},
        {"name", {txt("ALP")}, LocateOption::CaseInsensitive | LocateOption::PartialKey, 4},
        {"Name", {txt("alp")}, LocateOption::PartialKey, 4},
        {"Name", {txt("Вик")}, {}, -1},
        {"Name", {Value::null()}, {}, 5},
        {"id", {txt("6")}, {}, 6}, // a text finds the number
        {"Price", {Value(3)}, {}, 3},
        {"Name;Flag", {txt("анна"), Value(true)}, LocateOption::CaseInsensitive, 6},
        {"Dt", {Value(kMarch15)}, {}, 1},
    };
    for (const Case &c : cases) {
        // Each search starts on row 3, so a miss shows as the cursor staying on id 3.
        ds.setRecNo(3);
        const bool found = ds.locate(str(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.found >= 0) << c.fields;
        EXPECT_EQ(ds.value(u"id").toInt(), found ? c.found : 3) << c.fields;
    }
    // The number of values must match the number of fields, and an unknown field name throws.
    EXPECT_THROW(ds.locate(QStringLiteral("Name;id"), {txt("x")}), Error);
    EXPECT_THROW(ds.locate(QStringLiteral("Nope"), txt("x")), Error);

    ds.setRecNo(1);
    // lookup returns the value without moving the cursor, and gives Null when nothing matches.
    EXPECT_EQ(ds.lookup(QStringLiteral("id"), {Value(4)}, QStringLiteral("Name")), txt("alpha"));
    EXPECT_TRUE(ds.lookup(QStringLiteral("id"), {Value(40)}, QStringLiteral("Name")).isNull());
    EXPECT_EQ(ds.recNo(), 1);
}

TEST_F(DataSetTest, ChangeLogAndTheChangesApplySends)
{
    openDs();
    // update: old is the row as loaded, new only what changed
    ds.setRecNo(1);
    ds.edit();
    ds.setValue(u"Name", txt("Борис Петрович"));
    ds.setValue(u"Price", Value(11));
    ds.post();
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(ds.oldValue(u"Name"), txt("Борис"));
    EXPECT_EQ(ds.value(u"Name"), txt("Борис Петрович"));
    ds.edit(); // a second edit of the same row still sends one update against the loaded row
    ds.setValue(u"Flag", Value(false));
    ds.post();
    // an edit that changes nothing adds nothing
    ds.setRecNo(2);
    ds.edit();
    ds.setValue(u"Name", txt("анна"));
    ds.post();
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Unmodified);
    // delete: old is the row as loaded even after an edit
    ds.setRecNo(3);
    ds.edit();
    ds.setValue(u"Price", Value(99.0));
    ds.post();
    ds.deleteRecord();
    // insert: only the assigned fields
    ds.append();
    ds.setValue(u"id", Value(7));
    ds.setValue(u"Name", Value::null());
    ds.post();
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Inserted);
    EXPECT_TRUE(ds.oldValue(u"id").isNull());
    // an inserted row deleted again never reaches the server
    ds.append();
    ds.setValue(u"id", Value(8));
    ds.post();
    ds.deleteRecord();

    // Three changes stay in the log. The edit of row 3 is folded into its delete, and the insert
    // of row 8 is cancelled by its delete. Counting rows, 6 - 1 + 2 - 1 = 6.
    EXPECT_EQ(ds.changeCount(), 3);
    EXPECT_EQ(ds.recordCount(), 6);
    // applyUpdates returns the number of refused changes; the scripted connection refuses none.
    EXPECT_EQ(ds.applyUpdates(0), 0);

    ASSERT_EQ(conn.lastChanges.size(), 3);
    EXPECT_EQ(conn.lastMaxErrors, 0);
    const Change &upd = conn.lastChanges[0];
    EXPECT_EQ(upd.kind, Change::Kind::Update);
    // The old values hold all six fields of the row as loaded. The new values hold only the
    // changed fields, with the second edit's Flag added after the first edit's two.
    ASSERT_EQ(upd.oldValues.size(), 6);
    EXPECT_EQ(upd.oldValues[1], (std::pair{QStringLiteral("Name"), txt("Борис")}));
    EXPECT_EQ(upd.oldValues[2].second, Value(10.5));
    ASSERT_EQ(upd.newValues.size(), 3);
    EXPECT_EQ(upd.newValues[0], (std::pair{QStringLiteral("Name"), txt("Борис Петрович")}));
    EXPECT_EQ(upd.newValues[1].first, QStringLiteral("Price"));
    EXPECT_EQ(upd.newValues[1].second.type(), ValueType::Float); // coerced to the field type
    EXPECT_EQ(upd.newValues[2], (std::pair{QStringLiteral("Flag"), Value(false)}));

    const Change &del = conn.lastChanges[1];
    EXPECT_EQ(del.kind, Change::Kind::Delete);
    EXPECT_EQ(del.oldValues[0].second, Value(3));
    EXPECT_EQ(del.oldValues[2].second, Value(3.0));

    const Change &ins = conn.lastChanges[2];
    EXPECT_EQ(ins.kind, Change::Kind::Insert);
    ASSERT_EQ(ins.newValues.size(), 2); // id and the Null assigned to Name; the rest stays Empty
    EXPECT_EQ(ins.newValues[0], (std::pair{QStringLiteral("id"), Value(7)}));
    EXPECT_TRUE(ins.newValues[1].second.isNull());
    EXPECT_TRUE(ins.oldValues.isEmpty());

    // After a full apply the log is empty, and each row's old values become its current ones.
    EXPECT_EQ(ds.changeCount(), 0); // merged
    ds.first();
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Unmodified);
    EXPECT_EQ(ds.oldValue(u"Name"), txt("Борис Петрович"));
}

TEST_F(DataSetTest, ApplyKeepsRefusedRowsAndUndoesAllBeyondMaxErrors)
{
    openDs();
    for (int rec : {1, 2, 3}) {
        ds.setRecNo(rec);
        ds.edit();
        ds.setValue(u"Name", Value(QStringLiteral("n%1").arg(rec)));
        ds.post();
    }
    ASSERT_EQ(ds.changeCount(), 3);

    // More refusals than allowed: the server undoes everything, nothing is merged.
    conn.onApply = [](const QList<Change> &, int) {
        ApplyResult r;
        r.errors = {{0, str("Запись заблокирована")}, {2, str("Нет прав")}};
        return r;
    };
    EXPECT_EQ(ds.applyUpdates(1), 2);
    EXPECT_EQ(ds.changeCount(), 3);

    // Within maxErrors: the applied row is merged, the refused ones stay pending.
    conn.onApply = [](const QList<Change> &changes, int) {
        ApplyResult r;
        r.applied = int(changes.size()) - 1;
        r.errors = {{1, str("Запись заблокирована")}};
        return r;
    };
    EXPECT_EQ(ds.applyUpdates(-1), 1);
    EXPECT_EQ(conn.lastMaxErrors, -1);
    EXPECT_EQ(ds.changeCount(), 1);
    ASSERT_EQ(ds.lastApplyErrors().size(), 1);
    EXPECT_EQ(ds.lastApplyErrors()[0].message, str("Запись заблокирована"));
    // Each apply error carries a bookmark to the refused row, which is still Modified against its
    // loaded value.
    ASSERT_TRUE(ds.gotoBookmark(ds.lastApplyErrors()[0].row));
    EXPECT_EQ(ds.value(u"id"), Value(2));
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(ds.oldValue(u"Name"), txt("анна"));

    conn.onApply = nullptr;
    // The next apply sends only the change that is still pending.
    EXPECT_EQ(ds.applyUpdates(0), 0);
    ASSERT_EQ(conn.lastChanges.size(), 1);
    EXPECT_EQ(conn.lastChanges[0].oldValues[0].second, Value(2));
    EXPECT_EQ(ds.changeCount(), 0);
}

TEST_F(DataSetTest, CancelUpdatesRestoresTheLoadedRows)
{
    openDs();
    sortBy("Name", IndexOption::CaseInsensitive);
    ds.locate(QStringLiteral("id"), Value(1));
    ds.edit();
    ds.setValue(u"Name", txt("Яков"));
    ds.post();
    ds.locate(QStringLiteral("id"), Value(4));
    ds.deleteRecord();
    ds.append();
    ds.setValue(u"id", Value(9));
    ds.post();
    ds.locate(QStringLiteral("id"), Value(6));
    ds.edit();
    ds.setValue(u"Price", Value(0.5));
    // cancel also drops the unposted edit
    ds.cancelUpdates();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // Every change is undone: the edit of row 1, the delete of row 4, the insert of row 9 and the
    // unposted Price of row 6 (position 3 in the Name order). The index order stays active.
    EXPECT_EQ(ids(ds), (QList<qint64>{5, 4, 2, 6, 1, 3}));
    EXPECT_EQ(column(ds, "Price")[3], Value(-2.5));
    ds.locate(QStringLiteral("id"), Value(1));
    EXPECT_EQ(ds.value(u"Name"), txt("Борис"));
    ds.setIndexName(QString());
    EXPECT_EQ(ids(ds), (QList<qint64>{1, 2, 3, 4, 5, 6})); // the deleted row is back in its place
}

TEST_F(DataSetTest, EditingRulesAndMessages)
{
    // A dataset made with createDataSet and no connection, used to test field rules by themselves.
    ClientDataSet mem;
    mem.createDataSet({fd("id", FieldType::Integer, 0, false, true), fd("Name", FieldType::String, 20),
                       fd("Key", FieldType::Integer, 0, true), fd("When", FieldType::Date),
                       fd("Auto", FieldType::AutoInc, 0, false, true)});
    // edit on an empty dataset inserts
    mem.edit();
    EXPECT_EQ(mem.state(), DataSetState::Insert);
    EXPECT_EQ(mem.recordCount(), 1);
    mem.setValue(u"Name", txt("x"));
    try {
        mem.post();
        FAIL() << "a required field is empty";
    } catch (const Error &e) {
        // The required-field message uses the field name until a display label is set, and then
        // the label.
        EXPECT_EQ(e.message(), str("Поле 'id' должно иметь значение"));
    }
    mem.fieldByName(u"id").setDisplayLabel(str("Номер"));
    try {
        mem.post();
        FAIL() << "a required field is empty";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), str("Поле 'Номер' должно иметь значение"));
    }
    EXPECT_EQ(mem.state(), DataSetState::Insert);
    // Re-sorting posts first; a refused post leaves the order as it was.
    mem.addIndex(QStringLiteral("ixName"), QStringLiteral("Name"));
    EXPECT_THROW(mem.setIndexName(QStringLiteral("ixName")), Error);
    EXPECT_EQ(mem.indexName(), QString());
    EXPECT_EQ(mem.state(), DataSetState::Insert);
    // Text is trimmed and converted to the field's type: " 12 " becomes an Int, and a d.m.yyyy
    // text becomes a date.
    mem.setValue(u"id", txt(" 12 ")); // converted to the field's type
    EXPECT_EQ(mem.value(u"id").type(), ValueType::Int);
    mem.setValue(u"When", txt("15.03.2026"));
    EXPECT_EQ(mem.value(u"When").toDateTime(), DateTime::fromParts(2026, 3, 15));
    // Text that cannot be converted throws, and the value stays as it was.
    EXPECT_THROW(mem.setValue(u"id", txt("abc")), Error);
    try {
        mem.setValue(u"Key", Value(5));
        FAIL() << "read-only";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), str("Поле 'Key' не может быть изменено"));
    }
    // Allowing read-only writes lets Key be set; turning the permission off again does not undo
    // the write.
    mem.setAllowReadOnlyWrites(true);
    mem.setValue(u"Key", Value(5));
    mem.setAllowReadOnlyWrites(false);
    mem.post(); // Auto is required but filled by the server
    EXPECT_EQ(mem.value(u"Key"), Value(5));
    // After post the dataset is back in Browse, and setValue outside edit mode throws.
    EXPECT_THROW(mem.setValue(u"Name", txt("y")), Error); // not in edit mode

    try {
        mem.fieldByName(u"Missing");
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), str("Поле 'Missing' не найдено"));
    }
    // findField matches names case-insensitively and gives nullptr when there is no match, while
    // fieldByName throws for the same name.
    EXPECT_EQ(mem.findField(u"missing"), nullptr);
    EXPECT_EQ(mem.findField(u"NAME"), mem.field(1));

    mem.setReadOnly(true);
    EXPECT_THROW(mem.edit(), Error);
    // A read-only dataset refuses both editing and deleting.
    EXPECT_THROW(mem.deleteRecord(), Error);
}

TEST_F(DataSetTest, InsertedAndEditedRowsTakeTheirPlaceInOrderAndFilter)
{
    openDs();
    ds.setRecNo(3);
    // The new row takes the current row's place, so it becomes row 3 and the old row 3 moves down
    // to 4.
    ds.insert(); // before the current row
    EXPECT_EQ(ds.recNo(), 3);
    ds.setValue(u"id", Value(10));
    ds.post();
    EXPECT_EQ(ids(ds), (QList<qint64>{1, 2, 10, 3, 4, 5, 6}));
    // Cancelling an insert removes the new row and returns to the row that was current.
    ds.insert();
    ds.cancel(); // back on the row that was current
    EXPECT_EQ(ds.value(u"id"), Value(10));
    EXPECT_EQ(ds.recordCount(), 7);

    sortBy("Name", IndexOption::CaseInsensitive);
    ds.append();
    ds.setValue(u"id", Value(11));
    ds.setValue(u"Name", txt("Вера"));
    ds.setValue(u"Price", Value(1.0));
    ds.post();
    // The posted row is placed by the active index and not at the end. Row 10, with a Null name,
    // ties with row 5 and keeps its earlier load position.
    EXPECT_EQ(ids(ds), (QList<qint64>{10, 5, 4, 2, 6, 1, 11, 3}));
    EXPECT_EQ(ds.value(u"id"), Value(11)); // the cursor follows the row

    ds.setFilterText(QStringLiteral("Price > 0"));
    ds.setFiltered(true);
    // Rows 10, 2 and 6 fail Price > 0, because their price is Null or negative.
    EXPECT_EQ(ids(ds), (QList<qint64>{5, 4, 1, 11, 3}));
    ds.locate(QStringLiteral("id"), Value(4));
    ds.edit();
    ds.setValue(u"Name", txt("Юлия")); // moves to the end
    ds.post();
    // After a post the edited row is placed again by the index, and the cursor stays on it.
    EXPECT_EQ(ids(ds), (QList<qint64>{5, 1, 11, 3, 4}));
    EXPECT_EQ(ds.value(u"id"), Value(4));
    ds.locate(QStringLiteral("id"), Value(1));
    ds.edit();
    ds.setValue(u"Price", Value(-1)); // no longer passes: leaves the view, cursor on the next row
    ds.post();
    EXPECT_EQ(ids(ds), (QList<qint64>{5, 11, 3, 4}));
    EXPECT_EQ(ds.value(u"id"), Value(11));

    // Moving away posts a modified row and drops an untouched new one.
    ds.insert();
    ds.next();
    // The untouched inserted row is dropped on next, so the count stays 4.
    EXPECT_EQ(ds.recordCount(), 4);
    ds.edit();
    ds.setValue(u"Price", Value(2.0));
    ds.first();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // Moving with first posted the pending edit; the posted Price shows on row 3.
    EXPECT_EQ(ds.lookup(QStringLiteral("id"), {Value(3)}, QStringLiteral("Price")), Value(2.0));
}

TEST_F(DataSetTest, FiltersCombineTextAndCallbackAndKeepThePreviousOnError)
{
    openDs();
    // "%" matches any run of characters. At first the filter compares case-sensitively, so "=
    // 'АННА'" finds nothing until case-insensitive filtering is turned on.
    ds.setFilterText(QStringLiteral("Name LIKE '%нн%'"));
    ds.setFiltered(true);
    EXPECT_EQ(ids(ds), (QList<qint64>{2, 6}));
    ds.setFilterText(QStringLiteral("Name = 'АННА'"));
    EXPECT_EQ(ids(ds), QList<qint64>{});
    ds.setFilterCaseInsensitive(true);
    EXPECT_EQ(ids(ds), (QList<qint64>{2, 6}));

    // Both the callback and the text filter must pass: only row 6 matches the name and has Flag
    // true. refilter is called to apply the new callback.
    ds.onFilterRecord = [](const RowView &row) { return row.value(u"Flag").toBool(); };
    ds.refilter();
    EXPECT_EQ(ids(ds), (QList<qint64>{6}));

    try {
        ds.setFilterText(QStringLiteral("Name = = 'x'"));
        FAIL() << "the filter does not parse";
    } catch (const Error &e) {
        // A filter text that does not parse throws, and the previous text and its result stay in
        // force.
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_EQ(ds.filterText(), QStringLiteral("Name = 'АННА'"));
    EXPECT_EQ(ids(ds), (QList<qint64>{6}));
    EXPECT_THROW(ds.setFilterText(QStringLiteral("Unknown = 1")), Error);

    ds.setFilterText(QString());
    // With no filter text, the callback alone leaves the rows whose Flag is true.
    EXPECT_EQ(ids(ds), (QList<qint64>{1, 4, 6})); // the callback alone
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 6);
    ds.onFilterRecord = nullptr;

    // A filter set before opening applies when the rows arrive.
    ClientDataSet other;
    other.setConnection(&conn);
    other.setProviderName(QStringLiteral("dsTest"));
    // A filter set before opening is applied when the rows arrive: Dt IS NULL drops row 1, and id
    // <> 5 drops row 5.
    other.setFilterText(QStringLiteral("(1=1) AND (Dt IS NULL) AND (id <> 5)"));
    other.setFiltered(true);
    other.open();
    EXPECT_EQ(ids(other), (QList<qint64>{2, 3, 4, 6}));
}

TEST_F(DataSetTest, CalculatedFieldsDisplayFormatsAndTextHandlers)
{
    ds.addCalculatedField(QStringLiteral("Label"), FieldType::String, 50);
    // The calculation runs for each row through CalcRow; Label is added before open, after the six
    // loaded fields.
    ds.onCalcFields = [](CalcRow &row) {
        row.setValue(u"Label", Value(row.value(u"id").toString() + u'-' + row.value(u"Code").toString()));
    };
    openDs();
    Field &price = ds.fieldByName(u"Price");
    price.setDisplayFormat(QStringLiteral("#,##0.00"));
    // The display values give the shown texts for true and false, separated by ';'.
    ds.fieldByName(u"Flag").setDisplayValues(str("Да;Нет"));
    ds.fieldByName(u"Dt").setDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
    // The handler receives the row and the stored value. It shows the code in lower case when the
    // row's Flag is true and empty text otherwise.
    ds.fieldByName(u"Code").setTextHandler([](const RowView &row, const Value &v) {
        return row.value(u"Flag").toBool() ? v.toString().toLower() : QString();
    });
    const int label = ds.fieldIndex(u"label");
    ASSERT_EQ(label, 6);
    EXPECT_TRUE(ds.field(label)->isCalculated());

    ds.first();
    EXPECT_EQ(ds.value(u"Label"), txt("1-A1"));
    EXPECT_EQ(ds.displayText(u"Price"), QStringLiteral("10,50"));
    EXPECT_EQ(ds.displayText(u"Flag"), str("Да"));
    EXPECT_EQ(ds.displayText(u"Dt"), QStringLiteral("15.03.2026 10:20"));
    EXPECT_EQ(ds.displayText(u"Code"), QStringLiteral("a1"));
    // displayTextAt takes a zero-based row position, so 1 is the second loaded row, whose Flag is
    // false.
    EXPECT_EQ(ds.displayTextAt(1, ds.fieldIndex(u"Flag")), str("Нет"));
    EXPECT_EQ(ds.displayTextAt(1, ds.fieldIndex(u"Code")), QString());
    EXPECT_EQ(ds.displayTextAt(1, ds.fieldIndex(u"Price")), QString()); // Null shows nothing
    EXPECT_EQ(ds.displayTextAt(5, ds.fieldIndex(u"Price")), QStringLiteral("-2,50"));
    // A calculated field cannot be assigned directly.
    EXPECT_THROW(ds.setValue(u"Label", txt("x")), Error);

    // The calculated field follows the edit buffer.
    ds.edit();
    ds.setValue(u"id", Value(77));
    // Label is worked out again from the edit buffer before post.
    EXPECT_EQ(ds.value(u"Label"), txt("77-A1"));
    ds.cancel();

    // A re-open keeps the field objects and their properties.
    ds.close();
    openDs();
    EXPECT_EQ(&ds.fieldByName(u"Price"), &price);
    EXPECT_EQ(ds.displayTextAt(0, ds.fieldIndex(u"Price")), QStringLiteral("10,50"));
    // valueAt computes the calculated field for a row that is not current: position 2 gives
    // "3-A3".
    EXPECT_EQ(ds.valueAt(2, label), txt("3-A3"));
}

TEST_F(DataSetTest, EventsFireInOrderAndCanBeDetached)
{
    openDs();
    QStringList log;
    ds.beforeInsert = [&](ClientDataSet &) { log << QStringLiteral("beforeInsert"); };
    ds.afterInsert = [&](ClientDataSet &d) {
        log << QStringLiteral("afterInsert");
        d.setValue(u"id", Value(100)); // defaults for a new row
    };
    ds.beforePost = [&](ClientDataSet &) { log << QStringLiteral("beforePost"); };
    ds.afterPost = [&](ClientDataSet &) { log << QStringLiteral("afterPost"); };
    ds.afterScroll = [&](ClientDataSet &) { log << QStringLiteral("afterScroll"); };
    ds.beforeDelete = [&](ClientDataSet &) { log << QStringLiteral("beforeDelete"); };

    ds.append();
    ds.post();
    ds.next(); // at the end: no scroll
    ds.prior();
    ds.deleteRecord();
    // Posting an append fires no afterScroll, and next on the last row fires none either. prior
    // fires one, and a delete fires beforeDelete followed by afterScroll.
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("beforeInsert"), QStringLiteral("afterInsert"), QStringLiteral("beforePost"),
                           QStringLiteral("afterPost"), QStringLiteral("afterScroll"), QStringLiteral("beforeDelete"),
                           QStringLiteral("afterScroll")}));

    // A failing beforePost keeps the row in edit; a detached event no longer runs.
    ds.beforePost = [](ClientDataSet &) { throw Error(QStringLiteral("stop")); };
    ds.edit();
    ds.setValue(u"Price", Value(1.0));
    EXPECT_THROW(ds.post(), Error);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    ds.beforePost = nullptr;
    log.clear();
    ds.post();
    // With beforePost detached, only afterPost runs.
    EXPECT_EQ(log, QStringList{QStringLiteral("afterPost")});
}

TEST_F(DataSetTest, DisabledControlsSendOneResetAtTheEnd)
{
    openDs();
    QSignalSpy resets(&ds, &ClientDataSet::reset);
    QSignalSpy current(&ds, &ClientDataSet::currentRowChanged);
    QSignalSpy inserted(&ds, &ClientDataSet::rowsInserted);
    QSignalSpy changed(&ds, &ClientDataSet::rowChanged);

    // Disabling counts up, so two disables need two enables before signals flow again.
    ds.disableControls();
    ds.disableControls();
    EXPECT_TRUE(ds.controlsDisabled());
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        ds.setValue(u"Price", Value(1.0));
        ds.post();
    }
    ds.append();
    ds.setValue(u"id", Value(50));
    ds.post();
    sortBy("Name", {});
    ds.enableControls();
    // After the first enable controls are still disabled, and none of the four signals has been
    // sent.
    EXPECT_EQ(resets.count() + current.count() + inserted.count() + changed.count(), 0);
    ds.enableControls();
    EXPECT_FALSE(ds.controlsDisabled());
    // The last enable sends one reset and one currentRowChanged in place of the many row signals
    // that were held back.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(inserted.count() + changed.count(), 0);

    // Only a moved cursor: no reset, just the current row.
    ds.disableControls();
    ds.first();
    ds.last();
    ds.enableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(current.count(), 2);
    // The signal's argument is the zero-based position: the last of seven rows is 6.
    EXPECT_EQ(current.last().at(0).toInt(), 6);
}

// The scoped guards undo what they did when the scope is left by an error, and nest.
TEST_F(DataSetTest, ScopedGuardsUndoTheirStateAlsoOnAnError)
{
    openDs();
    QSignalSpy resets(&ds, &ClientDataSet::reset);
    try {
        const ControlsDisabler outer(ds);
        {
            // The inner guard leaves controls disabled, because the outer one is still held.
            const ControlsDisabler inner(ds);
            ds.append();
            ds.setValue(u"id", Value(60));
            ds.post();
        }
        EXPECT_TRUE(ds.controlsDisabled());
        EXPECT_EQ(resets.count(), 0);
        const ReadOnlyWriteUnlocker unlock(ds);
        EXPECT_TRUE(ds.allowsReadOnlyWrites());
        throw Error(QStringLiteral("stop"));
    } catch (const Error &) {}
    // Unwinding past the guards after the throw enables controls with one reset and withdraws the
    // permission.
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_FALSE(ds.allowsReadOnlyWrites());

    // A permission given for longer outlives an inner unlocker.
    ds.setAllowReadOnlyWrites(true);
    {
        const ReadOnlyWriteUnlocker unlock(ds);
    }
    EXPECT_TRUE(ds.allowsReadOnlyWrites());
}

TEST_F(DataSetTest, SumsOverVisibleRows)
{
    openDs();
    // Null prices are skipped, and a sum over an Integer field stays an Int.
    EXPECT_EQ(ds.sum(u"Price"), Value(10.5 + 3.0 + 7.25 + 1 - 2.5));
    EXPECT_EQ(ds.sum(u"id"), Value(21));
    EXPECT_EQ(ds.sum(u"id").type(), ValueType::Int);
    ds.setFilterText(QStringLiteral("Flag <> 0"));
    ds.setFiltered(true);
    // Flag <> 0 excludes row 3, whose Flag is Null, and rows 2 and 5, whose Flag is false.
    EXPECT_EQ(ds.sum(u"Price"), Value(10.5 + 7.25 - 2.5));
    ds.edit(); // the edit buffer counts
    ds.setValue(u"Price", Value(0.5));
    EXPECT_EQ(ds.sum(u"Price"), Value(0.5 + 7.25 - 2.5));
}

TEST_F(DataSetTest, RefreshKeepsTheRecordNumberAndRefusesPendingChanges)
{
    openDs();
    ds.setRecNo(4);
    // The row is changed on the connection's side: slice 0, row 0, field 1 is Name.
    conn.slices[0][0][1] = txt("Борис II");
    ds.refresh();
    EXPECT_EQ(conn.opens, 2);
    // Refresh sends a second open, and the record number stays 4.
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_EQ(column(ds, "Name")[0], txt("Борис II"));

    ds.edit();
    ds.setValue(u"Price", Value(1.0));
    ds.post();
    // A pending change makes refresh throw before any request is sent.
    EXPECT_THROW(ds.refresh(), Error);
    EXPECT_EQ(conn.opens, 2);

    ds.emptyDataSet(); // removes rows without recording deletions
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.changeCount(), 0);
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 6);
    // A refresh after emptyDataSet reloads the six rows and starts at row 1.
    EXPECT_EQ(ds.recNo(), 1);
}

} // namespace
