/*
 * Provides the helpers that the server tests share. TestDatabase creates a fresh database for each
 * test: a SQLite file in its own temporary folder, or a new PostgreSQL database in the VL_TEST_PG
 * cluster that its destructor drops again. runServerCommand runs the server binary once with the
 * given input and collects its output. TestServer keeps the binary running as a child process and
 * learns its port from the first line the server writes to standard output. Every child gets the
 * environment from serverEnvironment, and start calls stop first, so one TestServer object can be
 * started again.
 */
#include "testserver.h"

#include <QDateTime>
#include <QFile>
#include <QProcessEnvironment>

#include <atomic>
#include <cstring>
#include <libpq-fe.h>
#include <stdexcept>
#include <unistd.h>

namespace vl::test {

namespace {

// Copies the test process's environment and adds two overrides that make password hashing as cheap
// as possible, so test databases build quickly.
QProcessEnvironment serverEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VL_PWHASH_OPSLIMIT"), QStringLiteral("1"));
    env.insert(QStringLiteral("VL_PWHASH_MEMLIMIT"), QStringLiteral("8192"));
    return env;
}

// VL_TEST_PG with dbname replaced.
QString pgConninfo(const QString &dbname)
{
    const QByteArray base = qgetenv("VL_TEST_PG");
    // The string is parsed and rebuilt rather than edited, so a dbname already in VL_TEST_PG is
    // dropped and the test database's name is the only dbname.
    PQconninfoOption *opts = PQconninfoParse(base.constData(), nullptr);
    if (!opts)
        throw std::runtime_error("VL_TEST_PG is not a valid libpq connection string");
    QStringList parts;
    for (PQconninfoOption *o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val || std::strcmp(o->keyword, "dbname") == 0)
            continue;
        QString v = QString::fromUtf8(o->val);
        // Values go inside single quotes, so backslashes and quotes are escaped first, as libpq
        // needs; for example, the password it's becomes password='it\'s'.
        v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        parts << QString::fromUtf8(o->keyword) + QStringLiteral("='") + v + u'\'';
    }
    PQconninfoFree(opts);
    // With an empty name, no dbname is written and libpq falls back to its default database.
    if (!dbname.isEmpty())
        parts << QStringLiteral("dbname=") + dbname;
    return parts.join(u' ');
}

void pgMaintenance(const QString &sql)
{
    // Connects to the maintenance database in VL_TEST_PG, runs one statement and disconnects. Only
    // PGRES_COMMAND_OK counts as success.
    PGconn *c = PQconnectdb(qgetenv("VL_TEST_PG").constData());
    if (PQstatus(c) != CONNECTION_OK) {
        // The message is copied before PQfinish, because it belongs to the connection.
        const std::string err = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot connect to VL_TEST_PG: " + err);
    }
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string err = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok)
        throw std::runtime_error(sql.toStdString() + ": " + err);
}

} // namespace

const char *backendName(Backend b)
{
    return b == Backend::Sqlite ? "sqlite" : "postgres";
}

bool postgresAvailable()
{
    return !qgetenv("VL_TEST_PG").trimmed().isEmpty();
}

QString serverBinary()
{
    return QStringLiteral(VL_SERVER_BINARY);
}
QString testServerBinary()
{
    return QStringLiteral(VL_TEST_SERVER_BINARY);
}

TestDatabase::TestDatabase(Backend backend) : m_backend(backend)
{
    if (backend == Backend::Sqlite) {
        m_url = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("test.sqlite"));
        return;
    }
    // The counter is shared by every instance in this process, while the pid and the clock keep
    // names apart across concurrent test runs. The remainder step keeps the time part to at most
    // eight digits.
    static std::atomic<int> counter{0};
    // Only digits and lower-case letters: the name is safe to put into the statement.
    m_pgName = QStringLiteral("vl_test_%1_%2_%3")
                   .arg(::getpid())
                   .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
                   .arg(counter++);
    pgMaintenance(QStringLiteral("CREATE DATABASE %1").arg(m_pgName));
    m_url = pgConninfo(m_pgName);
}

TestDatabase::~TestDatabase()
{
    // A SQLite database has no PostgreSQL name, so there is nothing to drop.
    if (m_pgName.isEmpty())
        return;
    try {
        // FORCE ends sessions that are still connected, such as a server that has not stopped yet.
        // Errors are only logged, because a destructor must not throw.
        pgMaintenance(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

ProcessResult runServerCommand(const QStringList &args, const QByteArray &input, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(serverEnvironment());
    p.start(serverBinary(), args);
    ProcessResult r;
    // When the process cannot start, exitCode stays -1 and out stays empty.
    if (!p.waitForStarted(10000)) {
        r.err = "cannot start " + serverBinary().toUtf8();
        return r;
    }
    p.write(input);
    // Closing stdin lets a command that reads its input see end-of-file instead of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    // A crash reports -1, the same value as a timeout or a failed start.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TestServer::~TestServer()
{
    stop();
}

void TestServer::start(const QList<std::pair<QString, QString>> &databases, const Options &options)
{
    stop();
    // Port 0 lets the server pick a free port, which it reports on its first output line.
    QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    for (const auto &[name, url] : databases)
        args << QStringLiteral("--db") << name + u'=' + url;
    if (options.demo)
        args << QStringLiteral("--demo");
    args << options.extraArgs;

    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(serverEnvironment());
    // Standard error goes to a file that the harness can read back, so log() still works after the
    // process has ended.
    m_process->setStandardErrorFile(m_logDir.filePath(QStringLiteral("server.log")));
    m_process->start(options.testModule ? testServerBinary() : serverBinary(), args);
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("cannot start the server: " + m_process->errorString().toStdString());

    QByteArray line;
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 60000;
    // Polls in steps of 200 ms until a full line has arrived. It gives up when the process exits
    // or after 60 seconds, reading the log before stop.
    while (!line.contains('\n')) {
        if (m_process->state() == QProcess::NotRunning || QDateTime::currentMSecsSinceEpoch() > deadline) {
            const std::string log = this->log().toStdString();
            stop();
            throw std::runtime_error("the server did not start:\n" + log);
        }
        m_process->waitForReadyRead(200);
        line += m_process->readAllStandardOutput();
    }
    const QByteArray first = line.left(line.indexOf('\n')).trimmed();
    if (!first.startsWith("listening on "))
        throw std::runtime_error("unexpected first line from the server: " + first.toStdString());
    m_port = quint16(first.mid(first.lastIndexOf(':') + 1).toUInt());
}

void TestServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // The server gets 15 seconds to shut down cleanly before it is killed.
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    m_port = 0;
}

qint64 TestServer::peakMemoryKb() const
{
    if (!running())
        return -1;
    // Reads Linux's /proc status file. A line such as "VmHWM:   12345 kB" yields 12345.
    QFile f(QStringLiteral("/proc/%1/status").arg(m_process->processId()));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool TestServer::running() const
{
    // A process that is still in the Starting state does not count as running.
    return m_process && m_process->state() == QProcess::Running;
}

QString TestServer::log() const
{
    QFile f(m_logDir.filePath(QStringLiteral("server.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace vl::test
