// The administration commands of the server binary, and a server on the database they built.
#include "serverfixture.h"

using namespace vl::test;

namespace {

class AdminTest : public ServerTest {
protected:
    ProcessResult admin(const QStringList &args, const QByteArray &input = {})
    {
        // Every command targets the test database through --db; input goes to standard input,
        // where the password commands read it.
        return runServerCommand(QStringList{str("admin"), str("--db"), db->url()} + args, input);
    }
};

TEST_P(AdminTest, MigrateIsIdempotent)
{
    const ProcessResult first = admin({str("migrate")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const ProcessResult second = admin({str("migrate")});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    // The first run on a fresh database applies migrations and the second applies none; the text
    // before the parenthesis names the same version both times.
    EXPECT_FALSE(first.out.contains("(0 migration(s) applied)"));
    EXPECT_TRUE(second.out.contains("(0 migration(s) applied)")) << second.out.toStdString();
    // The same version both times.
    EXPECT_EQ(first.out.split('(').first(), second.out.split('(').first());
}

TEST_P(AdminTest, UsersRightsAndPasswordsFromStandardInput)
{
    ASSERT_EQ(admin({str("add-business"), str("Север"), str("--num"), str("7")}).exitCode, 0);
    const ProcessResult bsn = admin({str("add-business"), str("Юг"), str("--num"), str("8")});
    ASSERT_EQ(bsn.exitCode, 0);
    // add-business prints the new business's id on standard output.
    const qint64 south = bsn.out.trimmed().toLongLong();

    const ProcessResult add =
        admin({str("add-user"), str("ivanov"), str("--name"), str("Иванов Иван"), str("--restricted")}, "s3cret\n");
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    // The login differs only in letter case, so the duplicate check ignores case.
    EXPECT_NE(admin({str("add-user"), str("IVANOV"), str("--name"), str("x")}, "other\n").exitCode, 0) << "duplicate";
    EXPECT_NE(admin({str("add-user"), str("petrov"), str("--name"), str("x")}, "").exitCode, 0) << "empty password";
    EXPECT_NE(admin({str("grant"), str("ivanov"), str("555")}).exitCode, 0) << "unknown function";
    // Business 999 does not exist, so the grant is refused.
    EXPECT_NE(admin({str("grant"), str("ivanov"), str("1"), str("--business"), str("999")}).exitCode, 0);
    ASSERT_EQ(admin({str("grant"), str("ivanov"), str("1"), str("--business"), QString::number(south)}).exitCode, 0);
    ASSERT_EQ(admin({str("grant"), str("ivanov"), str("7")}).exitCode, 0);
    ASSERT_EQ(admin({str("grant"), str("ivanov"), str("7")}).exitCode, 0) << "granting twice is harmless";
    const ProcessResult list = admin({str("list-users")});
    // The expected line holds login, name and the restricted flag, then the rights: 1@south for
    // the business-bound grant and a bare 7 for the other. The 7 granted twice appears once.
    EXPECT_TRUE(list.out.contains(QStringLiteral("ivanov\tИванов Иван\trestricted\t1@%1,7").arg(south).toUtf8()))
        << list.out.toStdString();

    // Started without demo data or the test module, so the login below uses the user just added.
    server.start({{str("VorlentaBase"), db->url()}}, {.demo = false, .testModule = false, .extraArgs = {}});
    auto c = connect();
    EXPECT_TRUE(c->login(str("ivanov"), str("s3cret")));
    EXPECT_EQ(c->callResult(str("FIO")).toString(), str("Иванов Иван"));
    EXPECT_EQ(c->callResult(str("isPPP")), QCborValue(true));
    const QCborValue null(nullptr);
    // Right 1 holds only in business south, not in south - 1; right 7 was granted with no business
    // and holds in another one too.
    EXPECT_EQ(c->callResult(str("Rights_GetUserRights"), {1, south, null}).toInteger(), 1);
    EXPECT_EQ(c->callResult(str("Rights_GetUserRights"), {1, south - 1, null}).toInteger(), 0);
    EXPECT_EQ(c->callResult(str("Rights_GetUserRights"), {7, south - 1, null}).toInteger(), 1);

    ASSERT_EQ(admin({str("set-password"), str("ivanov")}, "n3w\n").exitCode, 0);
    EXPECT_NE(admin({str("set-password"), str("nobody")}, "x\n").exitCode, 0);
    ASSERT_EQ(admin({str("revoke"), str("ivanov"), str("7")}).exitCode, 0);
    auto d = connect();
    // A new connection after set-password: the old password fails and the new one works, and
    // revoke has removed right 7.
    EXPECT_FALSE(d->login(str("ivanov"), str("s3cret")));
    EXPECT_TRUE(d->login(str("ivanov"), str("n3w")));
    EXPECT_EQ(d->callResult(str("Rights_GetUserRights"), {7, null, null}).toInteger(), 0);
}

// Without demo data there are no users, and the demo flag leaves a database with users alone.
TEST_P(AdminTest, DemoDataOnlyForAnEmptyDatabase)
{
    ASSERT_EQ(admin({str("add-user"), str("solo"), str("--name"), str("Один")}, "pw\n").exitCode, 0);
    server.start({{str("VorlentaBase"), db->url()}}); // with --demo
    auto c = connect();
    // The demo admin is not added because the database already had a user.
    EXPECT_FALSE(c->login(str("admin"), str("admin")));
    EXPECT_TRUE(c->login(str("solo"), str("pw")));
}

VL_INSTANTIATE_BACKENDS(AdminTest);

TEST(AdminCommandLine, PasswordInConnectionStringIsRefused)
{
    const ProcessResult r =
        runServerCommand({str("admin"), str("--db"), str("host=127.0.0.1 dbname=x password=secret"), str("migrate")});
    // The connection string with a password is refused with exit code 1, and the message points to
    // PGPASSWORD without echoing the secret.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("PGPASSWORD")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("secret"));
}

TEST(AdminCommandLine, HelpListsTheCommands)
{
    // The top-level help lists the server options, and the admin help lists each administration
    // command.
    const ProcessResult r = runServerCommand({str("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("--listen HOST:PORT"));
    const ProcessResult a = runServerCommand({str("admin"), str("--help")});
    for (const char *cmd : {"migrate", "add-user", "set-password", "grant", "revoke", "add-business", "list-users"})
        EXPECT_TRUE(a.out.contains(cmd)) << cmd;
}

} // namespace
