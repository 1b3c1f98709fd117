/*
 * Tests the request and reply codecs: round trips of every request kind and value type, the exact
 * frame bytes of one call and its reply, and the ProtocolError code and id that decodeRequest
 * raises for each malformed request. Reply decoding is checked for keys in any order, unknown
 * keys, error replies that become ServerError, and replies that belong to another id.
 * OpenReplyReader is checked feeding a RecordingSink slice by slice, including a server failure, a
 * sink that refuses a slice, and field lists that are missing or repeated. Payloads that the
 * encoders would never produce are built by hand with cborMap, cbor and CborWriter.
 */
#include "frame.h"
#include "message.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::test;

namespace {

// One value of each kind the codec carries, with the empty Value() next to null, so that round
// trips show whether the two stay distinct.
const QList<Value> kEveryValue = {
    Value(),
    Value::null(),
    Value(true),
    Value(qint64(-9007199254740993)),
    Value(2.5),
    Value(QStringLiteral("Склад №1")),
    Value(DateTime::fromParts(2026, 3, 15, 23, 59, 59, 999)),
    Value::bytes(QByteArray("\0\1\2", 3)),
};

// Also used by the open-reply tests, where the sink must receive exactly this list.
const QList<FieldDesc> kFields = {
    {QStringLiteral("id"), FieldType::Integer, 0, true, true},
    {QStringLiteral("Name"), FieldType::String, 60, false, false},
};

// Checks type() apart from operator==, so a value that comes back as another type is reported even
// if the two compare equal. The index is streamed into each message to locate the element.
void expectSameValues(const QList<Value> &a, const QList<Value> &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].type(), b[i].type()) << i;
        EXPECT_EQ(a[i], b[i]) << i;
    }
}

// Named lists are compared pairwise in order, so a decoder that reorders parameters or change
// values fails.
void expectSameNamed(const NamedValues &a, const NamedValues &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].first, b[i].first);
        EXPECT_EQ(a[i].second.type(), b[i].second.type());
        EXPECT_EQ(a[i].second, b[i].second);
    }
}

} // namespace

TEST(Message, RequestsRoundTrip)
{
    Request hello;
    hello.id = 1;
    hello.client = QStringLiteral("vorlenta");

    Request call;
    // An id wider than 32 bits, to catch an id narrowed anywhere between encoding and decoding.
    call.id = 0xffffffffffULL;
    call.op = Request::Op::Call;
    call.method = QStringLiteral("DoLogin");
    call.args = kEveryValue;

    Request open;
    open.id = 7;
    open.op = Request::Op::Open;
    open.provider = QStringLiteral("dsBsnByFunc");
    // A null parameter next to an integer one, so null survives inside a named map as well as
    // inside args.
    open.params = {{QStringLiteral("@id_User"), Value(3)}, {QStringLiteral("@UID"), Value::null()}};

    // Apply starts from a copy of open, with its provider and params. maxErrors -1 is the lowest
    // value decodeRequest accepts, as the "maxErrors below -1" case in the next test shows.
    Request apply = open;
    apply.op = Request::Op::Apply;
    apply.maxErrors = -1;
    Change ins;
    // ins keeps the default kind and carries new values only, while del carries old values only.
    ins.newValues = {{QStringLiteral("Name"), Value(QStringLiteral("x"))}};
    Change upd;
    upd.kind = Change::Kind::Update;
    upd.oldValues = {{QStringLiteral("id"), Value(1)}, {QStringLiteral("Name"), Value::null()}};
    // An update whose new value is the empty Value() while an old one is null, so the two must
    // survive inside changes as well.
    upd.newValues = {{QStringLiteral("Name"), Value()}};
    Change del;
    del.kind = Change::Kind::Delete;
    del.oldValues = {{QStringLiteral("id"), Value(2)}};
    apply.changes = {ins, upd, del};

    // Fields that a request kind does not use are compared as well, so the decoder must leave them
    // at their defaults for that kind.
    for (const Request &q : {hello, call, open, apply}) {
        SCOPED_TRACE(opName(q.op).toStdString());
        const QByteArray payload = encodeRequest(q);
        // id and op lead, so that a reader can name the request early.
        EXPECT_EQ(payload.mid(1, 3), QByteArray("bid"));
        const Request r = decodeRequest(payload);
        EXPECT_EQ(r.id, q.id);
        EXPECT_EQ(r.op, q.op);
        EXPECT_EQ(r.protocol, q.protocol);
        EXPECT_EQ(r.client, q.client);
        EXPECT_EQ(r.method, q.method);
        expectSameValues(r.args, q.args);
        EXPECT_EQ(r.provider, q.provider);
        expectSameNamed(r.params, q.params);
        ASSERT_EQ(r.changes.size(), q.changes.size());
        for (qsizetype i = 0; i < q.changes.size(); ++i) {
            EXPECT_EQ(r.changes[i].kind, q.changes[i].kind);
            expectSameNamed(r.changes[i].oldValues, q.changes[i].oldValues);
            expectSameNamed(r.changes[i].newValues, q.changes[i].newValues);
        }
        // maxErrors is only compared for apply.
        if (q.op == Request::Op::Apply) {
            EXPECT_EQ(r.maxErrors, q.maxErrors);
        }
    }
}

