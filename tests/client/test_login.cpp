/*
 * Tests the start-up login of TDM against a StandInLink. Each test writes an INI file and queues
 * scripted answers for the login and settings dialogs through ScriptedMessages. It then runs
 * DataModuleCreate and checks the flags, fields, link log and temporary registry that it leaves
 * behind. makeDM rebuilds the data module, so one test can act out several program runs against
 * the same INI file and registry. The later tests also cover rights queries and business lookups
 * on a logged-in data module.
 */
#include "support.h"

#include "app/LogInUnit.h"
#include "app/uEgg.h"
#include "app/uMainForm.h"
#include "app/uSettings.h"
#include "common/errorhandler.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

using namespace vl;
using namespace vl::test;

namespace {

class Login : public ::testing::Test {
protected:
    // Building dm before each test body lets tests replace link methods, or set link->unreachable,
    // before start() runs.
    void SetUp() override { makeDM(); }

    void makeDM()
    {
        // The old TDM, and the link it owns, must be gone before link is pointed at the new one;
        // link is read from l before the move, because afterwards only dm holds the object.
        dm.reset();
        auto l = std::make_unique<StandInLink>();
        link = l.get();
        addDemoServer(*link);
        // Several tests write the INI file only after this call, so its content first matters when
        // DataModuleCreate runs, not when TDM is constructed.
        dm = std::make_unique<TDM>(std::move(l), ini);
    }

    void writeIni(const QByteArray &content) { writeFile(ini, content); }

    // Queues one answer for one appearance of LogInForm, and nothing runs until start(). The tests
    // rely on the answers being used in queue order: three login() calls answer three successive
    // showings of the form. user and password are captured by value because the lambda runs after
    // this call returns.
    void login(const QString &user, const QString &password)
    {
        msgs.onDialog(QStringLiteral("LogInForm"), [user, password](QDialog &d) {
            setText(d, "edUserID", user);
            setText(d, "edPassword", password);
            click(d, "Button1");
        });
    }
    // Button2 is the login form's cancel button, as CancelEndsSilentlyAndClosesTheConnection
    // shows.
    void cancelLogin()
    {
        msgs.onDialog(QStringLiteral("LogInForm"), [](QDialog &d) { click(d, "Button2"); });
    }
    // As the program starts: errors go to the default handler.
    void start()
    {
        runGuarded([this] { dm->DataModuleCreate(); });
        // This is checked after every start(), failed or not, so each exit path of the login must
        // restore the cursor.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "wait cursor left behind";
    }

    // Holds UserID and the options that start() reads and writes, so each test begins with an
    // empty store.
    TempRegistry reg;
    ScriptedMessages msgs;
    // A fresh directory per test, so the INI file does not exist until a test writes it; the
    // first-run tests depend on that.
    QTemporaryDir dir;
    // The initializer uses dir, so dir must stay declared above ini.
    QString ini = dir.filePath(QStringLiteral("vorlenta.ini"));
    StandInLink *link = nullptr; // owned by dm
    // Declared last, so it is destroyed first, while the registry, messages and directory it may
    // still touch are alive.
    std::unique_ptr<TDM> dm;
};

// Most tests compare the link's host, port and LC_SetBaseName argument against these three values.
const QByteArray kIni = "[AppServer]\nHostName=srv\nPort=2110\nDBName=Demo\n";

} // namespace

