#pragma once

// A scripted stand-in for the server connection: `open` replays fields and row slices through the
// real CBOR path, `apply` records the changes and answers as told.

#include "cbor.h"
#include "connection.h"
#include "dataset.h"

#include <gtest/gtest.h>

#include <functional>

namespace vl::test {

using Row = QList<Value>;

inline QByteArray encodeRows(const QList<Row> &rows)
{
    QByteArray buf;
    CborWriter w(buf);
    w.writeArrayHeader(quint64(rows.size()));
    for (const Row &r : rows) {
        w.writeArrayHeader(quint64(r.size()));
        for (const Value &v : r)
            writeValue(w, v);
    }
    return buf;
}

class ScriptedConnection : public Connection {
public:
    QList<FieldDesc> fields;
    QList<QList<Row>> slices; // each slice is one frame's rows
    NamedValues outParams;
    QString openError; // non-empty: open fails with this server message

    int opens = 0;
    QString lastProvider;
    NamedValues lastParams;
    QList<Change> lastChanges;
    int lastMaxErrors = -2;
    // Default: every change applied.
    std::function<ApplyResult(const QList<Change> &, int)> onApply;

    Value call(const QString &, QList<Value> &) override { throw Error(QStringLiteral("no calls here")); }

    void open(const QString &provider, const NamedValues &params, PacketSink &sink) override
    {
        ++opens;
        lastProvider = provider;
        lastParams = params;
        if (!openError.isEmpty())
            throw ServerError(QStringLiteral("failed"), openError);
        sink.beginPacket(fields);
        for (const auto &slice : slices) {
            const QByteArray bytes = encodeRows(slice);
            CborReader r(bytes);
            sink.readRows(r);
            EXPECT_TRUE(r.atEnd());
        }
        sink.endPacket(outParams);
    }

    ApplyResult apply(const QString &provider, const NamedValues &, const QList<Change> &changes,
                      int maxErrors) override
    {
        lastProvider = provider;
        lastChanges = changes;
        lastMaxErrors = maxErrors;
        if (onApply)
            return onApply(changes, maxErrors);
        ApplyResult r;
        r.applied = int(changes.size());
        return r;
    }
};

inline FieldDesc fd(const char *name, FieldType type, int size = 0, bool readOnly = false, bool required = false)
{
    return FieldDesc{QString::fromUtf8(name), type, size, readOnly, required};
}

inline Value txt(const char *s)
{
    return Value(QString::fromUtf8(s));
}

inline QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// Values of one field over the visible rows, in order.
inline QList<Value> column(const ClientDataSet &ds, const char *field)
{
    QList<Value> out;
    const int f = ds.fieldIndex(QString::fromUtf8(field));
    for (int r = 0; r < ds.recordCount(); ++r)
        out.append(ds.valueAt(r, f));
    return out;
}

inline QList<qint64> ids(const ClientDataSet &ds, const char *field = "id")
{
    QList<qint64> out;
    for (const Value &v : column(ds, field))
        out.append(v.toInt());
    return out;
}

} // namespace vl::test
