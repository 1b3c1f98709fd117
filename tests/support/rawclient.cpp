/*
 * A blocking test client for the server's wire protocol over a loopback TCP socket: each frame is
 * a 4-byte big-endian length followed by that many payload bytes, and payloads are CBOR maps.
 * Writes go sendMap → sendFrame → sendBytes. Reads go through readPayload, which keeps received
 * bytes in m_buffer until a whole frame is there, and readMap decodes that frame. request stamps
 * each map with a fresh id and reads one reply; hello, call and apply build on it, while open
 * keeps reading frames with its id until the last one. close drops both the socket and the buffer,
 * so a new connection never sees bytes left from the old one.
 */
#include "rawclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>

#include <cerrno>

namespace vl::test {

namespace {
// Big-endian, most significant byte first: 300 becomes 00 00 01 2C.
QByteArray lengthHeader(quint32 n)
{
    const char h[4] = {char(n >> 24), char((n >> 16) & 0xff), char((n >> 8) & 0xff), char(n & 0xff)};
    return QByteArray(h, 4);
}
} // namespace

RawClient::~RawClient()
{
    close();
}

// Any earlier connection is closed first. A fromLoopback of 1 keeps the default source address;
// any other value binds to 127.0.0.N before connecting, so 5 gives 127.0.0.5.
bool RawClient::connectTo(quint16 port, quint8 fromLoopback)
{
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // If the bind fails, for example because the address is in use, nothing is left open and the
    // call reports false.
    if (fromLoopback != 1) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl((127u << 24) | fromLoopback);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            close();
            return false;
        }
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close();
        return false;
    }
    // TCP_NODELAY makes small frames go out at once instead of waiting to be coalesced; the result
    // of setsockopt is not checked.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

// Calling this again does nothing more, since m_fd is already -1. Clearing m_buffer keeps
// half-read frames out of the next connection.
void RawClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
}

// send may write only part of the buffer, so it loops until all bytes are out. EINTR is retried,
// and MSG_NOSIGNAL makes a closed peer show up as an error return rather than a SIGPIPE.
bool RawClient::sendBytes(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool RawClient::sendFrame(const QByteArray &payload)
{
    // The length counts only the payload, not the 4 header bytes.
    return sendBytes(lengthHeader(quint32(payload.size())) + payload);
}

bool RawClient::sendMap(const QCborMap &map)
{
    return sendFrame(map.toCborValue().toCbor());
}

// The buffer is checked before the socket, so a frame that is already received comes back without
// waiting. With 00 00 00 03 followed by 5 bytes buffered, 3 bytes are returned and 2 stay for the
// next frame.
std::optional<QByteArray> RawClient::readPayload(int timeoutMs)
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    for (;;) {
        if (m_buffer.size() >= 4) {
            const auto *p = reinterpret_cast<const uchar *>(m_buffer.constData());
            const quint32 len = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
            if (m_buffer.size() - 4 >= qsizetype(len)) {
                QByteArray payload = m_buffer.mid(4, len);
                m_buffer.remove(0, 4 + len);
                return payload;
            }
        }
        if (m_fd < 0)
            return std::nullopt;
        // The deadline is absolute, so a poll that times out or is interrupted loops back here and
        // ends the wait once the time is used up.
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            return std::nullopt;
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, int(left)) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // recv returning 0 means the server closed the connection, and an error other than EINTR
        // also ends the read.
        if (n <= 0)
            return std::nullopt;
        m_buffer.append(buf, n);
    }
}

QCborMap RawClient::readMap(int timeoutMs)
{
    const auto payload = readPayload(timeoutMs);
    // A payload that is not a map, or no payload, gives an empty map, which callers treat as no
    // reply.
    return payload ? QCborValue::fromCbor(*payload).toMap() : QCborMap();
}

// Incoming data is read and thrown away. The call reports true on EOF or a hard receive error, and
// also when the socket is already closed; EINTR and EAGAIN keep waiting.
bool RawClient::waitClosed(int timeoutMs)
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    while (m_fd >= 0) {
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            return false;
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, int(left)) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
    return true;
}

