// The cost figures of orders against the real server: the comparison list worked out by hand for
// one order, the demo orders through it, the report of an order from the books, and the order
// rights that guard every cost figure.
#include "orders_support.h"

#include <cmath>

using namespace vl::test;

namespace {

class OrderCostsTest : public OrdersTest {
protected:
    Table comparison(RawClient &c, const QCborValue &from, const QCborValue &to, const QCborValue &id = -1)
    {
        return openTable(c, str("dsInv_Rep"),
                         {{str("@DateFrom"), from}, {str("@DateTo"), to}, {str("@id_Project"), id}});
    }
    Table report(RawClient &c, const QCborValue &id, int tm, const QCborValue &number = kNull)
    {
        return openTable(c, str("dsBuh"), {{str("@id_Project"), id}, {str("@PrjNum"), number}, {str("@TM"), tm}});
    }
    // Hours of a comparison duration (counted from 1900-01-01; before 1899-12-30 negative).
    static double reportHours(const QCborValue &v)
    {
        const QDateTime d = v.toDateTime();
        const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
        if (d < zero)
            return double(zero.msecsTo(d)) / 3600000;
        return double(QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(d)) / 3600000;
    }
};

// One order, planned and actual, with every figure worked out by hand from the demo's lines
// (hour prices today: forme 900, printing 2600, laminating 1500, cutting 1200).
TEST_P(OrderCostsTest, ComparisonOfOneOrderWorkedOutByHand)
{
    startServer();
    auto c = loggedIn(str("admin"));
    QCborMap head{{str("PrjNum"), 7201},
                  {str("PrjDate"), at(10, 12)},
                  {str("Name"), str("Пакет для чипсов 90 г")},
                  {str("Amount1"), 120000.0},
                  {str("Amount2"), 990.0},
                  {str("Price_Real"), 35.0},
                  {str("Klishe_Price"), 16000.0},
                  // The fact as the window wrote it: printing 7 + 1 h, 1000 pieces, materials
                  // 5000 (a stored price of 0 takes the line's); no laminating; cutting 2 h,
                  // 990 pieces, 100; the forme 1.5 h of cliché mounting and one set of forms.
                  {str("Time_FormDelta"), dur(1.5)},
                  {str("Raw_FormAmount"), 1.0},
                  {str("Time_Print_Time"), dur(7)},
                  {str("Time_Print_Tuning"), dur(1)},
                  {str("Time_PrintPrice"), 0.0},
                  {str("Raw_PrintAmount"), 1000.0},
                  {str("Raw_Print2"), 5000.0},
                  {str("Time_Rez_Time"), dur(2)},
                  {str("Raw_RezAmount"), 990.0},
                  {str("Raw_Rez2"), 100.0}};
    const qint64 id = saveNew(*c, head, {{"Печать тиража", 6.5}, {"Приладка", 1.25}, {"Монтаж клише", 1.5}},
                              {ware("Пленка БОПП прозрачная 20 мкм", "кг", "Участок печати", 500, 265),
                               ware("Клише (комплект форм)", "шт", "Формный участок", 1, 14000)});
    ASSERT_GT(id, 0);

    const Table t = comparison(*c, at(10), at(10, 23, 59, 59, 999));
    ASSERT_TRUE(t.ok) << t.errorMessage.toStdString();
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t.at(0, "id_Project").toInteger(), id);
    EXPECT_EQ(t.at(0, "PrjNum").toInteger(), 7201);
    // Preliminary: printing 7.75 h x 2600 + its film 132500 = 152650; cutting only the forme's
    // 1.5 h of cliché mounting at 900; per unit of 120000, plus 0.52.
    EXPECT_NEAR(t.at(0, "Inv1").toDouble(), 154000.0 / 120000 + 0.52, 1e-9);
    // Actual: printing 8 h x 2600 + 5000 = 25800 for 1000; laminating is empty and passed over;
    // cutting takes 1000 at 25.8 and adds 2 h x 1200, 100 and the cliché mounting: 29650 for 990.
    EXPECT_NEAR(t.at(0, "Inv2").toDouble(), 29650.0 / 990 + 0.52, 1e-9);
    EXPECT_NEAR(t.at(0, "Klishe_Inv1").toDouble(), 1350, 1e-9) << "no actual cliché; 1.5 h x 900";
    EXPECT_NEAR(t.at(0, "Klishe_Inv2").toDouble(), 0, 1e-9);
    EXPECT_DOUBLE_EQ(t.at(0, "Price").toDouble(), 35);
    EXPECT_DOUBLE_EQ(t.at(0, "Klishe_Price").toDouble(), 16000);
    EXPECT_DOUBLE_EQ(t.at(0, "Amount2").toDouble(), 990);
    EXPECT_NEAR(reportHours(t.at(0, "Time_Print1")), 7.75, 1e-9);
    EXPECT_TRUE(t.at(0, "Time_Print2").isNull()) << "no actual time rows";
    EXPECT_NEAR(reportHours(t.at(0, "Time_PrintDelta")), 7.75, 1e-9);
    EXPECT_NEAR(reportHours(t.at(0, "Time_Form1")), 1.5, 1e-9);
    EXPECT_TRUE(t.at(0, "Time_Lam1").isNull());
    EXPECT_DOUBLE_EQ(t.at(0, "Raw_Print1").toDouble(), 132500);
    EXPECT_TRUE(t.at(0, "Raw_Print2").isNull());
    EXPECT_DOUBLE_EQ(t.at(0, "Raw_Form1").toDouble(), 14000);

