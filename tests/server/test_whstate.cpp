// The warehouse state against the real server: the figures of a small warehouse of its own
// (receipts before and in the period, an issue, transfers both ways between own warehouses, a
// correction, an open and a shipped reserve) per goods item and per category, checked against
// figures worked out by hand and quantities summed straight from the saved lines; a new or
// deleted operation on the next load; "@ShowNull"; rights; GetWH and RP_WHStateDates_Get.
#include "test_operations_support.h"

#include <QDateTime>

#include <cmath>

using namespace vl::test;

namespace {

// Midnight UTC on the given day of January 2030, used for the @DateFrom and @DateTo bounds in
// state(); the operations themselves are dated at noon by saveOn().
QCborValue at(int day)
{
    return QCborValue(QDateTime(QDate(2030, 1, day), QTime(0, 0), Qt::UTC));
}

// Each test gets a running server, a manager login and a small warehouse of business kVector with
// goods in a two-level category tree.
class WarehouseStateTest : public OperationsTest {
protected:
    // The server must be running before loggedIn. A and C sit in the subcategory and B straight in
    // the root, so category totals roll up over two levels.
    void SetUp() override
    {
        OperationsTest::SetUp();
        startServer();
        c = loggedIn(str("manager"));
        wh = direct().insertId(str("INSERT INTO warehouses (business_id, name) VALUES (?, 'Малый склад') RETURNING id"),
                               {kVector});
        root = category("Стройматериалы (тест)", kNull);
        sub = category("Крепеж (тест)", root);
        a = goodsIn("Саморез", sub);
        b = goodsIn("Брус", root);
        cc = goodsIn("Дюбель", sub);
        supplier = repr("ООО «Стройснаб»");
        buyer = repr("ООО «Торговый дом Волга»");
    }
    // A null parent is stored as SQL NULL, which makes a top-level category; name_key holds the
    // case-folded name.
    qint64 category(const char *name, const QCborValue &parent)
    {
        return direct().insertId(str("INSERT INTO goods_categories (business_id, parent_id, name, name_key) "
                                     "VALUES (?, ?, ?, ?) RETURNING id"),
                                 {kVector, parent.isNull() ? vl::Value::null() : vl::Value(parent.toInteger()),
                                  str(name), str(name).toCaseFolded()});
    }
    // The goods are created by freshGoods and then moved into the category with a direct update.
    qint64 goodsIn(const char *name, qint64 ctg)
    {
        const qint64 id = freshGoods(name);
        direct().exec(str("UPDATE goods SET category_id = ? WHERE id = ?"), {ctg, id});
        return id;
    }
    // With otherWarehouse set, the operation is a transfer between own warehouses, and `other` is
    // then kNull.
    Header oper(bool in, qint64 own, const QCborValue &other, const QCborValue &otherWarehouse = kNull)
    {
        Header h;
        h.typeIn = in;
        h.warehouse = own;
        h.repr = other;
        h.warehouseExt = otherWarehouse;
        return h;
    }
    // The tuples are read as goods, measure, quantity and price, as fill() uses them. After the
    // save, date_local is overwritten directly with noon of the given day, so dates do not depend
    // on when the test runs.
    qint64 saveOn(int day, const Header &h, const QList<std::tuple<qint64, QCborValue, double, double>> &lines)
    {
        const qint64 id = save(*c, h, lines);
        direct().exec(str("UPDATE lc_opers SET date_local = ? WHERE id = ?"),
                      {vl::DateTime::fromParts(2030, 1, day, 12).ms, id});
        return id;
    }
    // The period runs from `from` (day 15 by default, none when kNull) to day 31; `client` lets
    // another login run the same query.
    Table state(const QCborValue &warehouse, bool showNull = true, const QCborValue &from = at(15),
                RawClient *client = nullptr)
    {
        return openTable(client ? *client : *c, str("dsMovGoods"),
                         {{str("@RETURN_VALUE"), 0},
                          {str("@ID_Warehouse"), warehouse},
                          {str("@ShowNull"), showNull},
                          {str("@DateFrom"), from},
                          {str("@DateTo"), at(31)}});
    }
    // The scenario every figure test reads.
    void fill()
    {
        const QCborValue pcs = measure("шт");
        const qint64 central = warehouse("Центральный склад");
        // Both receipts come before the default start of day 15, so they make up the opening
        // balance.
        saveOn(10, oper(true, wh, supplier), {{a, pcs, 10, 5}, {b, pcs, 4, 2.5}});
        // After this, A opens the period with 20 pieces worth 50 + 80 = 130.
        saveOn(12, oper(true, wh, supplier), {{a, pcs, 10, 8}}); // A averages 6.5
        // The issue's sum is therefore 5 × 6.5 = 32.5.
        saveOn(16, oper(false, wh, buyer), {{a, pcs, 5, 20}});   // leaves at cost, not at 20
        // A transfer out to the central warehouse: B's piece leaves at its cost of 2.5, so B's out
        // figures become 3 pieces and 7.5 once the shipment on day 22 is added.
        saveOn(17, oper(false, wh, kNull, central), {{b, pcs, 1, 3}});
        // Saved from the central side with this warehouse as the other one, C's 2 pieces at 7
        // count here as 2 in and 14 in.
        saveOn(18, oper(false, central, kNull, wh), {{cc, pcs, 2, 7}}); // into this warehouse
        Header correction = oper(true, wh, supplier);
        correction.correct = true;
        // The negative quantity lowers A's in-figures to -1 pieces and -8.
        saveOn(19, correction, {{a, pcs, -1, 8}});
        Header open = oper(false, wh, buyer);
        // Kind 201 makes a reserve. It moves nothing, but it gives A a TotalAmountRez of 3 and a
        // TotalSumRez of 60.
        open.kind = 201;
        saveOn(20, open, {{a, measure("кор"), 0.25, 240}}); // 3 pieces at 20
        Header shipped = open;
        // A second reserve, for 2 pieces of B; its id is kept so that the shipment can point at
        // it.
        const qint64 reserve = saveOn(21, shipped, {{b, pcs, 2, 4}});
        Header ship = oper(false, wh, buyer);
        // Linked through operExt, the shipment takes B's 2 pieces out at cost (5), and the reserve
        // it ships no longer counts, so B's reserve figures stay 0.
        ship.operExt = reserve;
        saveOn(22, ship, {{b, pcs, 2, 4}});
    }

