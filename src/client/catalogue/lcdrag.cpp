/*
 * Packs dragged object rows into QMimeData under a private type and reads them back with checks.
 * The payload is a version byte, the kind, a row count, then three optional ids per row: id,
 * business and group. Each id is a presence flag followed by a 64-bit value. SetObjectGroup moves
 * one object into a group, using a server method chosen by the object kind.
 */
#include "lcdrag.h"

#include "common/session.h"
#include "codes.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace vl {

namespace {

constexpr quint8 kFormatVersion = 1;
// Far more rows than a list shows; a larger count is a corrupt payload, not a drag.
constexpr quint32 kMaxRows = 1'000'000;

void writeId(QDataStream &out, const Value &v)
{
    bool ok = false;
    const qint64 id = v.toInt(&ok);
    // Null, empty or non-integer values are marked absent. A zero is still written, so every id
    // takes the same number of bytes.
    const bool present = !v.isNullOrEmpty() && ok;
    out << present << (present ? id : qint64(0));
}

Value readId(QDataStream &in)
{
    bool present = false;
    qint64 id = 0;
    in >> present >> id;
    return present ? Value(id) : Value::null();
}

} // namespace

QString lcObjectsMimeType()
{
    return QStringLiteral("application/x-vorlenta-lc-objects");
}

std::unique_ptr<QMimeData> makeLCObjectsMime(const DraggedLCObjects &rows)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The stream version is fixed on both sides, so writer and reader agree on the encoding.
        out.setVersion(QDataStream::Qt_6_0);
        out << kFormatVersion << qint32(rows.kind) << quint32(rows.objects.size());
        for (const DraggedLCObject &o : rows.objects) {
            writeId(out, o.id);
            writeId(out, o.business);
            writeId(out, o.group);
        }
    }
    auto mime = std::make_unique<QMimeData>();
    mime->setData(lcObjectsMimeType(), bytes);
    return mime;
}

std::optional<DraggedLCObjects> readLCObjectsMime(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(lcObjectsMimeType()))
        return std::nullopt;
    const QByteArray bytes = mime->data(lcObjectsMimeType());
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint8 version = 0;
    qint32 kind = 0;
    quint32 count = 0;
    in >> version >> kind >> count;
    // A short stream, another version, or a count above kMaxRows rejects the whole payload before
    // any row is read.
    if (in.status() != QDataStream::Ok || version != kFormatVersion || count > kMaxRows)
        return std::nullopt;
    DraggedLCObjects rows;
    rows.kind = kind;
    for (quint32 i = 0; i < count; ++i) {
        DraggedLCObject o;
        o.id = readId(in);
        o.business = readId(in);
        o.group = readId(in);
        // Every row needs an id; business and group may be absent.
        if (in.status() != QDataStream::Ok || o.id.isNull())
            return std::nullopt;
        rows.objects.append(o);
    }
    // Leftover bytes after the counted rows mean a malformed payload, so it is rejected.
    if (!in.atEnd())
        return std::nullopt;
    return rows;
}

Value SetObjectGroup(int lcKind, const Value &objectId, const Value &group)
{
    Q_ASSERT(CurrentSession());
    int groupKind = -1;
    switch (lcKind) {
    case LCAccount: groupKind = 0; break;
    case LCWarehouse: groupKind = 3; break;
    case LCManufacture: groupKind = 2; break;
    case LCRepresentative:
    case LCListedRepr: groupKind = 1; break;
    // Counteragents use their own method, which takes just the object and the group.
    case LCCounteragent: {
        QList<Value> args{objectId, group};
        return CurrentSession()->rsCA().call(QStringLiteral("ContrAgentSetGrp"), args);
    }
    // Any other kind throws, and no server call is made.
    default: throw Error(QStringLiteral("Неизвестный вид объекта: %1").arg(lcKind));
    }
    QList<Value> args{Value(groupKind), objectId, group};
    return CurrentSession()->rsCA().call(QStringLiteral("xxx_SetGrp"), args);
}

} // namespace vl
