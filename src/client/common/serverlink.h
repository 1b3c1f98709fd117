#pragma once

#include "connection.h"

#include <QString>

#include <memory>

namespace vl {

// The data module's connection `rsCA`: a Connection that can be pointed at a server, opened
// and closed. The program uses the socket connection; tests put a scripted stand-in or the
// socket connection to a real server on loopback behind it.
class ServerLink : public Connection {
public:
    using Connection::call;

    // Host and port take effect at the next connectToServer().
    virtual void setAddress(const QString &host, quint16 port) = 0;
    // Does nothing when already open; throws Error when the server cannot be reached.
    virtual void connectToServer() = 0;
    virtual void disconnectFromServer() = 0;
    virtual bool isConnected() const = 0;
};

// The socket connection of the program.
std::unique_ptr<ServerLink> makeSocketLink();

} // namespace vl
