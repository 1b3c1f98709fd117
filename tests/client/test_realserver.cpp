/*
 * Drives the client's data module and main window against a real test server whose demo database
 * runs on SQLite. The RealServer fixture starts one server for the whole suite and points a fresh
 * ini file at it before each test. Each test queues scripted answers for the login dialog, then
 * calls start() to build the data module and log in. The tests then check the login result, the
 * messages shown, the registry and which main-window commands are visible. The last test runs the
 * login dialog and the main form as real windows and fills the dialog from a timer.
 */
#include "support.h"

#include "testserver.h"

#include "app/LogInUnit.h"
#include "app/uMainForm.h"
#include "common/errorhandler.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>

using namespace vl;
using namespace vl::test;

namespace {

// One demo server for the suite: the client's behaviour does not depend on the database kind,
// which the server's own suite runs on both.
class RealServer : public ::testing::Test {
protected:
    // The database is created first because the server is started with a map from the name
    // VorlentaBase to that database's url.
    static void SetUpTestSuite()
    {
        db = std::make_unique<TestDatabase>(Backend::Sqlite);
        server = std::make_unique<TestServer>();
        server->start({{QStringLiteral("VorlentaBase"), db->url()}});
    }
    static void TearDownTestSuite()
    {
        // The server is released before the database it was given, so it never outlives its
        // backing store.
        server.reset();
        db.reset();
    }

    // Every test begins with an ini pointing at the suite's server and the demo database; a test
    // that needs another target calls writeIni again before start().
    void SetUp() override { writeIni(server->port(), "VorlentaBase"); }

    void writeIni(quint16 port, const QByteArray &dbName)
    {
        // The whole file is rewritten on each call, so a second call fully replaces the previous
        // host, port and database name.
        writeFile(ini,
                  "[AppServer]\nHostName=127.0.0.1\nPort=" + QByteArray::number(port) + "\nDBName=" + dbName + "\n");
    }

    void login(const QString &user, const QString &password)
    {
        // Each call scripts one showing of LogInForm, and user and password are captured by value
        // because the handler runs later, during start(). Tests call this several times to script
        // repeated attempts in order.
        msgs.onDialog(QStringLiteral("LogInForm"), [user, password](QDialog &d) {
            setText(d, "edUserID", user);
            setText(d, "edPassword", password);
            click(d, "Button1");
        });
    }

    void start()
    {
        // The old data module is destroyed before the new one is built, because a test may call
        // start() twice or once per loop pass.
        dm.reset();
        dm = std::make_unique<TDM>(makeSocketLink(), ini);
        // runGuarded turns an Error thrown during creation into a shown message and a false
        // return, so a failed login is seen through LoginFailed and msgs rather than an escaping
        // exception.
        runGuarded([this] { dm->DataModuleCreate(); });
    }

    // Static inline members are shared by every test of the suite and live from SetUpTestSuite to
    // TearDownTestSuite.
    static inline std::unique_ptr<TestDatabase> db;
    static inline std::unique_ptr<TestServer> server;

    TempRegistry reg;
    ScriptedMessages msgs;
    QTemporaryDir dir;
    // This initializer uses dir, which works only because dir is declared before ini and members
    // are initialized in declaration order.
    QString ini = dir.filePath(QStringLiteral("vorlenta.ini"));
    std::unique_ptr<TDM> dm;
};

} // namespace

// The wrong password and the wrong-case password are both refused, so exactly two refusal messages
// appear before the third attempt succeeds.
TEST_F(RealServer, LoginSucceedsAfterTwoRefusals)
{
    login(QStringLiteral("manager"), QStringLiteral("wrong"));
    login(QStringLiteral("manager"), QStringLiteral("Manager"));
    login(QStringLiteral("manager"), QStringLiteral("manager"));
    start();
    // On failure, the shown message texts are joined with '|' so the reason for the refusal
    // appears in the test output.
    ASSERT_FALSE(dm->LoginFailed) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(msgs.texts(), QStringList(2, QStringLiteral("Неверное имя или пароль")));
    EXPECT_EQ(dm->FIO, QStringLiteral("Петров Иван Сергеевич"));
    EXPECT_FALSE(dm->id_User.isNull());
    EXPECT_FALSE(dm->isPPP);
    EXPECT_GE(dm->Businesses.size(), 2);
    EXPECT_EQ(dm->GetBsnName(dm->Businesses[0].id), dm->Businesses[0].Name);
    EXPECT_FALSE(dm->GetBsnNum(dm->Businesses[0].id).isEmpty());
    // A successful login is expected to leave the user name in the registry root.
    EXPECT_EQ(reg.store().readString(regRoot(), QStringLiteral("UserID")), QStringLiteral("manager"));
}

