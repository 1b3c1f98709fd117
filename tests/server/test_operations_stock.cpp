// Stock that follows from the goods lines: reserves and their shipments, the two sides of an
// operation between own warehouses, the valuation of outgoing goods, the demo data and the
// benchmark generator.
#include "test_operations_support.h"

#include "demo_operations.h"

#include <QThread>

using namespace vl::test;

namespace {

class OperationsStockTest : public OperationsTest {
protected:
    Header reserveOf(qint64 buyer)
    {
        Header h;
        h.kind = 201;
        h.typeIn = false;
        h.warehouse = warehouse("Центральный склад");
        h.repr = buyer;
        return h;
    }
};

TEST_P(OperationsStockTest, ReserveHoldsItsQuantityUntilShipped)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад");
    const qint64 buyer = repr("ООО «Торговый дом Волга»");
    const qint64 a = freshGoods("Товар А");
    ASSERT_GT(save(*c, incoming(), {{a, measure("шт"), 30, 10}}), 0);

    const qint64 reserve = save(*c, reserveOf(buyer), {{a, measure("кор"), 1, 150}}); // 12 pieces
    ASSERT_GT(reserve, 0);
    Stock s = stock(central, a);
    EXPECT_DOUBLE_EQ(s.amount, 30) << "a reserve moves nothing";
    EXPECT_DOUBLE_EQ(s.reserved, 12);
    EXPECT_DOUBLE_EQ(s.left, 12);
    const Table pane = openTable(*c, str("dsPriceList_G"), {{str("@id_Goods"), a}});
    EXPECT_DOUBLE_EQ(pane.at(0, "TotalAmountRez").toDouble(), -12);
    EXPECT_DOUBLE_EQ(pane.at(0, "TotalSumRez").toDouble(), -150);

    // Shipping: a warehouse operation linked to the reserve, as "Отгрузить" makes it.
    Header ship = reserveOf(buyer);
    ship.kind = 1;
    ship.operExt = reserve;
    const qint64 first = save(*c, ship, {{a, measure("шт"), 5, 12.5}});
    ASSERT_GT(first, 0);
    s = stock(central, a);
    EXPECT_DOUBLE_EQ(s.amount, 25);
    EXPECT_DOUBLE_EQ(s.reserved, 12);
    EXPECT_DOUBLE_EQ(s.left, 7);
    EXPECT_EQ(record(*c, first).at(0, "id_LC_Oper_Ext").toInteger(), reserve);
    EXPECT_EQ(record(*c, reserve).at(0, "HasChild").toInteger(), 1);
    EXPECT_EQ(record(*c, reserve).at(0, "OperVidName").toString(), str("Резервирование"));

    // Shipping more than was reserved leaves nothing reserved, never a negative reserve.
    const qint64 second = save(*c, ship, {{a, measure("шт"), 9, 12.5}});
    ASSERT_GT(second, 0);
    EXPECT_DOUBLE_EQ(stock(central, a).left, 0);
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 16);

    // Turning the second shipment into an incoming operation gives the reserve back its part.
    Header back = ship;
    back.typeIn = true;
    back.kind = 1;
    ASSERT_TRUE(edit(*c, second, back).ok);
    EXPECT_DOUBLE_EQ(stock(central, a).left, 7);

    // A reserve is outgoing, from a warehouse, to a representative or a manufacture.
    Header wrong = reserveOf(buyer);
    wrong.typeIn = true;
    EXPECT_EQ(add(*c, wrong).message, str("Резервирование может быть только расходной операцией"));
    wrong = reserveOf(buyer);
    wrong.warehouse = kNull;
    wrong.manufact = idOf(str("SELECT MIN(id) FROM manufactures WHERE business_id = 1"));
    EXPECT_EQ(add(*c, wrong).message, str("Резервировать можно только товары склада"));
    wrong = reserveOf(buyer);
    wrong.repr = kNull;
    wrong.warehouseExt = warehouse("Склад в Твери");
    EXPECT_EQ(add(*c, wrong).message, str("Резерв делается для представителя или производства"));
}

