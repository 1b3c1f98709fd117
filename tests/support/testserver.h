#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vl::test {

enum class Backend { Sqlite, Postgres };

// "sqlite" / "postgres", for test names.
const char *backendName(Backend b);

// Whether VL_TEST_PG names a PostgreSQL maintenance database (of a throwaway cluster) that the
// harness may create and drop databases in.
bool postgresAvailable();

// A fresh database for one test: a file in a temporary folder, or a new PostgreSQL database
// (created in the VL_TEST_PG cluster, dropped when this object goes).
class TestDatabase {
public:
    explicit TestDatabase(Backend backend);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    Backend backend() const { return m_backend; }
    QString url() const { return m_url; }        // for --db NAME=URL and admin --db URL
    QString dir() const { return m_dir.path(); } // a temporary folder for the test's files

private:
    Backend m_backend;
    QTemporaryDir m_dir;
    QString m_url;
    QString m_pgName;
};

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the server binary with arguments (e.g. {"admin", "--db", url, "list-users"}) and the
// given standard input; waits for it to end.
ProcessResult runServerCommand(const QStringList &args, const QByteArray &input = {}, int timeoutMs = 60000);

// The real server binary as a child process on 127.0.0.1 with a port it picked itself.
//
//     TestDatabase db(Backend::Sqlite);
//     TestServer server;
//     server.start({{"VorlentaBase", db.url()}});   // --demo by default
//     RawClient c; c.connectTo(server.port());
//
// Password hashing is set to libsodium's minimum cost so that test databases build quickly.
class TestServer {
public:
    struct Options {
        bool demo = true;
        // The build of the server with the test module (methods Test_* and provider
        // "dsTestNotes", see tests/support/testmodule.cpp) instead of vorlenta-server.
        bool testModule = false;
        QStringList extraArgs;
    };

    TestServer() = default;
    ~TestServer(); // stop()

    // databases: NAME, URL pairs in order (the first is the default). Throws std::runtime_error
    // with the server's log when it does not come up.
    void start(const QList<std::pair<QString, QString>> &databases, const Options &options);
    void start(const QList<std::pair<QString, QString>> &databases) { start(databases, Options()); }
    void stop();
    bool running() const;

    quint16 port() const { return m_port; }
    // The most memory the server process has held so far (VmHWM), in KiB; -1 when unknown.
    qint64 peakMemoryKb() const;
    QString log() const; // the server's standard error so far

private:
    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_logDir;
    quint16 m_port = 0;
};

// Path of the vorlenta-server binary under test.
QString serverBinary();
QString testServerBinary();

} // namespace vl::test