    // One order by its id, whatever else the period holds; an order outside it is not there.
    EXPECT_EQ(comparison(*c, kNull, kNull, id).size(), 1);
    EXPECT_EQ(comparison(*c, at(11), at(12), id).size(), 0);

    // No planned quantity: no preliminary unit cost rather than an infinity.
    ASSERT_TRUE(callMethod(*c, "BeginTruns").ok);
    const Table o = order(*c, id);
    ASSERT_EQ(apply(*c, "dsPP", {update(rowMap(o, 0), {{str("Amount1"), 0.0}})}).applied, 1);
    ASSERT_TRUE(callMethod(*c, "CommitTrans").ok);
    EXPECT_TRUE(comparison(*c, kNull, kNull, id).at(0, "Inv1").isNull());
}

// Every demo order is listed with finite figures; those with an approved fact have an actual
// unit cost, and none has an actual one without actual figures.
TEST_P(OrderCostsTest, DemoOrdersInTheComparison)
{
    startServer();
    auto c = loggedIn(str("admin"));
    const Table t = comparison(*c, kNull, kNull);
    ASSERT_TRUE(t.ok) << t.errorMessage.toStdString();
    EXPECT_EQ(t.size(), count(str("orders")));
    int withFact = 0;
    for (int r = 0; r < t.size(); ++r) {
        for (const char *f : {"Inv1", "Inv2", "Klishe_Inv1", "Klishe_Inv2", "Raw_Print1", "Raw_PrintDelta"}) {
            const QCborValue v = t.at(r, f);
            EXPECT_TRUE(v.isNull() || std::isfinite(v.toDouble())) << f;
        }
        EXPECT_FALSE(t.at(r, "Inv1").isNull()) << "every demo order has a plan";
        if (!t.at(r, "Inv2").isNull()) {
            ++withFact;
            EXPECT_GT(t.at(r, "Inv2").toDouble(), 0.52);
        }
    }
    EXPECT_EQ(withFact, count(str("orders WHERE check_date_fact IS NOT NULL")));
}

