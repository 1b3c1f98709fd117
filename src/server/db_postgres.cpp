// PostgreSQL through libpq. Parameters travel separately from the statement (PQexecParams);
// results are read in single-row mode so that a large result never sits whole in memory.
#include "db.h"

#include <QByteArray>

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

namespace vl::server {

namespace {

// Type OIDs of the built-in types we bind (pg_type.h is not part of the client headers).
constexpr Oid kInt8Oid = 20;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kByteaOid = 17;

// libpq messages end with a newline, hence the trim; this one reads the connection's last error.
QString pgError(PGconn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

QString resultError(const PGresult *res)
{
    return QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
}

// Parameters converted to libpq's arrays; text form for everything but bytes.
struct BoundParams {
    // Five parallel arrays, one entry per parameter, in the shape PQexecParams and
    // PQsendQueryParams take; values points into storage, so a BoundParams must stay alive until
    // the send call returns.
    explicit BoundParams(const QList<Value> &params)
    {
        const qsizetype n = params.size();
        storage.resize(n);
        values.resize(n);
        lengths.resize(n);
        formats.resize(n);
        types.resize(n);
        for (qsizetype i = 0; i < n; ++i) {
            const Value &v = params[i];
            formats[i] = 0;
            lengths[i] = 0;
            types[i] = 0; // let the server infer from the statement
            switch (v.type()) {
            case ValueType::Empty:
            // A null pointer is how libpq receives SQL NULL; continue skips the pointer and length
            // set below.
            case ValueType::Null: values[i] = nullptr; continue;
            case ValueType::Bool:
            // Bool and Int go as int8 text, a Bool as 0 or 1, matching the SMALLINT booleans.
            case ValueType::Int: storage[i] = QByteArray::number(v.toInt()); types[i] = kInt8Oid; break;
            case ValueType::DateTime: storage[i] = QByteArray::number(v.toDateTime().ms); types[i] = kInt8Oid; break;
            // 17 significant digits are enough for the text to parse back to the same double.
            case ValueType::Float: storage[i] = QByteArray::number(v.toDouble(), 'g', 17); types[i] = kFloat8Oid; break;
            case ValueType::Text: storage[i] = v.textPtr()->toUtf8(); break;
            case ValueType::Bytes:
                storage[i] = v.toBytes();
                // Bytes go in binary format, raw without escaping; libpq uses the length only for
                // binary parameters.
                formats[i] = 1;
                types[i] = kByteaOid;
                break;
            }
            values[i] = storage[i].constData();
            lengths[i] = int(storage[i].size());
        }
    }
    QList<QByteArray> storage;
    QList<const char *> values;
    QList<int> lengths;
    QList<int> formats;
    QList<Oid> types;
};

class PgDb;

class PgRows final : public Rows {
public:
    // Borrows the connection of its PgDb and keeps the current one-row result in m_res; every
    // getter reads row 0 of it.
    explicit PgRows(PGconn *conn) : m_conn(conn) {}
    ~PgRows() override { finish(true); }

    int columnCount() const override { return m_res ? PQnfields(m_res) : 0; }
    QString columnName(int col) const override
    {
        return m_res ? QString::fromUtf8(PQfname(m_res, col)) : QString();
    }
    bool next() override
    {
        if (m_done)
            return false;
        // In single-row mode libpq returns one PGRES_SINGLE_TUPLE result per row, then a final
        // result with no rows, then null.
        PGresult *res = PQgetResult(m_conn);
        if (!res) {
            m_done = true;
            return false;
        }
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_SINGLE_TUPLE) {
            if (m_res)
                PQclear(m_res);
            m_res = res;
            return true;
        }
        if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
            // The end of the rows; keep it for the column names of an empty result.
            if (m_res)
                PQclear(m_res);
            m_res = res;
            finish(false);
            return false;
        }
        // A failure mid-result: the rest is drained before throwing, so the connection can take
        // the next statement.
        const QString err = resultError(res);
        PQclear(res);
        finish(false);
        throw DbError(err);
    }
    bool isNull(int col) const override { return PQgetisnull(m_res, 0, col); }
    qint64 int64(int col) const override
    {
        const char *p = PQgetvalue(m_res, 0, col);
        const int len = PQgetlength(m_res, 0, col);
        // Text-format results spell booleans t and f.
        if (len > 0 && (p[0] == 't' || p[0] == 'f'))
            return p[0] == 't'; // a boolean column
        qint64 v = 0;
        // from_chars stops at the first non-digit, so 12.5 yields 12 here; the double fallback is
        // reached when no integer prefix parses.
        const auto r = std::from_chars(p, p + len, v);
        if (r.ec != std::errc()) {
            // A numeric or float column read as an integer.
            double d = 0;
            std::from_chars(p, p + len, d);
            return qint64(d);
        }
        return v;
    }
    double dbl(int col) const override
    {
        const char *p = PQgetvalue(m_res, 0, col);
        double d = 0;
        std::from_chars(p, p + PQgetlength(m_res, 0, col), d); // locale-independent
        return d;
    }
    std::string_view textUtf8(int col) const override
    {
        // Points into m_res, which the next call to next() clears.
        return std::string_view(PQgetvalue(m_res, 0, col), size_t(PQgetlength(m_res, 0, col)));
    }
    QByteArray blob(int col) const override
    {
        size_t n = 0;
        // Results are requested in text format, so bytea arrives escaped; PQunescapeBytea decodes
        // it into memory libpq owns, which is copied here and then freed with PQfreemem.
        unsigned char *p = PQunescapeBytea(reinterpret_cast<const unsigned char *>(PQgetvalue(m_res, 0, col)), &n);
        QByteArray out(reinterpret_cast<const char *>(p), qsizetype(n));
        PQfreemem(p);
        return out;
    }

private:
    // Reads what is left of the result so the connection is ready for the next statement;
    // when abandoning a long result, asks the server to stop sending it first.
    void finish(bool abandon)
    {
        if (!m_done && abandon) {
            // The cancel request goes over its own connection; its error text in buf is not used,
            // and the drain below runs whether it was sent or not.
            if (PGcancel *c = PQgetCancel(m_conn)) {
                char buf[256];
                PQcancel(c, buf, sizeof buf);
                PQfreeCancel(c);
            }
        }
        m_done = true;
        while (PGresult *r = PQgetResult(m_conn))
            PQclear(r);
        // When not abandoning, the final result stays for columnName and columnCount; the
        // destructor abandons, so it is freed there.
        if (abandon && m_res) {
            PQclear(m_res);
            m_res = nullptr;
        }
    }