// The map is taken by value, so adding "id" does not touch the caller's copy. A failed send
// returns an empty map, the same as a missing reply.
QCborMap RawClient::request(QCborMap req)
{
    const quint64 id = nextId();
    req.insert(QStringLiteral("id"), qint64(id));
    if (!sendMap(req))
        return {};
    return readMap();
}

QCborMap RawClient::hello()
{
    return request(QCborMap{{QStringLiteral("op"), QStringLiteral("hello")},
                            {QStringLiteral("protocol"), 1},
                            {QStringLiteral("client"), QStringLiteral("raw test client")}});
}

QCborMap RawClient::call(const QString &method, const QCborArray &args)
{
    return request(QCborMap{{QStringLiteral("op"), QStringLiteral("call")},
                            {QStringLiteral("method"), method},
                            {QStringLiteral("args"), args}});
}

QCborValue RawClient::callResult(const QString &method, const QCborArray &args)
{
    const QCborMap r = call(method, args);
    // A failed call or a missing reply both give an undefined value.
    return r.value(QStringLiteral("ok")).toBool() ? r.value(QStringLiteral("result")) : QCborValue();
}

bool RawClient::login(const QString &user, const QString &password)
{
    return callResult(QStringLiteral("DoLogin"), {user, password}).toInteger() == 1;
}

RawClient::OpenResult RawClient::open(const QString &provider, const QCborMap &params)
{
    OpenResult res;
    const quint64 id = nextId();
    sendMap(QCborMap{{QStringLiteral("id"), qint64(id)},
                     {QStringLiteral("op"), QStringLiteral("open")},
                     {QStringLiteral("provider"), provider},
                     {QStringLiteral("params"), params}});
    // The server may split one open reply into several frames with the same id; rows are collected
    // until a frame no longer says "more". A missing frame or one with a foreign id ends with ok
    // false and no error map.
    for (;;) {
        const QCborMap m = readMap();
        if (m.isEmpty() || m.value(QStringLiteral("id")).toInteger() != qint64(id)) {
            res.ok = false;
            return res;
        }
        ++res.frames;
        if (!m.value(QStringLiteral("ok")).toBool()) {
            res.ok = false;
            res.error = m.value(QStringLiteral("error")).toMap();
            return res;
        }
        if (m.contains(QStringLiteral("fields"))) {
            // A fields entry on a later frame, or no fields on the first frame, clears
            // fieldsOnFirstOnly.
            if (res.frames > 1)
                res.fieldsOnFirstOnly = false;
            res.fields = m.value(QStringLiteral("fields")).toArray();
        } else if (res.frames == 1) {
            res.fieldsOnFirstOnly = false;
        }
        for (const QCborValue &row : m.value(QStringLiteral("rows")).toArray())
            res.rows.append(row.toArray());
        if (!m.value(QStringLiteral("more")).toBool()) {
            // Only the last frame may leave out "more"; if it carries an explicit false,
            // moreOnAllButLast is cleared.
            if (m.contains(QStringLiteral("more")))
                res.moreOnAllButLast = false;
            // Output parameters are taken from the last frame only.
            res.params = m.value(QStringLiteral("params")).toMap();
            res.ok = true;
            return res;
        }
    }
}

QCborMap RawClient::apply(const QString &provider, const QCborMap &params, const QCborArray &changes, int maxErrors)
{
    return request(QCborMap{{QStringLiteral("op"), QStringLiteral("apply")},
                            {QStringLiteral("provider"), provider},
                            {QStringLiteral("params"), params},
                            {QStringLiteral("changes"), changes},
                            {QStringLiteral("maxErrors"), maxErrors}});
}

QString RawClient::errorCode(const QCborMap &reply)
{
    // An empty string when the reply has no error map.
    return reply.value(QStringLiteral("error")).toMap().value(QStringLiteral("code")).toString();
}

QCborMap RawClient::change(const QString &kind, const QCborMap &oldValues, const QCborMap &newValues)
{
    return QCborMap{
        {QStringLiteral("kind"), kind}, {QStringLiteral("old"), oldValues}, {QStringLiteral("new"), newValues}};
}

} // namespace vl::test
