/*
 * Tests that a ClientDataSet survives saving to and loading from files and packets, and refuses
 * malformed input. The round-trip tests fill datasets, serialize them with savePacket or
 * saveToFile, load the result into a fresh dataset and compare it cell by cell, with floats
 * compared bit for bit. The wide-row test feeds 60 random rows through a ScriptedConnection in two
 * slices. The DataSetFileRefusal fixture builds a filtered, indexed, positioned table and
 * snapshots its packet. It then hand-writes CBOR packets with CborWriter, and each one must throw
 * Error while leaving that table exactly as it was.
 */
#include "dataset.h"
#include "test_dataset_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace vl;
using namespace vl::test;

namespace {

// One descriptor per FieldType value from 0 through Blob, named after the type plus "F". Only
// String gets a size (200), and only the fourth descriptor (t == 3) has the first flag set.
QList<FieldDesc> everyType()
{
    QList<FieldDesc> out;
    // The loop relies on Blob being the highest enumerator; any type numbered after it would be
    // left out.
    for (int t = 0; t <= int(FieldType::Blob); ++t)
        out.append({fieldTypeName(FieldType(t)) + QStringLiteral("F"), FieldType(t),
                    FieldType(t) == FieldType::String ? 200 : 0, t == 3, false});
    return out;
}

// Rows for everyType(): the extremes of each type, all Null, all Empty, and the encoding's
// boundaries (small integers, short texts).
QList<Row> everyTypeRows()
{
    // Each row below lists one value per field in everyType() order, so every row must be exactly
    // as wide as that field list.
    const qint64 big = std::numeric_limits<qint64>::max();
    const qint64 small = std::numeric_limits<qint64>::min();
    const QString cyr = str("Склад №2 «Центральный»");
    return {
        {Value(big), Value(-32768), Value(small), Value(1), Value(true), Value(0.1), Value(1e300), Value(-0.0),
         Value(DateTime::fromParts(1899, 12, 30)), Value(DateTime::fromParts(1970, 1, 1, 23, 59, 59, 999)),
         Value(DateTime::fromParts(9999, 12, 31, 23, 59, 59, 999)), Value(cyr), Value(QString(5000, u'ж')),
         Value::bytes(QByteArray("\x00\x01\xff", 3))},
        QList<Value>(14, Value::null()),
        QList<Value>(14, Value()),
        {Value(-16), Value(47), Value(48), Value(-17), Value(false), Value(100.0),
         Value(-std::numeric_limits<double>::infinity()), Value(9.0e15), Value(DateTime::fromParts(2026, 3, 15)),
         Value(DateTime{-1}), Value(DateTime{0}), Value(QString(127, u'a')), Value(QString(128, u'b')),
         Value::bytes(QByteArray())},
        {Value(0), Value(1), Value(-1), Value(2), Value(true), Value(1e-300), Value(-2.5), Value(123456.789),
         Value(DateTime{1}), Value(DateTime{86399999}), Value(DateTime{-86400001}), Value(QString()),
         Value(str("многострочный\r\nтекст\t")), Value::bytes(QByteArray(300, 'x'))},
    };
}

// Same type and same value; floats by their bits, so -0.0 and 0.0 differ.
void expectSame(const Value &got, const Value &want, const char *where)
{
    // ASSERT_EQ returns from expectSame on a type mismatch, so the value comparison below only
    // runs when both types agree.
    ASSERT_EQ(got.type(), want.type()) << where << ": " << got.debugText().toStdString() << " vs "
                                       << want.debugText().toStdString();
    if (want.type() == ValueType::Float) {
        // Comparing the object bytes also makes infinities and values like 1e-300 match only when
        // they are exactly identical.
        const double a = got.toDouble(), b = want.toDouble();
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << where;
    } else {
        EXPECT_EQ(got, want) << where;
    }
}

// Returns the dataset's whole serialized packet, which the tests use as a byte-for-byte
// fingerprint of its state.
QByteArray packetOf(ClientDataSet &ds)
{
    QByteArray out;
    ds.savePacket(out);
    return out;
}

// Writes every row to a file and reads it back: descriptors, every cell and the packet bytes must
// all match, so nothing is lost or reordered on either side.
TEST(DataSetFile, EveryTypeRoundTripsExactlyThroughAFile)
{
    ClientDataSet ds;
    ds.createDataSet(everyType());
    const QList<Row> rows = everyTypeRows();
    // Lets setValue fill every field, including any the descriptors mark as not writable.
    ds.setAllowReadOnlyWrites(true);
    for (const Row &r : rows) {
        ds.append();
        for (int f = 0; f < r.size(); ++f)
            ds.setValue(ds.field(f)->name(), r[f]);
        ds.post();
    }
    // The temporary directory and the file in it are removed when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.ads"));
    ds.saveToFile(path);

    ClientDataSet back;
    back.loadFromFile(path);
    EXPECT_EQ(back.dataFieldDescs(), everyType());
    ASSERT_EQ(back.recordCount(), rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int f = 0; f < rows[r].size(); ++f)
            expectSame(back.valueAt(r, f), rows[r][f], qPrintable(QStringLiteral("row %1 field %2").arg(r).arg(f)));
    // Rows loaded from a file count as merged state, not as pending changes.
    EXPECT_EQ(back.changeCount(), 0);
    // Saving the reloaded dataset must reproduce the original bytes, so saving is deterministic.
    EXPECT_EQ(packetOf(back), packetOf(ds));
}

// Ids 1..5 are appended and id 1 is deleted. A descending index then orders the rest 5,4,3,2, and
// the filter would hide 3. The expected {5,4,3,2} shows that saving follows the active index but
// ignores the filter.
TEST(DataSetFile, SavesEveryRowInIndexOrderWhateverTheFilter)
{
    ClientDataSet ds;
    ds.createDataSet({fd("id", FieldType::Integer), fd("Name", FieldType::String, 20)});
    for (int i = 1; i <= 5; ++i) {
        ds.append();
        ds.setValue(u"id", Value(i));
        ds.setValue(u"Name", Value(QString(QChar(u'a' + i))));
        ds.post();
    }
    ds.first();
    ds.deleteRecord(); // a pending deletion is not saved
    ds.addIndex(QStringLiteral("ixid"), QStringLiteral("id"), IndexOption::Descending);
    ds.setIndexName(QStringLiteral("ixid"));
    ds.setFilterText(QStringLiteral("id <> 3"));
    ds.setFiltered(true);

    ClientDataSet back;
    back.loadPacket(packetOf(ds));
    EXPECT_EQ(ids(back), (QList<qint64>{5, 4, 3, 2}));
}

// The generator seed is fixed, so the same 60 rows are built on every run.
TEST(DataSetFile, WideAndLongRowsReadBackEveryCell)
{
    // More fields than one checkpoint stride and rows past 64 KiB exercise every path of the
    // record layout; random values of each field's type check it cell by cell.
    QList<FieldDesc> fields;
    const FieldType kinds[] = {FieldType::Integer,  FieldType::String,  FieldType::Float,
                               FieldType::DateTime, FieldType::Boolean, FieldType::Memo};
    for (int i = 0; i < 53; ++i)
        fields.append({QStringLiteral("f%1").arg(i), kinds[i % 6], 0, false, false});
    std::mt19937 rng(7);
    auto valueFor = [&](FieldType t) -> Value {
        // About one cell in four is Null.
        if (rng() % 4 == 0)
            return Value::null();
        switch (t) {
        // The operands' rng() calls are unordered, so the exact values vary by compiler. This does
        // not matter, because every cell is stored in rows before it is compared. The shift of
        // 0..39 bits spreads magnitudes from full 32-bit values down to small ones.
        case FieldType::Integer: return Value(qint64(rng()) * (rng() % 2 ? 1 : -1) >> (rng() % 40));
        case FieldType::Float: return Value(double(int(rng())) / 1000.0);
        case FieldType::DateTime: return Value(DateTime{qint64(rng()) * 1000});
        case FieldType::Boolean: return Value(rng() % 2 == 0);
        case FieldType::Memo:
            // One Memo in three is 70000 characters long, which pushes its row past 64 KiB. The
            // others are under 300 characters of one repeated letter.
            return Value(QString(int(rng() % 3 == 0 ? 70000 : rng() % 300), QChar(char16_t(u'а' + rng() % 32))));
        // Covers String: up to 139 repeats of one uppercase Latin letter.
        default: return Value(QString(int(rng() % 140), QChar(char16_t(u'A' + rng() % 26))));
        }
    };
    QList<Row> rows;
    for (int r = 0; r < 60; ++r) {
        Row row;
        for (const FieldDesc &f : fields)
            row.append(valueFor(f.type));
        rows.append(row);
    }
    // The scripted connection hands out the rows as slices of 25 and 35. The test expects open()
    // to gather both into 60 records in their original order.
    ScriptedConnection conn;
    conn.fields = fields;
    conn.slices = {rows.mid(0, 25), rows.mid(25)};
    ClientDataSet ds;
    ds.setConnection(&conn);
    ds.setProviderName(QStringLiteral("wide"));
    ds.open();
    ASSERT_EQ(ds.recordCount(), rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int f = 0; f < fields.size(); ++f)
            expectSame(ds.valueAt(r, f), rows[r][f], qPrintable(QStringLiteral("row %1 field %2").arg(r).arg(f)));
    ClientDataSet back;
    back.loadPacket(packetOf(ds));
    // After the reload only every seventh row is rechecked: rows 0, 7, …, 56.
    for (int r = 0; r < rows.size(); r += 7)
        for (int f = 0; f < fields.size(); ++f)
            expectSame(back.valueAt(r, f), rows[r][f], "reloaded");
}

// SetUp merges three rows as loaded state, sorts them by Name descending, filters to id > 1 and
// moves to the last row. The visible ids are therefore 3,2 and recNo is 2, and this state is
// snapshotted in before.
class DataSetFileRefusal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.createDataSet({fd("id", FieldType::Integer), fd("Name", FieldType::String, 20)});
        for (int i = 1; i <= 3; ++i) {
            ds.append();
            ds.setValue(u"id", Value(i));
            ds.setValue(u"Name", Value(QStringLiteral("n%1").arg(i)));
            ds.post();
        }
        // Merging makes changeCount 0, which expectRefusedAndUnchanged checks after every refused
        // load.
        ds.mergeChangeLog(); // a memory table: the rows are its loaded state
        ds.addIndex(QStringLiteral("ixName"), QStringLiteral("Name"), IndexOption::Descending);
        ds.setIndexName(QStringLiteral("ixName"));
        ds.setFilterText(QStringLiteral("id > 1"));
        ds.setFiltered(true);
        ds.last();
        before = packetOf(ds);
    }

    // ADD_FAILURE records an accepted packet without stopping, so the state checks still run. An
    // exception other than Error propagates and fails the test.
    void expectRefusedAndUnchanged(const QByteArray &data, const char *what)
    {
        try {
            // The second argument is the file name that the error message must quote.
            ds.loadPacket(data, QStringLiteral("x.ads"));
            ADD_FAILURE() << what << ": accepted";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().startsWith(str("Файл x.ads не является файлом данных системы: ")))
                << what << ": " << e.message().toStdString();
        }
        EXPECT_EQ(packetOf(ds), before) << what;
        EXPECT_EQ(ids(ds), (QList<qint64>{3, 2})) << what;
        EXPECT_EQ(ds.recNo(), 2) << what;
        EXPECT_EQ(ds.indexName(), QStringLiteral("ixName")) << what;
        EXPECT_EQ(ds.changeCount(), 0) << what;
    }

    // Wraps body in the self-describe tag unless tag is false, which lets a case start with a
    // different tag.
    static QByteArray packet(const std::function<void(CborWriter &)> &body, bool tag = true)
    {
        QByteArray buf;
        CborWriter w(buf);
        if (tag)
            w.writeTag(kSelfDescribeTag);
        body(w);
        return buf;
    }

    // The map header announces pairs entries but writes only format and version, so the caller
    // must write pairs − 2 more. For example, header(w, 4) leaves fields and rows to the caller.
    static void header(CborWriter &w, int pairs, std::string_view format = "vorlenta-dataset", int version = 1)
    {
        w.writeMapHeader(quint64(pairs));
        w.writeTextUtf8("format");
        w.writeTextUtf8(format);
        w.writeTextUtf8("version");
        w.writeInt(version);
    }

    // Writes the rows as given, without checking their width against the fields, so cases can
    // produce short or long rows.
    static void rowsOf(CborWriter &w, const QList<Row> &rows)
    {
        w.writeTextUtf8("rows");
        w.writeArrayHeader(quint64(rows.size()));
        for (const Row &r : rows) {
            w.writeArrayHeader(quint64(r.size()));
            for (const Value &v : r)
                writeValue(w, v);
        }
    }

    // The well-formed shape: four pairs, namely format, version, fields and rows.
    static QByteArray good(const QList<FieldDesc> &fields, const QList<Row> &rows)
    {
        return packet([&](CborWriter &w) {
            header(w, 4);
            w.writeTextUtf8("fields");
            writeFieldDescs(w, fields);
            rowsOf(w, rows);
        });
    }

    ClientDataSet ds;
    QByteArray before;
};

