/*
 * Drives SocketConnection against ScriptedServer scripts over a real loopback socket: the hello
 * handshake, calls whose arguments are written back, open replies split across frames and reads,
 * apply, server error replies that leave the connection open, and transport failures that close
 * it. Each script runs on the server thread and reports a mismatch by throwing. The server records
 * that throw, and the tests end by checking that server.failure() is empty. expectTransportError
 * tells transport failures from server errors by requiring an Error that is not a ServerError.
 */
#include "frame.h"
#include "message.h"
#include "scriptedserver.h"
#include "socketconnection.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::test;

namespace {

const QList<FieldDesc> kFields = {
    {QStringLiteral("id_business"), FieldType::Integer, 0, false, true},
    {QStringLiteral("Name"), FieldType::String, 100, false, false},
};

// Throws rather than asserting, so that a mismatch on the server thread ends the script and is
// reported through server.failure().
Request expectRequest(Peer &peer, Request::Op op)
{
    Request q = peer.readRequest();
    if (q.op != op)
        throw std::runtime_error("unexpected op " + opName(q.op).toStdString());
    return q;
}

// Expects an Error that is not a ServerError, with a message starting with the given text.
template <class F>
void expectTransportError(F &&f, const QString &start)
{
    // The ServerError handler comes before the Error one, so a server error is reported as a
    // failure instead of reaching the prefix check.
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const ServerError &e) {
        ADD_FAILURE() << "server error " << e.message().toStdString();
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(start)) << e.message().toStdString();
    }
}

// A generous timeout for the normal path; the failure test lowers it only around the call that is
// expected to time out.
void connect(SocketConnection &c, const ScriptedServer &server)
{
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(server.port());
    c.setTimeout(5000);
    c.connectToServer();
}

} // namespace

TEST(SocketConnection, CallWritesEveryArgumentBack)
{
    // The script gives both DoLogin arguments new values and answers a second call that has no
    // args. waitForClose then holds the connection until the client closes it, so the server never
    // drops it first.
    ScriptedServer server([](Peer &peer, int) {
        peer.acceptHello();
        const Request q = expectRequest(peer, Request::Op::Call);
        if (q.method != u"DoLogin" || q.args.size() != 2 || q.args[0] != Value(QStringLiteral("admin")))
            throw std::runtime_error("unexpected call");
        peer.send(encodeCallReply(q.id, Value(1), {Value(QStringLiteral("ADMIN")), Value::null()}));
        const Request noArgs = expectRequest(peer, Request::Op::Call);
        peer.send(encodeCallReply(noArgs.id, Value(QStringLiteral("Иванов И.И.")), {}));
        peer.waitForClose();
    });
    SocketConnection c;
    EXPECT_FALSE(c.isOpen());
    connect(c, server);
    c.connectToServer(); // already open: no second hello
    EXPECT_TRUE(c.isOpen());
    // The name comes from the hello reply that Peer::acceptHello sends.
    EXPECT_EQ(c.serverName(), QStringLiteral("stand-in"));

    QList<Value> args = {Value(QStringLiteral("admin")), Value(QStringLiteral("secret"))};
    // call takes args by reference and replaces them with the reply's args: the first becomes
    // ADMIN and the second null.
    EXPECT_EQ(c.call(QStringLiteral("DoLogin"), args), Value(1));
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0], Value(QStringLiteral("ADMIN")));
    EXPECT_TRUE(args[1].isNull());
    EXPECT_EQ(c.call(QStringLiteral("FIO")), Value(QStringLiteral("Иванов И.И.")));
    c.close();
    EXPECT_FALSE(c.isOpen());
    // The hello and both calls went over one connection; the repeated connectToServer did not open
    // another.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.failure(), QString());
}

