/*
 * Puts the socket connection behind the ServerLink interface. makeSocketLink returns a SocketLink
 * whose methods each forward to its one SocketConnection member, so calls, dataset opens and
 * applies all go over the socket that setAddress and connectToServer set up.
 */
#include "serverlink.h"

#include "socketconnection.h"

namespace vl {

namespace {

class SocketLink : public ServerLink {
public:
    // The client name is set once, at construction, before connectToServer can be called.
    SocketLink() { m_socket.setClientName(QStringLiteral("vorlenta")); }

    void setAddress(const QString &host, quint16 port) override
    {
        m_socket.setHost(host);
        m_socket.setPort(port);
    }
    void connectToServer() override { m_socket.connectToServer(); }
    void disconnectFromServer() override { m_socket.close(); }
    bool isConnected() const override { return m_socket.isOpen(); }

    Value call(const QString &method, QList<Value> &args) override { return m_socket.call(method, args); }
    void open(const QString &provider, const NamedValues &params, PacketSink &sink) override
    {
        m_socket.open(provider, params, sink);
    }
    ApplyResult apply(const QString &provider, const NamedValues &params, const QList<Change> &changes,
                      int maxErrors) override
    {
        return m_socket.apply(provider, params, changes, maxErrors);
    }

private:
    SocketConnection m_socket;
};

} // namespace

std::unique_ptr<ServerLink> makeSocketLink()
{
    return std::make_unique<SocketLink>();
}

} // namespace vl