    PGconn *m_conn;
    PGresult *m_res = nullptr;
    bool m_done = false;
};

class PgDb final : public Db {
public:
    explicit PgDb(const QString &conninfo)
    {
        const QByteArray ci = conninfo.toUtf8();
        // PQconnectdb can return a null pointer when out of memory; otherwise it returns a
        // connection object that needs PQfinish even when the connection failed.
        m_conn = PQconnectdb(ci.constData());
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            const QString msg = m_conn ? pgError(m_conn) : QStringLiteral("out of memory");
            PQfinish(m_conn);
            m_conn = nullptr;
            // describe keeps only host, port, database name and user, so the message carries no
            // other settings.
            throw DbError(QStringLiteral("cannot connect to PostgreSQL (%1): %2").arg(Db::describe(conninfo), msg));
        }
        PQsetClientEncoding(m_conn, "UTF8");
        // Keeps NOTICE messages, which libpq prints by default, out of the server's output.
        execScript(QStringLiteral("SET client_min_messages TO WARNING"));
    }
    ~PgDb() override { PQfinish(m_conn); }

    Dialect dialect() const override { return Dialect::Postgres; }

    qint64 exec(const QString &sql, const QList<Value> &params) override
    {
        int n = 0;
        // The statement is renumbered and its placeholder count checked against params before
        // anything is sent.
        const QByteArray text = numberPlaceholders(sql, &n).toUtf8();
        checkCount(n, params, sql);
        const BoundParams b(params);
        PGresult *res = PQexecParams(m_conn, text.constData(), int(params.size()), b.types.constData(),
                                     b.values.constData(), b.lengths.constData(), b.formats.constData(), 0);
        const ExecStatusType st = PQresultStatus(res);
        // A null result also reads as a failure status, and the connection error then gives the
        // text.
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const QString err = res ? resultError(res) : pgError(m_conn);
            PQclear(res);
            throw DbError(err + QStringLiteral(" in: ") + sql);
        }
        const char *tuples = PQcmdTuples(res);
        // PQcmdTuples gives an empty string for commands that report no row count, which becomes
        // 0.
        const qint64 changed = tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
        PQclear(res);
        return changed;
    }

    std::unique_ptr<Rows> query(const QString &sql, const QList<Value> &params) override
    {
        int n = 0;
        const QByteArray text = numberPlaceholders(sql, &n).toUtf8();
        checkCount(n, params, sql);
        const BoundParams b(params);
        // Sent asynchronously so that PgRows can fetch the rows one at a time.
        if (!PQsendQueryParams(m_conn, text.constData(), int(params.size()), b.types.constData(),
                               b.values.constData(), b.lengths.constData(), b.formats.constData(), 0))
            throw DbError(pgError(m_conn) + QStringLiteral(" in: ") + sql);
        // Single-row mode has to be set right after the send and before the first PQgetResult.
        PQsetSingleRowMode(m_conn);
        return std::make_unique<PgRows>(m_conn);
    }

    void execScript(const QString &sql) override
    {
        // PQexec without parameters uses the simple protocol, which accepts several statements
        // separated by semicolons.
        PGresult *res = PQexec(m_conn, sql.toUtf8().constData());
        const ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const QString err = res ? resultError(res) : pgError(m_conn);
            PQclear(res);
            throw DbError(err);
        }
        PQclear(res);
    }