TEST_F(Login, SucceedsAfterTwoRefusals)
{
    writeIni(kIni);
    login(QStringLiteral("admin"), QStringLiteral("wrong"));
    login(QStringLiteral("admin"), QStringLiteral("Admin"));
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    start();

    EXPECT_FALSE(dm->LoginFailed);
    // Only the two refusals produce messages; a successful login shows nothing.
    ASSERT_EQ(msgs.shown.size(), 2);
    for (const MessageRequest &m : msgs.shown) {
        EXPECT_EQ(m.text, QStringLiteral("Неверное имя или пароль"));
        EXPECT_EQ(m.caption, QStringLiteral("Vorlenta"));
        EXPECT_EQ(m.icon, QMessageBox::NoIcon);
    }
    EXPECT_EQ(link->host, QStringLiteral("srv"));
    EXPECT_EQ(link->port, 2110);
    // One LC_SetBaseName call per attempt: the base name is sent again before each login attempt,
    // not once per run.
    EXPECT_EQ(link->count(QStringLiteral("call LC_SetBaseName")), 3);
    EXPECT_EQ(link->callArgs.first(), QList<Value>{Value(QStringLiteral("Demo"))});
    EXPECT_EQ(dm->UserID, QStringLiteral("admin"));
    EXPECT_EQ(dm->FIO, QStringLiteral("Администратор Системы"));
    EXPECT_EQ(dm->id_User, Value(1));
    EXPECT_FALSE(dm->isPPP);
    ASSERT_EQ(dm->Businesses.size(), 2);
    EXPECT_EQ(dm->Businesses[1].id, Value(2));
    EXPECT_EQ(dm->Businesses[1].Name, QStringLiteral("Дунмер Производство"));
    // After a successful login the businesses are loaded for the user's id (1 for admin) with a
    // null UID.
    EXPECT_EQ(link->openParams.last(),
              (NamedValues{{QStringLiteral("@id_User"), Value(1)}, {QStringLiteral("@UID"), Value::null()}}));
    // The user name reaches the registry only after a successful login; compare the failing cases
    // that expect no UserID value.
    EXPECT_EQ(reg.store().readString(regRoot(), QStringLiteral("UserID")), QStringLiteral("admin"));
    EXPECT_TRUE(link->connected);
}

TEST_F(Login, ThreeRefusalsEndTheProgram)
{
    writeIni(kIni);
    for (int i = 0; i < 3; ++i)
        login(QStringLiteral("manager"), QStringLiteral("nope"));
    start();

    EXPECT_TRUE(dm->LoginFailed);
    // Three refusal messages, then the fourth, critical one that ends the program.
    ASSERT_EQ(msgs.shown.size(), 4);
    EXPECT_EQ(msgs.texts().mid(0, 3), QStringList(3, QStringLiteral("Неверное имя или пароль")));
    EXPECT_EQ(msgs.shown[3].text, QStringLiteral("Вы трижды неверно ввели пароль. Число попыток исчерпано. "
                                                 "Обратитесь к админисратору системы"));
    EXPECT_EQ(msgs.shown[3].caption, QStringLiteral("В доступе отказано!!!"));
    EXPECT_EQ(msgs.shown[3].icon, QMessageBox::Critical);
    EXPECT_FALSE(reg.store().valueExists(regRoot(), QStringLiteral("UserID")));
}

TEST_F(Login, ALoginTheServerRaisesOnCountsAsARefusal)
{
    writeIni(kIni);
    int calls = 0;
    // calls counts DoLogin invocations: the first throws a ServerError and the second returns 1.
    // The test then expects the plain refusal text rather than the server's own text, and a second
    // attempt that still succeeds.
    link->setMethod(QStringLiteral("DoLogin"), [&calls](QList<Value> &) -> Value {
        if (++calls == 1)
            throw ServerError(QStringLiteral("failed"), QStringLiteral("Слишком много попыток"));
        return Value(1);
    });
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    start();
    EXPECT_FALSE(dm->LoginFailed);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("Неверное имя или пароль")});
}

TEST_F(Login, CancelEndsSilentlyAndClosesTheConnection)
{
    writeIni(kIni);
    login(QStringLiteral("admin"), QStringLiteral("x"));
    cancelLogin();
    start();
    EXPECT_TRUE(dm->LoginFailed);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("Неверное имя или пароль")});
    EXPECT_FALSE(link->connected);
    // Cancelling disconnects the link, and the disconnect is the last action in its log.
    EXPECT_EQ(link->log.last(), QStringLiteral("disconnect"));
}