TEST(Message, ExactBytesOfACallAndItsReply)
{
    // The worked example of the protocol document.
    Request q;
    q.id = 2;
    q.op = Request::Op::Call;
    q.method = QStringLiteral("FIO");
    EXPECT_EQ(encodeFrame(encodeRequest(q)).toHex(' '),
              QByteArray("00 00 00 1e a4 62 69 64 02 62 6f 70 64 63 61 6c 6c 66 6d 65 74 68 6f 64 63 46 49 "
                         "4f 64 61 72 67 73 80"));
    // The same holds for the reply: 0x2a = 42 payload bytes. Its keys come in the order id, ok,
    // result, args.
    EXPECT_EQ(encodeFrame(encodeCallReply(2, Value(QStringLiteral("Иванов И.И.")), {})).toHex(' '),
              QByteArray("00 00 00 2a a4 62 69 64 02 62 6f 6b f5 66 72 65 73 75 6c 74 73 d0 98 d0 b2 d0 b0 "
                         "d0 bd d0 be d0 b2 20 d0 98 2e d0 98 2e 64 61 72 67 73 80"));
}

TEST(Message, BadRequestsAreRefusedWithCodeAndId)
{
    const QByteArray callOk = encodeRequest([] {
        Request q;
        q.id = 5;
        q.op = Request::Op::Call;
        q.method = QStringLiteral("FIO");
        return q;
    }());
    struct Case {
        const char *name;
        QByteArray payload;
        const char *code;
        quint64 id;
    };
    // Each case gives the expected error code and the id the error must carry: 0 where no id could
    // be read, otherwise the id already decoded from the payload. bad-frame marks CBOR that cannot
    // be read as a request map at all; bad-request marks a readable map with the wrong contents.
    const Case cases[] = {
        {"empty", QByteArray(), "bad-frame", 0},
        // A malformed frame still names the id read before the fault.
        {"truncated", callOk.left(callOk.size() - 2), "bad-frame", 5},
        {"trailing bytes", callOk + '\0', "bad-frame", 5},
        {"array", cbor([](CborWriter &w) { w.writeArrayHeader(0); }), "bad-frame", 0},
        {"huge count", QByteArray::fromHex("bbffffffffffffffff"), "bad-frame", 0},
        {"no op", cborMap({{"id", cborUInt(9)}}), "bad-request", 9},
        {"unknown op", cborMap({{"op", cborText(QStringLiteral("drop"))}, {"id", cborUInt(9)}}), "bad-request", 9},
        {"negative id",
         cborMap({{"id", cbor([](CborWriter &w) { w.writeInt(-1); })},
                  {"op", cborText(QStringLiteral("hello"))},
                  {"protocol", cborUInt(1)}}),
         "bad-request", 0},
        {"call without method", cborMap({{"id", cborUInt(3)}, {"op", cborText(QStringLiteral("call"))}}), "bad-request",
         3},
        {"args not an array",
         cborMap({{"id", cborUInt(3)},
                  {"op", cborText(QStringLiteral("call"))},
                  {"method", cborText(QStringLiteral("FIO"))},
                  {"args", cborUInt(1)}}),
         "bad-request", 3},
        {"duplicate key",
         cborMap({{"id", cborUInt(4)},
                  {"op", cborText(QStringLiteral("call"))},
                  {"method", cborText(QStringLiteral("a"))},
                  {"method", cborText(QStringLiteral("b"))}}),
         "bad-request", 4},
        {"unsupported tag in params",
         cborMap({{"id", cborUInt(6)},
                  {"op", cborText(QStringLiteral("open"))},
                  {"provider", cborText(QStringLiteral("p"))},
                  {"params", cborMap({{"@a", cbor([](CborWriter &w) {
                                           // CBOR tag 1 over an integer is well-formed CBOR but a
                                           // tag that params does not accept, so the code is
                                           // bad-request rather than bad-frame.
                                           w.writeTag(1);
                                           w.writeUInt(0);
                                       })}})}}),
         "bad-request", 6},
        {"unknown change kind",
         cborMap({{"id", cborUInt(8)},
                  {"op", cborText(QStringLiteral("apply"))},
                  {"provider", cborText(QStringLiteral("p"))},
                  {"changes", cbor([](CborWriter &w) {
                       // An array holding one change map whose kind is a text outside the known
                       // kinds.
                       w.writeArrayHeader(1);
                       w.writeMapHeader(1);
                       w.writeTextUtf8("kind");
                       w.writeTextUtf8("merge");
                   })}}),
         "bad-request", 8},
        {"maxErrors below -1",
         cborMap({{"id", cborUInt(8)},
                  {"op", cborText(QStringLiteral("apply"))},
                  {"provider", cborText(QStringLiteral("p"))},
                  {"changes", cbor([](CborWriter &w) { w.writeArrayHeader(0); })},
                  {"maxErrors", cbor([](CborWriter &w) { w.writeInt(-2); })}}),
         "bad-request", 8},
    };
    // A case that decodes without throwing is reported as accepted. An exception of another type
    // escapes the handler, and gtest reports it as a failure of the whole test. Every refusal must
    // also carry a non-empty message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            decodeRequest(c.payload);
            ADD_FAILURE() << "accepted";
        } catch (const ProtocolError &e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(c.code));
            EXPECT_EQ(e.id(), c.id);
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(Message, UnknownKeysAndIndefiniteMapsAreAccepted)
{
    // An indefinite-length map closed by a break, with an unknown key first and the known keys in
    // an order the encoder does not use. The decoder has to skip the unknown array value whole to
    // reach the keys after it.
    QByteArray payload;
    CborWriter w(payload);
    w.writeIndefiniteMap();
    w.writeTextUtf8("future");
    w.writeArrayHeader(1);
    w.writeNull();
    w.writeTextUtf8("op");
    w.writeTextUtf8("open");
    w.writeTextUtf8("provider");
    w.writeTextUtf8("dsGetBusiness");
    w.writeTextUtf8("id");
    w.writeUInt(12);
    w.writeBreak();
    const Request q = decodeRequest(payload);
    EXPECT_EQ(q.id, 12u);
    EXPECT_EQ(q.op, Request::Op::Open);
    // params stays empty because the map has no params key, and that absence is not an error for
    // open.
    EXPECT_TRUE(q.params.isEmpty());
}

