#pragma once

#include <QByteArray>

#include <optional>

namespace vl {

constexpr qsizetype kMaxFramePayload = 64 * 1024 * 1024;

// Prepends the 4-byte big-endian length to a payload.
QByteArray encodeFrame(const QByteArray &payload);
void appendFrameHeader(QByteArray &out, quint32 payloadLength);

// Incremental frame splitter. Bytes go in as they arrive; whole payloads come out. It never
// reserves the announced length up front: the buffer only grows with the bytes received.
class FrameDecoder {
public:
    enum class State { Ok, TooLarge };

    // Payloads above this are TooLarge (kMaxFramePayload unless set lower, e.g. before a login).
    void setMaxPayload(qsizetype max) { m_maxPayload = max; }
    qsizetype maxPayload() const { return m_maxPayload; }

    void feed(const char *data, qsizetype size) { m_buffer.append(data, size); }
    void feed(const QByteArray &data) { m_buffer.append(data); }

    // The next complete payload, or nullopt when more bytes are needed or the stream is bad.
    std::optional<QByteArray> next();
    State state() const { return m_state; }
    qsizetype buffered() const { return m_buffer.size() - m_pos; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_maxPayload = kMaxFramePayload;
    State m_state = State::Ok;
};

} // namespace vl
