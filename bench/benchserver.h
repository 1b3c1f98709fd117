#pragma once

// An embedded server on loopback with the demo database, and a logged-in client connection, for
// benchmarks that measure the real path: server provider, frames over TCP, client dataset.

#include "benchutil.h"

#include "server.h"
#include "socketconnection.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vl::bench {

class EmbeddedServer {
public:
    // `sqlitePath` may already hold benchmark tables; the server adds its schema and the demo
    // users and businesses. `extra` registers the benchmark's own providers.
    template <typename Register>
    EmbeddedServer(const QString &sqlitePath, Register extra)
    {
        server::ServerConfig cfg;
        cfg.port = 0;
        cfg.demo = true;
        cfg.databases = {{QStringLiteral("VorlentaBase"), QStringLiteral("sqlite:") + sqlitePath}};
        m_server = std::make_unique<server::Server>(cfg);
        extra(m_server->registry());
        m_server->start();
    }
    quint16 port() const { return m_server->port(); }

    // A client connection logged in as the demo administrator (every right, every business).
    std::unique_ptr<SocketConnection> connect() const
    {
        auto c = std::make_unique<SocketConnection>(QStringLiteral("127.0.0.1"), port());
        c->setTimeout(-1); // a loaded shared machine may stall for a while; figures are what count
        c->connectToServer();
        QList<Value> args{QStringLiteral("admin"), QStringLiteral("admin")};
        if (c->call(QStringLiteral("DoLogin"), args).toInt() != 1) {
            std::fprintf(stderr, "login to the embedded server failed\n");
            std::exit(1);
        }
        return c;
    }

private:
    std::unique_ptr<server::Server> m_server;
};

} // namespace vl::bench
