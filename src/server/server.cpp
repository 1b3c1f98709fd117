/*
 * Runs a TCP server whose accept thread polls the listening socket, a wake pipe and refused
 * sockets still being drained, and gives each admitted socket its own thread running
 * serveConnection. Admission goes through refusal(), which counts live connections under m_mutex:
 * in total, per peer address, and among those not yet logged in. It may shut down the
 * longest-waiting pending connection to make room. Each connection thread decodes frames, passes
 * payloads to handlePayload with its Session, and enforces login, partial-frame and
 * idle-transaction deadlines through poll timeouts. A finished thread sets done on its record, and
 * the accept thread then joins and frees it; stop() wakes the accept thread, shuts every socket
 * down and joins all threads.
 */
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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vl::server {

namespace {

// How long, in ms, lingerClose and the refused-socket queue keep reading after a last reply before
// the socket is closed.
constexpr int kLingerMs = 1000;

// Monotonic milliseconds, so deadlines built from it do not move when the wall clock is changed;
// only differences between two calls mean anything.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes whole frames with one deadline for each frame: a client that reads a byte now and then
// does not keep the connection (and its thread) forever.
class SocketSender final : public FrameSender {
public:
    SocketSender(int fd, int frameTimeoutMs) : m_fd(fd), m_timeoutMs(frameTimeoutMs) {}
    // Sends the three parts as one gather write, resuming after partial writes and skipping empty
    // parts. Throws ConnectionLost on any send error other than EINTR or EAGAIN, or when the
    // frame's deadline passes.
    void sendParts(const QByteArray &a, const QByteArray &b, const QByteArray &c) override
    {
        // The deadline is fixed once per call, so the time spent on all partial writes of one
        // frame counts against the same m_timeoutMs.
        const qint64 deadline = steadyMs() + m_timeoutMs;
        iovec iov[3] = {{const_cast<char *>(a.constData()), size_t(a.size())},
                        {const_cast<char *>(b.constData()), size_t(b.size())},
                        {const_cast<char *>(c.constData()), size_t(c.size())}};
        // Index of the first part that still has unsent bytes; every part before it is fully
        // written.
        int first = 0;
        while (first < 3) {
            if (iov[first].iov_len == 0) {
                ++first;
                continue;
            }
            msghdr msg{};
            msg.msg_iov = iov + first;
            msg.msg_iovlen = size_t(3 - first);
            // MSG_DONTWAIT makes a full socket buffer return EAGAIN, so waiting only happens in
            // poll with the remaining time. MSG_NOSIGNAL turns a closed peer into EPIPE instead of
            // SIGPIPE.
            const ssize_t n = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    throw ConnectionLost();
                const qint64 left = deadline - steadyMs();
                pollfd p{m_fd, POLLOUT, 0};
                // poll returning 0 means the socket stayed unwritable until the deadline, and left
                // <= 0 means the time is already used up. A poll error (-1) falls through to
                // another send attempt.
                if (left <= 0 || ::poll(&p, 1, int(left)) == 0) {
                    qWarning("a reply frame was not taken by the client within %d s; closing", m_timeoutMs / 1000);
                    throw ConnectionLost();
                }
                continue;
            }
            // Advances past fully written parts. Example: parts of 10, 20 and 5 bytes with n = 25:
            // part 0 is consumed (15 left), and part 1 is not (15 < 20), so part 1 moves forward
            // by 15 bytes and 5 of its bytes plus all of part 2 remain.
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
    int m_timeoutMs;
};

// Converts only IPv4 and IPv6 addresses to text; for other families inet_ntop is not called.
// refusal() groups connections per peer by this text.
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
    // Reads in 100 ms poll slices. The loop stops after kLingerMs worth of slices, once
    // kMaxFramePayload bytes have been dropped, or at end of stream or a read error. waited grows
    // by 100 per slice even when data arrives sooner, so a client that keeps sending ends the loop
    // early. The socket is not closed here; serveConnection closes it afterwards.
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

// stop() joins every thread before the members they use are destroyed.
Server::~Server()
{
    stop();
}

// The databases are prepared before anything is bound, so a database failure throws before any
// socket exists. Then each resolved address is tried in turn until one binds and listens.
void Server::start()
{
    m_context.prepareDatabases();

    const ServerConfig &cfg = m_context.config();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_PASSIVE with a null host gives wildcard addresses; AI_NUMERICSERV skips a service lookup
    // because the port is always digits.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *res = nullptr;
    const QByteArray host = cfg.host.toUtf8();
    const QByteArray port = QByteArray::number(cfg.port);
    if (const int rc = ::getaddrinfo(host.isEmpty() ? nullptr : host.constData(), port.constData(), &hints, &res);
        rc != 0)
        throw Error(QStringLiteral("cannot resolve %1: %2").arg(cfg.host, QString::fromUtf8(gai_strerror(rc))));
    QString lastError;
    // Stops at the first address that binds and listens; lastError keeps only the error of the
    // last failed attempt.
    for (addrinfo *ai = res; ai && m_listenFd < 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        // SO_REUSEADDR lets a restarted server bind the port while connections from an earlier run
        // are still in TIME_WAIT.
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
    // The port is read back from the socket because with port 0 the kernel picks a free one;
    // port() returns this value.
    m_port = ntohs(sa.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(sa).sin6_port
                                            : reinterpret_cast<sockaddr_in &>(sa).sin_port);
    // The wake pipe lets stop() end the accept thread's poll at once instead of waiting out its
    // timeout.
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        throw Error(QStringLiteral("pipe failed"));
    // The flags are reset before the thread starts, so a server started again after stop() does
    // not leave its loop at once.
    m_stopping = false;
    m_context.setStopping(false);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void Server::stop()
{
    // Only acts when start() launched the accept thread. The accept thread is joined first so that
    // no connection can be added afterwards. Then every open socket is shut down, and then each
    // connection thread is joined.
    if (!m_acceptThread.joinable())
        return;
    m_stopping = true;
    m_context.setStopping(true);
    const char c = 'x';
    // One byte makes the pipe's read end readable and wakes poll; the byte is never read, and the
    // write's result is ignored.
    [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &c, 1);
    m_acceptThread.join();
    {
        std::lock_guard lock(m_mutex);
        for (auto &conn : m_connections)
            if (conn->fd >= 0)
                ::shutdown(conn->fd, SHUT_RDWR); // wakes its thread out of recv/send
    }
    // Joined outside m_mutex because a finishing connection thread takes m_mutex to release its
    // fd; holding the lock here could deadlock. The list is safe to walk unlocked because the
    // accept thread, its only writer, has ended.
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
    // Counts records not marked done, so finished connections waiting to be reaped are not
    // included.
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto &c : m_connections)
        n += c->done ? 0 : 1;
    return n;
}

void Server::reapFinished()
{
    // Finished records are moved out under the lock and joined after it is released. Even after
    // done is set, join waits for the thread to return, and refusal() and connectionCount() are
    // not blocked meanwhile.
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

// Checks the total cap, the per-peer cap, the per-peer pending share and the overall pending cap,
// in that order, and returns the reason for the first one hit. Only the last can be resolved by
// evicting an old pending connection, in which case the newcomer is admitted.
QString Server::refusal(const QString &peer)
{
    const ServerConfig &cfg = m_context.config();
    const qint64 now = steadyMs();
    int total = 0, fromPeer = 0, pending = 0, pendingFromPeer = 0;
    // The lock is held through the shutdown below. A connection thread sets its fd to -1 under
    // this lock before closing it, so a descriptor seen here as >= 0 has not been closed and
    // reused.
    std::lock_guard lock(m_mutex);
    Connection *oldestPending = nullptr;
    for (const auto &c : m_connections) {
        if (c->done)
            continue;
        ++total;
        fromPeer += c->peer == peer ? 1 : 0;
        if (!c->loggedIn) {
            ++pending;
            pendingFromPeer += c->peer == peer ? 1 : 0;
            // Only open sockets waiting longer than a second qualify, so a connection accepted
            // moments ago is not evicted; the one with the earliest since wins.
            if (c->fd >= 0 && now - c->since > 1000 && (!oldestPending || c->since < oldestPending->since))
                oldestPending = c.get();
        }
    }
    if (total >= cfg.maxConnections)
        return QStringLiteral("на сервере открыто наибольшее допустимое число соединений (%1)").arg(total);
    if (fromPeer >= cfg.maxPerPeer)
        return QStringLiteral("с адреса %1 открыто наибольшее допустимое число соединений (%2)")
            .arg(peer)
            .arg(fromPeer);
    // Those not logged in yet have a share of their own, so that they cannot crowd out the
    // users who are, and one address only a part of it.
    const int pendingPerPeer = std::max(1, cfg.maxPendingLogins / 4);
    if (pendingFromPeer >= pendingPerPeer)
        return QStringLiteral("с адреса %1 слишком много соединений ожидают входа в систему (%2)")
            .arg(peer)
            .arg(pendingFromPeer);
    if (pending >= cfg.maxPendingLogins) {
        // The newcomer is preferred to the one that has waited longest without logging in.
        if (!oldestPending)
            return QStringLiteral("слишком много соединений ожидают входа в систему (%1)").arg(pending);
        qWarning("[%s] closed: not logged in while others wait to connect", qPrintable(oldestPending->peer));
        ::shutdown(oldestPending->fd, SHUT_RDWR);
        // The evicted record still counts as pending until its thread marks it done. Moving since
        // to now fails the age test for a second, so the next newcomer evicts a different
        // connection.
        oldestPending->since = now; // closing; not chosen again
    }
    return {};
}

// Sends one error frame without blocking, so a full socket buffer may cut it short. Then
// half-closes the socket and queues it for serviceClosing. Past 1024 queued sockets the new one is
// closed at once, which keeps the poll set bounded.
void Server::refuse(int fd, const QString &peer, const QString &why)
{
    qWarning("connection from %s refused: %s", qPrintable(peer), qPrintable(why));
    const QByteArray frame = encodeFrame(encodeErrorReply(
        0, QStringLiteral("busy"), QStringLiteral("Сервер перегружен: %1. Повторите попытку позже.").arg(why)));
    [[maybe_unused]] const ssize_t n = ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    if (m_closing.size() >= 1024) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_closing.push_back({fd, steadyMs() + kLingerMs});
}

// Drains what refused clients still send, so that closing does not reset the connection before
// they have read why; closes them at the end of their stream or after a moment.
void Server::serviceClosing(const std::vector<pollfd> &fds)
{
    // Each queued socket is closed at its deadline, at end of stream, or on a recv error other
    // than EAGAIN or EINTR; the others are kept in their order.
    const qint64 now = steadyMs();
    std::vector<Closing> keep;
    for (size_t i = 0; i < m_closing.size(); ++i) {
        const Closing &c = m_closing[i];
        bool done = now >= c.until;
        // fds holds the listener, the wake pipe, then these in order (when polled).
        if (!done && i + 2 < fds.size() && fds[i + 2].fd == c.fd
            && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            done = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
        }
        if (done)
            ::close(c.fd);
        else
            keep.push_back(c);
    }
    m_closing = std::move(keep);
}

// Each round polls for up to 1 s, or up to 100 ms while refused sockets wait, so their deadlines
// are checked often. Reaping and draining run every round, even after a timeout, so the timeout
// also limits how long a finished connection waits to be freed.
void Server::acceptLoop()
{
    while (!m_stopping) {
        std::vector<pollfd> fds{{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        for (const Closing &c : m_closing)
            fds.push_back({c.fd, POLLIN, 0});
        const int rc = ::poll(fds.data(), nfds_t(fds.size()), m_closing.empty() ? 1000 : 100);
        reapFinished();
        serviceClosing(fds);
        // A timeout, a poll error or the wake-pipe byte just loops back, where m_stopping is
        // checked again.
        if (rc <= 0 || !(fds[0].revents & POLLIN))
            continue;
        sockaddr_storage sa{};
        socklen_t len = sizeof sa;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&sa), &len, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const QString peer = peerAddress(sa);
        if (const QString why = refusal(peer); !why.isEmpty()) {
            refuse(fd, peer, why);
            continue;
        }
        // TCP_NODELAY sends small replies at once; SO_KEEPALIVE lets the kernel detect peers that
        // vanished on an idle connection.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);

        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        conn->peer = peer;
        conn->since = steadyMs();
        Connection *c = conn.get();
        // The list is changed under the lock because refusal() and connectionCount() read it. The
        // raw pointer c stays valid because the record is freed only after its thread has been
        // joined.
        std::lock_guard lock(m_mutex);
        m_connections.push_back(std::move(conn));
        c->thread = std::thread([this, c] { serveConnection(*c); });
    }
    // When stopping, refused sockets still queued are closed without waiting out their deadlines.
    for (const Closing &c : m_closing)
        ::close(c.fd);
    m_closing.clear();
}

// Each round handles every complete frame already buffered, then polls until the earliest
// applicable deadline, then feeds newly read bytes to the decoder. It ends on client close, a
// final reply, a too-large frame, a timeout, stop, or an exception. In every case the Session is
// destroyed before the socket is closed.
void Server::serveConnection(Connection &c)
{
    const ServerConfig &cfg = m_context.config();
    try {
        Session session(m_context, c.peer);
        SocketSender sender(c.fd, cfg.sendFrameTimeoutMs);
        FrameDecoder decoder;
        // Before the login a frame only has to carry a login.
        decoder.setMaxPayload(cfg.maxLoginFrameBytes);
        const qint64 loginDeadline = steadyMs() + cfg.loginTimeoutMs;
        qint64 frameStarted = -1; // when the first byte of the unfinished frame came
        char buf[65536];
        bool open = true;
        // m_stopping is only checked between polls. stop() gets a blocked thread out of poll or
        // recv by shutting the socket down, after which recv returns 0.
        while (open && !m_stopping) {
            while (open) {
                std::optional<QByteArray> payload = decoder.next();
                if (!payload)
                    break;
                frameStarted = -1;
                // A false result from handlePayload ends the connection; lingerClose then gives
                // the client time to read the last reply.
                open = handlePayload(session, *payload, sender);
                // Copied into the atomic after each request so that refusal() can see the login
                // state without touching the Session.
                c.loggedIn = session.loggedIn();
                if (session.loggedIn())
                    decoder.setMaxPayload(kMaxFramePayload);
            }
            if (!open) {
                lingerClose(c.fd);
                break;
            }
            if (decoder.state() == FrameDecoder::State::TooLarge) {
                sender.sendPayload(encodeErrorReply(
                    0, QStringLiteral("bad-frame"),
                    session.loggedIn() ? QStringLiteral("Кадр больше допустимых 64 МиБ")
                                       : QStringLiteral("Кадр больше допустимого до входа в систему (%1 байт)")
                                             .arg(decoder.maxPayload())));
                lingerClose(c.fd);
                break;
            }
            // The partial-frame timer starts with the first byte of a frame and is cleared only
            // when a whole payload is decoded, so a client that trickles bytes does not reset it.
            if (decoder.buffered() > 0 && frameStarted < 0)
                frameStarted = steadyMs();

            // Between requests a logged-in client may stay idle as long as it likes, unless it
            // holds a transaction open. A frame that was begun must be finished in time, as a
            // whole; a connection must log in in time.
            const qint64 now = steadyMs();
            qint64 deadline = -1;
            enum { None, Frame, Login, IdleTxn } why = None;
            // Keeps the earliest of the applicable deadlines and records which one it was.
            // Example: a frame started at 1000 ms with a 120000 ms limit gives 121000, and a login
            // deadline of 10000 is earlier, so why becomes Login.
            const auto bound = [&](qint64 at, decltype(why) w) {
                if (deadline < 0 || at < deadline) {
                    deadline = at;
                    why = w;
                }
            };
            if (frameStarted >= 0)
                bound(frameStarted + cfg.partialFrameTimeoutMs, Frame);
            if (!session.loggedIn())
                bound(loginDeadline, Login);
            if (session.clientTransactionOpen())
                bound(session.lastActivityMs() + cfg.idleTransactionMs, IdleTxn);
            pollfd p{c.fd, POLLIN, 0};
            // With no deadline poll waits without limit; a deadline already past becomes 0, so
            // poll returns at once.
            const int rc = ::poll(&p, 1, deadline < 0 ? -1 : int(std::max<qint64>(0, deadline - now)));
            if (rc == 0) {
                // An idle transaction is rolled back but the connection stays open. After
                // continue, clientTransactionOpen() is false, so this deadline no longer applies.
                if (why == IdleTxn) {
                    qWarning("[%s] session transaction idle for more than %d ms: rolled back", qPrintable(c.peer),
                             cfg.idleTransactionMs);
                    session.loseClientTransaction(
                        QStringLiteral("она оставалась без действий дольше %1 с").arg(cfg.idleTransactionMs / 1000.0));
                    continue;
                }
                // Only the login timeout gets an error reply; a timed-out partial frame is closed
                // without one.
                if (why == Login) {
                    qWarning("[%s] no login within %d s; closing", qPrintable(c.peer), cfg.loginTimeoutMs / 1000);
                    sender.sendPayload(encodeErrorReply(0, QStringLiteral("not-logged-in"),
                                                        QStringLiteral("Время на вход в систему истекло")));
                } else {
                    qWarning("[%s] a frame was not completed within %d s; closing", qPrintable(c.peer),
                             cfg.partialFrameTimeoutMs / 1000);
                }
                lingerClose(c.fd);
                break;
            }
            if (rc < 0 && errno == EINTR)
                continue;
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // 0 is end of stream, including the shutdown done by stop(); a read error also ends
            // the session.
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
        // The fd is taken and set to -1 under m_mutex, so refusal() and stop() never shut down a
        // descriptor number that close may already have freed for reuse.
        std::lock_guard lock(m_mutex);
        fd = c.fd;
        c.fd = -1;
    }
    ::close(fd);
    // Set last: from here on the accept thread may join and free the record, so c must not be used
    // after this line.
    c.done = true;
}

} // namespace vl::server
