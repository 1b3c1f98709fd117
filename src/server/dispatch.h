#pragma once

#include "session.h"
#include "wire.h"

#include <QByteArray>

namespace vl::server {

// The peer went away while we were writing; ends the session.
class ConnectionLost : public std::runtime_error {
public:
    ConnectionLost() : std::runtime_error("connection lost") {}
};

// Writes frames to the client. parts are sent back to back as one frame whose 4-byte header is
// already at the start of the first part.
class FrameSender {
public:
    virtual ~FrameSender() = default;
    void sendPayload(const QByteArray &payload);
    virtual void sendParts(const QByteArray &a, const QByteArray &b, const QByteArray &c) = 0;
};

// Serves one payload of a session: parses it, runs it, writes the reply frame(s). Returns false
// when the connection must be closed (a bad frame). Throws ConnectionLost.
bool handlePayload(Session &session, const QByteArray &payload, FrameSender &out);

} // namespace vl::server
