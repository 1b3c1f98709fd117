// Writes the seed corpus of the fuzz targets: small valid and broken samples of each input.
// Usage: fuzz_make_corpus DIR   (writes DIR/fuzz_frame/* and DIR/fuzz_datasetfile/*)
#include "frame.h"
#include "message.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace vl;

namespace {

// Output directory from the command line. put writes every seed below it.
QString g_root;

// Creates DIR/target if needed and writes one seed file. Any failure to open or to write every
// byte ends the program with status 1.
void put(const char *target, const char *name, const QByteArray &bytes)
{
    QDir().mkpath(g_root + u'/' + QString::fromLatin1(target));
    QFile f(g_root + u'/' + QString::fromLatin1(target) + u'/' + QString::fromLatin1(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

// Runs write against a CborWriter over a fresh buffer and returns the bytes. It is used for seeds
// built by hand rather than by an encoder.
template <class F>
QByteArray cbor(F &&write)
{
    QByteArray out;
    CborWriter w(out);
    write(w);
    return out;
}

// One sample of each value kind, used both as call arguments and as call reply values.
const QList<Value> kValues = {
    Value(),
    Value::null(),
    Value(true),
    Value(qint64(-5)),
    Value(qint64(1) << 40),
    Value(0.1),
    Value(QStringLiteral("Товар \"А\"")),
    Value(DateTime::fromParts(2026, 3, 15, 23, 59, 59, 999)),
    Value::bytes(QByteArray("\x00\xff", 2)),
};

// Field descriptions in the same column order as the values that rows() produces.
const QList<FieldDesc> kFields = {
    {QStringLiteral("id"), FieldType::AutoInc, 0, true, false},
    {QStringLiteral("Name"), FieldType::String, 60, false, true},
    {QStringLiteral("Price"), FieldType::Currency, 0, false, false},
    {QStringLiteral("Date"), FieldType::DateTime, 0, false, false},
    {QStringLiteral("Flag"), FieldType::Boolean, 0, false, false},
};

// Builds n rows that match kFields: odd rows have a null Name, and every third row, starting at
// row 0, has Flag true. For example, i=1 gives 2, null, 1.25, 2025-02-02, false.
QList<QList<Value>> rows(int n)
{
    QList<QList<Value>> out;
    for (int i = 0; i < n; ++i)
        out.append({Value(i + 1), i % 2 ? Value::null() : Value(QStringLiteral("Строка %1").arg(i)), Value(i * 1.25),
                    Value(DateTime::fromParts(2025, 1 + i % 12, 1 + i)), Value(i % 3 == 0)});
    return out;
}

// Writes the fuzz_frame seeds: one framed request per operation, replies of each kind, single- and
// multi-frame open replies, and samples broken at the framing or CBOR level.
void frameSeeds()
{
    Request hello;
    hello.id = 1;
    hello.client = QStringLiteral("vorlenta");
    Request call;
    call.id = 1;
    call.op = Request::Op::Call;
    call.method = QStringLiteral("Rights_GetUserRights");
    call.args = kValues;
    Request open;
    open.id = 1;
    open.op = Request::Op::Open;
    open.provider = QStringLiteral("dsBsnByFunc");
    open.params = {{QStringLiteral("@id_User"), Value(1)}, {QStringLiteral("@UID"), Value::null()}};
    // apply copies open's id, provider and params and changes only op, so the apply seed targets
    // the same provider.
    Request apply = open;
    apply.op = Request::Op::Apply;
    // ins keeps Change's default kind, so only upd and del set kind explicitly.
    Change ins, upd, del;
    ins.newValues = {{QStringLiteral("Name"), Value(QStringLiteral("новый"))}};
    upd.kind = Change::Kind::Update;
    upd.oldValues = {{QStringLiteral("id"), Value(3)}, {QStringLiteral("Name"), Value::null()}};
    upd.newValues = {{QStringLiteral("Name"), Value(QStringLiteral("x"))}};
    del.kind = Change::Kind::Delete;
    del.oldValues = {{QStringLiteral("id"), Value(4)}};
    apply.changes = {ins, upd, del};
    apply.maxErrors = -1;

    put("fuzz_frame", "req_hello", encodeFrame(encodeRequest(hello)));
    put("fuzz_frame", "req_call", encodeFrame(encodeRequest(call)));
    put("fuzz_frame", "req_open", encodeFrame(encodeRequest(open)));
    put("fuzz_frame", "req_apply", encodeFrame(encodeRequest(apply)));
    // Three frames concatenated in one file make the decoder handle consecutive frames in one
    // stream.
    put("fuzz_frame", "session",
        encodeFrame(encodeRequest(hello)) + encodeFrame(encodeRequest(call)) + encodeFrame(encodeRequest(open)));

    put("fuzz_frame", "rep_hello", encodeFrame(encodeHelloReply(1, QStringLiteral("vorlenta-server 0.1"))));
    put("fuzz_frame", "rep_call", encodeFrame(encodeCallReply(1, Value(1), kValues)));
    put("fuzz_frame", "rep_error",
        encodeFrame(
            encodeErrorReply(1, QStringLiteral("access-denied"), QStringLiteral("У вас нет прав на операцию"))));
    put("fuzz_frame", "rep_apply",
        encodeFrame(encodeApplyReply(1, ApplyResult{2, {{1, QStringLiteral("Запись не найдена")}}})));

    OpenReplyFrame single;
    single.id = 1;
    single.fields = kFields;
    single.rows = rows(3);
    single.params = {{QStringLiteral("@RETURN_VALUE"), Value(0)}};
    put("fuzz_frame", "rep_open_single", encodeFrame(encodeOpenReplyFrame(single)));

    // Three frames of one reply: only the first carries fields, and every frame except the last
    // sets more.
    QByteArray multi;
    for (int s = 0; s < 3; ++s) {
        OpenReplyFrame f;
        f.id = 1;
        if (s == 0)
            f.fields = kFields;
        f.rows = rows(2);
        f.more = s < 2;
        multi += encodeFrame(encodeOpenReplyFrame(f));
    }
    put("fuzz_frame", "rep_open_multi", multi);

    // A hand-written indefinite-length map with rows before fields and id last, so the open-reply
    // reader cannot depend on key order or on definite lengths.
    const QByteArray reordered = cbor([](CborWriter &w) {
        w.writeIndefiniteMap();
        w.writeTextUtf8("rows");
        w.writeIndefiniteArray();
        for (const auto &row : rows(2)) {
            w.writeArrayHeader(quint64(row.size()));
            for (const auto &v : row)
                writeValue(w, v);
        }
        w.writeBreak();
        w.writeTextUtf8("fields");
        writeFieldDescs(w, kFields);
        w.writeTextUtf8("ok");
        w.writeBool(true);
        w.writeTextUtf8("id");
        w.writeUInt(1);
        w.writeBreak();
    });
    put("fuzz_frame", "rep_open_reordered", encodeFrame(reordered));
    // A slice with more set, followed by an error reply, so the stream fails partway through an
    // open.
    OpenReplyFrame first = single;
    first.more = true;
    put("fuzz_frame", "rep_open_error_mid",
        encodeFrame(encodeOpenReplyFrame(first))
            + encodeFrame(encodeErrorReply(1, QStringLiteral("internal"), QStringLiteral("Сбой"))));

    const QByteArray callFrame = encodeFrame(encodeRequest(call));
    // Cuts the last three bytes off a valid call frame, so the frame ends early.
    put("fuzz_frame", "bad_truncated", callFrame.left(callFrame.size() - 3));
    put("fuzz_frame", "bad_oversized", QByteArray::fromHex("04000001a0"));
    put("fuzz_frame", "bad_not_map", encodeFrame(cbor([](CborWriter &w) {
            w.writeArrayHeader(1);
            w.writeUInt(1);
        })));
    put("fuzz_frame", "bad_huge_count", encodeFrame(QByteArray::fromHex("bb7fffffffffffffff")));
    put("fuzz_frame", "bad_deep", encodeFrame(QByteArray(300, '\x81') + '\x00'));
    // A call request whose single argument is a tag-0 date string with the month, day and time all
    // out of range.
    put("fuzz_frame", "bad_date", encodeFrame(cbor([](CborWriter &w) {
            w.writeMapHeader(3);
            w.writeTextUtf8("id");
            w.writeUInt(1);
            w.writeTextUtf8("op");
            w.writeTextUtf8("call");
            w.writeTextUtf8("args");
            w.writeArrayHeader(1);
            w.writeTag(0);
            w.writeTextUtf8("2026-13-45T25:61:61.999Z");
        })));
}

// Builds a dataset file by hand: the self-describe tag, then a four-entry map of format, version,
// fields and rows. version and format are parameters so the bad-header seeds can reuse it.
QByteArray datasetPacket(const QList<FieldDesc> &fields, const QList<QList<Value>> &rs, int version = 1,
                         const char *format = "vorlenta-dataset")
{
    return cbor([&](CborWriter &w) {
        w.writeTag(kSelfDescribeTag);
        w.writeMapHeader(4);
        w.writeTextUtf8("format");
        w.writeTextUtf8(std::string_view(format));
        w.writeTextUtf8("version");
        w.writeInt(version);
        w.writeTextUtf8("fields");
        writeFieldDescs(w, fields);
        w.writeTextUtf8("rows");
        w.writeArrayHeader(quint64(rs.size()));
        for (const auto &row : rs) {
            w.writeArrayHeader(quint64(row.size()));
            for (const auto &v : row)
                writeValue(w, v);
        }
    });
}

// Writes the fuzz_datasetfile seeds: valid packets, then packets each broken in one way.
void datasetSeeds()
{
    const QByteArray good = datasetPacket(kFields, rows(5));
    put("fuzz_datasetfile", "ok_rows", good);
    put("fuzz_datasetfile", "ok_empty", datasetPacket(kFields, {}));
    QList<FieldDesc> every;
    // One field per FieldType from 0 up to Blob, cast from consecutive ints. Only String gets a
    // size, 10.
    for (int t = 0; t <= int(FieldType::Blob); ++t)
        every.append(
            {QStringLiteral("f%1").arg(t), FieldType(t), FieldType(t) == FieldType::String ? 10 : 0, false, false});
    QList<Value> nulls, empties;
    for (int t = 0; t <= int(FieldType::Blob); ++t) {
        nulls.append(Value::null());
        empties.append(Value());
    }
    // Two rows over every field type: the first all nulls, the second all empty values.
    put("fuzz_datasetfile", "ok_every_type_null_and_empty", datasetPacket(every, {nulls, empties}));
    put("fuzz_datasetfile", "bad_truncated", good.left(good.size() / 2));
    // mid(3) drops the three leading bytes that hold the self-describe tag, which leaves the map
    // untagged.
    put("fuzz_datasetfile", "bad_no_tag", good.mid(3));
    put("fuzz_datasetfile", "bad_version", datasetPacket(kFields, rows(1), 2));
    put("fuzz_datasetfile", "bad_format", datasetPacket(kFields, rows(1), 1, "something-else"));
    // A row holding one value where five fields are described.
    put("fuzz_datasetfile", "bad_row_width", datasetPacket(kFields, {{Value(1)}}));
    put("fuzz_datasetfile", "bad_value_type",
        datasetPacket(kFields,
                      {{Value(QStringLiteral("x")), Value(1), Value(true), Value(1.5), Value(QStringLiteral("y"))}}));
    // Plain semicolon-separated text, not CBOR at all.
    put("fuzz_datasetfile", "bad_text", QByteArray("id;Name\n1;x\n"));
}

} // namespace

// Takes exactly one argument, the corpus root. Wrong usage exits with status 2, which is distinct
// from status 1 for a write failure.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    frameSeeds();
    datasetSeeds();
    return 0;
}
