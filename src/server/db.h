#pragma once

#include "cbor.h"
#include "fielddef.h"
#include "value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vl::server {

// A database error. The message is technical and goes to the server log; the client gets a
// generic text unless a module turns the failure into a message for the user.
//
// kind() tells the failures that say nothing about the data apart, so that callers can answer
// "try again" instead of blaming the row: a deadlock or serialization failure (Conflict), a wait
// for a lock that ran out (Busy), a connection that broke (Lost), and a connection that broke
// while COMMIT was on its way, whose outcome is unknown (CommitUnknown).
class DbError : public Error {
public:
    enum class Kind { Other, Conflict, Busy, Lost, CommitUnknown };
    explicit DbError(const QString &message, Kind kind = Kind::Other) : Error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    // Conflict, Busy or Lost: nothing was committed and the same work may well succeed again.
    bool transient() const { return m_kind == Kind::Conflict || m_kind == Kind::Busy || m_kind == Kind::Lost; }

private:
    Kind m_kind;
};

class Db;

// Work that a transaction leaves for its commit: it runs inside the outermost transaction just
// before COMMIT, once per transaction however many times it was asked for (Db::commitWork). A
// savepoint that rolls back does not take back what was asked of it, so the work must bear
// being asked for more than remains (counting totals again is, for instance).
class CommitWork {
public:
    virtual ~CommitWork() = default;
    virtual void beforeCommit(Db &db) = 0;
};

// Storage conventions, the same in both dialects:
// - date-times are BIGINT milliseconds of the wall clock (DateTime::ms): fast to read and compare;
// - booleans are SMALLINT 0/1, so binding and reading do not differ between the dialects;
// - ids are 64-bit integers from the dialect's identity column (SqlDialect::idColumn).
//
// Forward-only result of a query. Only one result may be open on a Db at a time: read it to the
// end or destroy it before the next statement on the same Db.
class Rows {
public:
    virtual ~Rows() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int col) const = 0;
    virtual bool next() = 0;
    virtual bool isNull(int col) const = 0;
    virtual qint64 int64(int col) const = 0;
    virtual double dbl(int col) const = 0;
    virtual std::string_view textUtf8(int col) const = 0; // valid until next()
    virtual QByteArray blob(int col) const = 0;

    QString text(int col) const;
    // The cell as a value of the given field type (Null for SQL NULL).
    Value value(int col, FieldType type) const;
    // The cell written straight as CBOR for the given field type: the streaming fast path,
    // no Value in between.
    void writeCell(int col, FieldType type, CborWriter &w) const;
    // Cells 0..count-1 as writeCell writes them, one after another. Backends override it to
    // read their cells directly and append many small items at once.
    virtual void writeCells(const FieldType *types, int count, CborWriter &w) const;
};

// Everything that differs between the SQL dialects, in one object per dialect (as a driver would
// have it) that the modules call instead of asking which database they run on.
//
// Migrations write `{id}` for an identity primary key, `{blob}` for a byte column and `{double}`
// for a float column; expand() puts in the dialect's form.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;
    virtual QString name() const = 0; // "sqlite", "postgresql"
    virtual QString idColumn() const = 0;
    virtual QString blobType() const = 0;
    virtual QString doubleType() const = 0;
    QString expand(QString sql) const;

    // INSERT of the columns that, when a row with the same key columns exists, updates the others
    // instead. The key columns need a unique index.
    virtual QString upsertSql(const QString &table, const QStringList &keys, const QStringList &columns) const;

    virtual bool tableExists(Db &db, const QString &table) const = 0;
    virtual bool columnExists(Db &db, const QString &table, const QString &column) const = 0;

    // A lock on a key, held by the current transaction until it ends, that serialises
    // transactions working on the same shared rows (totals, the schema). SQLite lets one writer
    // in at a time anyway and takes none; PostgreSQL takes an advisory lock. Callers that take
    // several take them in ascending key order.
    virtual void lockKey(Db &db, qint64 key) const = 0;
    virtual void lockKey(Db &db, qint32 first, qint32 second) const = 0;
};

// One database connection, owned by one session (or the administration command) and used by one
// thread. Statements use `?` placeholders in both dialects; parameters are bound, never spliced
// into the text. Value binding: Empty and Null as NULL, Bool as 0/1, DateTime as its ms.
//
// A parameter whose type the statement alone does not fix (`? IS NULL`) needs a cast in
// PostgreSQL: write `CAST(? AS BIGINT) IS NULL`, which SQLite accepts too.
class Db {
public:
    virtual ~Db() = default;

    // "sqlite:PATH" (created when missing) or a PostgreSQL connection string (keywords or a
    // postgresql:// URI). A PostgreSQL password inside the string is refused: it comes from
    // PGPASSWORD or ~/.pgpass.
    static std::unique_ptr<Db> open(const QString &url);
    // The URL with nothing secret in it, for logs.
    static QString describe(const QString &url);

    // The dialect of this connection.
    virtual const SqlDialect &sql() const = 0;

    // Runs a statement; returns the number of rows changed.
    virtual qint64 exec(const QString &sql, const QList<Value> &params = {}) = 0;
    virtual std::unique_ptr<Rows> query(const QString &sql, const QList<Value> &params = {}) = 0;
    // Several statements without parameters (schema scripts).
    virtual void execScript(const QString &sql) = 0;

    // INSERT ... RETURNING id; both dialects support RETURNING.
    qint64 insertId(const QString &sql, const QList<Value> &params = {});
    // First column of the first row, or Null when there is no row.
    Value scalar(const QString &sql, const QList<Value> &params = {}, FieldType type = FieldType::LargeInt);

    // Transactions nest: the outermost is a real transaction, inner ones are savepoints.
    // begin() of the outermost waits at most writerWaitMs() for the right to write (SQLite's
    // single writer) and throws DbError Busy after that.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // The commit work of type T of the current transaction, created on first use.
    template <typename T>
    T &commitWork()
    {
        if (m_depth <= 0)
            throw DbError(QStringLiteral("commit work outside a transaction"));
        for (const auto &w : m_commitWork)
            if (auto *t = dynamic_cast<T *>(w.get()))
                return *t;
        m_commitWork.push_back(std::make_unique<T>());
        return static_cast<T &>(*m_commitWork.back());
    }

    // False once the connection is known to be broken (a failed statement said so); the
    // owner then opens a new one.
    virtual bool usable() const { return true; }

    // The longest wait for a lock: the writer's turn (SQLite) or a row or key lock (PostgreSQL).
    // A wait that runs out fails with DbError Busy.
    static constexpr int kDefaultLockWaitMs = 10000;
    virtual void setLockWait(int ms) = 0;

protected:
    virtual void beginOuter() = 0;
    // After the outermost transaction ends either way (SQLite hands the writer's turn on).
    virtual void endOuter() {}

private:
    int m_depth = 0;
    std::vector<std::unique_ptr<CommitWork>> m_commitWork;
};

// Runs a function inside begin/commit; rolls back when it throws.
template <typename F>
auto inTransaction(Db &db, F &&f)
{
    db.begin();
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            db.commit();
        } else {
            auto r = f();
            db.commit();
            return r;
        }
    } catch (...) {
        db.rollback();
        throw;
    }
}

// Turns `?` placeholders into PostgreSQL's $1, $2 ... outside quotes and comments.
QString numberPlaceholders(const QString &sql, int *count = nullptr);

std::unique_ptr<Db> openSqlite(const QString &path);
std::unique_ptr<Db> openPostgres(const QString &conninfo);

} // namespace vl::server
