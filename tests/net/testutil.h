/*
 * Builds CBOR test payloads one item at a time and records what a PacketSink receives. cbor() runs
 * a writer callback against a fresh buffer, and the typed helpers wrap it for single values.
 * cborMap places already encoded values after text keys, so a map can carry its keys in any order.
 * RecordingSink stores the fields, rows and parameters passed to beginPacket, readRows and
 * endPacket. It also appends a tag for each call to calls, so tests can check the order of the
 * calls, and refuseSlice makes one readRows call throw.
 */
#pragma once

#include "cbor.h"
#include "connection.h"

#include <QByteArray>
#include <QByteArrayList>

#include <functional>
#include <initializer_list>
#include <utility>

namespace vl::test {

// CBOR of single items, for building payloads with keys in any order.
inline QByteArray cbor(const std::function<void(CborWriter &)> &write)
{
    QByteArray out;
    CborWriter w(out);
    write(w);
    return out;
}
inline QByteArray cborUInt(quint64 v)
{
    return cbor([&](CborWriter &w) { w.writeUInt(v); });
}
inline QByteArray cborBool(bool v)
{
    return cbor([&](CborWriter &w) { w.writeBool(v); });
}
inline QByteArray cborText(const QString &v)
{
    return cbor([&](CborWriter &w) { w.writeText(v); });
}
inline QByteArray cborFields(const QList<FieldDesc> &f)
{
    return cbor([&](CborWriter &w) { writeFieldDescs(w, f); });
}
inline QByteArray cborRows(const QList<QList<Value>> &rows)
{
    return cbor([&](CborWriter &w) {
        // Writes a definite-length outer array with one inner array per row; rows of differing
        // lengths are written as given.
        w.writeArrayHeader(quint64(rows.size()));
        for (const auto &row : rows) {
            w.writeArrayHeader(quint64(row.size()));
            for (const auto &v : row)
                writeValue(w, v);
        }
    });
}

// A definite-length map of already encoded values, in the order given.
inline QByteArray cborMap(std::initializer_list<std::pair<const char *, QByteArray>> pairs)
{
    QByteArray out;
    CborWriter w(out);
    // The header counts pairs, so each value must be exactly one encoded CBOR item; a value
    // holding two items or none breaks the map.
    w.writeMapHeader(pairs.size());
    for (const auto &[key, value] : pairs) {
        w.writeTextUtf8(std::string_view(key));
        // The value's bytes are appended as they are, right after the key just written, with no
        // re-encoding.
        out.append(value);
    }
    return out;
}

// Keeps what an open delivers, and the order of the calls.
class RecordingSink : public PacketSink {
public:
    QList<FieldDesc> fields;
    QList<QList<Value>> rows;
    NamedValues params;
    QByteArrayList calls;
    // The default -1 matches no slice, so nothing is refused.
    int refuseSlice = -1; // throw while reading this slice (0-based)

    void beginPacket(const QList<FieldDesc> &f) override
    {
        calls << "begin";
        fields = f;
    }
    void readRows(CborReader &r) override
    {
        // Each readRows call is one slice, and the counter advances before any throw, so a refused
        // call still uses up its number.
        const int slice = m_slices++;
        const qint64 n = r.readArrayHeader();
        int count = 0;
        // A negative header count means an indefinite-length array, read until its break marker;
        // otherwise exactly n rows are read. count tallies the rows for the call log.
        for (qint64 i = 0; n < 0 ? !r.atBreak() : i < n; ++i, ++count) {
            // The refusal fires at the first row, after the slice's header was consumed, so an
            // empty slice is never refused and logs rows:0.
            if (slice == refuseSlice)
                throw Error(QStringLiteral("sink refused"));
            QList<Value> row;
            const qint64 m = r.readArrayHeader();
            for (qint64 k = 0; m < 0 ? !r.atBreak() : k < m; ++k)
                row.append(readValue(r));
            // Only an indefinite row has a break to consume; a definite row ends by its count.
            if (m < 0)
                r.readBreak();
            rows.append(row);
        }
        if (n < 0)
            r.readBreak();
        // Logged only after the whole slice is read, so a refused slice adds no rows entry to
        // calls.
        calls << "rows:" + QByteArray::number(count);
    }
    void endPacket(const NamedValues &p) override
    {
        calls << "end";
        params = p;
    }

private:
    int m_slices = 0;
};

} // namespace vl::test