TEST(SocketConnection, OpenFeedsSlicesAsTheyArrive)
{
    // 5 slices of 1000 rows give 5000 rows. The sink records begin, one rows call per slice, then
    // end, which makes kSlices + 2 calls.
    constexpr int kSlices = 5, kPerSlice = 1000;
    ScriptedServer server([](Peer &peer, int) {
        peer.acceptHello();
        const Request q = expectRequest(peer, Request::Op::Open);
        if (q.provider != u"dsBsnByFunc" || q.params.size() != 1 || q.params[0].first != u"@id_User")
            throw std::runtime_error("unexpected open");
        for (int s = 0; s < kSlices; ++s) {
            OpenReplyFrame f;
            f.id = q.id;
            if (s == 0)
                f.fields = kFields;
            for (int i = 0; i < kPerSlice; ++i)
                f.rows.append(
                    {Value(s * kPerSlice + i), i % 3 ? Value(QStringLiteral("Бизнес %1").arg(i)) : Value::null()});
            // Only the last frame has more false, and only that frame carries the output params.
            f.more = s + 1 < kSlices;
            if (!f.more)
                f.params = {{QStringLiteral("@RETURN_VALUE"), Value(0)}};
            // Sent in two parts, so that a frame arrives across several reads.
            const QByteArray bytes = encodeFrame(encodeOpenReplyFrame(f));
            // Three bytes is less than the four-byte length header, so the client must also join a
            // header that is split across reads.
            peer.sendRaw(bytes.left(3));
            peer.sendRaw(bytes.mid(3));
        }
        peer.waitForClose();
    });
    SocketConnection c;
    connect(c, server);
    RecordingSink sink;
    c.open(QStringLiteral("dsBsnByFunc"), {{QStringLiteral("@id_User"), Value(1)}}, sink);
    EXPECT_EQ(sink.calls.size(), kSlices + 2);
    EXPECT_EQ(sink.calls.front(), "begin");
    EXPECT_EQ(sink.calls.back(), "end");
    EXPECT_EQ(sink.fields, kFields);
    ASSERT_EQ(sink.rows.size(), kSlices * kPerSlice);
    // Ids run 0 to 4999 in order, so no slice was lost, repeated or reordered.
    for (int i = 0; i < sink.rows.size(); ++i)
        ASSERT_EQ(sink.rows[i][0], Value(i));
    EXPECT_TRUE(sink.rows[3][1].isNull());
    ASSERT_EQ(sink.params.size(), 1);
    EXPECT_EQ(sink.params[0].first, QStringLiteral("@RETURN_VALUE"));
    EXPECT_EQ(server.failure(), QString());
}

TEST(SocketConnection, ServerErrorsCarryTheMessageAndKeepTheConnection)
{
    ScriptedServer server([](Peer &peer, int) {
        peer.acceptHello();
        Request q = expectRequest(peer, Request::Op::Call);
        // The script answers the call with an error, the apply with a per-change error, and the
        // open with an access error; the connection has to survive all three.
        peer.send(encodeErrorReply(q.id, QStringLiteral("failed"), QStringLiteral("Неверное имя или пароль")));
        q = expectRequest(peer, Request::Op::Apply);
        if (q.changes.size() != 1 || q.changes[0].kind != Change::Kind::Delete || q.maxErrors != 0)
            throw std::runtime_error("unexpected apply");
        peer.send(encodeApplyReply(q.id, ApplyResult{0, {{0, QStringLiteral("Запись не найдена")}}}));
        q = expectRequest(peer, Request::Op::Open);
        peer.send(encodeErrorReply(q.id, QStringLiteral("access-denied"), QStringLiteral("У вас нет прав")));
        peer.waitForClose();
    });
    SocketConnection c;
    connect(c, server);
    try {
        c.call(QStringLiteral("DoLogin"));
        ADD_FAILURE() << "no error";
    } catch (const ServerError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("failed"));
        EXPECT_EQ(e.message(), QStringLiteral("Неверное имя или пароль"));
    }
    EXPECT_TRUE(c.isOpen());

    Change del;
    del.kind = Change::Kind::Delete;
    del.oldValues = {{QStringLiteral("id"), Value(5)}};
    const ApplyResult r = c.apply(QStringLiteral("dsGoods"), {}, {del}, 0);
    // A per-change failure comes back as data in ApplyResult, not as an exception.
    EXPECT_EQ(r.applied, 0);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].message, QStringLiteral("Запись не найдена"));

    RecordingSink sink;
    EXPECT_THROW(c.open(QStringLiteral("dsSecret"), {}, sink), ServerError);
    // The error arrives before any open-reply frame, so the sink never sees begin.
    EXPECT_TRUE(sink.calls.isEmpty());
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(server.failure(), QString());
}

TEST(SocketConnection, SinkFailureConsumesTheRestOfTheReply)
{
    ScriptedServer server([](Peer &peer, int) {
        peer.acceptHello();
        const Request q = expectRequest(peer, Request::Op::Open);
        // Three frames with more true, true, then false, each with one row.
        for (int s = 0; s < 3; ++s) {
            OpenReplyFrame f;
            f.id = q.id;
            if (s == 0)
                f.fields = kFields;
            f.rows = {{Value(s), Value(QStringLiteral("x"))}};
            f.more = s < 2;
            peer.send(encodeOpenReplyFrame(f));
        }
        const Request next = expectRequest(peer, Request::Op::Call);
        peer.send(encodeCallReply(next.id, Value(7), {}));
        peer.waitForClose();
    });
    SocketConnection c;
    connect(c, server);
    RecordingSink sink;
    // The sink refuses a slice after the first one. open raises the error only after reading the
    // last frame, so the server's next expectRequest finds the call.
    sink.refuseSlice = 1;
    EXPECT_THROW(c.open(QStringLiteral("dsGoods"), {}, sink), Error);
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.call(QStringLiteral("id_User")), Value(7)); // the stream is still in step
}