TEST_F(Login, AServerThatCannotBeReachedGivesTheCombinedMessage)
{
    writeIni(kIni);
    link->unreachable = QStringLiteral("Сервер srv:2110 недоступен");
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    start();
    EXPECT_TRUE(dm->LoginFailed);
    ASSERT_EQ(msgs.shown.size(), 1);
    // The message joins a fixed first line, the link's error text, the host and database name, and
    // a closing line, all separated by \r\n.
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Произошла ошибка при соединении с сервером. \r\n"
                                                 "Сервер srv:2110 недоступен\r\n"
                                                 "host=srv dbName=Demo\r\n"
                                                 "Программа будет закрыта."));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Vorlenta"));
    EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Critical);
}

TEST_F(Login, ServerErrorsAfterTheLoginEndItToo)
{
    writeIni(kIni);
    // A server error in a query after DoLogin fails the whole login: one message containing the
    // server's text, and no stored UserID.
    link->setMethod(QStringLiteral("isPPP"), [](QList<Value> &) -> Value {
        throw ServerError(QStringLiteral("internal"), QStringLiteral("Ошибка сервера"));
    });
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    start();
    EXPECT_TRUE(dm->LoginFailed);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.contains(QStringLiteral("\r\nОшибка сервера\r\n")));
    EXPECT_FALSE(reg.store().valueExists(regRoot(), QStringLiteral("UserID")));
}

TEST_F(Login, APortThatIsNoNumberStopsBeforeTheDialog)
{
    // The port is parsed before any dialog. Since dialogsRun stays empty, LogInForm is never
    // shown, and the message quotes the bad value 21a.
    writeIni("[AppServer]\nHostName=srv\nPort=21a\nDBName=Demo\n");
    start();
    EXPECT_TRUE(dm->LoginFailed);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith(QStringLiteral("Произошла ошибка при соединении с сервером. \r\n")));
    EXPECT_TRUE(msgs.shown[0].text.contains(QStringLiteral("21a")));
    EXPECT_TRUE(msgs.dialogsRun.isEmpty());
}

