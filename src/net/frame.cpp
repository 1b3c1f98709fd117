/*
 * Builds and splits length-prefixed frames, each a 4-byte big-endian length followed by that many
 * payload bytes. FrameDecoder::next reads frames from an offset into the buffer instead of
 * removing each one as it is taken.
 */
#include "frame.h"

namespace vl {

void appendFrameHeader(QByteArray &out, quint32 n)
{
    const char h[4] = {char(n >> 24), char((n >> 16) & 0xff), char((n >> 8) & 0xff), char(n & 0xff)};
    out.append(h, 4);
}

QByteArray encodeFrame(const QByteArray &payload)
{
    QByteArray out;
    out.reserve(payload.size() + 4);
    appendFrameHeader(out, quint32(payload.size()));
    out.append(payload);
    return out;
}

std::optional<QByteArray> FrameDecoder::next()
{
    if (m_state != State::Ok || buffered() < 4)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(m_buffer.constData() + m_pos);
    const quint32 len = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    // A length over the limit sets TooLarge, and no member resets m_state, so every later call
    // stops at the first test.
    if (qint64(len) > qint64(m_maxPayload)) {
        m_state = State::TooLarge;
        return std::nullopt;
    }
    // A frame that has only partly arrived is left in place, and the next call reads its header
    // again.
    if (buffered() - 4 < qsizetype(len))
        return std::nullopt;
    QByteArray payload = m_buffer.mid(m_pos + 4, len);
    m_pos += 4 + len;
    // Drop consumed bytes once they dominate the buffer, keeping appends amortised.
    if (m_pos > 65536 && m_pos * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    } else if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    return payload;
}

} // namespace vl
