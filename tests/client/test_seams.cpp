/*
 * Tests the client's standalone helpers without a server: the registry store, the ini file reader
 * and writer, the wait cursor, the default error handler, the calculator's expression evaluator,
 * message-box defaults and the rules for a failed rights query. Each registry and ini test works
 * on its own temporary file and reads results back from disk to check persistence. The message-box
 * test shows a real QMessageBox and presses Return on it.
 */
#include "support.h"

#include "common/calcedit.h"
#include "common/connectionrules.h"
#include "common/errorhandler.h"
#include "common/inifile.h"
#include "common/regstore.h"
#include "common/waitcursor.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>

using namespace vl;
using namespace vl::test;

TEST(RegistryStore, KeepsEachKindOfValue)
{
    TempRegistry reg;
    RegistryStore &s = reg.store();
    // All writes go under a key inside the program's registry key, because writers refuse keys
    // outside it.
    const QString key = regKey(QStringLiteral("Form1"));
    s.writeInteger(key, QStringLiteral("Top"), -12);
    s.writeBool(key, QStringLiteral("On"), true);
    s.writeString(key, QStringLiteral("Name"), QStringLiteral("12"));
    // Numeric-looking strings are written as text, and 007 must come back with its leading zeros
    // and with type Text rather than Int.
    s.writeString(key, QStringLiteral("Code"), QStringLiteral("007"));
    // A string that looks like a serialized byte array must be returned literally, not decoded.
    s.writeString(key, QStringLiteral("At"), QStringLiteral("@ByteArray(x)"));
    s.writeFloat(key, QStringLiteral("Rate"), 0.1);
    // The store is flushed first, because the second store reads only what is on disk.
    s.flush();

    // A fresh store reads the file back, not a cache.
    RegistryStore again(s.fileName());
    EXPECT_EQ(again.readInteger(key, QStringLiteral("Top")), -12);
    EXPECT_EQ(again.readBool(key, QStringLiteral("On")), true);
    EXPECT_EQ(again.readString(key, QStringLiteral("Code")), QStringLiteral("007"));
    EXPECT_EQ(again.readString(key, QStringLiteral("At")), QStringLiteral("@ByteArray(x)"));
    // The exact comparison means 0.1 must survive the round trip bit for bit.
    EXPECT_EQ(again.readFloat(key, QStringLiteral("Rate")), 0.1);
    EXPECT_EQ(again.readValue(key, QStringLiteral("Top")).type(), ValueType::Int);
    EXPECT_EQ(again.readValue(key, QStringLiteral("Code")).type(), ValueType::Text);
    EXPECT_EQ(again.readValue(key, QStringLiteral("Rate")).type(), ValueType::Float);
    EXPECT_TRUE(again.readValue(key, QStringLiteral("Missing")).isNull());
    // Kinds are not mixed up: a floating-point value is no integer or text.
    EXPECT_FALSE(again.readInteger(key, QStringLiteral("Rate")).has_value());
    EXPECT_FALSE(again.readString(key, QStringLiteral("Rate")).has_value());
    EXPECT_FALSE(again.readFloat(key, QStringLiteral("Top")).has_value());
}

TEST(RegistryStore, KeysAndNamesWithSeparatorsStayApart)
{
    TempRegistry reg;
    RegistryStore &s = reg.store();
    // The backslash makes TfArc a subkey of Main, which is why keyExists is also true for Main
    // below.
    const QString key = regKey(QStringLiteral("Main\\TfArc"));
    s.writeInteger(key, QStringLiteral("Column_Цена/шт"), 80);
    // Column_Цена must not be taken for a prefix or parent of Column_Цена/шт, even though one name
    // extends the other with a slash.
    s.writeInteger(key, QStringLiteral("Column_Цена"), 40);
    // A name holding a backslash and a percent-encoded slash must be stored and listed exactly as
    // written.
    s.writeInteger(key, QStringLiteral("Column_a\\b%2F"), 5);
    EXPECT_EQ(s.readInteger(key, QStringLiteral("Column_Цена/шт")), 80);
    EXPECT_EQ(s.readInteger(key, QStringLiteral("Column_Цена")), 40);
    EXPECT_TRUE(s.keyExists(key));
    EXPECT_TRUE(s.keyExists(regKey(QStringLiteral("Main"))));
    EXPECT_FALSE(s.keyExists(regKey(QStringLiteral("Other"))));
    QStringList names = s.valueNames(key);
    // valueNames guarantees no order, so the names are sorted before the comparison.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Column_a\\b%2F"), QStringLiteral("Column_Цена"),
                                  QStringLiteral("Column_Цена/шт")}));
    s.deleteValue(key, QStringLiteral("Column_Цена"));
    EXPECT_FALSE(s.valueExists(key, QStringLiteral("Column_Цена")));
    // Keys outside the program's key are refused by writers and read as missing.
    EXPECT_THROW(s.writeInteger(QStringLiteral("\\SOFTWARE\\Other"), QStringLiteral("x"), 1), Error);
    // Reading outside the program's key does not throw; it gives no value.
    EXPECT_FALSE(s.readInteger(QStringLiteral("\\SOFTWARE\\Other"), QStringLiteral("x")));
}

