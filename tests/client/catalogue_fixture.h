/*
 * Test fixture for catalogue windows run against a live test server over a SQLite demo database.
 * The database, the server and a "viewer" user granted only right 1 are made once per suite. Each
 * test signs in through the scripted login dialog, which builds a TDM around a LoggingLink, so
 * tests can count which providers were opened and which methods were called. The first SetUp
 * captures the admin's business list into a static for business() to read.
 */
#pragma once

// The catalogue frames against the real server with its demo data: one server per suite, a
// signed-in data module per test, and a connection that logs what the client asks for.

#include "support.h"

#include "testserver.h"

#include "catalogue/uUnGroupSelect.h"
#include "common/errorhandler.h"
#include "common/uInputQuery_AccGrp.h"

#include <QTreeWidget>

namespace vl::test {

// The socket connection, logging "open <provider>" and "call <method>".
class LoggingLink : public ServerLink {
public:
    // Wraps the socket link and forwards every call to it; only call and open are recorded, while
    // apply passes through unlogged.
    LoggingLink() : m_inner(makeSocketLink()) {}

    void setAddress(const QString &host, quint16 port) override { m_inner->setAddress(host, port); }
    void connectToServer() override { m_inner->connectToServer(); }
    void disconnectFromServer() override { m_inner->disconnectFromServer(); }
    bool isConnected() const override { return m_inner->isConnected(); }

    using ServerLink::call;
    Value call(const QString &method, QList<Value> &args) override
    {
        log.append(QStringLiteral("call ") + method);
        return m_inner->call(method, args);
    }
    void open(const QString &provider, const NamedValues &params, PacketSink &sink) override
    {
        log.append(QStringLiteral("open ") + provider);
        // Params are kept in the order of the "open" entries in log, so openParams[i] belongs to
        // the i-th open.
        openParams.append(params);
        m_inner->open(provider, params, sink);
    }
    ApplyResult apply(const QString &provider, const NamedValues &params, const QList<Change> &changes,
                      int maxErrors) override
    {
        return m_inner->apply(provider, params, changes, maxErrors);
    }

    // Counts exact matches only, so the entry must be the whole logged text, such as "open "
    // followed by the provider.
    int count(const QString &entry) const { return int(log.count(entry)); }
    void clear()
    {
        log.clear();
        openParams.clear();
    }

    QStringList log;
    QList<NamedValues> openParams;

private:
    std::unique_ptr<ServerLink> m_inner;
};

class CatalogueServer : public ::testing::Test {
protected:
    // Runs once for the suite; db and server are static, so every test of the suite shares them.
    static void SetUpTestSuite()
    {
        db = std::make_unique<TestDatabase>(Backend::Sqlite);
        server = std::make_unique<TestServer>();
        // The server serves a single database named VorlentaBase, which is the name the ini
        // written by login() asks for.
        server->start({{QStringLiteral("VorlentaBase"), db->url()}});
        // A user who may look at warehouses but not edit catalogues (no right 10).
        const auto admin = [](const QStringList &args, const QByteArray &input = {}) {
            const ProcessResult r =
                runServerCommand(QStringList{QStringLiteral("admin"), QStringLiteral("--db"), db->url()} + args, input);
            // A failing ASSERT returns only from this lambda, and the rest of the suite setup
            // still runs.
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        };
        // The password is fed on standard input and equals the login, as login() expects.
        admin({QStringLiteral("add-user"), QStringLiteral("viewer"), QStringLiteral("--name"),
               QStringLiteral("Смотритель")},
              "viewer\n");
        admin({QStringLiteral("grant"), QStringLiteral("viewer"), QStringLiteral("1")});
    }
    static void TearDownTestSuite()
    {
        // The server is stopped before its database is removed.
        server.reset();
        db.reset();
    }

    // Signs in (password = login) and installs the group selector.
    void login(const QString &user)
    {
        // The previous data module goes first, and with it the link it owns, so link is reassigned
        // before it could be read.
        dm.reset();
        writeFile(ini, "[AppServer]\nHostName=127.0.0.1\nPort=" + QByteArray::number(server->port())
                           + "\nDBName=VorlentaBase\n");
        // Answers the LogInForm dialog that DataModuleCreate shows by typing the user as both name
        // and password.
        msgs.onDialog(QStringLiteral("LogInForm"), [user](QDialog &d) {
            setText(d, "edUserID", user);
            setText(d, "edPassword", user);
            click(d, "Button1");
        });
        auto owned = std::make_unique<LoggingLink>();
        // The raw pointer is taken before ownership moves into the data module.
        link = owned.get();
        dm = std::make_unique<TDM>(std::move(owned), ini);
        runGuarded([this] { dm->DataModuleCreate(); });
        ASSERT_FALSE(dm->LoginFailed) << msgs.texts().join(u'|').toStdString();
        // The messages, dialogs and link log from signing in are cleared, so a test sees only its
        // own traffic.
        msgs.shown.clear();
        msgs.dialogsRun.clear();
        link->clear();
        installGroupSelector();
    }

    // The demo businesses, as the administrator sees them: "ООО «Вектор»" and "ООО «Меридиан»".
    Value business(int index) const
    {
        EXPECT_GE(adminBusinesses.size(), index + 1);
        return adminBusinesses.value(index).id;
    }

    void SetUp() override
    {
        // Only the first test of a suite signs in as admin; the static list then serves the later
        // tests.
        if (adminBusinesses.isEmpty()) {
            login(QStringLiteral("admin"));
            adminBusinesses = dm->Businesses;
            dm.reset();
        }
    }

    void TearDown() override { setSelectLCGroup({}); }

    // Texts of the children of a node (nullptr: the top level).
    static QStringList texts(QTreeWidget *tree, QTreeWidgetItem *parent = nullptr)
    {
        QStringList t;
        // A null parent reads the top-level items; otherwise only the parent's direct children are
        // read.
        const int n = parent ? parent->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < n; ++i)
            t.append((parent ? parent->child(i) : tree->topLevelItem(i))->text(0));
        return t;
    }

    static QTreeWidgetItem *findText(QTreeWidget *tree, const QString &text)
    {
        // Searches the whole tree and returns the first exact match found, or null when there is
        // none.
        const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    static inline std::unique_ptr<TestDatabase> db;
    static inline std::unique_ptr<TestServer> server;
    static inline QList<TBsnObj> adminBusinesses;

    TempRegistry reg;
    ScriptedMessages msgs;
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("vorlenta.ini"));
    LoggingLink *link = nullptr; // owned by dm
    std::unique_ptr<TDM> dm;
};

} // namespace vl::test