TEST_P(OperationsStockTest, BothSidesOfATransferBetweenOwnWarehouses)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад"), tver = warehouse("Склад в Твери");
    const qint64 a = freshGoods("Товар А");
    ASSERT_GT(save(*c, incoming(), {{a, measure("шт"), 10, 10}}), 0);

    Header h;
    h.typeIn = false;
    h.warehouse = central;
    h.warehouseExt = tver;
    const qint64 id = save(*c, h, {{a, measure("шт"), 4, 15}});
    ASSERT_GT(id, 0);
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 6);
    EXPECT_DOUBLE_EQ(stock(central, a).sum, 60) << "out at the average cost";
    EXPECT_DOUBLE_EQ(stock(tver, a).amount, 4);
    EXPECT_DOUBLE_EQ(stock(tver, a).sum, 60) << "in at the line's price";

    const Table side = record(*c, id, false);
    EXPECT_EQ(side.at(0, "SrcName").toString(), str("Центральный склад"));
    EXPECT_EQ(side.at(0, "ReprName").toString(), str("Склад в Твери"));
    const Table mirror = record(*c, id, true);
    ASSERT_EQ(mirror.size(), 1);
    EXPECT_EQ(mirror.at(0, "is_Mirr"), QCborValue(true));
    EXPECT_EQ(mirror.at(0, "id_Warehouse").toInteger(), tver);
    EXPECT_EQ(mirror.at(0, "id_Warehouse_Ext").toInteger(), central);
    EXPECT_EQ(mirror.at(0, "SrcName").toString(), str("Склад в Твери"));
    EXPECT_EQ(mirror.at(0, "ReprName").toString(), str("Центральный склад"));
    EXPECT_EQ(mirror.at(0, "OperTypeIn"), QCborValue(true));
    EXPECT_EQ(mirror.at(0, "TypeName").toString(), str("Приход"));

    // Saved from the mirror side (objects swapped, direction turned), the goods move the same way.
    Header fromMirror;
    fromMirror.typeIn = true;
    fromMirror.warehouse = tver;
    fromMirror.warehouseExt = central;
    ASSERT_TRUE(edit(*c, id, fromMirror).ok);
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 6);
    EXPECT_DOUBLE_EQ(stock(tver, a).amount, 4);

    // An operation with a counteragent has no mirror side: the record itself comes back.
    const qint64 plain = save(*c, incoming(), {});
    const Table noMirror = record(*c, plain, true);
    ASSERT_EQ(noMirror.size(), 1);
    EXPECT_EQ(noMirror.at(0, "is_Mirr"), QCborValue(false));
}

// Incoming goods carry their line's value (in the base currency); outgoing ones leave at the
// average cost of what the warehouse holds.
TEST_P(OperationsStockTest, OutgoingGoodsLeaveAtTheAverageCost)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад");
    const qint64 buyer = repr("ООО «Торговый дом Волга»");
    const qint64 a = freshGoods("Товар А");
    ASSERT_GT(save(*c, incoming(), {{a, measure("шт"), 10, 100}}), 0);
    Header dollars = incoming();
    dollars.currency = idOf(str("SELECT id FROM currencies WHERE iso_code = 'USD'"));
    ASSERT_GT(save(*c, dollars, {{a, measure("шт"), 10, 2}}), 0); // 2 USD at 78.25
    EXPECT_DOUBLE_EQ(stock(central, a).sum, 1000 + 20 * 78.25);

    Header out = incoming();
    out.typeIn = false;
    out.repr = buyer;
    const qint64 sale = save(*c, out, {{a, measure("шт"), 5, 999}});
    ASSERT_GT(sale, 0);
    const double average = (1000 + 20 * 78.25) / 20;
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 15);
    EXPECT_NEAR(stock(central, a).sum, 15 * average, 1e-6);
    EXPECT_NEAR(openTable(*c, str("dsPriceList_G"), {{str("@id_Goods"), a}}).at(0, "Price").toDouble(), average, 1e-9);

    // Selling more than there is: the missing part leaves at the last known cost.
    ASSERT_GT(save(*c, out, {{a, measure("шт"), 20, 999}}), 0);
    EXPECT_DOUBLE_EQ(stock(central, a).amount, -5);
    EXPECT_NEAR(stock(central, a).sum, -5 * average, 1e-6);
}

