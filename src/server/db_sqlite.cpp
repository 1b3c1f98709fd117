// SQLite through its C API: the embedded default. One connection per session thread, WAL mode
// so readers never wait for a writer, foreign keys enforced, synchronous=FULL so that a commit
// that was acknowledged survives a power loss.
//
// SQLite lets one writer in at a time. Writers of this process queue for it in order (WriterGate)
// instead of polling the file lock; the busy timeout only covers other processes (the admin
// command, a second server on the same file).
#include "db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace vl::server {

namespace {

constexpr int kStatementCacheSize = 64;

// The writer's turn on one database file, handed on in the order it was asked for.
class WriterGate {
public:
    // One gate per file of this process.
    static WriterGate &forFile(const QString &path)
    {
        static std::mutex mutex;
        static std::map<QString, std::unique_ptr<WriterGate>> gates;
        std::lock_guard lock(mutex);
        auto &g = gates[QFileInfo(path).absoluteFilePath()];
        if (!g)
            g = std::make_unique<WriterGate>();
        return *g;
    }

    // False when the turn did not come within ms.
    bool acquire(int ms)
    {
        std::unique_lock lock(m_mutex);
        if (!m_held && m_queue.empty()) {
            m_held = true;
            return true;
        }
        Waiter w;
        m_queue.push_back(&w);
        const bool granted = m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return w.granted; });
        if (!granted)
            m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &w));
        return granted;
    }

    void release()
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) {
            m_held = false;
            return;
        }
        m_queue.front()->granted = true; // the turn passes on; m_held stays
        m_queue.pop_front();
        m_cv.notify_all();
    }

private:
    struct Waiter {
        bool granted = false;
    };
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
    std::deque<Waiter *> m_queue;
};

// Busy and locked mean another writer; anything else is an error of the statement or the file.
DbError::Kind kindOf(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? DbError::Kind::Busy : DbError::Kind::Other;
}

// synchronous=FULL unless VL_SQLITE_SYNCHRONOUS says otherwise (benchmarks measure its cost).
QString synchronousMode()
{
    const QByteArray v = qgetenv("VL_SQLITE_SYNCHRONOUS").toUpper();
    return v == "NORMAL" || v == "OFF" || v == "EXTRA" ? QString::fromLatin1(v) : QStringLiteral("FULL");
}

class SqliteDialect final : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("sqlite"); }
    // AUTOINCREMENT keeps SQLite from reusing the ids of deleted rows, as PostgreSQL never does.
    QString idColumn() const override { return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"); }
    QString blobType() const override { return QStringLiteral("BLOB"); }
    QString doubleType() const override { return QStringLiteral("REAL"); }
    bool tableExists(Db &db, const QString &table) const override
    {
        return !db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
                    .isNull();
    }
    bool columnExists(Db &db, const QString &table, const QString &column) const override
    {
        return !db.scalar(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"), {table, column})
                    .isNull();
    }
    // One writer at a time holds the whole database: nothing more to lock.
    void lockKey(Db &, qint64) const override {}
    void lockKey(Db &, qint32, qint32) const override {}
};

const SqliteDialect kDialect;

class SqliteDb;

class SqliteRows final : public Rows {
public:
    SqliteRows(SqliteDb &db, sqlite3_stmt *st, bool cached) : m_db(db), m_st(st), m_cached(cached) {}
    ~SqliteRows() override;

    int columnCount() const override { return sqlite3_column_count(m_st); }
    QString columnName(int col) const override { return QString::fromUtf8(sqlite3_column_name(m_st, col)); }
    bool next() override;
    bool isNull(int col) const override { return sqlite3_column_type(m_st, col) == SQLITE_NULL; }
    qint64 int64(int col) const override { return sqlite3_column_int64(m_st, col); }
    double dbl(int col) const override { return sqlite3_column_double(m_st, col); }
    std::string_view textUtf8(int col) const override
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_st, col));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(m_st, col))) : std::string_view();
    }
    QByteArray blob(int col) const override
    {
        const void *p = sqlite3_column_blob(m_st, col);
        return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_st, col));
    }
    void writeCells(const FieldType *types, int count, CborWriter &w) const override;

