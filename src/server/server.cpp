#include "server.h"

#include "dispatch.h"
#include "frame.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vl::server {

namespace {

constexpr int kSendTimeoutSeconds = 300;
constexpr int kLingerMs = 1000;

class SocketSender final : public FrameSender {
public:
    explicit SocketSender(int fd) : m_fd(fd) {}
    void sendParts(const QByteArray &a, const QByteArray &b, const QByteArray &c) override
    {
        iovec iov[3] = {{const_cast<char *>(a.constData()), size_t(a.size())},
                        {const_cast<char *>(b.constData()), size_t(b.size())},
                        {const_cast<char *>(c.constData()), size_t(c.size())}};
        int first = 0;
        while (first < 3) {
            if (iov[first].iov_len == 0) {
                ++first;
                continue;
            }
            msghdr msg{};
            msg.msg_iov = iov + first;
            msg.msg_iovlen = size_t(3 - first);
            const ssize_t n = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw ConnectionLost();
            }
            size_t left = size_t(n);
            while (first < 3 && left >= iov[first].iov_len) {
                left -= iov[first].iov_len;
                iov[first].iov_len = 0;
                ++first;
            }
            if (first < 3) {
                iov[first].iov_base = static_cast<char *>(iov[first].iov_base) + left;
                iov[first].iov_len -= left;
            }
        }
    }

private:
    int m_fd;
};

QString peerAddress(const sockaddr_storage &sa)
{
    char buf[INET6_ADDRSTRLEN] = {};
    if (sa.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(sa).sin_addr, buf, sizeof buf);
    else if (sa.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(sa).sin6_addr, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// After a fatal reply: stop writing, read and drop what the client still sends for a moment, so
// that closing does not reset the connection before the client has read the reply.
void lingerClose(int fd)
{
    ::shutdown(fd, SHUT_WR);
    char buf[65536];
    qint64 dropped = 0;
    for (int waited = 0; waited < kLingerMs && dropped < kMaxFramePayload; waited += 100) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        dropped += n;
    }
}

} // namespace

Server::Server(ServerConfig config) : m_context(std::move(config)) {}

Server::~Server()
{
    stop();
}

void Server::start()
{
    m_context.prepareDatabases();

    const ServerConfig &cfg = m_context.config();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *res = nullptr;
    const QByteArray host = cfg.host.toUtf8();
    const QByteArray port = QByteArray::number(cfg.port);
    if (const int rc = ::getaddrinfo(host.isEmpty() ? nullptr : host.constData(), port.constData(), &hints, &res);
        rc != 0)
        throw Error(QStringLiteral("cannot resolve %1: %2").arg(cfg.host, QString::fromUtf8(gai_strerror(rc))));
    QString lastError;
    for (addrinfo *ai = res; ai && m_listenFd < 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
            m_listenFd = fd;
        } else {
            lastError = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
        }
    }
    ::freeaddrinfo(res);
    if (m_listenFd < 0)
        throw Error(QStringLiteral("cannot listen on %1:%2: %3").arg(cfg.host).arg(cfg.port).arg(lastError));

    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&sa), &len);
    m_port = ntohs(sa.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(sa).sin6_port
                                            : reinterpret_cast<sockaddr_in &>(sa).sin_port);
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        throw Error(QStringLiteral("pipe failed"));
    m_stopping = false;
    m_context.setStopping(false);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void Server::stop()
{
    if (!m_acceptThread.joinable())
        return;
    m_stopping = true;
    m_context.setStopping(true);
    const char c = 'x';
    [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &c, 1);
    m_acceptThread.join();
    {
        std::lock_guard lock(m_mutex);
        for (auto &conn : m_connections)
            if (conn->fd >= 0)
                ::shutdown(conn->fd, SHUT_RDWR); // wakes its thread out of recv/send
    }
    for (auto &conn : m_connections)
        if (conn->thread.joinable())
            conn->thread.join();
    m_connections.clear();
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_listenFd = m_wakePipe[0] = m_wakePipe[1] = -1;
}

int Server::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto &c : m_connections)
        n += c->done ? 0 : 1;
    return n;
}

void Server::reapFinished()
{
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &c : finished)
        c->thread.join();
}

void Server::acceptLoop()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        const int rc = ::poll(fds, 2, 1000);
        reapFinished();
        if (rc <= 0 || !(fds[0].revents & POLLIN))
            continue;
        sockaddr_storage sa{};
        socklen_t len = sizeof sa;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&sa), &len, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (connectionCount() >= m_context.config().maxConnections) {
            qWarning("connection from %s refused: too many connections", qPrintable(peerAddress(sa)));
            ::close(fd);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        const timeval tv{kSendTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        conn->peer = peerAddress(sa);
        Connection *c = conn.get();
        std::lock_guard lock(m_mutex);
        m_connections.push_back(std::move(conn));
        c->thread = std::thread([this, c] { serveConnection(*c); });
    }
}

void Server::serveConnection(Connection &c)
{
    try {
        Session session(m_context, c.peer);
        SocketSender sender(c.fd);
        FrameDecoder decoder;
        char buf[65536];
        bool open = true;
        while (open && !m_stopping) {
            while (open) {
                std::optional<QByteArray> payload = decoder.next();
                if (!payload)
                    break;
                open = handlePayload(session, *payload, sender);
            }
            if (!open) {
                lingerClose(c.fd);
                break;
            }
            if (decoder.state() == FrameDecoder::State::TooLarge) {
                sender.sendPayload(
                    encodeErrorReply(0, QStringLiteral("bad-frame"), QStringLiteral("Кадр больше допустимых 64 МиБ")));
                lingerClose(c.fd);
                break;
            }
            // Between requests the client may stay idle for as long as it likes; a frame that
            // was begun must be finished in reasonable time.
            pollfd p{c.fd, POLLIN, 0};
            const int timeout = decoder.buffered() > 0 ? m_context.config().partialFrameTimeoutMs : -1;
            const int rc = ::poll(&p, 1, timeout);
            if (rc == 0) {
                qWarning("[%s] incomplete frame timed out; closing", qPrintable(c.peer));
                break;
            }
            if (rc < 0 && errno == EINTR)
                continue;
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            decoder.feed(buf, n);
        }
    } catch (const ConnectionLost &) {
    } catch (const std::exception &e) {
        qWarning("[%s] session ended by an error: %s", qPrintable(c.peer), e.what());
    }
    // The session (and with it any open transaction) is gone; now release the socket.
    int fd;
    {
        std::lock_guard lock(m_mutex);
        fd = c.fd;
        c.fd = -1;
    }
    ::close(fd);
    c.done = true;
}

} // namespace vl::server