TEST_F(RealServer, ThreeRefusals)
{
    for (int i = 0; i < 3; ++i)
        login(QStringLiteral("restricted"), QStringLiteral("x"));
    start();
    EXPECT_TRUE(dm->LoginFailed);
    // Three refusal messages plus one closing message with its own caption make four.
    ASSERT_EQ(msgs.shown.size(), 4);
    EXPECT_EQ(msgs.shown[3].caption, QStringLiteral("В доступе отказано!!!"));
}

TEST_F(RealServer, AnUnknownDatabaseAndAClosedPortEndTheLogin)
{
    // The server is reachable but does not know this database name, so a single connection error
    // naming host and database is expected.
    writeIni(server->port(), "NoSuchBase");
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    start();
    EXPECT_TRUE(dm->LoginFailed);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith(QStringLiteral("Произошла ошибка при соединении с сервером. \r\n")));
    EXPECT_TRUE(msgs.shown[0].text.endsWith(
        QStringLiteral("\r\nhost=127.0.0.1 dbName=NoSuchBase\r\nПрограмма будет закрыта.")));

    quint16 closed = 0;
    {
        // The probe takes a free local port and releases it when it leaves this block, so nothing
        // of this test listens there when the client connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    writeIni(closed, "VorlentaBase");
    // Earlier messages are cleared so the count below covers only the second attempt.
    msgs.shown.clear();
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    start();
    EXPECT_TRUE(dm->LoginFailed);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.contains(QStringLiteral("host=127.0.0.1 dbName=VorlentaBase")));
}

TEST_F(RealServer, MainWindowCommandsFollowTheServersRights)
{
    for (const QString &user : {QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("restricted")}) {
        SCOPED_TRACE(user.toStdString());
        // Each demo user's password equals its name.
        login(user, user);
        start();
        ASSERT_FALSE(dm->LoginFailed) << msgs.texts().join(u'|').toStdString();
        EXPECT_EQ(dm->isPPP, user == u"restricted");
        // The form is created after start(), so its command visibility is checked against the user
        // who has just logged in.
        TMainForm w;
        const std::pair<const char *, int> byRight[] = {
            {"aNewWH", 1}, {"aNewFin", 2}, {"aNewZac", 4}, {"miInvRep", 1000}};
        for (const auto &[name, code] : byRight)
            EXPECT_EQ(w.command(QString::fromLatin1(name))->isVisible(), demoUserHasRight(user, code)) << name;
        // Action2 is not tied to a right and must be visible for all three users.
        EXPECT_TRUE(w.command(QStringLiteral("Action2"))->isVisible());
    }
}

namespace {

// Messages are answered by the test; dialogs run for real (their own event loop), driven by a
// timer as a user would type.
class RealDialogs : public ScriptedMessages {
public:
    int execDialog(QDialog &dialog) override
    {
        // The name is recorded before exec so that the test can check which dialogs ran.
        dialogsRun.append(dialog.objectName());
        if (onExec)
            QTimer::singleShot(0, &dialog, [this, &dialog] { onExec(dialog); });
        return dialog.exec();
    }
    // When left empty, dialogs run without scripted input.
    std::function<void(QDialog &)> onExec;
};

} // namespace

TEST(EndToEnd, TheClientLogsInWithRealWindows)
{
    TestDatabase db(Backend::Sqlite);
    TestServer server;
    server.start({{QStringLiteral("VorlentaBase"), db.url()}});
    TempRegistry reg;
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("vorlenta.ini"));
    // This ini has no DBName line, yet the login below is still expected to succeed.
    writeFile(ini, "[AppServer]\nHostName=127.0.0.1\nPort=" + QByteArray::number(server.port()) + "\n");

    RealDialogs ui;
    ui.onExec = [](QDialog &d) {
        // ASSERT inside this lambda returns only from the lambda, not from the test.
        ASSERT_EQ(d.objectName(), QStringLiteral("LogInForm"));
        EXPECT_TRUE(d.isVisible());
        d.findChild<QLineEdit *>(QStringLiteral("edUserID"))->setText(QStringLiteral("admin"));
        d.findChild<QLineEdit *>(QStringLiteral("edPassword"))->setText(QStringLiteral("admin"));
        d.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    };
    TDM dm(makeSocketLink(), ini);
    runGuarded([&] { dm.DataModuleCreate(); });
    ASSERT_FALSE(dm.LoginFailed) << ui.texts().join(u'|').toStdString();
    // The login dialog must have run exactly once, because the first attempt succeeds.
    EXPECT_EQ(ui.dialogsRun, QStringList{QStringLiteral("LogInForm")});

    TMainForm w;
    w.show();
    // Pending events are processed so the show and the status text take effect before they are
    // checked.
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("StatusPanel0"))->text(),
              QStringLiteral("Пользователь: Администратор"));
    EXPECT_TRUE(w.command(QStringLiteral("miInvRep"))->isVisible());
    // A Yes is queued for the question that closing the form is expected to ask; after the close,
    // the form's settings must exist under the MainForm key.
    ui.answer(QMessageBox::Yes);
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(reg.store().keyExists(regKey(QStringLiteral("MainForm"))));
}