// Two sessions adding the same goods to the same warehouse at once: the second counts the stock
// only after the first has committed, so both lines are in the total.
TEST_P(OperationsStockTest, ConcurrentSavesCountBothLines)
{
    startServer();
    auto c1 = loggedIn(str("manager"));
    auto c2 = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад");
    const qint64 a = freshGoods("Товар А");
    ASSERT_GT(save(*c1, incoming(), {{a, measure("шт"), 1, 10}}), 0);
    const qint64 second = save(*c2, incoming(), {});

    ASSERT_TRUE(callMethod(*c1, "BeginTruns").ok);
    const Reply first = add(*c1, incoming());
    ASSERT_TRUE(first.ok) << first.message.toStdString();
    ASSERT_EQ(applyLines(*c1, {insertLine(first.result, a, measure("шт"), 10, 10)}).value(str("applied")).toInteger(),
              1);
    // The other session's apply waits for the first transaction.
    ASSERT_TRUE(c2->sendMap({{str("id"), qint64(c2->nextId())},
                             {str("op"), str("apply")},
                             {str("provider"), str("dsLcWare")},
                             {str("params"), QCborMap{{str("@id_LC_Oper"), second}}},
                             {str("changes"), QCborArray{insertLine(second, a, measure("шт"), 100, 10)}},
                             {str("maxErrors"), 0}}));
    QThread::msleep(300);
    ASSERT_TRUE(callMethod(*c1, "CommitTrans").ok);
    const QCborMap reply = c2->readMap();
    EXPECT_EQ(reply.value(str("applied")).toInteger(), 1) << QCborValue(reply).toDiagnosticNotation().toStdString();
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 111);
}

// The demo database: a few hundred operations of every kind, its stock equal to its moves and
// never below zero.
TEST_P(OperationsStockTest, DemoOperationsAgreeWithTheStock)
{
    startServer();
    EXPECT_GE(count(str("lc_opers")), 250);
    EXPECT_GT(count(str("lc_opers WHERE oper_vid = 201")), 0);
    EXPECT_GT(count(str("lc_opers WHERE oper_ext_id IS NOT NULL")), 0);
    EXPECT_GT(count(str("lc_opers WHERE warehouse_ext_id IS NOT NULL")), 0);
    EXPECT_GT(count(str("lc_opers WHERE is_correct <> 0")), 0);
    EXPECT_GT(count(str("lc_opers WHERE check_date IS NOT NULL")), 0);
    EXPECT_GT(count(str("lc_opers WHERE sended <> 0")), 0);
    EXPECT_GT(count(str("lc_opers WHERE oper_vid IN (2, 4)")), 0);
    EXPECT_EQ(count(str("ware_stock WHERE amount < 0 OR reserved_left < 0 OR reserved_left > amount")), 0);
    EXPECT_EQ(
        count(
            str("ware_stock s WHERE ABS(s.amount - (SELECT COALESCE(SUM(m.amount), 0) FROM ware_moves m "
                "WHERE m.warehouse_id = s.warehouse_id AND m.goods_id = s.goods_id AND m.is_reserve = 0)) > 0.000001")),
        0);

    // A demo reserve reads back with its lines, from the client's side.
    auto c = loggedIn(str("manager"));
    const qint64 reserve = idOf(str("SELECT MIN(id) FROM lc_opers WHERE oper_vid = 201"));
    EXPECT_EQ(record(*c, reserve).at(0, "TypeName").toString(), str("Расход"));
    EXPECT_GT(lines(*c, reserve).size(), 0);
}

TEST_P(OperationsStockTest, BenchGenerator)
{
    startServer();
    const qint64 before = count(str("lc_opers"));
    const vl::server::OperationsBench bench = vl::server::generateOperationsBench(direct(), kMeridian, 400);
    EXPECT_EQ(bench.operations, 400);
    EXPECT_EQ(count(str("lc_opers")), before + 400);
    EXPECT_GE(bench.lines, 400);
    EXPECT_EQ(
        count(
            str("ware_stock s WHERE ABS(s.amount - (SELECT COALESCE(SUM(m.amount), 0) FROM ware_moves m "
                "WHERE m.warehouse_id = s.warehouse_id AND m.goods_id = s.goods_id AND m.is_reserve = 0)) > 0.000001")),
        0);
    auto c = loggedIn(str("manager"));
    const qint64 last = idOf(str("SELECT MAX(id) FROM lc_opers"));
    EXPECT_EQ(record(*c, last).at(0, "id_business").toInteger(), kMeridian);
}

VL_INSTANTIATE_BACKENDS(OperationsStockTest);

} // namespace
