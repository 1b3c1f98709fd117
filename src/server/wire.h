#pragma once

#include "connection.h"
#include "fielddef.h"
#include "value.h"

#include <QByteArray>
#include <QString>

namespace vl::server {

constexpr int kProtocolVersion = 1;

// A request that breaks the protocol. `fatal` (code bad-frame): the payload is not one
// well-formed CBOR map; the connection is closed after the reply. Otherwise (bad-request) the
// session goes on. `id` is the request's id when it could be read, 0 otherwise.
struct WireError {
    quint64 id = 0;
    bool fatal = false;
    QString message;
};

struct Request {
    quint64 id = 0;
    QString op;
    // hello
    qint64 protocol = kProtocolVersion;
    QString client;
    // call
    QString method;
    QList<Value> args;
    // open, apply
    QString provider;
    NamedValues params;
    // apply
    QList<Change> changes;
    qint64 maxErrors = -1;
};

// Parses one payload; throws WireError.
Request parseRequest(const QByteArray &payload);

// Reply payloads: "id" and "ok" first.
QByteArray errorReply(quint64 id, const QString &code, const QString &message);
QByteArray helloReply(quint64 id, const QString &server);
QByteArray callReply(quint64 id, const Value &result, const QList<Value> &args);
QByteArray applyReply(quint64 id, const ApplyResult &result);

// The parts of one `open` reply frame around its rows: the caller sends
// head + rows + tail as one frame, without copying the rows.
// head: frame length, map header, id, ok, fields (first frame only), "rows" and the array header.
QByteArray openFrameHead(quint64 id, const QList<FieldDesc> *fields, quint64 rowCount,
                         qsizetype rowBytes, bool more, const NamedValues &params);
QByteArray openFrameTail(bool more, const NamedValues &params);

} // namespace vl::server