TEST(SocketConnection, TransportFailuresCloseTheConnection)
{
    struct Case {
        const char *name;
        std::function<void(Peer &, const Request &)> answer;
        const char *message;
    };
    // Each case breaks the first connection in its own way. Later connections get a normal reply,
    // so the test can reconnect and check that the connection works again.
    const Case cases[] = {
        {"closes mid-reply",
         [](Peer &peer, const Request &q) {
             const QByteArray frame = encodeFrame(encodeCallReply(q.id, Value(1), {}));
             // The last two bytes are dropped. When the script returns, the server closes the
             // socket, so the client reaches end of stream in mid-payload.
             peer.sendRaw(frame.left(frame.size() - 2));
         },
         "Сервер разорвал соединение"},
        {"closes before the header is complete",
         [](Peer &peer, const Request &) { peer.sendRaw(QByteArray("\0\0", 2)); }, "Сервер разорвал соединение"},
        {"never answers", [](Peer &peer, const Request &) { peer.waitForClose(); }, "Нет ответа от сервера 127.0.0.1:"},
        {"oversized frame", [](Peer &peer, const Request &) { peer.sendRaw(QByteArray::fromHex("04000001")); },
         "Неверный ответ сервера"},
        {"reply to another request",
         [](Peer &peer, const Request &q) { peer.send(encodeCallReply(q.id + 1, Value(1), {})); },
         "Неверный ответ сервера"},
        {"not CBOR", [](Peer &peer, const Request &) { peer.send("\xff\xff"); }, "Неверный ответ сервера"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Connection 0 gets the faulty answer and any later one gets "again", so that reply proves
        // connectToServer opened a new connection.
        ScriptedServer server([&](Peer &peer, int connection) {
            peer.acceptHello();
            const Request q = expectRequest(peer, Request::Op::Call);
            if (connection == 0)
                k.answer(peer, q);
            else
                peer.send(encodeCallReply(q.id, Value(QStringLiteral("again")), {}));
        });
        SocketConnection c;
        connect(c, server);
        c.setTimeout(300); // short only where the test waits for it
        // In the never-answers case the script sits in waitForClose until the client gives up
        // after its timeout and closes, which also frees the server to accept the reconnect.
        expectTransportError([&] { c.call(QStringLiteral("FIO")); }, QString::fromUtf8(k.message));
        c.setTimeout(5000);
        // Every transport failure leaves the connection closed, unlike the server errors in the
        // test above.
        EXPECT_FALSE(c.isOpen());
        // Nothing reconnects behind the caller's back...
        expectTransportError([&] { c.call(QStringLiteral("FIO")); }, QStringLiteral("Нет соединения с сервером"));
        // ...until it asks.
        c.connectToServer();
        EXPECT_EQ(c.call(QStringLiteral("FIO")), Value(QStringLiteral("again")));
        // No case makes a script throw, since each fault is produced by the server on purpose.
        EXPECT_EQ(server.failure(), QString());
    }
}

TEST(SocketConnection, UnreachableServer)
{
    // unusedPort gives a loopback port with no listener, so the connect is refused, and the
    // message names host, port and reason.
    SocketConnection c(QStringLiteral("127.0.0.1"), unusedPort());
    const QString prefix = QStringLiteral("Нет связи с сервером 127.0.0.1:%1: ").arg(c.port());
    expectTransportError([&] { c.connectToServer(); }, prefix + QStringLiteral("сервер отклонил соединение"));
    EXPECT_FALSE(c.isOpen());

    // Port 0 cannot be connected to; only the common prefix of the message is checked.
    c.setPort(0);
    expectTransportError([&] { c.connectToServer(); }, QStringLiteral("Нет связи с сервером"));
}

TEST(SocketConnection, HelloOfAnotherProtocolVersionIsRefused)
{
    ScriptedServer server([](Peer &peer, int) {
        const Request q = expectRequest(peer, Request::Op::Hello);
        // A hello reply that claims protocol 2 must make connectToServer fail and leave the
        // connection closed.
        peer.send(cborMap({{"id", cborUInt(q.id)}, {"ok", cborBool(true)}, {"protocol", cborUInt(2)}}));
        peer.waitForClose();
    });
    SocketConnection c(QStringLiteral("127.0.0.1"), server.port());
    expectTransportError([&] { c.connectToServer(); }, QStringLiteral("Сервер 127.0.0.1:"));
    EXPECT_FALSE(c.isOpen());
}
