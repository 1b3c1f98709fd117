/*
 * Runs a loopback TCP server on a background thread and hands each accepted connection, one at a
 * time, to a test script through a Peer, which reads and writes length-prefixed frames with
 * blocking socket calls. The constructor binds an ephemeral port, starts listening and launches
 * run(). run() accepts a connection, publishes its descriptor in m_activeFd, calls the script with
 * a running connection index and records the first exception text under m_mutex. The destructor
 * sets m_stopping and shuts down both the listening socket and the active one, so that a blocked
 * accept() or recv() returns before the thread is joined.
 */
#include "scriptedserver.h"

#include "frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vl::test {

namespace {

// Binding port 0 lets the kernel choose a free port, and getsockname reads back the one it chose,
// so *port is set only after both calls succeed.
int listenOnLoopback(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() failed");
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

quint16 unusedPort()
{
    quint16 port = 0;
    ::close(listenOnLoopback(&port));
    return port;
}

bool Peer::readExactly(char *into, qsizetype size)
{
    qsizetype have = 0;
    // recv may return fewer bytes than asked for, so the loop advances have until size is reached.
    // EINTR retries; 0 (the peer closed) or any other error gives false.
    while (have < size) {
        const ssize_t n = ::recv(m_fd, into + have, size_t(size - have), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        have += n;
    }
    return true;
}

std::optional<QByteArray> Peer::readFrame()
{
    uchar h[4];
    if (!readExactly(reinterpret_cast<char *>(h), 4))
        return std::nullopt;
    // Big-endian length: a header of 00 00 00 1e gives 0x1e = 30.
    const quint32 len = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | h[3];
    // An oversized length throws instead of returning nullopt, so the script records a failure
    // rather than taking it for a clean close.
    if (len > quint32(kMaxFramePayload))
        throw std::runtime_error("client sent an oversized frame");
    QByteArray payload(qsizetype(len), Qt::Uninitialized);
    if (!readExactly(payload.data(), payload.size()))
        return std::nullopt;
    return payload;
}

Request Peer::readRequest()
{
    const auto payload = readFrame();
    if (!payload)
        throw std::runtime_error("connection closed before a request");
    return decodeRequest(*payload);
}

void Peer::acceptHello()
{
    const Request q = readRequest();
    if (q.op != Request::Op::Hello || q.protocol != kProtocolVersion)
        throw std::runtime_error("expected hello with protocol 1");
    send(encodeHelloReply(q.id, QStringLiteral("stand-in")));
}

void Peer::sendRaw(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection fail with an error instead of raising
        // SIGPIPE, which would kill the whole test process.
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("send() failed");
        sent += n;
    }
}

void Peer::send(const QByteArray &payload)
{
    sendRaw(encodeFrame(payload));
}

void Peer::waitForClose()
{
    char buf[4096];
    while (true) {
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        // Data the client still sends is discarded. The loop ends on an orderly close, on the
        // destructor's shutdown, or on any error other than EINTR.
        if (n == 0 || (n < 0 && errno != EINTR))
            return;
    }
}

ScriptedServer::ScriptedServer(Script script) : m_script(std::move(script))
{
    m_listenFd = listenOnLoopback(&m_port);
    // Listening starts before the thread does, so a client that connects right after construction
    // is queued rather than refused.
    if (::listen(m_listenFd, 8) != 0)
        throw std::runtime_error("listen() failed");
    m_thread = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer()
{
    // Set before the shutdowns, so that run() stops after its current accept or script returns
    // instead of waiting for another client.
    m_stopping = true;
    // Wakes a blocked accept() and a script blocked on its connection.
    ::shutdown(m_listenFd, SHUT_RDWR);
    const int active = m_activeFd.load();
    if (active >= 0)
        ::shutdown(active, SHUT_RDWR);
    m_thread.join();
    ::close(m_listenFd);
}

QString ScriptedServer::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void ScriptedServer::run()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stored before the m_stopping check below. Either the destructor sees this descriptor and
        // shuts it down, or this check sees m_stopping, so a script cannot block forever on a
        // connection accepted during teardown.
        m_activeFd = fd;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (m_stopping)
            ::shutdown(fd, SHUT_RDWR);
        const int index = m_connections++;
        Peer peer(fd);
        try {
            m_script(peer, index);
        } catch (const std::exception &e) {
            std::lock_guard lock(m_mutex);
            if (m_failure.isEmpty())
                m_failure = QString::fromUtf8(e.what());
        }
        // Cleared before close, so the destructor does not shut down a descriptor number the
        // system may already have reused.
        m_activeFd = -1;
        ::close(fd);
    }
}

} // namespace vl::test
