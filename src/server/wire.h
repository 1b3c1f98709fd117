#pragma once

#include "connection.h"
#include "fielddef.h"
#include "message.h"
#include "value.h"

#include <QByteArray>
#include <QString>

namespace vl::server {

// Requests are read and small replies written with the protocol codec of src/net (message.h),
// which the client uses too; only the streamed `open` reply is framed here.

// The parts of one `open` reply frame around its rows: the caller sends
// head + rows + tail as one frame, without copying the rows.
// head: frame length, map header, id, ok, fields (first frame only), "rows" and the array header.
QByteArray openFrameHead(quint64 id, const QList<FieldDesc> *fields, quint64 rowCount, qsizetype rowBytes, bool more,
                         const NamedValues &params);
QByteArray openFrameTail(bool more, const NamedValues &params);

} // namespace vl::server