    // The manager's connection, which save() and state() use unless another client is passed.
    std::unique_ptr<RawClient> c;
    qint64 wh = 0, root = 0, sub = 0, a = 0, b = 0, cc = 0, supplier = 0, buyer = 0;
};

// The row of the goods, or -1 when no row carries it; the ShowNull test relies on the -1.
int goodsRow(const Table &t, qint64 goods)
{
    return t.findInt("id_Goods", goods);
}
int categoryRow(const Table &t, qint64 ctg)
{
    return t.findInt("id_Ctg_Goods", ctg);
}

TEST_P(WarehouseStateTest, FiguresPerGoodsAndCategory)
{
    fill();
    const Table t = state(wh);
    ASSERT_TRUE(t.ok) << t.errorMessage.toStdString();
    EXPECT_EQ(t.fields,
              str("id_Ctg_Goods,id_BaseCtg_Goods,id_Goods,Name,TotalSumOld,TotalSumIn,TotalSumOut,TotalSum,"
                  "Id_Currency,TotalAmountOld,TotalAmountIn,TotalAmountOut,TotalAmount,id_Measure,MeasureName,"
                  "CurrencyName,AvgPrice,TotalAmountRez,TotalSumRez,AmountDelta")
                  .split(u','));
    ASSERT_EQ(t.size(), 5) << "two categories and three goods";

    // Worked out by hand from the lines of fill().
    struct Expected {
        const char *what;
        int row;
        double amountOld, sumOld, amountIn, sumIn, amountOut, sumOut, amount, sum, amountRez, sumRez;
    };
    // Categories sum their members. Крепеж is Саморез plus Дюбель: in -1 + 2 = 1 and -8 + 14 = 6.
    // Стройматериалы adds Брус: old 20 + 4 = 24 and 130 + 10 = 140, out 5 + 3 = 8 and 32.5 + 7.5 =
    // 40, totals 16 + 1 = 17 and 103.5 + 2.5 = 106.
    const Expected cases[] = {
        {"Саморез", goodsRow(t, a), 20, 130, -1, -8, 5, 32.5, 14, 89.5, 3, 60},
        {"Брус", goodsRow(t, b), 4, 10, 0, 0, 3, 7.5, 1, 2.5, 0, 0},
        {"Дюбель", goodsRow(t, cc), 0, 0, 2, 14, 0, 0, 2, 14, 0, 0},
        {"Крепеж", categoryRow(t, sub), 20, 130, 1, 6, 5, 32.5, 16, 103.5, 3, 60},
        {"Стройматериалы", categoryRow(t, root), 24, 140, 1, 6, 8, 40, 17, 106, 3, 60},
    };
    for (const Expected &e : cases) {
        SCOPED_TRACE(e.what);
        ASSERT_GE(e.row, 0);
        const auto num = [&](const char *f) { return t.at(e.row, f).toDouble(); };
        EXPECT_NEAR(num("TotalAmountOld"), e.amountOld, 1e-9);
        EXPECT_NEAR(num("TotalSumOld"), e.sumOld, 1e-9);
        EXPECT_NEAR(num("TotalAmountIn"), e.amountIn, 1e-9);
        EXPECT_NEAR(num("TotalSumIn"), e.sumIn, 1e-9);
        EXPECT_NEAR(num("TotalAmountOut"), e.amountOut, 1e-9);
        EXPECT_NEAR(num("TotalSumOut"), e.sumOut, 1e-9);
        EXPECT_NEAR(num("TotalAmount"), e.amount, 1e-9);
        EXPECT_NEAR(num("TotalSum"), e.sum, 1e-9);
        EXPECT_NEAR(num("TotalAmountRez"), e.amountRez, 1e-9);
        EXPECT_NEAR(num("TotalSumRez"), e.sumRez, 1e-9);
        // These two are derived, not given: A's AvgPrice is 89.5 / 14, and its AmountDelta is 14 -
        // 3 = 11 after the reserve.
        EXPECT_NEAR(num("AvgPrice"), e.sum / e.amount, 1e-9);
        EXPECT_NEAR(num("AmountDelta"), e.amount - e.amountRez, 1e-9);
        EXPECT_EQ(t.at(e.row, "Id_Currency").toInteger(), 1);
    }

    // The tree's keys: goods under their categories with -1 as key, categories under theirs.
    EXPECT_EQ(t.at(goodsRow(t, a), "id_Ctg_Goods").toInteger(), -1);
    EXPECT_EQ(t.at(goodsRow(t, a), "id_BaseCtg_Goods").toInteger(), sub);
    EXPECT_EQ(t.at(goodsRow(t, a), "Name").toString(), str("Саморез"));
    EXPECT_EQ(t.at(goodsRow(t, a), "MeasureName").toString(), str("Штука"));
    EXPECT_EQ(t.at(categoryRow(t, sub), "id_BaseCtg_Goods").toInteger(), root);
    EXPECT_TRUE(t.at(categoryRow(t, root), "id_BaseCtg_Goods").isNull());
    EXPECT_TRUE(t.at(categoryRow(t, root), "id_Goods").isNull());
    EXPECT_LT(categoryRow(t, root), categoryRow(t, sub)) << "a category before its children";

    // Quantities straight from the saved lines: what came in to the warehouse less what left it,
    // from either side of an operation.
    for (qint64 goods : {a, b, cc}) {
        // The sign follows the side this warehouse is on. As the own warehouse, a receipt adds and
        // an issue subtracts. As the other warehouse of a transfer, the sign flips. real_koef
        // scales each line to the base measure, and only lines of operations with oper_vid 1 are
        // summed.
        const double saved =
            direct()
                .scalar(str("SELECT SUM(w.amount * w.real_koef * CASE "
                            "WHEN o.warehouse_id = ? AND o.type_in <> 0 THEN 1 WHEN o.warehouse_id = ? THEN -1 "
                            "WHEN o.type_in <> 0 THEN -1 ELSE 1 END) FROM lc_opers o "
                            "JOIN lc_oper_wares w ON w.oper_id = o.id WHERE w.goods_id = ? AND o.oper_vid = 1 "
                            "AND (o.warehouse_id = ? OR o.warehouse_ext_id = ?)"),
                        {wh, wh, goods, wh, wh})
                .toDouble();
        EXPECT_NEAR(t.at(goodsRow(t, goods), "TotalAmount").toDouble(), saved, 1e-9) << goods;
    }
}

TEST_P(WarehouseStateTest, FollowsSavedAndDeletedOperations)
{
    fill();
    const QCborValue pcs = measure("шт");
    // B gains 6 at 3: 1 + 6 = 7 pieces, 2.5 + 18 = 20.5 in value, and the root category 17 + 6 =
    // 23.
    const qint64 added = saveOn(23, oper(true, wh, supplier), {{b, pcs, 6, 3}});
    Table t = state(wh);
    EXPECT_NEAR(t.at(goodsRow(t, b), "TotalAmount").toDouble(), 7, 1e-9);
    EXPECT_NEAR(t.at(goodsRow(t, b), "TotalSum").toDouble(), 20.5, 1e-9);
    EXPECT_NEAR(t.at(categoryRow(t, root), "TotalAmount").toDouble(), 23, 1e-9);

    // Corrected: the line's quantity changed.
    const Table saved = lines(*c, added);
    // The line to change is identified by its id_LC_OperWare in the old values. Only AmountOper is
    // changed, to 2, which makes B 1 + 2 = 3.
    QCborMap old{{str("id_LC_OperWare"), saved.at(0, "id_LC_OperWare")}};
    ASSERT_EQ(applyLines(*c, {RawClient::change(str("update"), old, QCborMap{{str("AmountOper"), 2}})}, 0, added)
                  .value(str("applied"))
                  .toInteger(),
              1);
    t = state(wh);
    EXPECT_NEAR(t.at(goodsRow(t, b), "TotalAmount").toDouble(), 3, 1e-9);

    // Deleting the receipt brings B back to fill()'s 1 piece and the root category back to 17.
    ASSERT_TRUE(callMethod(*c, "LC_OP_DEL", {added}).ok);
    t = state(wh);
    EXPECT_NEAR(t.at(goodsRow(t, b), "TotalAmount").toDouble(), 1, 1e-9);
    EXPECT_NEAR(t.at(categoryRow(t, root), "TotalAmount").toDouble(), 17, 1e-9);
}

TEST_P(WarehouseStateTest, ShowNullKeepsGoodsWithNothingInThePeriod)
{
    const QCborValue pcs = measure("шт");
    saveOn(10, oper(true, wh, supplier), {{a, pcs, 4, 5}, {b, pcs, 1, 1}});
    // Both operations lie before day 15, so B has no opening balance and no movement in the
    // period.
    saveOn(11, oper(false, wh, buyer), {{b, pcs, 1, 1}}); // B is gone before the period
    const Table all = state(wh, true);
    EXPECT_GE(goodsRow(all, b), 0);
    EXPECT_NEAR(all.at(goodsRow(all, b), "TotalAmount").toDouble(), 0, 1e-9);
    EXPECT_TRUE(all.at(goodsRow(all, b), "AvgPrice").isNull()) << "no average of nothing";
    const Table some = state(wh, false);
    EXPECT_EQ(goodsRow(some, b), -1);
    EXPECT_GE(goodsRow(some, a), 0) << "an opening balance is something";
    // The three rows are A and its two categories, Крепеж and Стройматериалы.
    EXPECT_EQ(some.size(), 3);
}

TEST_P(WarehouseStateTest, EdgesRightsAndNames)
{
    fill();
    // A null warehouse yields no rows, and an unknown id is not an error either, only an empty
    // table.
    EXPECT_EQ(state(kNull).size(), 0);
    const Table none = state(999999);
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.size(), 0);
    // Without a start of the period everything is movement in it.
    const Table whole = state(wh, true, kNull);
    // Without a start, A's 10 + 10 - 1 = 19 pieces all count as receipts in the period and nothing
    // as opening balance.
    EXPECT_NEAR(whole.at(goodsRow(whole, a), "TotalAmountIn").toDouble(), 19, 1e-9);
    EXPECT_NEAR(whole.at(goodsRow(whole, a), "TotalAmountOld").toDouble(), 0, 1e-9);

    // The restricted login lacks the right, so the open fails with the error code access-denied.
    auto restricted = loggedIn(str("restricted"));
    const Table refused = state(wh, true, at(15), restricted.get());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorCode, str("access-denied"));

    // GetWH returns the warehouse's business id and fills output argument 1 with the warehouse
    // name and argument 2 with the business name; an unknown or null id gives -1.
    Reply r = callMethod(*c, "GetWH", {wh, kNull, kNull, kNull});
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.result.toInteger(), kVector);
    EXPECT_EQ(r.args.at(1).toString(), str("Малый склад"));
    EXPECT_EQ(r.args.at(2).toString(), str("ООО «Вектор»"));
    EXPECT_EQ(callMethod(*c, "GetWH", {999999, kNull, kNull, kNull}).result.toInteger(), -1);
    EXPECT_EQ(callMethod(*c, "GetWH", {kNull, kNull, kNull, kNull}).result.toInteger(), -1);

    r = callMethod(*c, "RP_WHStateDates_Get");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.result.isDateTime());
}

// The TEST_P cases above run only through this instantiation.
VL_INSTANTIATE_BACKENDS(WarehouseStateTest);

} // namespace
