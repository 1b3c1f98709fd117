#pragma once

#include "registry.h"
#include "throttle.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>

namespace vl::server {

struct DatabaseConfig {
    QString name; // what clients pass to LC_SetBaseName
    QString url;  // sqlite:PATH or a PostgreSQL connection string
};

struct ServerConfig {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 211;
    QList<DatabaseConfig> databases; // the first is the default
    bool demo = false;               // fill empty databases with the demo data
    int maxConnections = 256;
    qsizetype sliceBytes = 1024 * 1024; // rows per `open` frame, by encoded size
    int partialFrameTimeoutMs = 120000; // a frame begun but not finished within this is dropped
    ThrottleConfig throttle;
};

// The name and file of the database used when no --db is given.
DatabaseConfig defaultDatabaseConfig();

// What the sessions share: configuration, registry, login throttle. Thread-safe after start-up
// (the registry is only read once the server runs).
class ServerContext {
public:
    explicit ServerContext(ServerConfig config);

    const ServerConfig &config() const { return m_config; }
    Registry &registry() { return m_registry; }
    LoginThrottle &throttle() { return m_throttle; }

    // Configured database by name (case-insensitive), nullptr when unknown.
    const DatabaseConfig *database(const QString &name) const;
    const DatabaseConfig &defaultDatabase() const { return m_config.databases.first(); }

    // Migrates every configured database and, with --demo, fills the empty ones.
    void prepareDatabases();

    // Waits on the calling session's thread; returns early (false) when the server stops.
    bool sleepFor(qint64 ms);
    void setStopping(bool stopping);

    // Argon2id takes tens of MiB per hash: at most a few run at once.
    class HashSlot {
    public:
        explicit HashSlot(ServerContext &c);
        ~HashSlot();
        HashSlot(const HashSlot &) = delete;
        HashSlot &operator=(const HashSlot &) = delete;

    private:
        ServerContext &m_c;
    };

private:
    ServerConfig m_config;
    Registry m_registry;
    LoginThrottle m_throttle;
    std::mutex m_hashMutex;
    std::condition_variable m_hashFree;
    int m_hashing = 0;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
};

} // namespace vl::server
