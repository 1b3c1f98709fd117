/*
 * Gives each server test its own database, a server started on demand and clients on its port,
 * once for each backend. SetUp creates the database, and startServer points the server's
 * VorlentaBase at it. connect and loggedIn then open clients, so startServer must run first.
 * VL_INSTANTIATE_BACKENDS runs a suite once per backend, named by backendName, and str turns UTF-8
 * literals into QString.
 */
#pragma once

#include "rawclient.h"
#include "testserver.h"

#include <gtest/gtest.h>

#include <memory>

namespace vl::test {

// One fresh database and server per test, on SQLite and (with VL_TEST_PG) on PostgreSQL.
class ServerTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        // A PostgreSQL run with nothing configured is skipped, not failed, and creates no
        // database.
        if (GetParam() == Backend::Postgres && !postgresAvailable())
            GTEST_SKIP() << "VL_TEST_PG is not set";
        db = std::make_unique<TestDatabase>(GetParam());
    }

    void startServer(const TestServer::Options &options = {})
    {
        server.start({{QStringLiteral("VorlentaBase"), db->url()}}, options);
    }

    std::unique_ptr<RawClient> connect()
    {
        auto c = std::make_unique<RawClient>();
        EXPECT_TRUE(c->connectTo(server.port()));
        return c;
    }

    std::unique_ptr<RawClient> loggedIn(const QString &user)
    {
        auto c = connect();
        // The login uses the user name as the password; on failure the server log is printed
        // alongside.
        EXPECT_TRUE(c->login(user, user)) << server.log().toStdString();
        return c;
    }

    std::unique_ptr<TestDatabase> db; // declared before the server: dropped after it stops
    TestServer server;
};

#define VL_INSTANTIATE_BACKENDS(Suite)                                                                                 \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        Backends, Suite, ::testing::Values(Backend::Sqlite, Backend::Postgres),                                        \
        [](const ::testing::TestParamInfo<Backend> &p) { return std::string(backendName(p.param)); })

inline QString str(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace vl::test
