#pragma once

#include "context.h"

#include <QString>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>

namespace vl::server {

// The TCP server: one thread accepts, one thread per connection serves its session with blocking
// reads and writes (so session code stays sequential and a slow client only holds its own
// thread). Embedding programs (tests, benchmarks) create it, register extra providers through
// registry(), call start() and read port().
class Server {
public:
    explicit Server(ServerConfig config);
    ~Server(); // stop()

    ServerContext &context() { return m_context; }
    Registry &registry() { return m_context.registry(); }

    // Migrates (and with demo fills) the databases, binds the address and starts accepting.
    // Throws Error when the address cannot be bound or a database cannot be prepared.
    void start();
    // Closes the listener and every connection (open transactions roll back), joins the threads.
    void stop();

    QString host() const { return m_context.config().host; }
    quint16 port() const { return m_port; }
    int connectionCount() const;

private:
    struct Connection {
        int fd = -1;
        QString peer;
        std::thread thread;
        qint64 since = 0; // steady ms of the accept
        std::atomic<bool> loggedIn{false};
        std::atomic<bool> done{false};
    };
    // A refused connection: its reply is on the way; closed when the client has read it (or
    // after a second).
    struct Closing {
        int fd;
        qint64 until;
    };

    void acceptLoop();
    void serveConnection(Connection &c);
    void reapFinished();
    // Why a new connection from the address cannot be served now (empty when it can).
    QString refusal(const QString &peer);
    void refuse(int fd, const QString &peer, const QString &why);
    void serviceClosing(const std::vector<pollfd> &fds);

    ServerContext m_context;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::list<std::unique_ptr<Connection>> m_connections;
    std::vector<Closing> m_closing; // accept thread only
};

} // namespace vl::server
