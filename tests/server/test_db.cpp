// The database layer in-process: the same statements and values on both dialects.
#include "serverfixture.h"

#include "cbor.h"
#include "db.h"
#include "migrations.h"

using namespace vl;
using namespace vl::server;
using namespace vl::test;

namespace {

TEST(Placeholders, NumberedOutsideQuotesAndComments)
{
    const struct {
        const char *in;
        const char *out;
        int count;
    } cases[] = {
        {"SELECT ?", "SELECT $1", 1},
        {"a = ? AND b = ?", "a = $1 AND b = $2", 2},
        {"x = '?' AND y = ?", "x = '?' AND y = $1", 1},
        {"x = 'it''s ?' AND y = ?", "x = 'it''s ?' AND y = $1", 1},
        {"\"col?\" = ? -- why?\n AND z = ?", "\"col?\" = $1 -- why?\n AND z = $2", 2},
        {"/* ? */ ?", "/* ? */ $1", 1},
        {"no params", "no params", 0},
    };
    for (const auto &tc : cases) {
        int n = -1;
        EXPECT_EQ(numberPlaceholders(QString::fromUtf8(tc.in), &n), QString::fromUtf8(tc.out)) << tc.in;
        EXPECT_EQ(n, tc.count) << tc.in;
    }
}

class DbTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (!IsSkipped())
            conn = Db::open(db->url());
    }
    std::unique_ptr<Db> conn;
};

TEST_P(DbTest, ValuesRoundTripThroughEitherDialect)
{
    conn->execScript(conn->sql().expand(QStringLiteral(
        "CREATE TABLE t (id {id}, i BIGINT, f {double}, s VARCHAR(50), b SMALLINT, dt BIGINT, bl {blob})")));
    const DateTime when = DateTime::fromParts(1969, 12, 31, 23, 59, 59, 999);
    const QByteArray bytes("\0\x01\xff bytes", 9);
    const qint64 id =
        conn->insertId(QStringLiteral("INSERT INTO t (i, f, s, b, dt, bl) VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
                       {Value(qint64(-9007199254740993LL)), 0.1, QStringLiteral("Текст 'с' ? знаком"), true, when,
                        Value::bytes(bytes)});
    conn->exec(QStringLiteral("INSERT INTO t (i, f, s, b, dt, bl) VALUES (?, ?, ?, ?, ?, ?)"),
               {Value::null(), Value(), Value::null(), false, Value::null(), Value::null()});

    auto rows = conn->query(QStringLiteral("SELECT i, f, s, b, dt, bl FROM t ORDER BY id"));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->value(0, FieldType::LargeInt), Value(qint64(-9007199254740993LL)));
    EXPECT_EQ(rows->value(1, FieldType::Float).toDouble(), 0.1);
    EXPECT_EQ(rows->value(2, FieldType::String), Value(QStringLiteral("Текст 'с' ? знаком")));
    EXPECT_EQ(rows->value(3, FieldType::Boolean), Value(true));
    EXPECT_EQ(rows->value(4, FieldType::DateTime).toDateTime(), when);
    EXPECT_EQ(rows->value(5, FieldType::Blob).toBytes(), bytes);
    ASSERT_TRUE(rows->next());
    for (int c : {0, 1, 2, 4, 5})
        EXPECT_TRUE(rows->value(c, FieldType::String).isNull()) << c;
    EXPECT_EQ(rows->value(3, FieldType::Boolean), Value(false));
    EXPECT_FALSE(rows->next());
    rows.reset();
    EXPECT_GT(id, 0);
    // A NULL parameter whose type only a cast fixes.
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE CAST(? AS BIGINT) IS NULL OR i = ?"),
                           {Value::null(), Value::null()})
                  .toInt(),
              2);
}

