// Writers at once: saves whose goods come in crossed order, many writers on a pool of goods, a
// session transaction left idle, and running stock that agrees with a count from scratch.
#include "test_operations_support.h"

#include "operations.h"

#include <QElapsedTimer>

#include <atomic>
#include <random>
#include <thread>

using namespace vl::test;

namespace {

class ConcurrencyTest : public OperationsTest {
protected:
    // ware_stock as it is, then as a count of every move from scratch gives it.
    QList<QList<double>> stockTable()
    {
        QList<QList<double>> out;
        auto rows = direct().query(str("SELECT warehouse_id, goods_id, amount, total_sum, reserved, reserved_left, "
                                       "COALESCE(price, -1) FROM ware_stock ORDER BY warehouse_id, goods_id"));
        while (rows->next()) {
            QList<double> r;
            for (int c = 0; c < 7; ++c)
                r << rows->dbl(c);
            out << r;
        }
        return out;
    }
    void expectStockAsCountedFromScratch()
    {
        const auto incremental = stockTable();
        vl::server::inTransaction(direct(), [&] { vl::server::operations::recountStock(direct(), str("1 = 1")); });
        const auto full = stockTable();
        ASSERT_EQ(incremental.size(), full.size());
        for (int i = 0; i < full.size(); ++i)
            for (int c = 0; c < 7; ++c)
                EXPECT_NEAR(incremental[i][c], full[i][c], 1e-6 * std::max(1.0, std::abs(full[i][c])))
                    << "warehouse " << full[i][0] << " goods " << full[i][1] << " column " << c;
    }
    QCborMap applyRequest(RawClient &c, qint64 oper, const QCborArray &changes)
    {
        return {{str("id"), qint64(c.nextId())},    {str("op"), str("apply")},
                {str("provider"), str("dsLcWare")}, {str("params"), QCborMap{{str("@id_LC_Oper"), oper}}},
                {str("changes"), changes},          {str("maxErrors"), 0}};
    }
};

// Two saves that write the same goods in opposite order, both inside their session transactions
// and committed at the same moment: both succeed and both count.
TEST_P(ConcurrencyTest, CrossedOrderSavesBothSucceed)
{
    startServer();
    auto c1 = loggedIn(str("manager"));
    auto c2 = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад");
    const qint64 a = freshGoods("Товар А"), b = freshGoods("Товар Б");
    const QCborValue pcs = measure("шт");

    ASSERT_TRUE(callMethod(*c1, "BeginTruns").ok);
    // On SQLite the second writer's BeginTruns waits for the first transaction to end.
    if (GetParam() == Backend::Postgres)
        ASSERT_TRUE(callMethod(*c2, "BeginTruns").ok);
    const Reply op1 = add(*c1, incoming());
    ASSERT_TRUE(op1.ok) << op1.message.toStdString();
    const QCborMap r1 =
        applyLines(*c1, {insertLine(op1.result, a, pcs, 1, 10), insertLine(op1.result, b, pcs, 2, 10)}, 0);
    ASSERT_EQ(r1.value(str("applied")).toInteger(), 2);
    if (GetParam() == Backend::Postgres) {
        const Reply op2 = add(*c2, incoming());
        ASSERT_TRUE(op2.ok) << op2.message.toStdString();
        const QCborMap r2 =
            applyLines(*c2, {insertLine(op2.result, b, pcs, 4, 10), insertLine(op2.result, a, pcs, 8, 10)}, 0);
        ASSERT_EQ(r2.value(str("applied")).toInteger(), 2) << QCborValue(r2).toDiagnosticNotation().toStdString();
        ASSERT_TRUE(c1->sendMap({{str("id"), qint64(c1->nextId())},
                                 {str("op"), str("call")},
                                 {str("method"), str("CommitTrans")},
                                 {str("args"), QCborArray()}}));
        ASSERT_TRUE(c2->sendMap({{str("id"), qint64(c2->nextId())},
                                 {str("op"), str("call")},
                                 {str("method"), str("CommitTrans")},
                                 {str("args"), QCborArray()}}));
        EXPECT_TRUE(c1->readMap().value(str("ok")).toBool());
        EXPECT_TRUE(c2->readMap().value(str("ok")).toBool());
    } else {
        EXPECT_TRUE(callMethod(*c1, "CommitTrans").ok);
        const qint64 second = save(*c2, incoming(), {{b, pcs, 4, 10}, {a, pcs, 8, 10}});
        EXPECT_GT(second, 0);
    }
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 9);
    EXPECT_DOUBLE_EQ(stock(central, b).amount, 6);
}