TEST(RegistryStore, HandEditedBooleansAndBrokenValuesReadSafely)
{
    TempRegistry reg;
    // The hand-written file puts regRoot() values under [General], as an edited file would.
    writeFile(reg.store().fileName(), "[General]\nShowSplash=true\nHideWH=2\nHideCA=abc\nTop=99999999999\n");
    RegistryStore s(reg.store().fileName());
    EXPECT_EQ(s.readBool(regRoot(), QStringLiteral("ShowSplash")), true);
    EXPECT_EQ(s.readBool(regRoot(), QStringLiteral("HideWH")), true); // any non-zero is true
    EXPECT_FALSE(s.readBool(regRoot(), QStringLiteral("HideCA")).has_value());
    // 99999999999 is too large for the integer read, so no value is returned rather than a
    // truncated one.
    EXPECT_FALSE(s.readInteger(regRoot(), QStringLiteral("Top")).has_value());
}

TEST(IniFile, ReadsLikeTheProgramExpects)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vorlenta.ini"));
    // The file has a UTF-8 byte order mark, a comment line, CRLF endings, a lowercase section and
    // key, padding around the value, a quoted value and an empty value.
    writeFile(path, "\xEF\xBB\xBF; connection\r\n[appserver]\r\nhostname = srv01 \r\n"
                    "Capt=Филиал, Север\r\nDBName=\"Base 2\"\r\nEmpty=\r\n[Other]\r\nPort=1\r\n");
    IniFile ini(path);
    ini.load();
    // Section and key lookups ignore case, and the spaces around srv01 are trimmed.
    EXPECT_EQ(ini.value(QStringLiteral("AppServer"), QStringLiteral("HostName")), QStringLiteral("srv01"));
    EXPECT_EQ(ini.value(QStringLiteral("AppServer"), QStringLiteral("Capt")), QStringLiteral("Филиал, Север"));
    // Surrounding double quotes are removed from the value.
    EXPECT_EQ(ini.value(QStringLiteral("AppServer"), QStringLiteral("DBName")), QStringLiteral("Base 2"));
    // An empty value is an empty string, which differs from a missing key.
    EXPECT_EQ(ini.value(QStringLiteral("AppServer"), QStringLiteral("Empty")), QString());
    // Port exists only in [Other], so AppServer has none, and the three-argument form returns the
    // given default.
    EXPECT_FALSE(ini.value(QStringLiteral("AppServer"), QStringLiteral("Port")).has_value());
    EXPECT_EQ(ini.value(QStringLiteral("AppServer"), QStringLiteral("Port"), QStringLiteral("211")),
              QStringLiteral("211"));
}

TEST(IniFile, WritingKeepsTheRestOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vorlenta.ini"));
    writeFile(path, "; mine\n[AppServer]\nHostName=old\nCapt=Главный\n\n[Other]\nX=1\n");
    IniFile ini(path);
    ini.load();
    ini.setValue(QStringLiteral("AppServer"), QStringLiteral("HostName"), QStringLiteral("new"));
    ini.setValue(QStringLiteral("AppServer"), QStringLiteral("Port"), QStringLiteral("2110"));
    // A new section is appended at the end after a blank line, and the line break in the value is
    // written as a space.
    ini.setValue(QStringLiteral("Third"), QStringLiteral("Y"), QStringLiteral("a\nb"));
    ini.save();
    // The comment and untouched lines are kept, HostName is replaced in place, and the new Port
    // key is added at the end of its section, before that section's blank line.
    EXPECT_EQ(QString::fromUtf8(readFile(path)),
              QStringLiteral("; mine\n[AppServer]\nHostName=new\nCapt=Главный\nPort=2110\n\n[Other]\nX=1\n"
                             "\n[Third]\nY=a b\n"));

    // A missing file reads as empty and is created on saving.
    IniFile fresh(dir.filePath(QStringLiteral("new.ini")));
    EXPECT_FALSE(fresh.exists());
    fresh.load();
    fresh.setValue(QStringLiteral("AppServer"), QStringLiteral("HostName"), QStringLiteral("h"));
    fresh.save();
    // A file created from nothing has no leading comment or blank line.
    EXPECT_EQ(readFile(fresh.path()), QByteArray("[AppServer]\nHostName=h\n"));

    IniFile unwritable(dir.filePath(QStringLiteral("no/such/folder/x.ini")));
    // Saving into a folder that does not exist throws Error rather than failing silently.
    EXPECT_THROW(unwritable.save(), Error);
}

