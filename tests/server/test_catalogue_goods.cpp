// Goods catalogue on the demo database: the category tree level by level, category paths, goods
// lists, stock, the finder, measures, rights, and the benchmark generator.
#include "catalogue_support.h"

#include "demo_catalogue.h"

#include <QtEndian>

using namespace vl::test;

namespace {

// Fixture for the goods tests. Its helpers look up ids by exact name within one business, and they
// open one level of the goods category tree. Each helper defaults to kVector, so any lookup in the
// other business must pass kMeridian.
class CatalogueGoodsTest : public CatalogueTest {
protected:
    // Reads the id straight from the database, bypassing the server, so later server calls can be
    // checked against it.
    qint64 category(const char *name, qint64 business = kVector)
    {
        return idOf(str("SELECT id FROM goods_categories WHERE name = ? AND business_id = ?"), {str(name), business});
    }
    // The business matters here because both businesses hold goods with the same name, such as
    // "Саморез Эконом".
    qint64 goods(const char *name, qint64 business = kVector)
    {
        return idOf(str("SELECT id FROM goods WHERE name = ? AND business_id = ?"), {str(name), business});
    }
    // A null parent opens the top level. The kNull default for disabled keeps switched-off
    // categories in the result, while false hides them.
    Table level(RawClient &c, const QCborValue &business, const QCborValue &parent, const QCborValue &disabled = kNull)
    {
        return openTable(c, str("dsCtg_Goods"),
                         {{str("@id_business"), business}, {str("@id_P"), parent}, {str("@Disabled"), disabled}});
    }
};

TEST_P(CatalogueGoodsTest, CategoryTreeLevelByLevel)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // A null parent asks for the roots of the tree.
    const Table top = level(*c, kVector, kNull);
    ASSERT_TRUE(top.ok) << top.errorMessage.toStdString();
    EXPECT_EQ(top.fields, (QStringList{str("id_Ctg_Goods"), str("id_BaseCtg_Goods"), str("id_business"), str("Name"),
                                       str("ShortName"), str("Disabled"), str("Cnt"), str("CldCnt")}));
    // The expected names are in alphabetical order, so the test also fixes the order in which the
    // provider returns them.
    EXPECT_EQ(top.texts("Name"),
              (QStringList{str("Инструмент"), str("Строительные материалы"), str("Сырье и материалы производства"),
                           str("Хозяйственные товары"), str("Электротовары")}));
    EXPECT_TRUE(top.at(0, "id_BaseCtg_Goods").isNull());
    // CldCnt counts child categories and Cnt counts goods held directly. A root with three
    // subcategories therefore shows 3 and 0, while the leaf "Саморезы" checked below shows 0 and
    // 9.
    EXPECT_EQ(top.at(0, "CldCnt").toInteger(), 3);
    EXPECT_EQ(top.at(0, "Cnt").toInteger(), 0);

    // Each level is loaded on its own, down to the goods-holding leaves.
    const qint64 building = category("Строительные материалы");
    const Table middle = level(*c, kVector, building);
    EXPECT_EQ(middle.texts("Name"), (QStringList{str("Крепеж"), str("Листовые материалы"), str("Сухие смеси")}));
    EXPECT_EQ(middle.at(0, "id_BaseCtg_Goods").toInteger(), building);
    const Table leaves = level(*c, kVector, category("Крепеж"));
    const int screws = leaves.find("Name", str("Саморезы"));
    EXPECT_EQ(leaves.at(screws, "CldCnt").toInteger(), 0);
    EXPECT_EQ(leaves.at(screws, "Cnt").toInteger(), 9);
    // A parent id that does not exist yields an empty table, not an error.
    EXPECT_EQ(level(*c, kVector, -13).size(), 0);

    // Switched-off categories: shown unless "@Disabled" is false.
    const Table other = level(*c, kMeridian, kNull);
    // The second business has four roots, one of them switched off. Passing false for "@Disabled"
    // drops it, leaving 3.
    EXPECT_EQ(other.size(), 4);
    EXPECT_EQ(other.at(other.find("Name", str("Хозяйственные товары")), "Disabled"), QCborValue(true));
    EXPECT_EQ(level(*c, kMeridian, kNull, false).size(), 3);
    // The nine rows are the five roots of kVector plus the four of kMeridian, since the manager
    // holds both businesses.
    EXPECT_EQ(level(*c, kNull, kNull).size(), 9) << "without a business: every business of the user";

