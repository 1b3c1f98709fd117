/*
 * Parses the command line into a ServerConfig, installs a log handler that escapes control
 * characters, starts the Server, and then blocks the main thread in sigwait until SIGINT, SIGTERM
 * or SIGHUP, after which it stops the server. A first argument of "admin" goes to runAdmin before
 * any server option is read. Usage errors return 2, a failed start returns 1, and a normal stop
 * returns 0. The "listening on" line is printed only after start() succeeded, so it shows the port
 * that was actually bound.
 */
#include "servermain.h"

#include "admin.h"
#include "server.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace vl::server {

namespace {

QString help()
{
    // %1 gets the default database URL without its first seven characters.
    return QStringLiteral(
               "Usage: vorlenta-server [--listen HOST:PORT] [--db NAME=URL]... [--demo]\n"
               "       vorlenta-server admin [--db URL] COMMAND ...   (see: vorlenta-server admin --help)\n"
               "\n"
               "  --listen HOST:PORT  address to serve (default 127.0.0.1:211); port 0 picks a free port.\n"
               "                      When ready, the server prints \"listening on HOST:PORT\".\n"
               "  --db NAME=URL       a database that clients choose by NAME (their DBName); may repeat,\n"
               "                      the first is the default. URL is sqlite:PATH (created with its schema\n"
               "                      on first start) or a PostgreSQL connection string such as\n"
               "                      \"host=db1 port=5432 dbname=vorlenta user=vorlenta\"; its password comes\n"
               "                      from PGPASSWORD or ~/.pgpass and is refused on the command line.\n"
               "                      Without --db: VorlentaBase=sqlite:%1\n"
               "  --demo              fill every empty database with the demo data (users admin, manager,\n"
               "                      restricted, each with the password equal to the login)\n"
               "  --idle-transaction-timeout SEC\n"
               "                      a session transaction left without requests longer is rolled back\n"
               "                      (default 5)\n"
               "  --lock-timeout SEC  the longest wait for the writer's turn or a row lock (default 10)\n"
               "  --login-timeout SEC a connection that has not logged in within this is closed (default 10)\n"
               "  --frame-timeout SEC a frame, request or reply, must pass whole within this (default 120)\n"
               "  --max-connections N connections at once (default 256)\n"
               "  --max-per-address N connections at once from one address (default 64)\n"
               "  --help              this text\n"
               "\n"
               "The server logs to standard error and stops on SIGINT or SIGTERM.\n")
        .arg(defaultDatabaseConfig().url.mid(7));
}

// Every log line is one line: control characters in what clients sent (a login name with a
// line break, say) are written as escapes, so that nobody can forge a line of the log.
void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Escapes the C0 controls, DEL, the C1 controls and the Unicode line and paragraph separators.
    // Example: a login "a", line feed, "b" is logged as a\x0ab. Backslashes are doubled, so a
    // client cannot send a literal escape sequence that looks like one produced here.
    QString clean;
    clean.reserve(message.size());
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            clean += QStringLiteral("\\\\");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            clean += QStringLiteral("\\x%1").arg(int(u), 2, 16, QChar(u'0'));
        else
            clean += c;
    }
    // Formats the cleaned text with the pattern set in serverMain, then flushes at once so that
    // lines reach stderr without sitting in a buffer.
    const QString line = qFormatLogMessage(type, context, clean);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

int usageError(const QString &message)
{
    // Prints the message followed by the full help; the returned 2 is used as the exit status.
    std::fprintf(stderr, "%s\n\n%s", qPrintable(message), qPrintable(help()));
    return 2;
}

} // namespace