// Writers saving operations of three lines from a small pool of goods, in and out, each in its
// own order: every save is acknowledged, and the running stock is what a count from scratch gives.
// An operation then moved into the past is valued again with the moves after it.
TEST_P(ConcurrencyTest, ManyWritersOnAPoolOfGoods)
{
    startServer();
    const qint64 buyer = repr("ООО «Торговый дом Волга»");
    QList<qint64> pool;
    for (int i = 0; i < 5; ++i)
        pool << freshGoods(QStringLiteral("Товар %1").arg(i).toUtf8().constData());
    const QCborValue pcs = measure("шт");
    const Header in = incoming(); // the test's own connection is not for the threads
    constexpr int kWriters = 6, kSaves = 8;
    std::atomic<int> saved{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            RawClient c;
            ASSERT_TRUE(c.connectTo(server.port()));
            ASSERT_TRUE(c.login(str("manager"), str("manager")));
            std::mt19937 random(w);
            for (int i = 0; i < kSaves; ++i) {
                QList<qint64> goods = pool;
                std::shuffle(goods.begin(), goods.end(), random);
                Header h = in;
                if (i % 3 == 2) {
                    h.typeIn = false;
                    h.repr = buyer;
                }
                QList<std::tuple<qint64, QCborValue, double, double>> lines;
                for (int l = 0; l < 3; ++l)
                    lines.append({goods[l], pcs, double(1 + (i + l) % 4), double(10 + w + l)});
                if (save(c, h, lines) > 0)
                    ++saved;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(saved.load(), kWriters * kSaves) << server.log().toStdString();
    expectStockAsCountedFromScratch();

    // The first operation moved a day back, then saved again: the moves after it are valued anew.
    auto c = loggedIn(str("manager"));
    const qint64 first = idOf(str("SELECT MIN(o.id) FROM lc_opers o JOIN lc_oper_wares w ON w.oper_id = o.id "
                                  "WHERE w.goods_id = ?"),
                              {pool[0]});
    direct().exec(str("UPDATE lc_opers SET date_local = date_local - 86400000 WHERE id = ?"), {first});
    Header h = incoming();
    h.typeIn = idOf(str("SELECT type_in FROM lc_opers WHERE id = ?"), {first}) != 0;
    if (!h.typeIn)
        h.repr = buyer;
    const Reply r = edit(*c, first, h);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    expectStockAsCountedFromScratch();
}

// A session that opens its transaction, writes and then does nothing does not hold the others
// up beyond the idle limit: its transaction is rolled back, and it is told so on its next write
// and at its commit.
TEST_P(ConcurrencyTest, IdleTransactionIsRolledBackAndOthersGoOn)
{
    startServer({.demo = true, .testModule = true, .extraArgs = {str("--idle-transaction-timeout"), str("1")}});
    auto idle = loggedIn(str("admin"));
    auto other = loggedIn(str("admin"));
    ASSERT_TRUE(idle->call(str("BeginTruns")).value(str("ok")).toBool());
    ASSERT_GT(idle->callResult(str("Test_AddNote"), {str("same")}).toInteger(), 0);

    // The same unique text: PostgreSQL makes the other wait for the idle transaction's row, SQLite
    // for its turn to write.
    QElapsedTimer t;
    t.start();
    const QCborMap r = other->call(str("Test_AddNote"), {str("same")});
    EXPECT_TRUE(r.value(str("ok")).toBool()) << QCborValue(r).toDiagnosticNotation().toStdString();
    EXPECT_LT(t.elapsed(), 8000);

    // The idle session's next write is refused, not written outside its lost transaction.
    QCborMap w = idle->call(str("Test_AddNote"), {str("after")});
    EXPECT_EQ(RawClient::errorCode(w), str("transaction-lost"));
    EXPECT_TRUE(w.value(str("error")).toMap().value(str("message")).toString().contains(str("Транзакция отменена")));
    EXPECT_EQ(RawClient::errorCode(idle->call(str("CommitTrans"))), str("transaction-lost"));
    EXPECT_EQ(other->callResult(str("Test_CountNotes")).toInteger(), 1);
    // Afterwards the session works as before.
    EXPECT_TRUE(idle->call(str("BeginTruns")).value(str("ok")).toBool());
    EXPECT_GT(idle->callResult(str("Test_AddNote"), {str("later")}).toInteger(), 0);
    EXPECT_TRUE(idle->call(str("CommitTrans")).value(str("ok")).toBool());
    EXPECT_EQ(other->callResult(str("Test_CountNotes")).toInteger(), 2);
}

// A writer that cannot get its turn within the lock wait hears "busy", not an internal error.
TEST_P(ConcurrencyTest, LockWaitEndsInBusy)
{
    startServer({.demo = true,
                 .testModule = true,
                 .extraArgs = {str("--idle-transaction-timeout"), str("30"), str("--lock-timeout"), str("0.5")}});
    auto holder = loggedIn(str("admin"));
    auto other = loggedIn(str("admin"));
    ASSERT_TRUE(holder->call(str("BeginTruns")).value(str("ok")).toBool());
    ASSERT_GT(holder->callResult(str("Test_AddNote"), {str("held")}).toInteger(), 0);
    const QCborMap r = other->call(str("Test_AddNote"), {str("held")});
    EXPECT_EQ(RawClient::errorCode(r), str("busy")) << QCborValue(r).toDiagnosticNotation().toStdString();
    EXPECT_TRUE(holder->call(str("CommitTrans")).value(str("ok")).toBool());
    EXPECT_EQ(other->callResult(str("Test_CountNotes")).toInteger(), 1);
}

VL_INSTANTIATE_BACKENDS(ConcurrencyTest);

} // namespace
