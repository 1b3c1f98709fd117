#include "wire.h"

#include "cbor.h"
#include "frame.h"

#include <cstring>

namespace vl::server {

namespace {

[[noreturn]] void badRequest(quint64 id, const QString &message)
{
    throw WireError{id, false, message};
}

QString readTextField(CborReader &r, quint64 id, const char *key)
{
    if (r.peekType() != CborReader::Type::Text)
        badRequest(id, QStringLiteral("Поле \"%1\" должно быть текстом").arg(QLatin1String(key)));
    return r.readText();
}

qint64 readIntField(CborReader &r, quint64 id, const char *key)
{
    const auto t = r.peekType();
    if (t != CborReader::Type::UInt && t != CborReader::Type::NegInt)
        badRequest(id, QStringLiteral("Поле \"%1\" должно быть целым числом").arg(QLatin1String(key)));
    return r.readInt();
}

// Counts of definite containers; indefinite ones are read until their break.
template <class F>
void forEachInArray(CborReader &r, F &&f)
{
    const qint64 n = r.readArrayHeader();
    for (qint64 i = 0; n < 0 ? !r.atBreak() : i < n; ++i)
        f();
    if (n < 0)
        r.readBreak();
}

template <class F>
void forEachInMap(CborReader &r, F &&f)
{
    const qint64 n = r.readMapHeader();
    for (qint64 i = 0; n < 0 ? !r.atBreak() : i < n; ++i)
        f();
    if (n < 0)
        r.readBreak();
}

NamedValues readNamedValues(CborReader &r, quint64 id, const char *key)
{
    if (r.peekType() != CborReader::Type::Map)
        badRequest(id, QStringLiteral("Поле \"%1\" должно быть словарем").arg(QLatin1String(key)));
    NamedValues out;
    forEachInMap(r, [&] {
        const QString name = readTextField(r, id, key);
        out.append({name, readValue(r)});
    });
    return out;
}

Change readChange(CborReader &r, quint64 id)
{
    if (r.peekType() != CborReader::Type::Map)
        badRequest(id, QStringLiteral("Изменение должно быть словарем"));
    Change c;
    bool haveKind = false;
    forEachInMap(r, [&] {
        const QString key = readTextField(r, id, "changes");
        if (key == u"kind") {
            const QString kind = readTextField(r, id, "kind");
            if (kind == u"insert")
                c.kind = Change::Kind::Insert;
            else if (kind == u"update")
                c.kind = Change::Kind::Update;
            else if (kind == u"delete")
                c.kind = Change::Kind::Delete;
            else
                badRequest(id, QStringLiteral("Неизвестный вид изменения: %1").arg(kind));
            haveKind = true;
        } else if (key == u"old") {
            c.oldValues = readNamedValues(r, id, "old");
        } else if (key == u"new") {
            c.newValues = readNamedValues(r, id, "new");
        } else {
            r.skip();
        }
    });
    if (!haveKind)
        badRequest(id, QStringLiteral("Изменение без поля \"kind\""));
    return c;
}

// Best effort: the id of a payload that is not well-formed, from the keys read before the fault.
quint64 salvageId(const QByteArray &payload)
{
    quint64 id = 0;
    try {
        CborReader r(payload);
        if (r.peekType() != CborReader::Type::Map)
            return 0;
        forEachInMap(r, [&] {
            if (r.peekType() != CborReader::Type::Text) {
                r.skip();
                r.skip();
                return;
            }
            if (r.readText() == u"id" && r.peekType() == CborReader::Type::UInt) {
                id = r.readUInt();
                return;
            }
            r.skip();
        });
    } catch (const CborError &) {
    }
    return id;
}

void writeKey(CborWriter &w, const char *key) { w.writeTextUtf8(key, qsizetype(std::strlen(key))); }

void writeHead(CborWriter &w, quint64 id, bool ok, int pairs)
{
    w.writeMapHeader(quint64(pairs));
    writeKey(w, "id");
    w.writeUInt(id);
    writeKey(w, "ok");
    w.writeBool(ok);
}

void writeNamedValues(CborWriter &w, const NamedValues &values)
{
    w.writeMapHeader(quint64(values.size()));
    for (const auto &[name, value] : values) {
        w.writeText(name);
        writeValue(w, value);
    }
}

} // namespace

Request parseRequest(const QByteArray &payload)
{
    // Well-formedness first: a bounded-depth walk over the whole item, which also guards the
    // recursive value reader below.
    bool wellFormed = false;
    bool isMap = false;
    try {
        CborReader r(payload);
        isMap = r.peekType() == CborReader::Type::Map;
        r.skip();
        wellFormed = r.atEnd();
    } catch (const CborError &) {
    }
    if (!wellFormed || !isMap) {
        throw WireError{salvageId(payload), true,
                        !wellFormed ? QStringLiteral("Кадр не является корректным CBOR")
                                    : QStringLiteral("Кадр должен содержать словарь")};
    }

    Request q;
    bool haveId = false;
    // Keys may come in any order: read the id first so that every later error can carry it.
    q.id = salvageId(payload);
    haveId = q.id != 0;
    CborReader r(payload);
    try {
        forEachInMap(r, [&] {
            if (r.peekType() != CborReader::Type::Text)
                badRequest(q.id, QStringLiteral("Ключи запроса должны быть текстом"));
            const QString key = r.readText();
            if (key == u"id") {
                if (r.peekType() != CborReader::Type::UInt)
                    badRequest(0, QStringLiteral("Поле \"id\" должно быть целым числом без знака"));
                q.id = r.readUInt();
                haveId = true;
            } else if (key == u"op") {
                q.op = readTextField(r, q.id, "op");
            } else if (key == u"protocol") {
                q.protocol = readIntField(r, q.id, "protocol");
            } else if (key == u"client") {
                q.client = readTextField(r, q.id, "client");
            } else if (key == u"method") {
                q.method = readTextField(r, q.id, "method");
            } else if (key == u"args") {
                if (r.peekType() != CborReader::Type::Array)
                    badRequest(q.id, QStringLiteral("Поле \"args\" должно быть массивом"));
                forEachInArray(r, [&] { q.args.append(readValue(r)); });
            } else if (key == u"provider") {
                q.provider = readTextField(r, q.id, "provider");
            } else if (key == u"params") {
                q.params = readNamedValues(r, q.id, "params");
            } else if (key == u"changes") {
                if (r.peekType() != CborReader::Type::Array)
                    badRequest(q.id, QStringLiteral("Поле \"changes\" должно быть массивом"));
                forEachInArray(r, [&] { q.changes.append(readChange(r, q.id)); });
            } else if (key == u"maxErrors") {
                q.maxErrors = readIntField(r, q.id, "maxErrors");
            } else {
                r.skip();
            }
        });
    } catch (const CborError &e) {
        // Well-formed but not what a value may be (an unknown tag, a bad date-time text).
        badRequest(q.id, e.message());
    }
    if (!haveId)
        badRequest(0, QStringLiteral("Запрос без поля \"id\""));
    if (q.op.isEmpty())
        badRequest(q.id, QStringLiteral("Запрос без поля \"op\""));
    if (q.op == u"call" && q.method.isEmpty())
        badRequest(q.id, QStringLiteral("Запрос call без поля \"method\""));
    if ((q.op == u"open" || q.op == u"apply") && q.provider.isEmpty())
        badRequest(q.id, QStringLiteral("Запрос %1 без поля \"provider\"").arg(q.op));
    if (q.op != u"hello" && q.op != u"call" && q.op != u"open" && q.op != u"apply")
        badRequest(q.id, QStringLiteral("Неизвестная операция: %1").arg(q.op));
    return q;
}

QByteArray errorReply(quint64 id, const QString &code, const QString &message)
{
    QByteArray out;
    CborWriter w(out);
    writeHead(w, id, false, 3);
    writeKey(w, "error");
    w.writeMapHeader(2);
    writeKey(w, "code");
    w.writeText(code);
    writeKey(w, "message");
    w.writeText(message);
    return out;
}

QByteArray helloReply(quint64 id, const QString &server)
{
    QByteArray out;
    CborWriter w(out);
    writeHead(w, id, true, 4);
    writeKey(w, "protocol");
    w.writeInt(kProtocolVersion);
    writeKey(w, "server");
    w.writeText(server);
    return out;
}

QByteArray callReply(quint64 id, const Value &result, const QList<Value> &args)
{
    QByteArray out;
    CborWriter w(out);
    writeHead(w, id, true, 4);
    writeKey(w, "result");
    writeValue(w, result);
    writeKey(w, "args");
    w.writeArrayHeader(quint64(args.size()));
    for (const Value &v : args)
        writeValue(w, v);
    return out;
}

QByteArray applyReply(quint64 id, const ApplyResult &result)
{
    QByteArray out;
    CborWriter w(out);
    writeHead(w, id, true, 4);
    writeKey(w, "applied");
    w.writeInt(result.applied);
    writeKey(w, "errors");
    w.writeArrayHeader(quint64(result.errors.size()));
    for (const auto &e : result.errors) {
        w.writeMapHeader(2);
        writeKey(w, "index");
        w.writeInt(e.index);
        writeKey(w, "message");
        w.writeText(e.message);
    }
    return out;
}

QByteArray openFrameTail(bool more, const NamedValues &params)
{
    QByteArray out;
    CborWriter w(out);
    if (more) {
        writeKey(w, "more");
        w.writeBool(true);
    } else {
        writeKey(w, "params");
        writeNamedValues(w, params);
    }
    return out;
}

QByteArray openFrameHead(quint64 id, const QList<FieldDesc> *fields, quint64 rowCount,
                         qsizetype rowBytes, bool more, const NamedValues &params)
{
    QByteArray body;
    CborWriter w(body);
    writeHead(w, id, true, 4 + (fields ? 1 : 0));
    if (fields) {
        writeKey(w, "fields");
        writeFieldDescs(w, *fields);
    }
    writeKey(w, "rows");
    w.writeArrayHeader(rowCount);
    const qsizetype total = body.size() + rowBytes + openFrameTail(more, params).size();
    QByteArray out;
    out.reserve(4 + body.size());
    appendFrameHeader(out, quint32(total));
    out.append(body);
    return out;
}

} // namespace vl::server
