// The client dataset over the real socket connection and the real server: open in slices,
// applying changes, refusals with maxErrors, and the session transaction.
#include "dataset.h"
#include "serverfixture.h"
#include "socketconnection.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::test;

namespace {

// Fixture that starts a test server with its test module enabled, connects a SocketConnection over
// loopback and logs in as admin before each test. VL_INSTANTIATE_BACKENDS runs it once per
// backend.
class DataSetServerTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // A skipped backend has no server to connect to, so setup stops here.
        if (IsSkipped())
            return;
        TestServer::Options options;
        options.testModule = true;
        startServer(options);
        conn = std::make_unique<SocketConnection>(QStringLiteral("127.0.0.1"), server.port());
        conn->connectToServer();
        QList<Value> args = {Value(QStringLiteral("admin")), Value(QStringLiteral("admin"))};
        // A fatal assertion in SetUp stops the test body from running, so no test runs without a
        // logged-in session.
        ASSERT_EQ(conn->call(QStringLiteral("DoLogin"), args), Value(1));
    }

    // Each call opens a new dataset on dsTestNotes, so it shows what the server holds at that
    // moment and not another dataset's pending changes.
    std::unique_ptr<ClientDataSet> notes()
    {
        auto ds = std::make_unique<ClientDataSet>();
        ds->setConnection(conn.get());
        ds->setProviderName(QStringLiteral("dsTestNotes"));
        ds->open();
        return ds;
    }

    void addNote(ClientDataSet &ds, const QString &txt, double amount)
    {
        ds.append();
        ds.setValue(QStringLiteral("txt"), txt);
        ds.setValue(QStringLiteral("amount"), amount);
        ds.post();
    }

    // Reads the stored texts in server order through a fresh dataset, so local edits that have not
    // been applied are not counted.
    QStringList storedTexts()
    {
        auto ds = notes();
        QStringList out;
        for (ds->first(); !ds->eof(); ds->next())
            out << ds->value(QStringLiteral("txt")).toString();
        return out;
    }

    std::unique_ptr<SocketConnection> conn;
};

TEST_P(DataSetServerTest, InsertEditDeleteRoundTrip)
{
    auto ds = notes();
    EXPECT_EQ(ds->recordCount(), 0);
    addNote(*ds, QStringLiteral("первая"), 1.5);
    addNote(*ds, QStringLiteral("вторая"), 2);
    addNote(*ds, QStringLiteral("третья"), 3);
    // applyUpdates(0) tolerates no refusal and returns the number of errors. A result of 0 with
    // changeCount 0 means all three inserts were stored.
    EXPECT_EQ(ds->applyUpdates(0), 0);
    EXPECT_EQ(ds->changeCount(), 0);
    EXPECT_EQ(storedTexts(),
              (QStringList{QStringLiteral("первая"), QStringLiteral("вторая"), QStringLiteral("третья")}));

    // Reopening yields rows that already exist on the server, so the edit and delete below are
    // sent as an update and a delete.
    ds = notes();
    ASSERT_TRUE(ds->locate(QStringLiteral("txt"), Value(QStringLiteral("вторая")), {}));
    ds->edit();
    ds->setValue(QStringLiteral("txt"), QStringLiteral("изменена"));
    ds->post();
    ASSERT_TRUE(ds->locate(QStringLiteral("txt"), Value(QStringLiteral("первая")), {}));
    ds->deleteRecord();
    EXPECT_EQ(ds->applyUpdates(0), 0);
    EXPECT_EQ(storedTexts(), (QStringList{QStringLiteral("изменена"), QStringLiteral("третья")}));
}

TEST_P(DataSetServerTest, RefusedRowUndoesTheWholeApplyAndKeepsChangesPending)
{
    auto ds = notes();
    addNote(*ds, QStringLiteral("хорошая"), 1);
    addNote(*ds, QStringLiteral("refuse"), 2);
    // The row with text "refuse" is refused. With maxErrors 0 that one refusal rolls back the good
    // insert too, so both changes stay pending and the table stays empty.
    EXPECT_EQ(ds->applyUpdates(0), 1);
    EXPECT_EQ(ds->changeCount(), 2);
    EXPECT_TRUE(storedTexts().isEmpty());

    // Tolerating one refusal stores the good row and keeps only the refused one pending.
    EXPECT_EQ(ds->applyUpdates(1), 1);
    EXPECT_EQ(ds->changeCount(), 1);
    EXPECT_EQ(storedTexts(), QStringList{QStringLiteral("хорошая")});
    // cancelUpdates drops the refused change that is still pending locally.
    ds->cancelUpdates();
    EXPECT_EQ(ds->changeCount(), 0);
}

TEST_P(DataSetServerTest, RolledBackSessionTransactionLeavesNothing)
{
    // The transaction belongs to this connection, which the datasets in storedTexts also use. That
    // is why they can see the uncommitted row.
    conn->call(QStringLiteral("BeginTruns"));
    auto ds = notes();
    addNote(*ds, QStringLiteral("временная"), 1);
    EXPECT_EQ(ds->applyUpdates(0), 0);
    EXPECT_EQ(storedTexts(), QStringList{QStringLiteral("временная")}); // visible inside the transaction
    conn->call(QStringLiteral("RollbackTrans"));
    EXPECT_TRUE(storedTexts().isEmpty());
}

TEST_P(DataSetServerTest, LargeResultArrivesInSlicesWithEveryType)
{
    ClientDataSet ds;
    ds.setConnection(conn.get());
    ds.setProviderName(QStringLiteral("dsTestNotes"));
    // @Rows asks the test provider for 60000 generated rows, so the open has to assemble its
    // result from several reply slices.
    ds.setParamValue(QStringLiteral("@Rows"), 60000);
    ds.open();
    ASSERT_EQ(ds.recordCount(), 60000);
    EXPECT_EQ(ds.paramValue(QStringLiteral("@RETURN_VALUE")), Value(0));
    ds.last();
    EXPECT_EQ(ds.value(QStringLiteral("n")), Value(60000));
    EXPECT_EQ(ds.value(QStringLiteral("txt")), Value(QStringLiteral("row 60000")));
    EXPECT_EQ(ds.value(QStringLiteral("amount")), Value(90000.0));
    // The when value of row n is n*60000 ms, so row 60000 holds 60000*60000.
    EXPECT_EQ(ds.value(QStringLiteral("when")).toDateTime(), (DateTime{60000LL * 60000}));
    EXPECT_EQ(ds.value(QStringLiteral("flag")), Value(false));
    EXPECT_TRUE(ds.value(QStringLiteral("nothing")).isNull());

    // Sorting and filtering work on what arrived.
    ds.addIndex(QStringLiteral("ixtxt"), QStringLiteral("txt"),
                {IndexOption::Descending, IndexOption::CaseInsensitive});
    ds.setIndexName(QStringLiteral("ixtxt"));
    ds.first();
    // The comparison is textual, not numeric, so "row 9999" sorts above "row 60000" and comes
    // first in descending order.
    EXPECT_EQ(ds.value(QStringLiteral("txt")), Value(QStringLiteral("row 9999")));
    ds.setFilterText(QStringLiteral("txt LIKE '%5999%' AND flag<>0"));
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 11); // 5999, 15999 ... 55999 and the odd ones of 59990..59999
}

VL_INSTANTIATE_BACKENDS(DataSetServerTest);

} // namespace