TEST_F(Login, IniDefaultsAndAnEmptyDatabaseName)
{
    struct Case {
        QByteArray ini;
        QString host;
        quint16 port;
        std::optional<QString> baseName; // what LC_SetBaseName gets; nullopt: not called
    };
    // The cases expect these defaults: a missing Port gives 211, a missing HostName gives
    // localhost, and a missing DBName key gives VorlentaBase. An empty DBName= line means
    // LC_SetBaseName is not called at all.
    const Case cases[] = {
        {"[AppServer]\nHostName=a\n", QStringLiteral("a"), 211, QStringLiteral("VorlentaBase")},
        {"[AppServer]\nPort=5000\nDBName=\n", QStringLiteral("localhost"), 5000, std::nullopt},
        {"[AppServer]\nHostName=b\nPort=7\nDBName=Second\n", QStringLiteral("b"), 7, QStringLiteral("Second")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        // A new data module per case resets the link's call counts; the INI path and registry are
        // shared, and the INI is rewritten each time.
        makeDM();
        writeIni(c.ini);
        login(QStringLiteral("admin"), QStringLiteral("admin"));
        start();
        EXPECT_FALSE(dm->LoginFailed);
        EXPECT_EQ(link->host, c.host);
        EXPECT_EQ(link->port, c.port);
        if (c.baseName) {
            ASSERT_EQ(link->count(QStringLiteral("call LC_SetBaseName")), 1);
            EXPECT_EQ(link->callArgs.first(), QList<Value>{Value(*c.baseName)});
        } else {
            EXPECT_EQ(link->count(QStringLiteral("call LC_SetBaseName")), 0);
        }
    }
}

TEST_F(Login, FirstRunAsksForTheServerAndWritesTheIniFile)
{
    // With no INI file, the Settings dialog opens on localhost and 211 with Panel3 hidden, and the
    // values entered here are used for this run's connection.
    msgs.on<TSettings>(QStringLiteral("Settings"), [](TSettings &d) {
        EXPECT_EQ(textOf(d, "edServer"), QStringLiteral("localhost"));
        EXPECT_EQ(textOf(d, "edPort"), QStringLiteral("211"));
        EXPECT_TRUE(d.findChild<QWidget *>(QStringLiteral("Panel3"))->isHidden());
        setText(d, "edServer", QStringLiteral("127.0.0.1"));
        setText(d, "edPort", QStringLiteral("2110"));
        click(d, "btnOK");
    });
    login(QStringLiteral("restricted"), QStringLiteral("restricted"));
    start();

    EXPECT_FALSE(dm->LoginFailed);
    EXPECT_TRUE(dm->isPPP);
    EXPECT_EQ(link->host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(link->port, 2110);
    EXPECT_EQ(link->count(QStringLiteral("call LC_SetBaseName")), 0);
    // The written file has no DBName line, so this run sends no base name.
    EXPECT_EQ(readFile(ini), QByteArray("[AppServer]\nHostName=127.0.0.1\nPort=2110\n"));
    // The options are written as they are: the last four false.
    for (const char *name : {"FVatIn", "FOpenDay", "FAP", "FArcOptim"})
        EXPECT_EQ(reg.store().readBool(regRoot(), QString::fromLatin1(name)), false) << name;
    // Unlike the four options checked above, ShowSplash is written as true.
    EXPECT_EQ(reg.store().readBool(regRoot(), QStringLiteral("ShowSplash")), true);

    // The next run finds the INI file and names the default database.
    makeDM();
    login(QStringLiteral("restricted"), QStringLiteral("restricted"));
    start();
    EXPECT_FALSE(dm->LoginFailed);
    // The second run reads the file written above; with no DBName key, the default name goes to
    // LC_SetBaseName, as in the first IniDefaults case.
    EXPECT_EQ(link->callArgs.first(), QList<Value>{Value(QStringLiteral("VorlentaBase"))});
}

TEST_F(Login, FirstRunCancelledEndsWithItsMessage)
{
    msgs.onDialog(QStringLiteral("Settings"), [](QDialog &d) { click(d, "btnCancel"); });
    start();
    // Cancelling the first-run settings sets Terminated; the login dialog never appears and no INI
    // file is created.
    EXPECT_TRUE(dm->Terminated);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Не введены параметры сервера. Программа будет закрыта"));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Необходимо ввести параметры сервера"));
    EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(msgs.dialogsRun, QStringList{QStringLiteral("Settings")});
    EXPECT_FALSE(QFile::exists(ini));
}

TEST_F(Login, SettingsRefuseAPortOutOfRange)
{
    msgs.onDialog(QStringLiteral("Settings"), [](QDialog &d) {
        auto *port = d.findChild<QLineEdit *>(QStringLiteral("edPort"));
        port->clear();
        QTest::keyClicks(port, QStringLiteral("9.9,9"));
        // The field keeps only digits as they are typed, so 9.9,9 becomes 999.
        EXPECT_EQ(port->text(), QStringLiteral("999")); // separators are dropped as typed
        port->setText(QStringLiteral("70000"));
        click(d, "btnOK");
        // 70000 fails the 1..65535 check with a message, and the dialog stays open; only the
        // second OK, with 7000, closes it, and the link then uses that port.
        EXPECT_EQ(d.result(), -1) << "closed with a wrong port";
        port->setText(QStringLiteral("7000"));
        click(d, "btnOK");
    });
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    start();
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("Номер порта должен быть от 1 до 65535")});
    EXPECT_EQ(link->port, 7000);
}

