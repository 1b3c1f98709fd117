/*
 * Holds the server-wide configuration and the limits shared between threads. The constructor fills
 * in the default database and registers modules; prepareDatabases() then opens each database,
 * lowers the session limit to what a PostgreSQL server can hold, applies migrations and optionally
 * adds demo data. Sessions are counted with an atomic compare-and-swap, while logins and password
 * hashes wait on condition variables for one of a fixed number of slots; the slot classes take
 * their slot in the constructor and release it in the destructor.
 */
#include "context.h"

#include "demodata.h"
#include "migrations.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace vl::server {

namespace {
constexpr int kMaxConcurrentHashes = 2;
constexpr int kLoginConnections = 4;
// Connections of a PostgreSQL server left to others: its administrators, the admin command,
// other programs.
constexpr int kPostgresMargin = 10;
} // namespace

DatabaseConfig defaultDatabaseConfig()
{
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vorlenta");
    return DatabaseConfig{QStringLiteral("VorlentaBase"),
                          QStringLiteral("sqlite:") + dir + QStringLiteral("/VorlentaBase.sqlite")};
}

ServerContext::ServerContext(ServerConfig config) : m_config(std::move(config)), m_throttle(m_config.throttle)
{
    // With no database configured, the server serves the default SQLite one.
    if (m_config.databases.isEmpty())
        m_config.databases.append(defaultDatabaseConfig());
    registerAllModules(m_registry);
}

const DatabaseConfig *ServerContext::database(const QString &name) const
{
    // Names compare case-insensitively; the returned pointer points into m_config.
    for (const auto &d : m_config.databases)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

void ServerContext::prepareDatabases()
{
    // Starts from the configured maximum; each PostgreSQL database can only lower it, so with
    // several databases the smallest fit wins.
    m_sessionLimit = m_config.maxSessions;
    for (const auto &d : std::as_const(m_config.databases)) {
        auto db = Db::open(d.url);
        if (db->sql().name() == u"postgresql") {
            const qint64 max = db->scalar(QStringLiteral("SELECT CAST(current_setting('max_connections') AS BIGINT) - "
                                                         "CAST(current_setting('superuser_reserved_connections') AS "
                                                         "BIGINT)"))
                                   .toInt();
            // E.g. max_connections 100 with 3 reserved gives 97, minus 10 for others and 4 for
            // logins leaves 83 sessions; the result never drops below 1.
            const int fits = int(max) - kPostgresMargin - kLoginConnections;
            if (fits < m_sessionLimit) {
                m_sessionLimit = std::max(1, fits);
                qInfo("database %s accepts %lld connections: at most %d sessions logged in at once", qPrintable(d.name),
                      max, m_sessionLimit);
            }
        }
        const int applied = migrate(*db);
        if (applied > 0)
            qInfo("database %s: %d migration(s) applied", qPrintable(d.name), applied);
        if (m_config.demo && fillDemoIfEmpty(*db))
            qInfo("database %s: demo data added", qPrintable(d.name));
    }
}

bool ServerContext::sleepFor(qint64 ms)
{
    std::unique_lock lock(m_stopMutex);
    // Returns true when the full time passed, and false as soon as stopping is set.
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stopping; });
}

void ServerContext::setStopping(bool stopping)
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = stopping;
    }
    // Notifies after unlocking, so woken sleepers do not immediately block on the mutex.
    m_stopCv.notify_all();
}

ServerContext::LoginSlot::LoginSlot(ServerContext &c) : m_c(c)
{
    std::unique_lock lock(c.m_loginMutex);
    // Blocks until fewer than kLoginConnections logins are in progress.
    c.m_loginFree.wait(lock, [&] { return c.m_loginsInProgress < kLoginConnections; });
    ++c.m_loginsInProgress;
}

ServerContext::LoginSlot::~LoginSlot()
{
    {
        std::lock_guard lock(m_c.m_loginMutex);
        --m_c.m_loginsInProgress;
    }
    m_c.m_loginFree.notify_one();
}

bool ServerContext::takeSessionSlot()
{
    int n = m_sessions.load();
    // compare_exchange_weak reloads n on failure, so the limit is checked again against the fresh
    // count and the counter never goes past m_sessionLimit.
    do {
        if (n >= m_sessionLimit)
            return false;
    } while (!m_sessions.compare_exchange_weak(n, n + 1));
    return true;
}

void ServerContext::releaseSessionSlot()
{
    --m_sessions;
}

ServerContext::HashSlot::HashSlot(ServerContext &c) : m_c(c)
{
    std::unique_lock lock(c.m_hashMutex);
    // At most kMaxConcurrentHashes password hashes run at once; further callers wait here.
    c.m_hashFree.wait(lock, [&] { return c.m_hashing < kMaxConcurrentHashes; });
    ++c.m_hashing;
}

ServerContext::HashSlot::~HashSlot()
{
    {
        std::lock_guard lock(m_c.m_hashMutex);
        --m_c.m_hashing;
    }
    m_c.m_hashFree.notify_one();
}

} // namespace vl::server