// The streaming row writer gathers cells into a buffer of its own; whatever the cells and
// wherever a row crosses that buffer's end, the bytes are those of each value written alone.
TEST_P(DbTest, RowWriterWritesEachCellAsItsValue)
{
    conn->execScript(conn->sql().expand(
        QStringLiteral("CREATE TABLE t (id {id}, i BIGINT, f {double}, s TEXT, b SMALLINT, dt BIGINT, bl {blob})")));
    const QString longText = QString(3000, QChar(0x0416));          // 6,000 bytes: more than the buffer
    const QString midText = QStringLiteral("Текст ").repeated(150); // 1,650 bytes
    const QString insert = QStringLiteral("INSERT INTO t (i, f, s, b, dt, bl) VALUES (?, ?, ?, ?, ?, ?)");
    conn->exec(insert, {Value(qint64(-9007199254740993LL)), 0.1, longText, true,
                        DateTime::fromParts(1969, 12, 31, 23, 59, 59, 999), Value::bytes(QByteArray("\0\x01\xff", 3))});
    conn->exec(insert, {Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null()});
    conn->exec(insert, {23, -0.0, QString(), false, DateTime{0}, Value::bytes(QByteArray())});
    conn->exec(insert, {24, 1e300, midText, true, DateTime::fromParts(2026, 12, 12, 16, 0, 0, 5), Value::null()});
    conn->exec(insert, {qint64(4294967296LL), -1.5, QStringLiteral("x"), false, Value::null(), Value::null()});

    // The six columns again and again, so that rows cross the buffer's end at every kind of cell.
    const QList<FieldType> six{FieldType::LargeInt, FieldType::Float,    FieldType::String,
                               FieldType::Boolean,  FieldType::DateTime, FieldType::Blob};
    QStringList columns;
    QList<FieldType> types;
    for (int k = 0; k < 8; ++k) {
        columns << QStringLiteral("i, f, s, b, dt, bl");
        types << six;
    }
    columns << QStringLiteral("i") << QStringLiteral("b") << QStringLiteral("s");
    types << FieldType::Integer << FieldType::SmallInt << FieldType::Memo;

    auto rows = conn->query(QStringLiteral("SELECT %1 FROM t ORDER BY id").arg(columns.join(u", ")));
    int n = 0;
    while (rows->next()) {
        QByteArray fast, each;
        CborWriter fw(fast), ew(each);
        fast = "prefix"; // the writer appends to what the buffer holds
        each = "prefix";
        rows->writeCells(types.constData(), int(types.size()), fw);
        for (int c = 0; c < types.size(); ++c)
            writeValue(ew, rows->value(c, types[c]));
        EXPECT_EQ(fast.toHex(), each.toHex()) << "row " << n;
        ++n;
    }
    EXPECT_EQ(n, 5);
}

TEST_P(DbTest, NestedTransactionsUseSavepoints)
{
    conn->execScript(QStringLiteral("CREATE TABLE n (v INTEGER)"));
    conn->begin();
    conn->exec(QStringLiteral("INSERT INTO n VALUES (1)"));
    EXPECT_THROW(inTransaction(*conn,
                               [&] {
                                   conn->exec(QStringLiteral("INSERT INTO n VALUES (2)"));
                                   conn->exec(QStringLiteral("INSERT INTO no_such_table VALUES (3)"));
                               }),
                 DbError);
    EXPECT_EQ(conn->transactionDepth(), 1);
    conn->exec(QStringLiteral("INSERT INTO n VALUES (4)"));
    conn->commit();
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT SUM(v) FROM n")).toInt(), 5);
    EXPECT_EQ(conn->transactionDepth(), 0);
}

TEST_P(DbTest, MigrationsRunOnceAndAbandonedResultsFreeTheConnection)
{
    EXPECT_EQ(schemaVersion(*conn), 0);
    EXPECT_EQ(migrate(*conn), allMigrations().size());
    EXPECT_EQ(migrate(*conn), 0);
    EXPECT_EQ(schemaVersion(*conn), allMigrations().last().version);
    auto other = Db::open(db->url());
    EXPECT_EQ(migrate(*other), 0);

    // A long result left half read must not block the next statement.
    {
        auto rows = conn->query(QStringLiteral(
            "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 100000) SELECT n FROM s"));
        ASSERT_TRUE(rows->next());
    }
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM functions")).toInt(), 11);
}

VL_INSTANTIATE_BACKENDS(DbTest);

TEST(DbOpen, RefusesPasswordsAndUnknownUrls)
{
    EXPECT_THROW(Db::open(QStringLiteral("host=127.0.0.1 password=x")), DbError);
    EXPECT_THROW(Db::open(QStringLiteral("postgresql://u:secret@127.0.0.1/db")), DbError);
    EXPECT_THROW(Db::open(QStringLiteral("sqlite:")), DbError);
    EXPECT_THROW(Db::open(QStringLiteral("not a url at all")), DbError);
}

} // namespace
