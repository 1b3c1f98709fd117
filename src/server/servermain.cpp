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
               "  --help              this text\n"
               "\n"
               "The server logs to standard error and stops on SIGINT or SIGTERM.\n")
        .arg(defaultDatabaseConfig().url.mid(7));
}

int usageError(const QString &message)
{
    std::fprintf(stderr, "%s\n\n%s", qPrintable(message), qPrintable(help()));
    return 2;
}

} // namespace

int serverMain(int argc, char *argv[], const std::function<void(Registry &)> &extraModules)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorlenta-server"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-warning}warning %{endif}"
                                      "%{if-critical}critical %{endif}%{message}"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == u"admin")
        return runAdmin(args.mid(1));

    ServerConfig config;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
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
                for (const auto &d : std::as_const(config.databases))
                    if (d.name.compare(v.left(eq), Qt::CaseInsensitive) == 0)
                        return usageError(QStringLiteral("database name %1 given twice").arg(d.name));
                config.databases.append({v.left(eq), v.mid(eq + 1)});
            } else if (a == u"--demo") {
                config.demo = true;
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
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Server server(config);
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
    const QString host = server.host().contains(u':') ? u'[' + server.host() + u']' : server.host();
    std::printf("listening on %s:%u\n", qPrintable(host), unsigned(server.port()));
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    qInfo("signal %d: stopping", sig);
    server.stop();
    return 0;
}

} // namespace vl::server