TEST_F(Login, CaptionFromTheIniFile)
{
    struct Case {
        QByteArray line;
        Value capt;
        QString title;
    };
    const Case cases[] = {
        {"", Value::null(), QStringLiteral("1.1 АРМ Менеджера")},
        {"Capt=\n", Value(QString()), QString()},
        {"Capt=Филиал, Север\n", Value(QStringLiteral("Филиал, Север")), QStringLiteral("Филиал, Север")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        makeDM();
        writeIni(kIni + c.line);
        login(QStringLiteral("admin"), QStringLiteral("admin"));
        start();
        EXPECT_EQ(dm->Capt.type(), c.capt.type());
        EXPECT_EQ(dm->Capt, c.capt);
        // The main window built after start() takes its title from the caption that dm read.
        TMainForm w;
        EXPECT_EQ(w.windowTitle(), c.title);
    }
}

TEST_F(Login, TheNameFieldOffersTheStoredOrTheProcessUser)
{
    writeIni(kIni);
    // The check below compares against processUserName(), so an empty process user name would
    // prove nothing.
    ASSERT_FALSE(processUserName().isEmpty());
    msgs.onDialog(QStringLiteral("LogInForm"), [](QDialog &d) {
        // With no stored UserID, the name field offers the process user and focus goes to the
        // password field.
        EXPECT_EQ(textOf(d, "edUserID"), processUserName());
        EXPECT_EQ(d.focusWidget(), d.findChild<QLineEdit *>(QStringLiteral("edPassword")));
        click(d, "Button2");
    });
    start();

    // The values written here are read on the next start: a stored UserID replaces the process
    // user, 0 and 1 become false and true, and AReadOneObj, which has no stored value, is expected
    // to be true.
    reg.store().writeString(regRoot(), QStringLiteral("UserID"), QStringLiteral("manager"));
    reg.store().writeInteger(regRoot(), QStringLiteral("ShowSplash"), 0);
    reg.store().writeInteger(regRoot(), QStringLiteral("HideWH"), 1);
    makeDM();
    msgs.onDialog(QStringLiteral("LogInForm"), [](QDialog &d) {
        EXPECT_EQ(textOf(d, "edUserID"), QStringLiteral("manager"));
        EXPECT_EQ(textOf(d, "edPassword"), QString());
        click(d, "Button2");
    });
    start();
    EXPECT_FALSE(dm->Options.ShowSplash);
    EXPECT_TRUE(dm->Options.HideWH);
    EXPECT_TRUE(dm->Options.AReadOneObj);
}

TEST_F(Login, TheSettingsButtonChangesTheIniFileForTheNextStart)
{
    writeIni(kIni);
    // The Settings handler is queued from inside the login handler, so it is ready before
    // SpeedButton1 opens that dialog.
    msgs.onDialog(QStringLiteral("LogInForm"), [this](QDialog &d) {
        msgs.onDialog(QStringLiteral("Settings"), [](QDialog &s) {
            EXPECT_EQ(textOf(s, "edServer"), QStringLiteral("srv"));
            setText(s, "edServer", QStringLiteral("other"));
            click(s, "btnOK");
        });
        click(d, "SpeedButton1");
        setText(d, "edUserID", QStringLiteral("admin"));
        setText(d, "edPassword", QStringLiteral("admin"));
        click(d, "Button1");
    });
    start();
    EXPECT_FALSE(dm->LoginFailed);
    EXPECT_EQ(dm->HostName, QStringLiteral("other"));
    // The new host goes to dm->HostName and the INI file, but the connection of the current run is
    // not remade.
    EXPECT_EQ(link->host, QStringLiteral("srv")); // this run keeps the address it began with
    EXPECT_EQ(readFile(ini), QByteArray("[AppServer]\nHostName=other\nPort=2110\nDBName=Demo\n"));
}

TEST_F(Login, DeveloperInformationOnCtrlShiftAltF1)
{
    writeIni(kIni);
    msgs.onDialog(QStringLiteral("LogInForm"), [this](QDialog &d) {
        msgs.on<TEgg>(QStringLiteral("Egg"), [](TEgg &egg) {
            EXPECT_EQ(egg.windowTitle(), QStringLiteral("Информация о разработчиках программы"));
            // Each scrollStep moves the text up by one; the loop steps until the offset jumps back
            // above y - 1, with a cap of 2000 steps so a text that never wraps cannot hang the
            // test.
            const int y = egg.textOffset();
            egg.scrollStep();
            EXPECT_EQ(egg.textOffset(), y - 1);
            // The text comes round again from below once it has left the panel.
            for (int i = 0; i < 2000 && egg.textOffset() <= y - 1; ++i)
                egg.scrollStep();
            EXPECT_GT(egg.textOffset(), y - 2);
            egg.reject();
        });
        // The login dialog is made the active window before the Ctrl+Shift+Alt+F1 key click is
        // sent.
        QApplication::setActiveWindow(&d);
        QTest::keyClick(&d, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        click(d, "Button2");
    });
    start();
}

TEST_F(Login, Rights)
{
    writeIni(kIni);
    login(QStringLiteral("manager"), QStringLiteral("manager"));
    start();
    ASSERT_FALSE(dm->LoginFailed);

    Value answer;
    // The method returns whatever answer holds when it is called, so each case only has to change
    // answer.
    link->setMethod(QStringLiteral("Rights_GetUserRights"), [&answer](QList<Value> &args) {
        EXPECT_EQ(args.size(), 3);
        return answer;
    });
    struct Case {
        Value result;
        bool granted;
    };
    // Expected reading of the server's answer: positive integers and numeric strings grant the
    // right. Zero, negative values, a fraction, null and non-numeric text deny it.
    const Case cases[] = {{Value(0), false},
                          {Value(-1), false},
                          {Value(1), true},
                          {Value(5), true},
                          {Value(0.5), false},
                          {Value::null(), false},
                          {Value(QStringLiteral("2")), true},
                          {Value(QStringLiteral("да")), false}};
    for (const Case &c : cases) {
        answer = c.result;
        EXPECT_EQ(dm->HasRight(1), c.granted) << c.result.debugText().toStdString();
    }
    // The arguments are the right code, the object (null when none is given) and a third value, 2
    // here for the manager login.
    EXPECT_EQ(link->callArgs.last(), (QList<Value>{Value(1), Value::null(), Value(2)}));
    dm->HasRight(24, Value(7));
    EXPECT_EQ(link->callArgs.last(), (QList<Value>{Value(24), Value(7), Value(2)}));

    answer = Value(0);
    try {
        // A denied right makes DemandRight throw an Error whose text names the code, here 1000.
        dm->DemandRight(1000);
        ADD_FAILURE() << "no refusal";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("У вас нет прав на операцию \"Функция 1000\""));
    }
    answer = Value(1);
    EXPECT_NO_THROW(dm->DemandRight(1000));

    // A failing rights query denies, except for the service user, who is told.
    link->setMethod(QStringLiteral("Rights_GetUserRights"), [](QList<Value> &) -> Value {
        throw ServerError(QStringLiteral("internal"), QStringLiteral("нет таблицы"));
    });
    EXPECT_FALSE(dm->HasRight(1));
    // For the service user the same failure is raised as an Error with the server's text instead
    // of quietly denying.
    dm->UserID = TDM::serviceUserName();
    try {
        dm->HasRight(1);
        ADD_FAILURE() << "no error for the service user";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ошибка при чтении прав - нет таблицы"));
    }
}

TEST_F(Login, BusinessNumberAndName)
{
    writeIni(kIni);
    login(QStringLiteral("admin"), QStringLiteral("admin"));
    start();
    // The business number is padded to two digits; an unknown id or a null gives an empty string
    // for both the number and the name.
    EXPECT_EQ(dm->GetBsnNum(Value(2)), QStringLiteral("02"));
    EXPECT_EQ(dm->GetBsnName(Value(1)), QStringLiteral("Дунмер Торг"));
    EXPECT_EQ(dm->GetBsnNum(Value(9)), QString());
    EXPECT_EQ(dm->GetBsnName(Value::null()), QString());

    QList<TBsnObj> list{TBsnObj{}};
    dm->LoadBusinesses(list, 2, Value(1001));
    EXPECT_EQ(list.size(), 2);
    // The user id and UID passed to LoadBusinesses become its @id_User and @UID parameters.
    EXPECT_EQ(link->openParams.last(),
              (NamedValues{{QStringLiteral("@id_User"), Value(2)}, {QStringLiteral("@UID"), Value(1001)}}));
}