    // The path to a category, outermost first.
    const Table path = openTable(*c, str("dsUnGoods"), {{str("@ID"), category("Саморезы")}});
    EXPECT_EQ(path.fields, (QStringList{str("ID"), str("id_Ctg"), str("Name")}));
    EXPECT_EQ(path.texts("Name"), (QStringList{str("Строительные материалы"), str("Крепеж"), str("Саморезы")}));
    EXPECT_EQ(path.at(0, "id_Ctg").toInteger(), building);
    // The three-level path gives the last row, the category itself, an ID of 3.
    EXPECT_EQ(path.at(2, "ID").toInteger(), 3);
    // An unknown id and a null id both give an empty path rather than an error.
    EXPECT_EQ(openTable(*c, str("dsUnGoods"), {{str("@ID"), 999999}}).size(), 0);
    EXPECT_EQ(openTable(*c, str("dsUnGoods"), {{str("@ID"), kNull}}).size(), 0);

    // CtgByID returns true when the category exists and writes its name back into the third
    // argument of the reply.
    QCborArray args{0, category("Саморезы"), kNull};
    const Reply byId = callMethod(*c, "CtgByID", args);
    EXPECT_EQ(byId.result, QCborValue(true));
    EXPECT_EQ(byId.args.at(2).toString(), str("Саморезы"));
    // An unknown category id gives false.
    EXPECT_EQ(callMethod(*c, "CtgByID", {0, 999999, kNull}).result, QCborValue(false));
}