TEST(Message, CallReplyInAnyKeyOrder)
{
    // The keys come in the reverse of the order that encodeCallReply writes (id, ok, result,
    // args), with an extra key among them, so the decoder must not depend on key order.
    const QByteArray payload = cborMap({
        {"args", cbor([](CborWriter &w) {
             w.writeArrayHeader(2);
             w.writeInt(1);
             w.writeTextUtf8("out");
         })},
        {"extra", cborText(QStringLiteral("ignored"))},
        {"result", cborUInt(1)},
        {"ok", cborBool(true)},
        {"id", cborUInt(42)},
    });
    // The second argument is the id the caller expects. A reply with another id is a
    // ProtocolError, as the malformed cases below show.
    const CallReply r = decodeCallReply(payload, 42);
    EXPECT_EQ(r.result, Value(1));
    ASSERT_TRUE(r.args.has_value());
    expectSameValues(*r.args, {Value(1), Value(QStringLiteral("out"))});

    // A null result, together with every value kind as written-back args.
    const CallReply roundTrip = decodeCallReply(encodeCallReply(3, Value::null(), kEveryValue), 3);
    EXPECT_TRUE(roundTrip.result.isNull());
    expectSameValues(*roundTrip.args, kEveryValue);

    // Two changes applied and one per-change error at index 1; the message text must come back
    // unchanged.
    const ApplyResult ar = decodeApplyReply(
        encodeApplyReply(4, ApplyResult{2, {{1, QStringLiteral("Запись изменена другим пользователем")}}}), 4);
    EXPECT_EQ(ar.applied, 2);
    ASSERT_EQ(ar.errors.size(), 1);
    EXPECT_EQ(ar.errors[0].index, 1);
    EXPECT_EQ(ar.errors[0].message, QStringLiteral("Запись изменена другим пользователем"));
}

