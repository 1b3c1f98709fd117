// Login, rights and businesses on the demo database.
#include "serverfixture.h"

#include <QCborArray>
#include <QElapsedTimer>
#include <QThread>

#include <memory>
#include <vector>

using namespace vl::test;

namespace {

class LoginTest : public ServerTest {};

TEST_P(LoginTest, LoginAndUserProperties)
{
    startServer();
    auto c = connect();
    EXPECT_FALSE(c->login(str("manager"), str("wrong")));
    EXPECT_FALSE(c->login(str("nobody"), str("nobody")));
    EXPECT_FALSE(c->login(str(""), str("")));
    EXPECT_TRUE(c->login(str("MANAGER"), str("manager"))) << "login names ignore case";
    EXPECT_EQ(c->callResult(str("FIO")).toString(), str("Петров Иван Сергеевич"));
    EXPECT_EQ(c->callResult(str("isPPP")), QCborValue(false));

    auto r = loggedIn(str("restricted"));
    EXPECT_EQ(r->callResult(str("isPPP")), QCborValue(true));
    EXPECT_EQ(r->callResult(str("id_User")).toInteger(), 3);
    // The password is case-sensitive.
    auto d = connect();
    EXPECT_FALSE(d->login(str("admin"), str("ADMIN")));
}

TEST_P(LoginTest, DatabaseChoiceByName)
{
    TestDatabase second(GetParam());
    server.start({{str("VorlentaBase"), db->url()}, {str("Second"), second.url()}});
    auto c = connect();
    const QCborMap unknown = c->call(str("LC_SetBaseName"), {str("NoSuchBase")});
    EXPECT_EQ(RawClient::errorCode(unknown), str("failed"));
    EXPECT_EQ(c->callResult(str("LC_SetBaseName"), {str("second")}).toInteger(), 1);
    EXPECT_TRUE(c->login(str("admin"), str("admin")));
    // The user belongs to the database he logged into.
    EXPECT_EQ(RawClient::errorCode(c->call(str("LC_SetBaseName"), {str("VorlentaBase")})), str("failed"));
    EXPECT_EQ(c->callResult(str("LC_SetBaseName"), {str("Second")}).toInteger(), 1);
}

// After the free failures, attempts for that name are spaced out (also the right password has to
// wait), and a success clears the count.
TEST_P(LoginTest, RepeatedFailuresAreSlowedDown)
{
    startServer();
    auto c = connect();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(c->login(str("manager"), str("guess")));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(c->login(str("manager"), str("manager")));
    EXPECT_GE(t.elapsed(), 400);

    // The delay doubles with each further failure, also across connections.
    auto d = connect();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(d->login(str("admin"), str("guess")));
    EXPECT_FALSE(d->login(str("admin"), str("guess"))); // waits 0.5 s
    auto e = connect();
    t.restart();
    EXPECT_TRUE(e->login(str("admin"), str("admin")));
    EXPECT_GE(t.elapsed(), 900);
}

TEST_P(LoginTest, RightsPerFunctionAndBusiness)
{
    startServer();
    const QCborValue null = QCborValue(nullptr);
    struct Case {
        const char *user;
        int function;
        QCborValue business;
        qint64 expected;
    } cases[] = {
        {"admin", 1000, null, 1},   {"admin", 1, 2, 1},         {"manager", 1000, null, 0},  {"manager", 1002, 1, 0},
        {"manager", 1001, 2, 1},    {"restricted", 1, null, 1}, {"restricted", 1, 1, 1},     {"restricted", 1, 2, 0},
        {"restricted", 4, null, 0}, {"restricted", 10, 1, 1},   {"restricted", 99, null, 0},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(std::string(tc.user) + " " + std::to_string(tc.function));
        auto c = loggedIn(str(tc.user));
        const qint64 self = c->callResult(str("id_User")).toInteger();
        EXPECT_EQ(c->callResult(str("Rights_GetUserRights"), {tc.function, tc.business, self}).toInteger(),
                  tc.expected);
    }
    // The answer is always about the session's own user: asking for another id grants nothing.
    auto r = loggedIn(str("restricted"));
    EXPECT_EQ(r->callResult(str("Rights_GetUserRights"), {1, null, 1}).toInteger(), 0);
    EXPECT_EQ(r->callResult(str("Rights_GetFuncName"), {1}).toString(), str("Складские операции"));
    EXPECT_EQ(r->callResult(str("Rights_GetFuncName"), {2010}).toString(), str("Состояние склада"));
}

TEST_P(LoginTest, BusinessesOfTheUser)
{
    startServer();
    auto names = [](const RawClient::OpenResult &r) {
        QStringList out;
        for (const QCborArray &row : r.rows)
            out << row.at(1).toString();
        return out;
    };
    const QCborValue null = QCborValue(nullptr);

    auto a = loggedIn(str("admin"));
    const auto all = a->open(str("dsBsnByFunc"), {{str("@id_User"), 1}, {str("@UID"), null}});
    ASSERT_TRUE(all.ok);
    ASSERT_EQ(all.fields.size(), 2);
    const QCborMap idField = all.fields.at(0).toMap();
    EXPECT_EQ(idField.value(str("name")).toString(), str("id_business"));
    EXPECT_EQ(idField.value(str("type")).toString(), str("integer"));
    EXPECT_TRUE(idField.value(str("readOnly")).toBool());
    const QCborMap nameField = all.fields.at(1).toMap();
    EXPECT_EQ(nameField.value(str("name")).toString(), str("Name"));
    EXPECT_EQ(nameField.value(str("size")).toInteger(), 50);
    EXPECT_EQ(names(all), (QStringList{str("ООО «Вектор»"), str("ООО «Меридиан»")}));
    EXPECT_TRUE(all.params.contains(str("@RETURN_VALUE")));

    auto m = loggedIn(str("manager"));
    EXPECT_TRUE(m->open(str("dsBsnByFunc"), {{str("@id_User"), 2}, {str("@UID"), 1000}}).rows.isEmpty());
    EXPECT_EQ(m->open(str("dsBsnByFunc"), {{str("@id_User"), 2}, {str("@UID"), 1}}).rows.size(), 2);
    // Someone else's id gives nothing.
    EXPECT_TRUE(m->open(str("dsBsnByFunc"), {{str("@id_User"), 1}, {str("@UID"), null}}).rows.isEmpty());

    auto r = loggedIn(str("restricted"));
    EXPECT_EQ(names(r->open(str("dsBsnByFunc"), {{str("@id_User"), 3}, {str("@UID"), null}})),
              QStringList{str("ООО «Вектор»")});
    EXPECT_TRUE(r->open(str("dsBsnByFunc"), {{str("@id_User"), 3}, {str("@UID"), 4}}).rows.isEmpty());
    const auto one = r->open(str("dsGetBusiness"), {{str("Id"), 1}});
    ASSERT_EQ(one.rows.size(), 1);
    EXPECT_EQ(one.rows[0].at(2).toString(), str("10"));
    EXPECT_TRUE(r->open(str("dsGetBusiness"), {{str("Id"), 2}}).rows.isEmpty());

    // Number and name by id: 1 and the out-value, or 0; a business without any right of the
    // user is answered as an unknown one.
    const QCborMap num = m->call(str("BsnNumByID"), {2, null});
    EXPECT_EQ(num.value(str("result")).toInteger(), 1);
    EXPECT_EQ(num.value(str("args")).toArray().at(1).toString(), str("20"));
    const QCborMap name = r->call(str("BsnByID"), {1, null});
    EXPECT_EQ(name.value(str("args")).toArray().at(1).toString(), str("ООО «Вектор»"));
    for (const char *method : {"BsnNumByID", "BsnByID"}) {
        const QCborMap foreign = r->call(str(method), {2, null});
        EXPECT_EQ(foreign.value(str("result")).toInteger(), 0) << method;
        EXPECT_TRUE(foreign.value(str("args")).toArray().at(1).isNull()) << method;
    }
    EXPECT_EQ(r->callResult(str("BsnNumByID"), {999, null}).toInteger(), 0);
    EXPECT_EQ(r->callResult(str("BsnByID"), {null, null}).toInteger(), 0);
}

// The reply to a login never carries the password back; a login name with a line break is logged
// as one line, so it cannot pass for a line of its own.
TEST_P(LoginTest, PasswordIsNotEchoedAndLogLinesCannotBeForged)
{
    startServer();
    auto c = connect();
    for (const char *password : {"Wrong-Secret-42", "manager"}) {
        ASSERT_TRUE(c->sendMap({{str("id"), 7},
                                {str("op"), str("call")},
                                {str("method"), str("DoLogin")},
                                {str("args"), QCborArray{str("manager"), str(password)}}}));
        const std::optional<QByteArray> reply = c->readPayload();
        ASSERT_TRUE(reply);
        const QCborMap map = QCborValue::fromCbor(*reply).toMap();
        EXPECT_EQ(map.value(str("result")).toInteger(), QByteArray(password) == "manager" ? 1 : 0);
        EXPECT_EQ(map.value(str("args")).toArray().size(), 2);
        EXPECT_FALSE(reply->contains("Wrong-Secret-42"));
        EXPECT_TRUE(map.value(str("args")).toArray().at(1).isUndefined());
    }
    auto d = connect();
    EXPECT_FALSE(d->login(str("evil\nFORGED \"admin\" logged in"), str("x")));
    for (int i = 0; i < 50 && !server.log().contains(str("failed login of \"evil")); ++i)
        QThread::msleep(100);
    for (const QString &line : server.log().split(u'\n'))
        EXPECT_FALSE(line.startsWith(str("FORGED"))) << line.toStdString();
    EXPECT_TRUE(server.log().contains(str("evil\\x0aFORGED")));
}

// Someone guessing a name from another address slows his own guesses down and is told for how
// long; the real user, from an address that has not been guessing, gets in at once.
TEST_P(LoginTest, GuessingFromElsewhereDoesNotLockTheUserOut)
{
    startServer();
    // Guesses from two addresses, then many at once from both: each takes the next turn, two
    // seconds apart, and those that would wait beyond half a minute are refused at once.
    for (int i = 0; i < 5; ++i) {
        RawClient guesser;
        ASSERT_TRUE(guesser.connectTo(server.port(), i == 4 ? 4 : 2));
        EXPECT_FALSE(guesser.login(str("restricted"), str("guess")));
    }
    std::vector<std::unique_ptr<RawClient>> parallel;
    for (int i = 0; i < 24; ++i) {
        auto g = std::make_unique<RawClient>();
        ASSERT_TRUE(g->connectTo(server.port(), i % 2 ? 2 : 4));
        g->sendMap({{str("id"), 1},
                    {str("op"), str("call")},
                    {str("method"), str("DoLogin")},
                    {str("args"), QCborArray{str("restricted"), str("guess")}}});
        parallel.push_back(std::move(g));
    }
    int throttled = 0;
    for (auto &g : parallel) {
        const QCborMap reply = g->readMap(200);
        if (RawClient::errorCode(reply) == u"throttled") {
            ++throttled;
            EXPECT_TRUE(
                reply.value(str("error")).toMap().value(str("message")).toString().contains(str("Повторите через")));
        }
    }
    EXPECT_GE(throttled, 1);

    RawClient user;
    ASSERT_TRUE(user.connectTo(server.port(), 3));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(user.login(str("restricted"), str("restricted")));
    EXPECT_LT(t.elapsed(), 5000);
}

VL_INSTANTIATE_BACKENDS(LoginTest);

} // namespace