private:
    SqliteDb &m_db;
    sqlite3_stmt *m_st;
    bool m_cached;
    bool m_done = false;
};

class SqliteDb final : public Db {
public:
    explicit SqliteDb(const QString &path)
    {
        const QFileInfo info(path);
        if (!info.absoluteDir().exists())
            QDir().mkpath(info.absolutePath());
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError(QStringLiteral("cannot open SQLite database %1: %2").arg(path, msg));
        }
        m_gate = &WriterGate::forFile(path);
        sqlite3_busy_timeout(m_db, m_lockWaitMs);
        sqlite3_extended_result_codes(m_db, 1);
        execScript(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=%1; PRAGMA foreign_keys=ON;")
                       .arg(synchronousMode()));
    }

    ~SqliteDb() override
    {
        for (sqlite3_stmt *st : std::as_const(m_cache))
            sqlite3_finalize(st);
        if (m_db && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
        if (m_writing)
            m_gate->release();
    }

    const SqlDialect &sql() const override { return kDialect; }

    qint64 exec(const QString &sql, const QList<Value> &params) override
    {
        bool cached = false;
        sqlite3_stmt *st = prepare(sql, params, &cached);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
        const QString err = rc == SQLITE_DONE ? QString() : errorText();
        const DbError::Kind kind = kindOf(sqlite3_extended_errcode(m_db));
        release(st, cached);
        if (!err.isNull())
            throw DbError(err + QStringLiteral(" in: ") + sql, kind);
        return sqlite3_changes64(m_db);
    }

    std::unique_ptr<Rows> query(const QString &sql, const QList<Value> &params) override
    {
        bool cached = false;
        sqlite3_stmt *st = prepare(sql, params, &cached);
        return std::make_unique<SqliteRows>(*this, st, cached);
    }

    void execScript(const QString &sql) override
    {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : "error");
            sqlite3_free(err);
            throw DbError(msg, kindOf(sqlite3_extended_errcode(m_db)));
        }
    }

    QString errorText() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }
    DbError::Kind errorKind() const { return kindOf(sqlite3_extended_errcode(m_db)); }

    void setLockWait(int ms) override
    {
        m_lockWaitMs = ms;
        sqlite3_busy_timeout(m_db, ms);
    }

    void release(sqlite3_stmt *st, bool cached)
    {
        m_inUse.remove(st);
        if (cached) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        } else {
            sqlite3_finalize(st);
        }
    }

protected:
    // IMMEDIATE takes the write lock at once: a deferred transaction that later upgrades can
    // fail with a busy error that the timeout does not cover. The writers of this process take
    // their turn first, in order.
    void beginOuter() override
    {
        if (!m_gate->acquire(m_lockWaitMs))
            throw DbError(QStringLiteral("no turn to write within %1 ms").arg(m_lockWaitMs), DbError::Kind::Busy);
        m_writing = true;
        try {
            exec(QStringLiteral("BEGIN IMMEDIATE"), {});
        } catch (...) {
            endOuter();
            throw;
        }
    }
    void endOuter() override
    {
        if (m_writing) {
            m_writing = false;
            m_gate->release();
        }
    }