TEST(Message, ErrorRepliesBecomeServerErrors)
{
    const QString text = QStringLiteral("Неизвестный метод \"Foo\"");
    for (quint64 id : {quint64(7), quint64(0)}) { // 0: the server could not read our id
        try {
            // Id 0 is accepted here, while the id-8 error reply below is refused. An error reply
            // for another non-zero id therefore counts as a protocol fault, not as the server's
            // answer.
            decodeCallReply(encodeErrorReply(id, QStringLiteral("unknown-method"), text), 7);
            ADD_FAILURE() << "no error";
        } catch (const ServerError &e) {
            EXPECT_EQ(e.code(), QStringLiteral("unknown-method"));
            EXPECT_EQ(e.message(), text);
        }
    }
}

TEST(Message, MalformedRepliesAreProtocolErrors)
{
    const QByteArray good = encodeCallReply(7, Value(1), {});
    // Each payload must raise ProtocolError and not ServerError. In particular, an error reply for
    // id 8 belongs to another request, so its server error must not surface for request 7.
    const QByteArray cases[] = {
        QByteArray(),
        good.left(good.size() - 1),
        good + '\x01',
        encodeCallReply(8, Value(1), {}), // someone else's reply
        encodeErrorReply(8, QStringLiteral("failed"), QStringLiteral("x")),
        cborMap({{"id", cborUInt(7)}, {"result", cborUInt(1)}}), // no "ok"
        cborMap({{"id", cborUInt(7)}, {"ok", cborUInt(1)}}),     // "ok" not a boolean
        cborMap({{"ok", cborBool(true)}}),                       // no id
        QByteArray::fromHex("a2626964076f6b"),                   // map cut inside a key
    };
    for (const QByteArray &payload : cases) {
        SCOPED_TRACE(payload.toHex().toStdString());
        EXPECT_THROW(decodeCallReply(payload, 7), ProtocolError);
    }
    // An ok apply reply with nothing but its id is refused as well.
    EXPECT_THROW(decodeApplyReply(cborMap({{"id", cborUInt(7)}, {"ok", cborBool(true)}}), 7), ProtocolError);
}

TEST(Message, OpenReplyInSlices)
{
    // Three frames: the first carries the fields and one row, the second two rows, and the last no
    // rows but the output params with more false. feed returns true while more frames are due. The
    // sink records begin once, then one rows:N per frame, including rows:0 for the last, then end.
    RecordingSink sink;
    OpenReplyReader reader(9, sink);
    OpenReplyFrame f;
    f.id = 9;
    f.fields = kFields;
    f.rows = {{Value(1), Value(QStringLiteral("a"))}};
    f.more = true;
    EXPECT_TRUE(reader.feed(encodeOpenReplyFrame(f)));
    // Later frames leave fields out; sending them again is refused, as OpenReplyFailures shows.
    f.fields.reset();
    f.rows = {{Value(2), Value::null()}, {Value(3), Value()}};
    EXPECT_TRUE(reader.feed(encodeOpenReplyFrame(f)));
    f.rows = {};
    f.more = false;
    f.params = {{QStringLiteral("@RETURN_VALUE"), Value(0)}};
    EXPECT_FALSE(reader.feed(encodeOpenReplyFrame(f)));
    EXPECT_TRUE(reader.finished());

    EXPECT_EQ(sink.calls, QByteArrayList({"begin", "rows:1", "rows:2", "rows:0", "end"}));
    EXPECT_EQ(sink.fields, kFields);
    ASSERT_EQ(sink.rows.size(), 3);
    // Row 1 holds null and row 2 the empty Value(); the sink must keep the two apart.
    EXPECT_TRUE(sink.rows[1][1].isNull());
    EXPECT_TRUE(sink.rows[2][1].isEmpty());
    expectSameNamed(sink.params, f.params);
}

