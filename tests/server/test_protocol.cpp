// The wire protocol as the server speaks it: framing, bad input, error codes, session rules.
#include "serverfixture.h"

using namespace vl::test;

namespace {

// Writes n as a four-byte big-endian length prefix; for example, n = 64 MiB + 1 = 0x04000001 gives
// the bytes 04 00 00 01.
QByteArray frameHeader(quint32 n)
{
    const char h[4] = {char(n >> 24), char((n >> 16) & 0xff), char((n >> 8) & 0xff), char(n & 0xff)};
    return QByteArray(h, 4);
}

// Gives only the CBOR payload; callers prepend frameHeader to get a whole frame.
QByteArray cbor(const QCborMap &m)
{
    return m.toCborValue().toCbor();
}

// Tests run on the backend that ServerTest supplies; VL_INSTANTIATE_BACKENDS at the end
// instantiates every TEST_P here.
class ProtocolTest : public ServerTest {};

// hello is answered without a login.
TEST_P(ProtocolTest, HelloAnswersProtocolOne)
{
    startServer();
    auto c = connect();
    const QCborMap r = c->hello();
    EXPECT_TRUE(r.value(str("ok")).toBool());
    EXPECT_EQ(r.value(str("protocol")).toInteger(), 1);
    EXPECT_FALSE(r.value(str("server")).toString().isEmpty());
}

// Each bad frame gets one bad-frame reply and the connection is closed; another client that was
// served before keeps being served.
TEST_P(ProtocolTest, BadFramesAreRefusedAndOtherClientsGoOn)
{
    startServer();
    // This session stays open through every case, so each case can check that the server still
    // serves it.
    auto other = loggedIn(str("admin"));

    // Each 0x81 byte opens a CBOR array of one element, so 100000 of them nest arrays 100000 deep;
    // the final 0x01 is the innermost element.
    QByteArray deepArrays(100000, char(0x81));
    deepArrays.append(char(0x01));
    // The prefix starts a map whose id the server can still read, hence expectedId 1; then each
    // three-byte tag head wraps the next, nesting tags 100000 deep.
    QByteArray deepTags = QByteArray::fromHex("a362696401626f706463616c6c6461726773") + QByteArray::fromHex("81");
    for (int i = 0; i < 100000; ++i)
        deepTags.append(QByteArray::fromHex("d9d9f7"));
    deepTags.append(char(0x01));

    // expectedId is the id the bad-frame reply must echo, 0 where no id can be read.
    struct Case {
        const char *name;
        QByteArray bytes; // whole frames as sent
        qint64 expectedId;
    } cases[] = {
        {"not CBOR", frameHeader(3) + QByteArray::fromHex("ffffff"), 0},
        {"empty payload", frameHeader(0), 0},
        {"array instead of map", frameHeader(3) + QByteArray::fromHex("820102"), 0},
        {"map cut short, id readable", frameHeader(5) + QByteArray::fromHex("a262696405"), 5},
        {"trailing byte after the map", QByteArray(), 3}, // filled below
        {"announced length above 64 MiB", frameHeader(64 * 1024 * 1024 + 1), 0},
        {"announced 4 GiB", frameHeader(0xffffffffu) + QByteArray(100, 'x'), 0},
        {"arrays nested 100000 deep", frameHeader(quint32(deepArrays.size())) + deepArrays, 0},
        {"tags nested 100000 deep", frameHeader(quint32(deepTags.size())) + deepTags, 1},
    };
    const QByteArray good = cbor(QCborMap{{str("id"), 3}, {str("op"), str("hello")}});
    // The header counts one byte more than the map, so a zero byte follows the map inside the
    // frame while its id 3 stays readable.
    cases[4].bytes = frameHeader(quint32(good.size() + 1)) + good + QByteArray(1, '\0');

    // A fresh client per case, since each bad frame closes its connection.
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        RawClient bad;
        ASSERT_TRUE(bad.connectTo(server.port()));
        // Logged in: before that, frames above a login's size are refused for their size alone.
        ASSERT_TRUE(bad.login(str("admin"), str("admin")));
        bad.sendBytes(tc.bytes);
        const QCborMap reply = bad.readMap();
        EXPECT_FALSE(reply.value(str("ok")).toBool());
        EXPECT_EQ(RawClient::errorCode(reply), str("bad-frame"));
        EXPECT_EQ(reply.value(str("id")).toInteger(), tc.expectedId);
        EXPECT_TRUE(bad.waitClosed());
        // Run after every case, so a server that crashed or hung on one case fails at that case.
        EXPECT_EQ(other->callResult(str("FIO")).toString(), str("Администратор"));
    }
    EXPECT_TRUE(server.running());
}

TEST_P(ProtocolTest, TruncatedFrameAndDroppedClientsDoNotDisturbTheServer)
{
    startServer();
    auto other = loggedIn(str("admin"));
    {
        RawClient c;
        ASSERT_TRUE(c.connectTo(server.port()));
        // The header announces 100 bytes but only 10 follow, and the client is destroyed at the
        // end of the block.
        c.sendBytes(frameHeader(100) + QByteArray(10, 'x')); // and goes away mid-frame
    }
    {
        RawClient c;
        ASSERT_TRUE(c.connectTo(server.port()));
        // Only 500000 of the 1000000 announced bytes arrive before this client also goes away.
        c.sendBytes(frameHeader(1000000) + QByteArray(500000, '\xa1')); // half of a large frame
    }
    EXPECT_EQ(other->callResult(str("FIO")).toString(), str("Администратор"));
    // A login made after both drops still works and returns the right user.
    auto fresh = loggedIn(str("manager"));
    EXPECT_EQ(fresh->callResult(str("id_User")).toInteger(), 2);
}

