/*
 * The server and its SQLite database live for the whole suite, while SetUp gives each test a fresh
 * data module signed in as admin, so data written by one test is visible to the tests after it.
 * The look-up helpers open a throwaway ClientDataSet on the module's connection and read one field
 * of one row; a missing row records a non-fatal failure and yields null instead of stopping the
 * test.
 */
#pragma once

// The operation windows against the real demo server: one server per suite, the administrator
// signed in for each test, and small look-ups of demo objects to build operations from.

#include "support.h"

#include "testserver.h"

#include "common/errorhandler.h"

namespace vl::test {

class OperationsServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = std::make_unique<TestDatabase>(Backend::Sqlite);
        server = std::make_unique<TestServer>();
        server->start({{QStringLiteral("VorlentaBase"), db->url()}});
    }
    static void TearDownTestSuite()
    {
        server.reset();
        db.reset();
    }

    void SetUp() override { login(QStringLiteral("admin")); }

    void login(const QString &user)
    {
        dm.reset();
        // The ini also carries DBName, the name under which the server was started with the
        // database.
        writeFile(ini, "[AppServer]\nHostName=127.0.0.1\nPort=" + QByteArray::number(server->port())
                           + "\nDBName=VorlentaBase\n");
        // Must be queued before the data module is created, because DataModuleCreate runs the
        // login dialog; a handler left unused is reported when msgs is destroyed.
        msgs.onDialog(QStringLiteral("LogInForm"), [user](QDialog &d) {
            setText(d, "edUserID", user);
            setText(d, "edPassword", user);
            click(d, "Button1");
        });
        dm = std::make_unique<TDM>(makeSocketLink(), ini);
        runGuarded([this] { dm->DataModuleCreate(); });
        // ASSERT in a void helper returns only from login; SetUp and the test itself still go on
        // afterwards.
        ASSERT_FALSE(dm->LoginFailed) << msgs.texts().join(u'|').toStdString();
        msgs.shown.clear();
    }

    // QList::value gives a default-constructed entry for an index past the list instead of
    // failing.
    Value business(int index) const { return dm->Businesses.value(index).id; }

    // Opens a provider with the given parameters on the data module's connection.
    void openProvider(ClientDataSet &ds, const QString &provider, const NamedValues &params)
    {
        // Closed first so that the provider and the parameters may be changed; clearing the
        // parameters keeps a reused dataset from sending ones left by an earlier open.
        ds.close();
        ds.setConnection(&dm->rsCA());
        ds.setProviderName(provider);
        ds.params().clear();
        for (const auto &[name, value] : params)
            ds.addParam(name).value = value;
        ds.open();
    }

    // The value of `field` in the row-th row of a provider's answer.
    Value lookupValue(const QString &provider, const NamedValues &params, const QString &field, int row = 0)
    {
        ClientDataSet ds;
        openProvider(ds, provider, params);
        EXPECT_GT(ds.recordCount(), row) << provider.toStdString();
        // The EXPECT above records the shortfall; the guard then returns null rather than reading
        // past the last row.
        return ds.recordCount() > row ? ds.valueAt(row, ds.fieldIndex(field)) : Value::null();
    }

    Value warehouse(const Value &bsn, int row = 0)
    {
        // Example: warehouse(business(0), 1) opens dsWHList for the first business and returns
        // id_Warehouse of its second row.
        return lookupValue(QStringLiteral("dsWHList"), {{QStringLiteral("@ID_Business"), bsn}},
                           QStringLiteral("id_Warehouse"), row);
    }
    Value representative(const Value &bsn)
    {
        return lookupValue(QStringLiteral("dsPepr"), {{QStringLiteral("@id_Bsn"), bsn}}, QStringLiteral("id_Repr"));
    }
    Value goods(const Value &bsn, int row)
    {
        // The category parameter is sent as null, alongside the business.
        return lookupValue(QStringLiteral("dsGoods"),
                           {{QStringLiteral("@id_Ctg_Goods"), Value::null()}, {QStringLiteral("@id_business"), bsn}},
                           QStringLiteral("id_Goods"), row);
    }

    static inline std::unique_ptr<TestDatabase> db;
    static inline std::unique_ptr<TestServer> server;

    TempRegistry reg;
    ScriptedMessages msgs;
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("vorlenta.ini"));
    std::unique_ptr<TDM> dm;
};

} // namespace vl::test
