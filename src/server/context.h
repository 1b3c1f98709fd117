#pragma once

#include "registry.h"
#include "throttle.h"

#include <QList>
#include <QString>

#include <atomic>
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
    int maxPerPeer = 64;                          // connections at once from one address
    int maxPendingLogins = 64;                    // connections not yet logged in, at once
    int maxSessions = 200;                        // logged-in sessions (each holds a database connection)
    qsizetype sliceBytes = 1024 * 1024;           // rows per `open` frame, by encoded size
    int partialFrameTimeoutMs = 120000;           // a frame begun but not finished within this is dropped
    int sendFrameTimeoutMs = 300000;              // a reply frame the client does not take within this ends the session
    int loginTimeoutMs = 10000;                   // a connection that has not logged in within this is closed
    qsizetype maxLoginFrameBytes = 16 * 1024;     // frames before the login carry no more than a login
    qint64 maxDecodedBytes = 256LL * 1024 * 1024; // memory the values of one request may take
    int idleTransactionMs = 5000;                 // a session transaction idle longer is rolled back
    int lockWaitMs = 10000;                       // the longest wait for the writer's turn or a row lock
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

    // Database connections of logins in progress: a few at a time, so that failed logins (and
    // guessing) never hold many. Waits for a free one.
    class LoginSlot {
    public:
        explicit LoginSlot(ServerContext &c);
        ~LoginSlot();
        LoginSlot(const LoginSlot &) = delete;
        LoginSlot &operator=(const LoginSlot &) = delete;

    private:
        ServerContext &m_c;
    };

    // Logged-in sessions, each holding one database connection: at most sessionLimit(), which
    // stays below what the databases accept. takeSessionSlot() is false when full.
    bool takeSessionSlot();
    void releaseSessionSlot();
    int sessionLimit() const { return m_sessionLimit; }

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
    std::mutex m_loginMutex;
    std::condition_variable m_loginFree;
    int m_loginsInProgress = 0;
    std::atomic<int> m_sessions{0};
    int m_sessionLimit = 0;
    std::mutex m_hashMutex;
    std::condition_variable m_hashFree;
    int m_hashing = 0;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
};

} // namespace vl::server