// Well-formed maps that are not valid requests: bad-request, and the session goes on.
TEST_P(ProtocolTest, InvalidRequestsGetBadRequestAndTheSessionGoesOn)
{
    startServer();
    // One unauthenticated connection serves every case, so these requests are rejected as
    // malformed before any login check.
    auto c = connect();
    struct Case {
        const char *name;
        QCborMap request;
        qint64 expectedId;
    } cases[] = {
        {"no op", QCborMap{{str("id"), 7}}, 7},
        {"unknown op", QCborMap{{str("id"), 8}, {str("op"), str("dance")}}, 8},
        {"call without method", QCborMap{{str("id"), 9}, {str("op"), str("call")}}, 9},
        {"open without provider", QCborMap{{str("id"), 10}, {str("op"), str("open")}}, 10},
        {"args not an array",
         QCborMap{{str("id"), 11}, {str("op"), str("call")}, {str("method"), str("FIO")}, {str("args"), 5}}, 11},
        {"id not a number", QCborMap{{str("id"), str("x")}, {str("op"), str("hello")}}, 0},
        {"no id", QCborMap{{str("op"), str("hello")}}, 0},
        {"other protocol version", QCborMap{{str("id"), 12}, {str("op"), str("hello")}, {str("protocol"), 2}}, 12},
        {"change without kind",
         QCborMap{{str("id"), 13},
                  {str("op"), str("apply")},
                  {str("provider"), str("dsX")},
                  {str("changes"), QCborArray{QCborMap{}}}},
         13},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        c->sendMap(tc.request);
        const QCborMap reply = c->readMap();
        EXPECT_EQ(RawClient::errorCode(reply), str("bad-request"));
        EXPECT_EQ(reply.value(str("id")).toInteger(), tc.expectedId);
        // A successful hello after each error shows the connection was kept.
        EXPECT_TRUE(c->hello().value(str("ok")).toBool());
    }
}

TEST_P(ProtocolTest, OnlyHelloSetBaseNameAndLoginBeforeLogin)
{
    startServer();
    auto c = connect();
    EXPECT_EQ(RawClient::errorCode(c->call(str("FIO"))), str("not-logged-in"));
    EXPECT_EQ(RawClient::errorCode(c->call(str("BeginTruns"))), str("not-logged-in"));
    EXPECT_EQ(RawClient::errorCode(c->call(str("NoSuchMethod"))), str("not-logged-in"));
    EXPECT_EQ(c->open(str("dsBsnByFunc")).error.value(str("code")).toString(), str("not-logged-in"));
    EXPECT_EQ(RawClient::errorCode(c->apply(str("dsBsnByFunc"), {}, {}, -1)), str("not-logged-in"));
    // LC_SetBaseName is answered before the login and returns 1.
    EXPECT_EQ(c->callResult(str("LC_SetBaseName"), {str("VorlentaBase")}).toInteger(), 1);
    // A wrong password leaves the session logged out, as the next call shows.
    EXPECT_FALSE(c->login(str("admin"), str("wrong")));
    EXPECT_EQ(RawClient::errorCode(c->call(str("FIO"))), str("not-logged-in"));
    EXPECT_TRUE(c->login(str("admin"), str("admin")));
    EXPECT_EQ(c->callResult(str("FIO")).toString(), str("Администратор"));
}

TEST_P(ProtocolTest, UnknownNamesAndCaseInsensitiveMatching)
{
    startServer();
    auto c = connect();
    // The login method is matched case-insensitively and logs in as login() does.
    EXPECT_EQ(c->callResult(str("dOlOgIn"), {str("admin"), str("admin")}).toInteger(), 1);
    EXPECT_EQ(c->callResult(str("fio")).toString(), str("Администратор"));
    EXPECT_EQ(RawClient::errorCode(c->call(str("NoSuchMethod"))), str("unknown-method"));
    EXPECT_EQ(c->open(str("dsNoSuchProvider")).error.value(str("code")).toString(), str("unknown-provider"));
    EXPECT_EQ(RawClient::errorCode(c->apply(str("dsNoSuchProvider"), {}, {}, -1)), str("unknown-provider"));
    // Provider names match without regard to case too.
    EXPECT_TRUE(c->open(str("DSBSNBYFUNC")).ok);
    // A read-only provider refuses changes with a message.
    EXPECT_EQ(RawClient::errorCode(c->apply(str("dsBsnByFunc"), {}, {}, -1)), str("failed"));
}

TEST_P(ProtocolTest, PipelinedRequestsAreAnsweredInOrder)
{
    startServer();
    auto c = loggedIn(str("admin"));
    QByteArray batch;
    // Odd ids (101, 103, 105) call id_User and even ids (102, 104) send hello, so two kinds of
    // reply are interleaved.
    for (int id = 101; id <= 105; ++id) {
        const QCborMap req = id % 2
                                 ? QCborMap{{str("id"), id}, {str("op"), str("call")}, {str("method"), str("id_User")}}
                                 : QCborMap{{str("id"), id}, {str("op"), str("hello")}};
        const QByteArray p = cbor(req);
        batch += frameHeader(quint32(p.size())) + p;
    }
    // All five frames go out in one write, before any reply is read.
    c->sendBytes(batch);
    for (int id = 101; id <= 105; ++id) {
        // Replies must come back in send order, each with its own id.
        const QCborMap r = c->readMap();
        EXPECT_EQ(r.value(str("id")).toInteger(), id);
        EXPECT_TRUE(r.value(str("ok")).toBool());
    }
}

VL_INSTANTIATE_BACKENDS(ProtocolTest);

} // namespace