TEST_P(CatalogueGoodsTest, GoodsListAndStock)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 screws = category("Саморезы");
    // A null "@Disabled" lists every item in the category, switched-off ones included: nine
    // screws.
    const Table list =
        openTable(*c, str("dsGoods"),
                  {{str("@id_Ctg_Goods"), screws}, {str("@Disabled"), kNull}, {str("@id_business"), kVector}});
    ASSERT_TRUE(list.ok) << list.errorMessage.toStdString();
    EXPECT_EQ(list.fields,
              (QStringList{str("id_Goods"), str("id_Ctg_Goods"), str("Name"), str("ShortName"), str("BarCode"),
                           str("Price"), str("Disabled"), str("LastUpdated"), str("ID_Main")}));
    EXPECT_EQ(list.size(), 9);
    EXPECT_EQ(list.at(0, "Name").toString(), str("Саморез Лайт"));
    // LastUpdated travels as 8 raw bytes. These hold a big-endian 64-bit millisecond count that
    // must equal the ms value of vl::DateTime for the demo timestamp.
    const QByteArray stamp = list.at(0, "LastUpdated").toByteArray();
    ASSERT_EQ(stamp.size(), 8);
    EXPECT_EQ(qFromBigEndian<qint64>(stamp.constData()), vl::DateTime::fromParts(2026, 2, 1, 9, 30).ms);

    // A switched-off item is hidden by "@Disabled" false.
    const qint64 item = goods("Саморез Про");
    // The item is switched off directly in the database, so only the listing behaviour is under
    // test.
    direct().exec(str("UPDATE goods SET disabled = 1 WHERE id = ?"), {item});
    // With "@Disabled" false the switched-off item drops out: 9 becomes 8.
    EXPECT_EQ(openTable(*c, str("dsGoods"),
                        {{str("@id_Ctg_Goods"), screws}, {str("@Disabled"), false}, {str("@id_business"), kVector}})
                  .size(),
              8);

    // Stock per warehouse: reserves go out as negative quantities.
    const qint64 central = idOf(str("SELECT id FROM warehouses WHERE business_id = 1 AND name = 'Центральный склад'"));
    const qint64 products =
        idOf(str("SELECT id FROM warehouses WHERE business_id = 1 AND name = 'Склад готовой продукции'"));
    // The item's demo stock rows are removed first, so the two inserted rows are the only stock it
    // has.
    direct().exec(str("DELETE FROM ware_stock WHERE goods_id = ?"), {item});
    // The central warehouse holds 20 for 400, with 8 reserved, of which 3 (worth 60) are still
    // left. The expected output maps reserved_left to TotalAmountRez -3 and reserved_left_sum to
    // TotalSumRez -60. The full reserve becomes TotalAmountSend -8.
    direct().exec(str("INSERT INTO ware_stock (warehouse_id, goods_id, amount, total_sum, reserved, reserved_left, "
                      "reserved_left_sum, price, currency_id) VALUES (?, ?, 20, 400, 8, 3, 60, 20, 1)"),
                  {central, item});
    // The second warehouse has no reserve columns set, which exercises the zero-reserve case.
    direct().exec(
        str("INSERT INTO ware_stock (warehouse_id, goods_id, amount, total_sum, price) VALUES (?, ?, 5, 100, 20)"),
        {products, item});
    const Table stock = openTable(*c, str("dsPriceList_G"), {{str("@id_Goods"), item}});
    ASSERT_TRUE(stock.ok) << stock.errorMessage.toStdString();
    EXPECT_EQ(stock.fields, (QStringList{str("ID_Warehouse"), str("MeasureName"), str("WarehouseName"), str("Price"),
                                         str("TotalAmount"), str("TotalSum"), str("TotalAmountRez"), str("TotalSumRez"),
                                         str("TotalAmountSend"), str("Id_Currency")}));
    ASSERT_EQ(stock.size(), 2);
    // The rows come back ordered by warehouse name, so row 1 is the central warehouse.
    EXPECT_EQ(stock.texts("WarehouseName"), (QStringList{str("Склад готовой продукции"), str("Центральный склад")}));
    EXPECT_EQ(stock.at(1, "ID_Warehouse").toInteger(), central);
    EXPECT_EQ(stock.at(1, "MeasureName").toString(), str("Штука"));
    EXPECT_EQ(stock.at(1, "TotalAmount").toDouble(), 20.0);
    EXPECT_EQ(stock.at(1, "TotalAmountRez").toDouble(), -3.0);
    EXPECT_EQ(stock.at(1, "TotalSumRez").toDouble(), -60.0);
    EXPECT_EQ(stock.at(1, "TotalAmountSend").toDouble(), -8.0);
    EXPECT_EQ(stock.at(0, "TotalAmountRez").toDouble(), 0.0);
    // -0.0 compares equal to 0.0, so the previous check alone would accept a negated zero. signbit
    // rules that out.
    EXPECT_FALSE(std::signbit(stock.at(0, "TotalAmountRez").toDouble())) << "no reserve is a plain zero";
    EXPECT_EQ(openTable(*c, str("dsPriceList_G"), {{str("@id_Goods"), 999999}}).size(), 0);

    // The goods item's category and business, for locating it.
    EXPECT_EQ(callMethod(*c, "UN_Sel_PL_GoodsCtg", {item}).result.toInteger(), screws);
    // Both lookups return -1 for an unknown goods id instead of failing.
    EXPECT_EQ(callMethod(*c, "UN_Sel_PL_GoodsCtg", {999999}).result.toInteger(), -1);
    EXPECT_EQ(callMethod(*c, "UNSel_PL_GoodsInf", {item}).result.toInteger(), kVector);
    EXPECT_EQ(callMethod(*c, "UNSel_PL_GoodsInf", {999999}).result.toInteger(), -1);
}

