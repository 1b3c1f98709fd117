#pragma once

#include "connection.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace vl {

constexpr int kProtocolVersion = 1;

// A payload that breaks the wire protocol. On the server side `code` is the error code to
// answer with ("bad-frame" when the payload is not a well-formed CBOR map, "bad-request" when
// the map is not a valid request) and `id` the request id when one could be read (0 otherwise).
// On the client side it means the server's reply is unusable; the connection is closed after it.
class ProtocolError : public Error {
public:
    ProtocolError(QString code, const QString &message, quint64 id = 0)
        : Error(message), m_code(std::move(code)), m_id(id)
    {}
    const QString &code() const { return m_code; }
    quint64 id() const { return m_id; }

private:
    QString m_code;
    quint64 m_id;
};

// One request as it travels. Only the members of its op are meaningful.
struct Request {
    enum class Op { Hello, Call, Open, Apply };

    quint64 id = 0;
    Op op = Op::Hello;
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
    int maxErrors = -1;
};

QString opName(Request::Op op);

// Request payloads (CBOR map, "id" and "op" first). decodeRequest throws ProtocolError and
// checks every field's type; unknown keys are skipped. The decoded values may take at most
// decodeBudget bytes of memory (-1: no limit); a request beyond it is a bad-request.
constexpr qint64 kDefaultDecodeBudget = 256LL * 1024 * 1024;
QByteArray encodeRequest(const Request &request);
Request decodeRequest(const QByteArray &payload, qint64 decodeBudget = kDefaultDecodeBudget);

// Reply payloads. Writers put "id" and "ok" first; readers accept keys in any order.
QByteArray encodeErrorReply(quint64 id, const QString &code, const QString &message);
QByteArray encodeHelloReply(quint64 id, const QString &server);
QByteArray encodeCallReply(quint64 id, const Value &result, const QList<Value> &args);
QByteArray encodeApplyReply(quint64 id, const ApplyResult &result);

// One frame of an `open` reply: `fields` in the first frame, a slice of rows in each,
// `more` on every frame but the last, output parameters (normally) in the last.
struct OpenReplyFrame {
    quint64 id = 0;
    std::optional<QList<FieldDesc>> fields;
    QList<QList<Value>> rows;
    bool more = false;
    NamedValues params;
};
QByteArray encodeOpenReplyFrame(const OpenReplyFrame &frame);

// Reply decoders of the client. Each checks the id against the request's; an error reply
// throws ServerError(code, message); anything malformed or a foreign id throws ProtocolError.
// An error reply with id 0 is accepted for any request: the server could not read ours.
struct HelloReply {
    qint64 protocol = 0;
    QString server;
};
HelloReply decodeHelloReply(const QByteArray &payload, quint64 id);

struct CallReply {
    Value result;
    std::optional<QList<Value>> args; // absent when the server sent none
};
CallReply decodeCallReply(const QByteArray &payload, quint64 id);

ApplyResult decodeApplyReply(const QByteArray &payload, quint64 id);

// Reads the frames of one `open` reply into a sink as they arrive, without turning rows into
// values: the sink reads each slice's `rows` array in place. Keys may come in any order; a
// slice that precedes `fields` or `ok` in its frame is read after the rest of that frame.
//
// When the sink throws, the rest of the reply is still consumed (feed() keeps returning true
// until the last frame) and the sink's exception is rethrown at the last frame, so the
// connection stays usable. A server error frame ends the reply with ServerError; endPacket()
// is then not called.
class OpenReplyReader {
public:
    OpenReplyReader(quint64 id, PacketSink &sink) : m_id(id), m_sink(sink) {}

    // Processes one frame; returns true while more frames of this reply follow.
    bool feed(const QByteArray &payload);
    bool finished() const { return m_finished; }
    int frames() const { return m_frames; }

private:
    bool feedParsed(const QByteArray &payload);
    bool drain(const QByteArray &payload);
    template <class F>
    void toSink(F &&f);

    quint64 m_id;
    PacketSink &m_sink;
    bool m_begun = false;
    bool m_finished = false;
    int m_frames = 0;
    NamedValues m_params;
    std::exception_ptr m_sinkFailure;
};

} // namespace vl
