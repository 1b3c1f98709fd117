#pragma once

#include "cbor.h"
#include "fielddef.h"
#include "value.h"

#include <QString>

#include <memory>
#include <string_view>

namespace vl::server {

enum class Dialect { Sqlite, Postgres };

// A database error; the message is technical (logged), the client gets a generic text unless a
// module turns it into a message for the user.
class DbError : public Error {
public:
    using Error::Error;
};

// Forward-only result of a query. Date-times are stored as BIGINT milliseconds of the wall clock
// (DateTime::ms) in both dialects; booleans as 0/1 integers in SQLite and boolean in PostgreSQL.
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

    // The cell as a value of the given field type (Null for SQL NULL; datetime from BIGINT ms).
    Value value(int col, FieldType type) const;
    // The cell written straight as CBOR for the given field type: the streaming fast path.
    void writeCell(int col, FieldType type, CborWriter &w) const;
};

// One database connection, owned by one session (or the administration command). Statements
// use `?` placeholders in both dialects; parameters are bound, never spliced into the text.
class Db {
public:
    virtual ~Db() = default;

    // "sqlite:PATH" (created when missing) or a PostgreSQL connection string (its password from
    // the PGPASSWORD environment variable or ~/.pgpass, never the command line).
    static std::unique_ptr<Db> open(const QString &url);

    virtual Dialect dialect() const = 0;
    virtual void exec(const QString &sql, const QList<Value> &params = {}) = 0;
    virtual std::unique_ptr<Rows> query(const QString &sql, const QList<Value> &params = {}) = 0;
    // INSERT ... RETURNING the new id (both dialects support RETURNING).
    virtual qint64 insertId(const QString &sql, const QList<Value> &params = {});
    // First column of the first row, or Null when there is no row.
    Value scalar(const QString &sql, const QList<Value> &params = {}, FieldType type = FieldType::LargeInt);

    // Transactions nest: the outermost is a real transaction, inner ones are savepoints.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

private:
    int m_depth = 0;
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

} // namespace vl::server