private:
    sqlite3_stmt *prepare(const QString &sql, const QList<Value> &params, bool *cached)
    {
        sqlite3_stmt *st = m_cache.value(sql);
        *cached = false;
        if (st && !m_inUse.contains(st)) {
            *cached = true;
        } else {
            const QByteArray utf8 = sql.toUtf8();
            st = nullptr;
            if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, nullptr) != SQLITE_OK)
                throw DbError(errorText() + QStringLiteral(" in: ") + sql, errorKind());
            if (!m_cache.contains(sql)) {
                if (m_cache.size() >= kStatementCacheSize) {
                    // Simple eviction: statements are few and cheap to prepare again.
                    for (auto it = m_cache.begin(); it != m_cache.end();) {
                        if (!m_inUse.contains(it.value())) {
                            sqlite3_finalize(it.value());
                            it = m_cache.erase(it);
                        } else {
                            ++it;
                        }
                    }
                }
                m_cache.insert(sql, st);
                *cached = true;
            }
        }
        m_inUse.insert(st);
        if (sqlite3_bind_parameter_count(st) != params.size()) {
            const int expected = sqlite3_bind_parameter_count(st);
            release(st, *cached);
            throw DbError(QStringLiteral("statement takes %1 parameters, %2 given: %3")
                              .arg(expected)
                              .arg(params.size())
                              .arg(sql));
        }
        for (int i = 0; i < params.size(); ++i)
            bind(st, i + 1, params[i]);
        return st;
    }

    void bind(sqlite3_stmt *st, int idx, const Value &v)
    {
        switch (v.type()) {
        case ValueType::Empty:
        case ValueType::Null: sqlite3_bind_null(st, idx); break;
        case ValueType::Bool:
        case ValueType::Int: sqlite3_bind_int64(st, idx, v.toInt()); break;
        case ValueType::Float: sqlite3_bind_double(st, idx, v.toDouble()); break;
        case ValueType::DateTime: sqlite3_bind_int64(st, idx, v.toDateTime().ms); break;
        case ValueType::Text: {
            const QByteArray u = v.textPtr()->toUtf8();
            sqlite3_bind_text64(st, idx, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case ValueType::Bytes: {
            const QByteArray b = v.toBytes();
            sqlite3_bind_blob64(st, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }

    sqlite3 *m_db = nullptr;
    WriterGate *m_gate = nullptr;
    bool m_writing = false;
    int m_lockWaitMs = kDefaultLockWaitMs;
    QHash<QString, sqlite3_stmt *> m_cache;
    QSet<sqlite3_stmt *> m_inUse; // handed to a live Rows or running: neither reused nor evicted
};

SqliteRows::~SqliteRows()
{
    m_db.release(m_st, m_cached);
}

bool SqliteRows::next()
{
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    m_done = true;
    if (rc != SQLITE_DONE)
        throw DbError(m_db.errorText(), m_db.errorKind());
    return false;
}

// The streaming path of every open: the cells read straight from the statement and encoded into
// a local buffer that is appended whenever it fills, instead of an append per item.
void SqliteRows::writeCells(const FieldType *types, int count, CborWriter &w) const
{
    constexpr int kBuf = 4096;
    constexpr int kItem = 2 * CborWriter::kMaxHead + DateTime::kIsoLength; // the largest small item
    char buf[kBuf];
    int n = 0;
    QByteArray &out = w.buffer();
    for (int c = 0; c < count; ++c) {
        if (n > kBuf - kItem) {
            out.append(buf, n);
            n = 0;
        }
        if (sqlite3_column_type(m_st, c) == SQLITE_NULL) {
            buf[n++] = char(0xf6);
            continue;
        }
        switch (types[c]) {
        case FieldType::Integer:
        case FieldType::SmallInt:
        case FieldType::LargeInt:
        case FieldType::AutoInc: n += CborWriter::encodeInt(buf + n, sqlite3_column_int64(m_st, c)); break;
        case FieldType::Boolean: buf[n++] = char(sqlite3_column_int64(m_st, c) != 0 ? 0xf5 : 0xf4); break;
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Bcd: n += CborWriter::encodeDouble(buf + n, sqlite3_column_double(m_st, c)); break;
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            n += CborWriter::encodeHead(buf + n, 6, 0);
            n += CborWriter::encodeHead(buf + n, 3, DateTime::kIsoLength);
            DateTime{sqlite3_column_int64(m_st, c)}.writeIso(buf + n);
            n += DateTime::kIsoLength;
            break;
        case FieldType::String:
        case FieldType::Memo: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_st, c));
            const int size = p ? sqlite3_column_bytes(m_st, c) : 0;
            n += CborWriter::encodeHead(buf + n, 3, quint64(size));
            if (size <= kBuf - n) {
                if (size > 0)
                    std::memcpy(buf + n, p, size_t(size));
                n += size;
            } else {
                out.append(buf, n);
                out.append(p, size);
                n = 0;
            }
            break;
        }
        default:
            // Rare types take the general path.
            out.append(buf, n);
            n = 0;
            writeCell(c, types[c], w);
        }
    }
    out.append(buf, n);
}

} // namespace

std::unique_ptr<Db> openSqlite(const QString &path)
{
    return std::make_unique<SqliteDb>(path);
}

} // namespace vl::server