TEST_P(CatalogueGoodsTest, FindByCodeAndName)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 item = goods("Саморез Эконом");
    // The bar code is read directly from the table, so the finder is tested against the stored
    // value.
    const QString code =
        direct().scalar(str("SELECT bar_code FROM goods WHERE id = ?"), {item}, vl::FieldType::String).toString();
    ASSERT_EQ(code.size(), 13);
    // The demo code is 13 characters long. Its last five digits, read as a number, equal the goods
    // id.
    EXPECT_EQ(code.right(5).toLongLong(), item) << "long demo codes end with the goods id";
    EXPECT_EQ(callMethod(*c, "CheckGoods", {code}).result.toInteger(), item);
    // Surrounding blanks are trimmed before the code is matched.
    EXPECT_EQ(callMethod(*c, "CheckGoods", {str("  ") + code + str(" ")}).result.toInteger(), item);
    // An unknown code and an empty code both give -1.
    EXPECT_EQ(callMethod(*c, "CheckGoods", {str("0000")}).result.toInteger(), -1);
    EXPECT_EQ(callMethod(*c, "CheckGoods", {str("")}).result.toInteger(), -1);

    // The lambda searches goods of kVector by name, optionally limited to a category.
    auto find = [&](const QString &name, const QCborValue &ctg) {
        return openTable(*c, str("dsFindGoods"),
                         {{str("@id_business"), kVector}, {str("@id_Ctg"), ctg}, {str("@Name"), name}});
    };
    // A mixed-case query matches all nine screws, which shows the case-insensitive match works for
    // Cyrillic.
    const Table found = find(str("саМОРез"), kNull);
    EXPECT_EQ(found.fields, (QStringList{str("ID"), str("Name"), str("ShortName"), str("BarCode"), str("Disabled")}));
    EXPECT_EQ(found.size(), 9) << "Cyrillic matches without regard to case";
    EXPECT_EQ(find(str("саморез мини"), kNull).texts("Name"), QStringList{str("Саморез Мини")});
    // "Строительные материалы" is the grandparent of "Саморезы", so limiting the search to it
    // still finds all nine screws.
    EXPECT_EQ(find(str("саморез"), category("Строительные материалы")).size(), 9) << "the category and below";
    EXPECT_EQ(find(str("саморез"), category("Электротовары")).size(), 0);
    // The search text is plain text, not a pattern.
    EXPECT_EQ(find(str("%"), kNull).size(), 0);
    EXPECT_EQ(find(str("Саморез_Мини"), kNull).size(), 0);
    EXPECT_EQ(find(str("  "), kNull).size(), 0);

    // With "@isGoods" true the search covers goods categories. The upper-case "КАБЕЛЬ" matches
    // three names containing it, whatever their case.
    const Table ctg =
        openTable(*c, str("dsFind_Ctg_Ware"),
                  {{str("@id_business"), kVector}, {str("@isGoods"), true}, {str("@Name"), str("КАБЕЛЬ")}});
    EXPECT_EQ(ctg.fields, (QStringList{str("ID"), str("Name"), str("ShortName")}));
    EXPECT_EQ(ctg.texts("Name"), (QStringList{str("Кабель и провод"), str("Кабель связи"), str("Кабель силовой")}));

    // The restricted user does not find the goods of the other business.
    auto r = loggedIn(str("restricted"));
    // The other business holds an item of the same name, so its id must be looked up with
    // kMeridian.
    const qint64 foreign = goods("Саморез Эконом", kMeridian);
    const QString foreignCode =
        direct().scalar(str("SELECT bar_code FROM goods WHERE id = ?"), {foreign}, vl::FieldType::String).toString();
    // The manager resolves the other business's code, while the restricted user gets -1, as if the
    // code were unknown.
    EXPECT_EQ(callMethod(*c, "CheckGoods", {foreignCode}).result.toInteger(), foreign);
    EXPECT_EQ(callMethod(*r, "CheckGoods", {foreignCode}).result.toInteger(), -1);
    // Naming the foreign business outright is refused. A null business searches only the user's
    // own business, which returns its nine screws.
    EXPECT_EQ(
        openTable(*r, str("dsFindGoods"), {{str("@id_business"), kMeridian}, {str("@Name"), str("саморез")}}).errorCode,
        str("access-denied"));
    EXPECT_EQ(openTable(*r, str("dsFindGoods"), {{str("@id_business"), kNull}, {str("@Name"), str("саморез")}}).size(),
              9);
}

TEST_P(CatalogueGoodsTest, MeasuresOfGoods)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // All eight measures defined for the first business.
    const Table all = openTable(*c, str("dsMeasureGetList"), {{str("@id_Business"), kVector}});
    EXPECT_EQ(all.fields, (QStringList{str("id_Measure"), str("Name"), str("ShortName")}));
    EXPECT_EQ(all.size(), 8);

    // "Саморез Мини" is counted in pieces and also sold in boxes of twelve.
    const qint64 item = goods("Саморез Мини");
    // The base measure ("шт") has a null id_BaseMeasure and Koef 1. The box measure points at it
    // with Koef 12, meaning one box holds twelve pieces.
    const Table own = openTable(*c, str("dsWMes"), {{str("@id_Goods"), item}});
    EXPECT_EQ(own.fields, (QStringList{str("id_Measure"), str("Name"), str("ShortName"), str("id_BaseMeasure"),
                                       str("Koef"), str("Disabled")}));
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own.texts("ShortName"), (QStringList{str("шт"), str("кор")}));
    EXPECT_TRUE(own.at(0, "id_BaseMeasure").isNull());
    EXPECT_EQ(own.at(0, "Koef").toDouble(), 1.0);
    EXPECT_EQ(own.at(1, "id_BaseMeasure").toInteger(), own.at(0, "id_Measure").toInteger());
    EXPECT_EQ(own.at(1, "Koef").toDouble(), 12.0);

    // The call returns 1 when the item is found. It fills the second and third arguments with the
    // base measure's id and short name.
    const Reply base = callMethod(*c, "PL_WareMeasureGet", {item, kNull, kNull});
    EXPECT_EQ(base.result.toInteger(), 1);
    EXPECT_EQ(base.args.at(1).toInteger(), own.at(0, "id_Measure").toInteger());
    EXPECT_EQ(base.args.at(2).toString(), str("шт"));
    // An unknown item gives 0, not -1.
    EXPECT_EQ(callMethod(*c, "PL_WareMeasureGet", {999999, kNull, kNull}).result.toInteger(), 0);
}