TEST_F(DataSetFileRefusal, TruncatedAtAnyLength)
{
    // The Memo cell is Value() and the DateTime cell in the second row is Null, so empty and Null
    // both sit inside the truncated range.
    const QByteArray full = good({fd("a", FieldType::Integer), fd("b", FieldType::DateTime), fd("c", FieldType::Memo)},
                                 {{Value(1), Value(DateTime{5}), txt("текст")}, {Value(2), Value::null(), Value()}});
    // Every strict prefix, from zero bytes up to one byte short, must be refused.
    for (qsizetype n = 0; n < full.size(); ++n)
        expectRefusedAndUnchanged(full.left(n), qPrintable(QStringLiteral("cut at %1").arg(n)));
    // A separate dataset loads the full packet, which shows that the refusals above come from
    // truncation and not from the content.
    ClientDataSet ok;
    ok.loadPacket(full);
    EXPECT_EQ(ok.recordCount(), 2);
}

TEST_F(DataSetFileRefusal, CorruptAndForeignData)
{
    const QList<FieldDesc> f2 = {fd("id", FieldType::Integer), fd("Name", FieldType::String, 20)};
    const QByteArray ok = good(f2, {{Value(7), txt("x")}});

    QByteArray badUtf8 = ok;
    // Replacing the single UTF-8 byte of "x" with 0xff keeps the CBOR structure intact while
    // making the text invalid UTF-8.
    badUtf8[badUtf8.size() - 1] = char(0xff); // the last byte is the text "x"
    QByteArray trailing = ok + QByteArray(1, '\0');

    struct Case {
        const char *what;
        QByteArray data;
    };
    const Case cases[] = {
        {"plain text", QByteArray("id;Name\n1;x\n")},
        {"empty", QByteArray()},
        {"no self-described tag", ok.mid(3)},
        {"another tag", packet(
                            [](CborWriter &w) {
                                // A different tag in front of an empty map, written with no
                                // self-describe tag.
                                w.writeTag(1);
                                w.writeMapHeader(0);
                            },
                            false)},
        {"not a map", packet([](CborWriter &w) { w.writeArrayHeader(0); })},
        {"another format", packet([&](CborWriter &w) {
             header(w, 4, "something-else");
             w.writeTextUtf8("fields");
             writeFieldDescs(w, f2);
             rowsOf(w, {});
         })},
        {"version 2", packet([&](CborWriter &w) {
             header(w, 4, "vorlenta-dataset", 2);
             w.writeTextUtf8("fields");
             writeFieldDescs(w, f2);
             rowsOf(w, {});
         })},
        {"no rows", packet([&](CborWriter &w) {
             header(w, 3);
             w.writeTextUtf8("fields");
             writeFieldDescs(w, f2);
         })},
        {"no format", packet([&](CborWriter &w) {
             // A two-pair map that has fields and rows but neither format nor version.
             w.writeMapHeader(2);
             w.writeTextUtf8("fields");
             writeFieldDescs(w, f2);
             rowsOf(w, {});
         })},
        {"row too short", good(f2, {{Value(1)}})},
        {"row too long", good(f2, {{Value(1), txt("a"), txt("b")}})},
        {"text in an integer field", good(f2, {{txt("1"), txt("a")}})},
        {"number in a text field", good(f2, {{Value(1), Value(2)}})},
        {"bad date text", good({fd("d", FieldType::DateTime)}, {{txt("2026-13-45T25:61:61.999Z")}})},
        {"duplicate field names", good({fd("id", FieldType::Integer), fd("ID", FieldType::Integer)}, {})},
        {"unknown field type", packet([&](CborWriter &w) {
             header(w, 4);
             w.writeTextUtf8("fields");
             w.writeArrayHeader(1);
             w.writeMapHeader(2);
             w.writeTextUtf8("name");
             w.writeTextUtf8("x");
             w.writeTextUtf8("type");
             w.writeTextUtf8("decimal");
             rowsOf(w, {});
         })},
        {"invalid UTF-8 in a text", badUtf8},
        {"trailing bytes", trailing},
        {"huge announced row count", packet([&](CborWriter &w) {
             header(w, 4);
             w.writeTextUtf8("fields");
             writeFieldDescs(w, f2);
             w.writeTextUtf8("rows");
             w.writeArrayHeader(quint64(1) << 40);
         })},
    };
    for (const Case &c : cases)
        expectRefusedAndUnchanged(c.data, c.what);
}

TEST_F(DataSetFileRefusal, FileErrorsNameTheFile)
{
    // Covers a missing file, an unwritable save path and a readable file that is not a dataset.
    // Each must throw Error, and the fixture's table must stay unchanged afterwards.
    QTemporaryDir dir;
    try {
        ds.loadFromFile(dir.filePath(QStringLiteral("missing.ads")));
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(str("Не удалось открыть файл "))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing.ads")));
    }
    // Saving into a directory chain that does not exist must throw.
    EXPECT_THROW(ds.saveToFile(dir.filePath(QStringLiteral("no/such/dir/x.ads"))), Error);

    const QString path = dir.filePath(QStringLiteral("bad.ads"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a dataset");
    f.close();
    try {
        ds.loadFromFile(path);
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(str("не является файлом данных системы"))) << e.message().toStdString();
    }
    // Neither the failed loads nor the failed save may alter the loaded table.
    EXPECT_EQ(packetOf(ds), before);
}

} // namespace
