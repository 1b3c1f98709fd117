#include "context.h"

#include "demodata.h"
#include "migrations.h"

#include <QDir>
#include <QStandardPaths>

namespace vl::server {

namespace {
constexpr int kMaxConcurrentHashes = 2;
}

DatabaseConfig defaultDatabaseConfig()
{
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vorlenta");
    return DatabaseConfig{QStringLiteral("VorlentaBase"),
                          QStringLiteral("sqlite:") + dir + QStringLiteral("/VorlentaBase.sqlite")};
}

ServerContext::ServerContext(ServerConfig config) : m_config(std::move(config)), m_throttle(m_config.throttle)
{
    if (m_config.databases.isEmpty())
        m_config.databases.append(defaultDatabaseConfig());
    registerAllModules(m_registry);
}

const DatabaseConfig *ServerContext::database(const QString &name) const
{
    for (const auto &d : m_config.databases)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

void ServerContext::prepareDatabases()
{
    for (const auto &d : std::as_const(m_config.databases)) {
        auto db = Db::open(d.url);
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
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stopping; });
}

void ServerContext::setStopping(bool stopping)
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = stopping;
    }
    m_stopCv.notify_all();
}

ServerContext::HashSlot::HashSlot(ServerContext &c) : m_c(c)
{
    std::unique_lock lock(c.m_hashMutex);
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