int serverMain(int argc, char *argv[], const std::function<void(Registry &)> &extraModules)
{
    // Created before the arguments are read, because QCoreApplication::arguments() needs an
    // instance; mid(1) below drops the program name.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorlenta-server"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-warning}warning %{endif}"
                                      "%{if-critical}critical %{endif}%{message}"));
    qInstallMessageHandler(logHandler);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == u"admin")
        return runAdmin(args.mid(1));

    ServerConfig config;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the next argument and advances i past it. At the end of the list it throws Error,
        // which the catch below turns into a usage error.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw Error(QStringLiteral("%1 needs a value").arg(a));
            return args[++i];
        };
        try {
            if (a == u"--help" || a == u"-h") {
                std::printf("%s", qPrintable(help()));
                return 0;
            } else if (a == u"--listen") {
                const QString v = value();
                // Splits at the last colon, so an IPv6 host keeps its own colons. Example:
                // "[::1]:0" gives host "::1" and port 0. ":211" has its colon at 0, so ok stays
                // false and it is refused.
                const qsizetype colon = v.lastIndexOf(u':');
                bool ok = false;
                const uint port = colon > 0 ? v.mid(colon + 1).toUInt(&ok) : 0;
                if (!ok || port > 65535)
                    return usageError(QStringLiteral("--listen needs HOST:PORT, got \"%1\"").arg(v));
                config.host = v.left(colon);
                if (config.host.startsWith(u'[') && config.host.endsWith(u']'))
                    config.host = config.host.mid(1, config.host.size() - 2);
                config.port = quint16(port);
            } else if (a == u"--db") {
                const QString v = value();
                const qsizetype eq = v.indexOf(u'=');
                if (eq <= 0)
                    return usageError(QStringLiteral("--db needs NAME=URL"));
                // Database names must be unique without regard to case.
                for (const auto &d : std::as_const(config.databases))
                    if (d.name.compare(v.left(eq), Qt::CaseInsensitive) == 0)
                        return usageError(QStringLiteral("database name %1 given twice").arg(d.name));
                // Split at the first '=', so the URL itself may contain '=' signs, as a PostgreSQL
                // connection string does.
                config.databases.append({v.left(eq), v.mid(eq + 1)});
            } else if (a == u"--demo") {
                config.demo = true;
            } else if (a == u"--idle-transaction-timeout" || a == u"--lock-timeout" || a == u"--login-timeout"
                       || a == u"--frame-timeout") {
                bool ok = false;
                const double sec = value().toDouble(&ok);
                // Accepts more than 0 and up to 86400 seconds, fractions included: 0.5 becomes 500
                // ms.
                if (!ok || sec <= 0 || sec > 86400)
                    return usageError(QStringLiteral("%1 needs a number of seconds").arg(a));
                // Truncated to whole ms. The conditional below picks the field that receives it;
                // an option not matched there is --idle-transaction-timeout.
                const int ms = int(sec * 1000);
                (a == u"--lock-timeout"    ? config.lockWaitMs
                 : a == u"--login-timeout" ? config.loginTimeoutMs
                 : a == u"--frame-timeout" ? config.partialFrameTimeoutMs
                                           : config.idleTransactionMs) = ms;
            } else if (a == u"--max-connections" || a == u"--max-per-address") {
                bool ok = false;
                const int n = value().toInt(&ok);
                // Limits apply to both counts; the conditional below stores n in maxConnections or
                // maxPerPeer.
                if (!ok || n < 1 || n > 100000)
                    return usageError(QStringLiteral("%1 needs a positive number").arg(a));
                (a == u"--max-connections" ? config.maxConnections : config.maxPerPeer) = n;
            } else {
                return usageError(QStringLiteral("unknown argument %1").arg(a));
            }
        } catch (const Error &e) {
            return usageError(e.message());
        }
    }

    // Signals are taken by sigwait below, not by whichever thread happens to run.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Blocked before Server starts any thread, so every thread inherits the mask and these signals
    // stay pending for sigwait on this thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a closed socket or pipe then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    Server server(config);
    // Modules are registered before start(), so they are in place when the first connection
    // arrives.
    if (extraModules)
        extraModules(server.registry());
    try {
        for (const auto &d : server.context().config().databases)
            qInfo("database %s: %s", qPrintable(d.name), qPrintable(Db::describe(d.url)));
        server.start();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vorlenta-server: %s\n", e.what());
        return 1;
    }
    // An IPv6 host is bracketed again, so the printed HOST:PORT has the same form that --listen
    // accepts.
    const QString host = server.host().contains(u':') ? u'[' + server.host() + u']' : server.host();
    std::printf("listening on %s:%u\n", qPrintable(host), unsigned(server.port()));
    std::fflush(stdout);

    int sig = 0;
    // Returns on the first of SIGINT, SIGTERM or SIGHUP; the server keeps serving until then.
    sigwait(&stopSignals, &sig);
    qInfo("signal %d: stopping", sig);
    server.stop();
    return 0;
}

} // namespace vl::server