TEST_P(CatalogueGoodsTest, ReadingNeedsTheRights)
{
    startServer();
    addUser(str("accountant"), {2}); // financial operations only: no goods
    auto a = loggedIn(str("accountant"));
    // With right 2 alone, naming a business outright is refused. A null business gives an empty
    // tree instead of an error.
    EXPECT_EQ(level(*a, kVector, kNull).errorCode, str("access-denied"));
    EXPECT_EQ(level(*a, kNull, kNull).size(), 0);
    // The stock list and the category lookup refuse this user too.
    EXPECT_EQ(openTable(*a, str("dsPriceList_G"), {{str("@id_Goods"), goods("Саморез Мини")}}).errorCode,
              str("access-denied"));
    EXPECT_EQ(callMethod(*a, "UN_Sel_PL_GoodsCtg", {goods("Саморез Мини")}).errorCode, str("access-denied"));

    auto r = loggedIn(str("restricted"));
    // The restricted user is refused kMeridian. A null business returns only the five kVector
    // roots.
    EXPECT_EQ(level(*r, kMeridian, kNull).errorCode, str("access-denied"));
    const Table mine = level(*r, kNull, kNull);
    EXPECT_EQ(mine.size(), 5);
    EXPECT_EQ(mine.at(0, "id_business").toInteger(), kVector);
    // Goods lists and category paths from the other business are refused even when the category id
    // is valid.
    EXPECT_EQ(openTable(*r, str("dsGoods"),
                        {{str("@id_Ctg_Goods"), category("Саморезы", kMeridian)}, {str("@id_business"), kMeridian}})
                  .errorCode,
              str("access-denied"));
    EXPECT_EQ(openTable(*r, str("dsUnGoods"), {{str("@ID"), category("Саморезы", kMeridian)}}).errorCode,
              str("access-denied"));
}

// The generator of the benchmark's goods: a wide tree some levels deep and one big list.
TEST_P(CatalogueGoodsTest, BenchGenerator)
{
    startServer();
    // The generator builds the bench in kMeridian with 100 categories and 300 goods. The reported
    // category count is 101.
    const vl::server::GoodsBench bench = vl::server::generateGoodsBench(direct(), kMeridian, 100, 300);
    EXPECT_EQ(bench.categories, 101);
    EXPECT_EQ(bench.goods, 300);
    auto c = loggedIn(str("manager"));
    // The top level grows from the demo's 4 roots by the 10 + 1 roots the generator adds.
    EXPECT_EQ(level(*c, kMeridian, kNull).size(), 4 + 10 + 1);
    // All 300 generated goods sit in one category, returned as bigCategory.
    const Table big =
        openTable(*c, str("dsGoods"), {{str("@id_Ctg_Goods"), bench.bigCategory}, {str("@id_business"), kMeridian}});
    EXPECT_EQ(big.size(), 300);
    // The highest category id other than the big one is taken as the deepest generated category.
    // Its path holds three levels.
    const qint64 deepest =
        idOf(str("SELECT MAX(id) FROM goods_categories WHERE business_id = 2 AND id <> ?"), {bench.bigCategory});
    EXPECT_EQ(openTable(*c, str("dsUnGoods"), {{str("@ID"), deepest}}).size(), 3);
}

// Runs every test of the fixture once per database backend.
VL_INSTANTIATE_BACKENDS(CatalogueGoodsTest);

} // namespace