TEST(Message, OpenReplyWithRowsBeforeFieldsAndHead)
{
    // A single frame without a more key ends the reply, so feed returns false at once. rows
    // precedes fields and ok in the map, yet the sink still sees begin before rows:1, so rows are
    // not forwarded in key order.
    RecordingSink sink;
    OpenReplyReader reader(2, sink);
    const QByteArray payload = cborMap({
        {"rows", cborRows({{Value(1), Value(QStringLiteral("x"))}})},
        {"params", cborMap({})},
        {"fields", cborFields(kFields)},
        {"ok", cborBool(true)},
        {"id", cborUInt(2)},
    });
    EXPECT_FALSE(reader.feed(payload));
    EXPECT_EQ(sink.calls, QByteArrayList({"begin", "rows:1", "end"}));
    ASSERT_EQ(sink.rows.size(), 1);
    EXPECT_EQ(sink.rows[0][1], Value(QStringLiteral("x")));
}

TEST(Message, OpenReplyFailures)
{
    OpenReplyFrame first;
    first.id = 4;
    first.fields = kFields;
    first.rows = {{Value(1), Value(QStringLiteral("a"))}};
    first.more = true;
    OpenReplyFrame next;
    next.id = 4;
    next.rows = first.rows;
    next.more = true;
    OpenReplyFrame last;
    last.id = 4;
    last.rows = first.rows;

    { // the server fails after a slice: ServerError ends the reply, no endPacket
        RecordingSink sink;
        OpenReplyReader reader(4, sink);
        reader.feed(encodeOpenReplyFrame(first));
        // The error frame ends the reply: finished() is true and the sink never gets end.
        EXPECT_THROW(reader.feed(encodeErrorReply(4, QStringLiteral("internal"), QStringLiteral("Сбой"))), ServerError);
        EXPECT_TRUE(reader.finished());
        EXPECT_EQ(sink.calls, QByteArrayList({"begin", "rows:1"}));
    }
    { // the sink refuses a slice: the rest of the reply is consumed, then its error is raised
        RecordingSink sink;
        // With refuseSlice = 0 the sink fails on its first slice, so not even rows:1 is recorded.
        // The reader still reads the remaining frames and raises the sink's error only on the last
        // one, which keeps the stream in step.
        sink.refuseSlice = 0;
        OpenReplyReader reader(4, sink);
        EXPECT_TRUE(reader.feed(encodeOpenReplyFrame(first)));
        EXPECT_TRUE(reader.feed(encodeOpenReplyFrame(next)));
        try {
            reader.feed(encodeOpenReplyFrame(last));
            ADD_FAILURE() << "sink error lost";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("sink refused"));
        }
        EXPECT_TRUE(reader.finished());
        EXPECT_EQ(sink.calls, QByteArrayList({"begin"}));
    }
    { // no fields in the first frame
        RecordingSink sink;
        OpenReplyReader reader(4, sink);
        // A first frame without fields throws before the sink sees begin.
        EXPECT_THROW(reader.feed(encodeOpenReplyFrame(next)), ProtocolError);
        EXPECT_TRUE(sink.calls.isEmpty());
    }
    { // fields again in a later frame, and a frame of another request
        RecordingSink sink;
        OpenReplyReader reader(4, sink);
        reader.feed(encodeOpenReplyFrame(first));
        // Fields repeated in a second frame are refused, and a reader waiting for id 5 refuses a
        // frame of id 4.
        EXPECT_THROW(reader.feed(encodeOpenReplyFrame(first)), ProtocolError);
        OpenReplyReader other(5, sink);
        EXPECT_THROW(other.feed(encodeOpenReplyFrame(first)), ProtocolError);
    }
}