TEST(WaitCursor, IsUndoneAlsoOnError)
{
    // No override cursor may be active before the test, or the final check would prove nothing.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        WaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Throwing from the scope checks that the cursor is restored by the destructor during
        // unwinding.
        throw Error(QStringLiteral("x"));
    } catch (const Error &) {}
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(DefaultErrorHandler, ShowsTheMessageTitledWithTheApplication)
{
    ScriptedMessages msgs;
    // A thrown Error makes runGuarded return false and show its text, while a body that does not
    // throw returns true and shows nothing, hence one message.
    EXPECT_FALSE(runGuarded([] { throw Error(QStringLiteral("У вас нет прав на операцию \"X\"")); }));
    EXPECT_TRUE(runGuarded([] {}));
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("У вас нет прав на операцию \"X\""));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Vorlenta"));
    EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Critical);
}

TEST(Calculator, EvaluatesWhatTheDisplayHolds)
{
    struct Case {
        const char16_t *text;
        std::optional<double> value;
    };
    // Comma and dot both mark decimals, and spaces inside a number are dropped, so 1 2 reads as
    // 12. Multiplication binds tighter, so 2+3*4 gives 14, and a minus may start an operand, so
    // -2,5*-2 gives 5. Empty or blank text, letters, division by zero, a dangling operator, an
    // unclosed bracket or two decimal commas all give no value.
    const Case cases[] = {
        {u"12,5", 12.5},       {u"12.5", 12.5},        {u" 1 234,5 ", 1234.5},   {u"2+3*4", 14.0},
        {u"(2+3)*4", 20.0},    {u"-2,5*-2", 5.0},      {u"10/4", 2.5},           {u"1E-5", 1e-5},
        {u"", std::nullopt},   {u"   ", std::nullopt}, {u"abc", std::nullopt},   {u"1/0", std::nullopt},
        {u"2+", std::nullopt}, {u"(2", std::nullopt},  {u"1,2,3", std::nullopt}, {u"1 2", 12.0},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(evaluateExpression(text), c.value) << text.toStdString();
    }
    // A deeply nested text is refused, not a stack overflow.
    EXPECT_FALSE(evaluateExpression(QString(100000, u'(') + u'1').has_value());
}

// The real box of a removal question answers Enter with "Нет"; a question with another default
// keeps it.
TEST(MessageBox, EnterOnARemovalQuestionKeepsTheData)
{
    // Both requests carry Yes and No buttons, so the only thing that changes the Return result is
    // the default button each one sets.
    const struct {
        MessageRequest request;
        QMessageBox::StandardButton enter;
    } cases[] = {
        {removalQuestion(QStringLiteral("Удалить операцию?"), QStringLiteral("Подтвердите удаление")), QMessageBox::No},
        {yesNoQuestion(QStringLiteral("Сохранить?"), QString(), QMessageBox::Question, QMessageBox::Yes),
         QMessageBox::Yes},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.request.buttons, QMessageBox::Yes | QMessageBox::No);
        QMessageBox box;
        prepareMessageBox(box, c.request);
        // prepareMessageBox also labels the standard buttons, with Yes shown as Да.
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("Да"));
        box.show();
        // Return on a shown box clicks its default button, which is then read back through
        // clickedButton.
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_EQ(box.standardButton(box.clickedButton()), c.enter) << c.request.text.toStdString();
    }
}

// A rights query that failed is a refusal only while the connection is there; the service user
// sees the failure; a lost connection is the connection's error for everybody.
TEST(ConnectionRules, AFailedRightsQuery)
{
    const struct {
        bool lost;
        bool service;
        RightsQueryFailure expected;
    } cases[] = {
        {false, false, RightsQueryFailure::Refuse},
        {false, true, RightsQueryFailure::Report},
        {true, false, RightsQueryFailure::ConnectionLost},
        {true, true, RightsQueryFailure::ConnectionLost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "lost " << c.lost << ", service " << c.service);
        // A lost connection gives ConnectionLost whatever the service flag. With the connection
        // still there, an ordinary user is refused and the service user gets Report.
        EXPECT_EQ(rightsQueryFailure(c.lost, c.service), c.expected);
    }
}

TEST(ConnectionRules, TheLostConnectionQuestionNamesTheCauseAndConnectsAgainOnEnter)
{
    const MessageRequest q = lostConnectionQuestion(QStringLiteral("Сервер разорвал соединение"));
    // The text is a fixed first line, then the given cause, then a blank line and the reconnect
    // question.
    EXPECT_EQ(q.text, QStringLiteral("Соединение с сервером потеряно.\nСервер разорвал соединение\n\n"
                                     "Подключиться к серверу заново?"));
    EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No);
    // Yes is the default, so Return answers it by reconnecting.
    EXPECT_EQ(q.defaultButton, QMessageBox::Yes);
    // The question must not mention rights, because the lost connection is reported as the
    // connection's error for every user.
    EXPECT_FALSE(q.text.contains(QStringLiteral("прав")));
}