// The books' report of an order: its cliché and film, the materials consumed, the goods produced.
TEST_P(OrderCostsTest, ReportOfAnOrderFromTheBooks)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 id = idOf(str("SELECT id FROM orders WHERE check_date_fact IS NOT NULL ORDER BY prj_date LIMIT 1"));
    const Table costs = report(*c, id, 10);
    ASSERT_TRUE(costs.ok) << costs.errorMessage.toStdString();
    EXPECT_EQ(costs.fields, (QStringList{str("id_Goods"), str("Id_Ctg_Goods"), str("id_Measure"), str("Amount"),
                                         str("Summ"), str("DateCreate"), str("GName"), str("MSName"), str("S_ord")}));
    const int cliche = costs.findInt("S_ord", 110), film = costs.findInt("S_ord", 120);
    ASSERT_GE(cliche, 0);
    ASSERT_GE(film, 0);
    EXPECT_DOUBLE_EQ(costs.at(film, "Amount").toDouble(),
                     idOf(str("SELECT CAST(amount2 AS BIGINT) FROM orders WHERE id = ?"), {id}));
    EXPECT_GT(costs.at(film, "Summ").toDouble(), 0);

    const Table used = report(*c, id, 2);
    double summ = 0;
    for (int r = 0; r < used.size(); ++r)
        summ += used.at(r, "Summ").toDouble();
    EXPECT_EQ(used.size(), int(count(str("order_wares WHERE order_id = %1").arg(id))));
    EXPECT_NEAR(summ, idOf(str("SELECT CAST(ROUND(SUM(summ)) AS BIGINT) FROM order_wares WHERE order_id = ?"), {id}),
                1.0);

    const Table made = report(*c, id, 1);
    EXPECT_EQ(made.at(made.findInt("S_ord", 120), "Amount").toDouble(), costs.at(film, "Amount").toDouble());

    // An order not saved yet is found by the number typed; an unknown one has no report.
    const qint64 number = idOf(str("SELECT prj_num FROM orders WHERE id = ?"), {id});
    EXPECT_EQ(report(*c, -1, 10, number).size(), costs.size());
    EXPECT_EQ(report(*c, -1, 10, 999999).size(), 0);
    EXPECT_EQ(report(*c, -1, 10).size(), 0);

    // An order without any actual figures: no cliché row, so the window shows a price of 0.
    const qint64 planned = idOf(str("SELECT id FROM orders WHERE amount2 IS NULL ORDER BY prj_date DESC LIMIT 1"));
    EXPECT_EQ(report(*c, planned, 10).findInt("S_ord", 110), -1);
}

// No cost figure by any call without the order rights: the comparison needs 1002, the books'
// report 1001, one order's figures any of 1000-1002.
TEST_P(OrderCostsTest, RightsGuardEveryCostFigure)
{
    startServer();
    const qint64 id = idOf(str("SELECT id FROM orders WHERE check_date_fact IS NOT NULL LIMIT 1"));
    addUser(str("reports"), {1000});
    addUser(str("comparison"), {1002});
    struct Case {
        const char *user;
        bool comparison, books, order, sections;
    };
    const Case cases[] = {
        {"restricted", false, false, false, false},
        {"reports", false, false, true, true},
        {"comparison", true, false, true, true},
        {"manager", false, true, true, true}, // order costing, without the comparison
        {"admin", true, true, true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.user);
        auto c = loggedIn(str(k.user));
        const auto allowed = [](const Table &t) { return t.ok && t.errorCode.isEmpty(); };
        EXPECT_EQ(allowed(comparison(*c, kNull, kNull)), k.comparison);
        EXPECT_EQ(allowed(report(*c, id, 10)), k.books);
        EXPECT_EQ(allowed(report(*c, id, 2)), k.books);
        EXPECT_EQ(allowed(order(*c, id)), k.order);
        EXPECT_EQ(callMethod(*c, "INV_LinesPrice", {1, kNull, kNull}).ok, k.sections);
        EXPECT_EQ(callMethod(*c, "Inv_GetMN", {23}).ok, k.sections);
        if (!k.comparison)
            EXPECT_EQ(comparison(*c, kNull, kNull).errorCode, str("access-denied"));
    }
}

VL_INSTANTIATE_BACKENDS(OrderCostsTest);

} // namespace