protected:
    void beginOuter() override { exec(QStringLiteral("BEGIN"), {}); }

private:
    static void checkCount(int n, const QList<Value> &params, const QString &sql)
    {
        if (n != params.size())
            throw DbError(QStringLiteral("statement takes %1 parameters, %2 given: %3").arg(n).arg(params.size()).arg(sql));
    }

    PGconn *m_conn = nullptr;
};

} // namespace

std::unique_ptr<Db> openPostgres(const QString &conninfo)
{
    char *err = nullptr;
    PQconninfoOption *opts = PQconninfoParse(conninfo.toUtf8().constData(), &err);
    if (!opts) {
        const QString msg = QString::fromUtf8(err ? err : "invalid connection string").trimmed();
        PQfreemem(err);
        throw DbError(QStringLiteral("not a database URL (sqlite:PATH or a PostgreSQL connection string): %1").arg(msg));
    }
    bool hasPassword = false;
    for (PQconninfoOption *o = opts; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
            hasPassword = true;
    PQconninfoFree(opts);
    if (hasPassword)
        throw DbError(QStringLiteral("a password in the PostgreSQL connection string is refused: "
                                     "give it in PGPASSWORD or ~/.pgpass"));
    return std::make_unique<PgDb>(conninfo);
}

QString Db::describe(const QString &url)
{
    if (url.startsWith(u"sqlite:"))
        return url;
    PQconninfoOption *opts = PQconninfoParse(url.toUtf8().constData(), nullptr);
    if (!opts)
        return QStringLiteral("(invalid connection string)");
    QStringList parts;
    for (PQconninfoOption *o = opts; o->keyword; ++o) {
        const char *k = o->keyword;
        if (o->val && *o->val && (!std::strcmp(k, "host") || !std::strcmp(k, "hostaddr") || !std::strcmp(k, "port")
                                  || !std::strcmp(k, "dbname") || !std::strcmp(k, "user")))
            parts << QString::fromUtf8(k) + u'=' + QString::fromUtf8(o->val);
    }
    PQconninfoFree(opts);
    return QStringLiteral("postgresql ") + parts.join(u' ');
}

} // namespace vl::server
