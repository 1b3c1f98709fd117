#pragma once

#include "connection.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QTcpSocket;

namespace vl {

struct Request;

// The client's connection to vorlenta-server over the protocol of docs/protocol.md (the data
// module's `rsCA`).
//
// Requests are synchronous: the calling thread writes the request and blocks in the socket's
// waitFor* functions until the whole reply is in. No event loop runs meanwhile, so no timer,
// paint or input event of the user interface is delivered in the middle of a call and nothing
// can re-enter the caller; the window shows the wait cursor instead. The object and its socket
// belong to the thread that connects it.
//
// Errors: a server error reply throws ServerError with the server's code and message; the
// connection stays open. A transport failure (refused, host not found, timeout, the server
// gone) or an unusable reply throws Error with a message for the user and closes the
// connection; the next request then fails until connectToServer() is called again.
class SocketConnection : public Connection {
public:
    static constexpr quint16 kDefaultPort = 211;
    static constexpr int kDefaultTimeoutMs = 30000;

    SocketConnection();
    SocketConnection(const QString &host, quint16 port);
    ~SocketConnection() override;

    // Host and port take effect at the next connectToServer().
    const QString &host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    // The longest wait for the server, in milliseconds, without a byte arriving: connecting,
    // sending, and between the bytes of a reply (a long open keeps going while frames keep
    // arriving). -1 waits forever.
    int timeout() const { return m_timeoutMs; }
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // The "client" text of hello.
    const QString &clientName() const { return m_clientName; }
    void setClientName(const QString &name) { m_clientName = name; }

    // Connects and greets the server (hello, protocol 1). Does nothing when already open.
    void connectToServer();
    void close();
    // True from a successful connectToServer() until close() or a transport failure. A server
    // that went away while the connection was idle is noticed at the next request.
    bool isOpen() const;
    // The "server" text of the server's hello.
    const QString &serverName() const { return m_serverName; }

    using Connection::call;
    Value call(const QString &method, QList<Value> &args) override;
    void open(const QString &provider, const NamedValues &params, PacketSink &sink) override;
    ApplyResult apply(const QString &provider, const NamedValues &params, const QList<Change> &changes,
                      int maxErrors) override;

private:
    class Busy;
    template <class F>
    auto exchange(Request &request, F &&readReply);
    void send(const Request &request);
    const QByteArray &readFrame();
    void readExactly(char *into, qsizetype size);
    void waitForData();
    [[noreturn]] void transportFailure();
    [[noreturn]] void failAndClose(const QString &message);
    QString address() const;

    QString m_host;
    quint16 m_port;
    int m_timeoutMs = kDefaultTimeoutMs;
    QString m_clientName;
    QString m_serverName;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_frame; // the payload being read; reused so its buffer is allocated once
    quint64 m_nextId = 1;
    bool m_busy = false;
};

} // namespace vl
