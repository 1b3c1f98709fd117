// Hostile and unlucky clients: memory before the login, connections that never log in, frames
// that trickle in, and a session whose database connection breaks.
#include "catalogue_support.h"

#include <QElapsedTimer>
#include <QThread>

#include <memory>
#include <vector>

using namespace vl::test;

namespace {

class ResilienceTest : public CatalogueTest {};

QByteArray frameHeader(quint32 n)
{
    const char h[4] = {char(n >> 24), char((n >> 16) & 0xff), char((n >> 8) & 0xff), char(n & 0xff)};
    return QByteArray(h, 4);
}

// A call whose args are `count` undefined values: one byte each on the wire.
QByteArray undefinedArgs(qint64 count)
{
    QByteArray p = QCborValue(QCborMap{{str("id"), 1}, {str("op"), str("call")}, {str("method"), str("FIO")}}).toCbor();
    p[0] = char(0xa4); // one pair more: "args"
    p += QCborValue(str("args")).toCbor();
    p += char(0x9a); // array, 32-bit count
    p += frameHeader(quint32(count));
    p += QByteArray(count, char(0xf7));
    return p;
}

// Frames of undefined values, before and after the login, keep the server within a fixed bound
// of memory: before the login a frame may not exceed a login's size, after it the decoded
// values have a budget of their own.
TEST_P(ResilienceTest, UndefinedValuesStayWithinAMemoryBound)
{
    startServer();
    const qint64 before = server.peakMemoryKb();
    ASSERT_GT(before, 0);
    const QByteArray big = undefinedArgs(64 * 1024 * 1024 - 64);
    for (int i = 0; i < 4; ++i) {
        RawClient c;
        ASSERT_TRUE(c.connectTo(server.port()));
        c.sendBytes(frameHeader(quint32(big.size())) + big.left(1024 * 1024));
        const QCborMap reply = c.readMap();
        EXPECT_EQ(RawClient::errorCode(reply), str("bad-frame"));
        EXPECT_TRUE(c.waitClosed());
    }
    // A frame that a login fits in is read, and answered as any request before the login.
    RawClient small;
    ASSERT_TRUE(small.connectTo(server.port()));
    const QByteArray fits = undefinedArgs(8000);
    small.sendBytes(frameHeader(quint32(fits.size())) + fits);
    EXPECT_EQ(RawClient::errorCode(small.readMap()), str("not-logged-in"));
    EXPECT_LT(server.peakMemoryKb() - before, 32 * 1024);

    // After the login, a whole 64 MiB frame of them is refused as too large when decoded, and
    // the session goes on.
    auto c = loggedIn(str("admin"));
    c->sendBytes(frameHeader(quint32(big.size())) + big);
    const QCborMap reply = c->readMap(60000);
    EXPECT_EQ(RawClient::errorCode(reply), str("bad-request"));
    EXPECT_EQ(c->callResult(str("FIO")).toString(), str("Администратор"));
    EXPECT_LT(server.peakMemoryKb() - before, 700 * 1024);
}

// Connections that never send anything: one address cannot take every place, the others are
// told why they are refused, a new client from elsewhere gets in, and the idle ones are closed
// when their time to log in is up.
TEST_P(ResilienceTest, IdleConnectionsDoNotLockOthersOut)
{
    startServer({.demo = true, .testModule = false, .extraArgs = {str("--login-timeout"), str("2")}});
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 300; ++i) {
        auto c = std::make_unique<RawClient>();
        ASSERT_TRUE(c->connectTo(server.port(), 2));
        idle.push_back(std::move(c));
    }
    // The places of that address are full: the last ones hear why, instead of a reset.
    const QCborMap refused = idle.back()->readMap(5000);
    EXPECT_EQ(RawClient::errorCode(refused), str("busy"));
    EXPECT_TRUE(refused.value(str("error")).toMap().value(str("message")).toString().contains(str("127.0.0.2")));

    QElapsedTimer t;
    t.start();
    auto user = connect();
    EXPECT_TRUE(user->login(str("admin"), str("admin")));
    EXPECT_LT(t.elapsed(), 3000);

    // The first idle one is closed once its time to log in is up; the logged-in user stays.
    EXPECT_TRUE(idle.front()->waitClosed(10000));
    EXPECT_EQ(user->callResult(str("FIO")).toString(), str("Администратор"));
}

// A frame that trickles in a byte at a time is closed when its time as a whole is up.
TEST_P(ResilienceTest, TrickledFrameIsClosedAtItsDeadline)
{
    startServer({.demo = true, .testModule = false, .extraArgs = {str("--frame-timeout"), str("1")}});
    auto c = loggedIn(str("admin"));
    const QByteArray frame = QCborValue(QCborMap{{str("id"), 9}, {str("op"), str("hello")}}).toCbor();
    c->sendBytes(frameHeader(quint32(frame.size())));
    QElapsedTimer t;
    t.start();
    bool closed = false;
    for (int i = 0; i < frame.size() && !closed; ++i) {
        closed = !c->sendBytes(frame.mid(i, 1));
        QThread::msleep(400);
        if (t.elapsed() > 4000)
            break;
    }
    EXPECT_TRUE(closed || c->waitClosed(3000));
    EXPECT_LT(t.elapsed(), 6000);
}

// A session whose database connection breaks (as when PostgreSQL restarts) works again at its
// next request; a transaction it had open is reported lost, not silently done again.
TEST_P(ResilienceTest, SessionWorksAgainAfterItsConnectionBreaks)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "SQLite has no connection to break";
    startServer();
    auto c = loggedIn(str("admin"));
    auto other = loggedIn(str("manager"));
    EXPECT_EQ(c->callResult(str("FIO")).toString(), str("Администратор"));
    const auto killSessions = [&] {
        direct().scalar(str("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                            "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
        QThread::msleep(200);
    };
    killSessions();
    EXPECT_EQ(c->callResult(str("FIO")).toString(), str("Администратор"));
    EXPECT_EQ(openTable(*other, str("dsBsnByFunc"), {{str("@id_User"), 2}, {str("@UID"), kNull}}).size(), 2);

    ASSERT_TRUE(c->call(str("BeginTruns")).value(str("ok")).toBool());
    killSessions();
    const QCborMap lost = c->call(str("CommitTrans"));
    EXPECT_EQ(RawClient::errorCode(lost), str("transaction-lost"))
        << QCborValue(lost).toDiagnosticNotation().toStdString();
    EXPECT_TRUE(c->call(str("BeginTruns")).value(str("ok")).toBool());
    EXPECT_TRUE(c->call(str("CommitTrans")).value(str("ok")).toBool());
}

VL_INSTANTIATE_BACKENDS(ResilienceTest);

} // namespace
