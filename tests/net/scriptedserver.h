#pragma once

#include "message.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vl::test {

// The server end of one accepted connection, driven by a test script on the server's thread.
class Peer {
public:
    explicit Peer(int fd) : m_fd(fd) {}

    // The next frame's payload; nullopt when the client closed the connection.
    std::optional<QByteArray> readFrame();
    // The next request; throws when the connection ended instead.
    Request readRequest();
    // Reads the client's hello and greets it back.
    void acceptHello();
    void send(const QByteArray &payload); // as one frame
    void sendRaw(const QByteArray &bytes);
    // Blocks until the client closes its end (or the server is torn down).
    void waitForClose();

private:
    bool readExactly(char *into, qsizetype size);
    int m_fd;
};

// A stand-in server on 127.0.0.1 for the cases the real server cannot produce. It accepts
// connections one after another on its own thread and runs the script for each, with the
// connection's number (0, 1, ...). A failure inside a script is kept for the test to check.
class ScriptedServer {
public:
    using Script = std::function<void(Peer &peer, int connection)>;

    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    quint16 port() const { return m_port; }
    int connections() const { return m_connections; }
    // The first failure a script raised, empty when none.
    QString failure() const;

private:
    void run();

    Script m_script;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<int> m_activeFd{-1};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    QString m_failure;
    std::thread m_thread;
};

// A port on loopback that nothing listens on (bound, read and released again).
quint16 unusedPort();

} // namespace vl::test
