/*
 * Encodes the CBOR framing around the rows of a streamed open reply, so that rows encoded
 * elsewhere can be sent between head and tail without copying. openFrameHead writes the map with
 * id, ok, the optional fields and the rows array header. It puts a frame header in front whose
 * length covers head, rows and tail together.
 */
#include "wire.h"

#include "cbor.h"
#include "frame.h"

#include <cstring>

namespace vl::server {

namespace {

void writeKey(CborWriter &w, const char *key)
{
    w.writeTextUtf8(key, qsizetype(std::strlen(key)));
}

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

QByteArray openFrameHead(quint64 id, const QList<FieldDesc> *fields, quint64 rowCount, qsizetype rowBytes, bool more,
                         const NamedValues &params)
{
    QByteArray body;
    CborWriter w(body);
    // The pairs id, ok, rows, and one of more or params make four; fields adds a fifth.
    writeHead(w, id, true, 4 + (fields ? 1 : 0));
    if (fields) {
        writeKey(w, "fields");
        writeFieldDescs(w, *fields);
    }
    writeKey(w, "rows");
    w.writeArrayHeader(rowCount);
    // The tail is encoded here only to learn its size, so the caller must pass the same more and
    // params to openFrameTail.
    const qsizetype total = body.size() + rowBytes + openFrameTail(more, params).size();
    QByteArray out;
    out.reserve(4 + body.size());
    appendFrameHeader(out, quint32(total));
    out.append(body);
    return out;
}

} // namespace vl::server
