// Goods: the category tree level by level, category paths, goods lists, the finder, stock per
// warehouse and the measures of goods.
#include "catalogue_common.h"


namespace vl::server::catalogue {

namespace {

// Deep trees are refused rather than followed for ever (the server never stores a cycle, but
// the walk must end whatever the table holds).
constexpr int kMaxDepth = 1000;

// Appends to any statement text, including the correlated count subqueries that openCategories
// builds.
void disabledFilter(const NamedValues &params, const QString &column, QString &sql)
{
    const auto disabled = optionalBool(param(params, u"@Disabled"));
    if (disabled && !*disabled)
        sql += QStringLiteral(" AND %1 = 0").arg(column);
}

std::optional<qint64> categoryBusiness(Db &db, qint64 category)
{
    const Value b = db.scalar(QStringLiteral("SELECT business_id FROM goods_categories WHERE id = ?"), {category});
    // Null means no such category; any stored business id becomes the optional's value.
    return b.isNull() ? std::nullopt : std::optional<qint64>(b.toInt());
}

// The ids of a category and every category below it.
QString subtreeSql()
{
    // The anchor row is the bound root id at depth 0, and each step adds the children of the rows
    // found so far. CAST fixes the type of the bound id. For root 5 with child 7 and grandchild 9
    // it yields 5, 7, 9. The root id is returned even if no such category exists. The depth limit
    // ends the walk after kMaxDepth levels even if parent links loop.
    return QStringLiteral(
               "(WITH RECURSIVE sub(id, depth) AS (SELECT CAST(? AS BIGINT), 0 "
               "UNION ALL SELECT c.id, sub.depth + 1 FROM goods_categories c JOIN sub ON c.parent_id = sub.id "
               "WHERE sub.depth < %1) SELECT id FROM sub)")
        .arg(kMaxDepth);
}

// One level of the tree: "@id_P" Null for the top level.
void openCategories(Session &s, const NamedValues &params, ProviderOutput &out)
{
    // Cnt counts the goods directly in each category and CldCnt its direct child categories;
    // neither counts deeper levels.
    out.begin({
        field(u"id_Ctg_Goods", FieldType::Integer, 0, true),
        field(u"id_BaseCtg_Goods", FieldType::Integer),
        field(u"id_business", FieldType::Integer),
        field(u"Name", FieldType::String, 255),
        field(u"ShortName", FieldType::String, 100),
        field(u"Disabled", FieldType::Boolean),
        field(u"Cnt", FieldType::Integer, 0, true),
        field(u"CldCnt", FieldType::Integer, 0, true),
    });
    setReturnValue(out);

    QString goodsCount = QStringLiteral("SELECT COUNT(*) FROM goods g WHERE g.category_id = c.id");
    QString childCount = QStringLiteral("SELECT COUNT(*) FROM goods_categories k WHERE k.parent_id = c.id");
    // With "@Disabled" false, both counts also skip switched-off rows, so they agree with what the
    // client sees when it opens the next level.
    disabledFilter(params, QStringLiteral("g.disabled"), goodsCount);
    disabledFilter(params, QStringLiteral("k.disabled"), childCount);
    const Scope scope = businessScope(s, param(params, u"@id_business"), kGoodsRead, QStringLiteral("c.business_id"));
    // arg fills %1 and %2 before the scope text is joined, so nothing in the scope's SQL is
    // scanned for placeholders.
    QString sql =
        QStringLiteral("SELECT c.id, c.parent_id, c.business_id, c.name, c.short_name, c.disabled, (%1), (%2) "
                       "FROM goods_categories c WHERE ")
            .arg(goodsCount, childCount)
        + scope.sql;
    QList<Value> args = scope.params;
    // Null or Empty asks for the top level. A positive id asks for that category's children. Zero
    // or a negative id matches nothing.
    const auto parent = optionalId(param(params, u"@id_P"), QStringLiteral("@id_P"));
    if (!parent) {
        sql += QStringLiteral(" AND c.parent_id IS NULL");
    } else if (*parent > 0) {
        sql += QStringLiteral(" AND c.parent_id = ?");
        args << *parent;
    } else {
        sql += QStringLiteral(" AND 1 = 0");
    }
    disabledFilter(params, QStringLiteral("c.disabled"), sql);
    sql += QStringLiteral(" ORDER BY c.name_key, c.id");
    out.streamQuery(s.db(), sql, args);
}

// The chain of categories down to "@ID", outermost first.
void openCategoryPath(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"ID", FieldType::AutoInc, 0, true),
        field(u"id_Ctg", FieldType::Integer),
        field(u"Name", FieldType::String, 255),
    });
    setReturnValue(out);
    const auto id = optionalId(param(params, u"@ID"), QStringLiteral("@ID"));
    // Missing, zero or negative ids, and unknown categories, give an empty result without a right
    // check.
    if (!id || *id <= 0)
        return;
    const auto business = categoryBusiness(s.db(), *id);
    if (!business)
        return;
    requireAnyRight(s, kGoodsRead, *business);
    QList<std::pair<qint64, QString>> path;
    {
        // Walks upward: the start category is depth 0 and each step joins the parent of the last
        // row. Sorting by depth descending puts the outermost first, so 9 under 7 under 5 comes
        // out as 5, 7, 9. The rows are gathered in the block and its cursor ends before output
        // starts.
        auto rows = s.db().query(
            QStringLiteral("WITH RECURSIVE up(id, parent_id, name, depth) AS ("
                           "SELECT id, parent_id, name, 0 FROM goods_categories WHERE id = ? "
                           "UNION ALL SELECT c.id, c.parent_id, c.name, up.depth + 1 FROM goods_categories c "
                           "JOIN up ON c.id = up.parent_id WHERE up.depth < %1) "
                           "SELECT id, name FROM up ORDER BY depth DESC")
                .arg(kMaxDepth),
            {*id});
        while (rows->next())
            path.append({rows->int64(0), rows->text(1)});
    }
    // ID is a running number from 1, not a table id; the category's own id goes in id_Ctg.
    qint64 n = 0;
    for (const auto &[ctg, name] : path)
        out.row({++n, ctg, name});
}

// Goods of a category ("@id_Ctg_Goods"): Null lists every goods item of the business, -13
// those without category.
void openGoods(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"id_Goods", FieldType::AutoInc, 0, true),
        field(u"id_Ctg_Goods", FieldType::Integer),
        field(u"Name", FieldType::String, 255),
        field(u"ShortName", FieldType::String, 100),
        field(u"BarCode", FieldType::String, 20),
        field(u"Price", FieldType::Float),
        field(u"Disabled", FieldType::Boolean),
        field(u"LastUpdated", FieldType::Blob, 0, true),
        field(u"ID_Main", FieldType::Integer),
    });
    setReturnValue(out);
    const Scope scope = businessScope(s, param(params, u"@id_business"), kGoodsRead, QStringLiteral("g.business_id"));
    QString sql = QStringLiteral("SELECT g.id, g.category_id, g.name, g.short_name, g.bar_code, g.price, g.disabled, "
                                 "g.last_updated, g.id_main FROM goods g WHERE ")
                  + scope.sql;
    QList<Value> args = scope.params;
    const auto category = optionalId(param(params, u"@id_Ctg_Goods"), QStringLiteral("@id_Ctg_Goods"));
    // GroupUndefined selects goods without a category and a non-negative id that category's goods.
    // Any other negative id matches nothing; no value at all leaves the whole scope.
    if (category && *category == GroupUndefined) {
        sql += QStringLiteral(" AND g.category_id IS NULL");
    } else if (category && *category >= 0) {
        sql += QStringLiteral(" AND g.category_id = ?");
        args << *category;
    } else if (category) {
        sql += QStringLiteral(" AND 1 = 0");
    }
    disabledFilter(params, QStringLiteral("g.disabled"), sql);
    sql += QStringLiteral(" ORDER BY g.name_key, g.id");

    // Rows are copied one by one instead of streamed because LastUpdated has to be rebuilt as the
    // client's byte stamp. The row list is reused between rows.
    auto rows = s.db().query(sql, args);
    QList<Value> row(9);
    while (rows->next()) {
        row[0] = rows->int64(0);
        row[1] = rows->value(1, FieldType::Integer);
        row[2] = rows->value(2, FieldType::String);
        row[3] = rows->value(3, FieldType::String);
        row[4] = rows->value(4, FieldType::String);
        row[5] = rows->value(5, FieldType::Float);
        row[6] = rows->value(6, FieldType::Boolean);
        // The stored milliseconds become 8 big-endian bytes: 1 ms gives 00 00 00 00 00 00 00 01.
        row[7] = Value::bytes(lastUpdatedBytes(rows->int64(7)));
        row[8] = rows->value(8, FieldType::Integer);
        out.row(row);
    }
}

// Stock of one goods item per warehouse. Reserves travel as outgoing (negative) quantities:
// "TotalAmountRez" what is still reserved, "TotalAmountSend" the whole reserved quantity, so
// that the client's "Резерв" is the part not yet shipped and "Разница" the free stock.
void openStock(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"ID_Warehouse", FieldType::AutoInc, 0, true),
        field(u"MeasureName", FieldType::String, 50),
        field(u"WarehouseName", FieldType::String, 50),
        field(u"Price", FieldType::Float),
        field(u"TotalAmount", FieldType::Bcd),
        field(u"TotalSum", FieldType::Bcd),
        field(u"TotalAmountRez", FieldType::Bcd),
        field(u"TotalSumRez", FieldType::Bcd),
        field(u"TotalAmountSend", FieldType::Bcd),
        field(u"Id_Currency", FieldType::Integer),
    });
    setReturnValue(out);
    const auto goods = optionalId(param(params, u"@id_Goods"), QStringLiteral("@id_Goods"));
    // A missing or unknown goods item gives an empty result. Otherwise the right is checked
    // against the goods item's own business.
    if (!goods)
        return;
    const Value business = s.db().scalar(QStringLiteral("SELECT business_id FROM goods WHERE id = ?"), {*goods});
    if (business.isNull())
        return;
    requireAnyRight(s, kGoodsRead, business);
    // A Null business scopes warehouses to every business where the user holds a goods read right,
    // not only the goods item's business.
    const Scope warehouses = businessScope(s, Value::null(), kGoodsRead, QStringLiteral("w.business_id"));
    // Reserves are negated as the comment above requires: reserved_left 3 and reserved 5 come out
    // as -3 and -5. The goods id goes first because its placeholder precedes the scope's.
    out.streamQuery(s.db(),
                    QStringLiteral("SELECT w.id, m.name, w.name, s.price, s.amount, s.total_sum, 0 - s.reserved_left, "
                                   "0 - s.reserved_left_sum, 0 - s.reserved, s.currency_id FROM ware_stock s "
                                   "JOIN warehouses w ON w.id = s.warehouse_id JOIN goods g ON g.id = s.goods_id "
                                   "LEFT JOIN measures m ON m.id = g.measure_id WHERE s.goods_id = ? AND ")
                        + warehouses.sql + QStringLiteral(" ORDER BY w.name, w.id"),
                    QList<Value>{*goods} + warehouses.params);
}

// Goods whose name contains "@Name" (case ignored), within "@id_Ctg" and below when given.
void openFindGoods(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"ID", FieldType::AutoInc, 0, true),
        field(u"Name", FieldType::String, 255),
        field(u"ShortName", FieldType::String, 100),
        field(u"BarCode", FieldType::String, 20),
        field(u"Disabled", FieldType::Boolean),
    });
    setReturnValue(out);
    const QString text = param(params, u"@Name").toString();
    // The scope is built before the blank test, so an unreadable "@id_business" raises
    // AccessDenied even when the search text is empty.
    const Scope scope = businessScope(s, param(params, u"@id_business"), kGoodsRead, QStringLiteral("g.business_id"));
    // Blank or whitespace-only text returns nothing rather than every goods item. The untrimmed
    // text is what the pattern is made from.
    if (text.trimmed().isEmpty())
        return;
    QString sql = QStringLiteral("SELECT g.id, g.name, g.short_name, g.bar_code, g.disabled FROM goods g WHERE ")
                  + scope.sql + QStringLiteral(" AND g.name_key LIKE ? ESCAPE '\\'");
    QList<Value> args = scope.params;
    args << containsPattern(text);
    // Only a positive category narrows the search, to that category and every category below it.
    // The subtree's placeholder is the last in the text, so its id is appended last.
    if (const auto ctg = optionalId(param(params, u"@id_Ctg"), QStringLiteral("@id_Ctg")); ctg && *ctg > 0) {
        sql += QStringLiteral(" AND g.category_id IN ") + subtreeSql();
        args << *ctg;
    }
    sql += QStringLiteral(" ORDER BY g.name_key, g.id");
    out.streamQuery(s.db(), sql, args);
}

// Categories whose name contains "@Name". "@isGoods" names the goods catalogue, the only one
// this server keeps.
void openFindCategories(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"ID", FieldType::Integer, 0, true),
        field(u"Name", FieldType::String, 255),
        field(u"ShortName", FieldType::String, 100),
    });
    setReturnValue(out);
    const QString text = param(params, u"@Name").toString();
    const Scope scope = businessScope(s, param(params, u"@id_business"), kGoodsRead, QStringLiteral("c.business_id"));
    // As in the goods finder, blank text returns nothing, and any AccessDenied from the scope has
    // already been raised.
    if (text.trimmed().isEmpty())
        return;
    QList<Value> args = scope.params;
    args << containsPattern(text);
    out.streamQuery(s.db(),
                    QStringLiteral("SELECT c.id, c.name, c.short_name FROM goods_categories c WHERE ") + scope.sql
                        + QStringLiteral(" AND c.name_key LIKE ? ESCAPE '\\' ORDER BY c.name_key, c.id"),
                    args);
}

// Measures of a business and the common ones; only the common ones without a business.
void openMeasures(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"id_Measure", FieldType::AutoInc, 0, true),
        field(u"Name", FieldType::String, 50),
        field(u"ShortName", FieldType::String, 10),
    });
    setReturnValue(out);
    const auto business = optionalId(param(params, u"@id_Business"), QStringLiteral("@id_Business"));
    // Switched-off measures never appear. The parenthesis opened here closes after the optional
    // OR, so the OR stays inside the disabled test.
    QString sql =
        QStringLiteral("SELECT id, name, short_name FROM measures WHERE disabled = 0 AND (business_id IS NULL");
    QList<Value> args;
    // A negative or absent business lists only the common measures; a non-negative one also needs
    // a read right there.
    if (business && *business >= 0) {
        requireAnyRight(s, kGoodsRead, *business);
        sql += QStringLiteral(" OR business_id = ?");
        args << *business;
    }
    sql += QStringLiteral(") ORDER BY name, id");
    out.streamQuery(s.db(), sql, args);
}

// The measures of one goods item: its base measure (factor 1, no base) first, then the others
// with their factor to the base.
void openGoodsMeasures(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin({
        field(u"id_Measure", FieldType::Integer, 0, true),
        field(u"Name", FieldType::String, 50),
        field(u"ShortName", FieldType::String, 10),
        field(u"id_BaseMeasure", FieldType::Integer),
        field(u"Koef", FieldType::Float),
        field(u"Disabled", FieldType::Boolean),
    });
    setReturnValue(out);
    const auto goods = optionalId(param(params, u"@id_Goods"), QStringLiteral("@id_Goods"));
    if (!goods)
        return;
    Value business, base;
    QList<QList<Value>> rowsOut;
    {
        auto rows =
            s.db().query(QStringLiteral("SELECT g.business_id, m.id, m.name, m.short_name, m.disabled FROM goods g "
                                        "LEFT JOIN measures m ON m.id = g.measure_id WHERE g.id = ?"),
                         {*goods});
        // An unknown goods item gives an empty result and no right check.
        if (!rows->next())
            return;
        business = rows->int64(0);
        // A goods item without a base measure yields no rows at all, though its right is still
        // checked.
        if (!rows->isNull(1)) {
            base = rows->int64(1);
            // The base row has factor 1.0 and a Null base measure.
            rowsOut.append({base, rows->text(2), rows->text(3), Value::null(), 1.0, rows->int64(4) != 0});
        }
    }
    // The rows are held in rowsOut until this check passes, so nothing about an unreadable goods
    // item reaches the client.
    requireAnyRight(s, kGoodsRead, business);
    if (!base.isNull()) {
        // The base measure is excluded in case goods_measures lists it too. Ordering by factor
        // gives, for a base kg, first g at 0.001 and then t at 1000.
        auto rows = s.db().query(
            QStringLiteral("SELECT m.id, m.name, m.short_name, gm.koef, gm.disabled FROM goods_measures gm "
                           "JOIN measures m ON m.id = gm.measure_id WHERE gm.goods_id = ? "
                           "AND gm.measure_id <> ? ORDER BY gm.koef, m.name"),
            {*goods, base});
        while (rows->next())
            rowsOut.append({rows->int64(0), rows->text(1), rows->text(2), base, rows->dbl(3), rows->int64(4) != 0});
    }
    for (const auto &r : std::as_const(rowsOut))
        out.row(r);
}

// Business of a goods item, after the read right is checked; nullopt when there is none.
struct GoodsRow {
    qint64 business = 0;
    // Null when the goods item has no category.
    Value category;
};

// Returns nullopt for a missing id or unknown goods item. It throws AccessDenied when the item
// exists but its business is unreadable.
std::optional<GoodsRow> readableGoods(Session &s, const Value &idArg)
{
    const auto id = optionalId(idArg, QStringLiteral("товар"));
    if (!id)
        return std::nullopt;
    std::optional<GoodsRow> g;
    {
        auto rows = s.db().query(QStringLiteral("SELECT business_id, category_id FROM goods WHERE id = ?"), {*id});
        if (rows->next())
            g = GoodsRow{rows->int64(0), rows->value(1, FieldType::LargeInt)};
    }
    if (g)
        requireAnyRight(s, kGoodsRead, g->business);
    return g;
}

} // namespace

void registerGoods(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsCtg_Goods"), .open = openCategories});
    r.addProvider({.name = QStringLiteral("dsUnGoods"), .open = openCategoryPath});
    r.addProvider({.name = QStringLiteral("dsGoods"), .open = openGoods});
    r.addProvider({.name = QStringLiteral("dsPriceList_G"), .open = openStock});
    r.addProvider({.name = QStringLiteral("dsFindGoods"), .open = openFindGoods});
    r.addProvider({.name = QStringLiteral("dsFind_Ctg_Ware"), .open = openFindCategories});
    r.addProvider({.name = QStringLiteral("dsMeasureGetList"), .open = openMeasures});
    r.addProvider({.name = QStringLiteral("dsWMes"), .open = openGoodsMeasures});

    // (code) -> the goods item with this code among the businesses the user reads, -1 for none.
    r.addMethod({.name = QStringLiteral("CheckGoods"), .fn = [](Session &s, QList<Value> &a) {
                     // The code is trimmed, and a blank one returns -1 without querying.
                     const QString code = arg(a, 0).toString().trimmed();
                     if (code.isEmpty())
                         return Value(-1);
                     const Scope scope = businessScope(s, Value::null(), kGoodsRead, QStringLiteral("business_id"));
                     // MIN picks the lowest id when several readable goods items share the code.
                     // MIN over no rows is Null, which becomes -1.
                     const Value id =
                         s.db().scalar(QStringLiteral("SELECT MIN(id) FROM goods WHERE bar_code = ? AND ") + scope.sql,
                                       QList<Value>{code} + scope.params);
                     return id.isNull() ? Value(-1) : id;
                 }});
    // (goods) -> its category; -13 when it has none, -1 when there is no such goods item.
    r.addMethod({.name = QStringLiteral("UN_Sel_PL_GoodsCtg"), .fn = [](Session &s, QList<Value> &a) {
                     const auto g = readableGoods(s, arg(a, 0));
                     if (!g)
                         return Value(-1);
                     return g->category.isNull() ? Value(GroupUndefined) : g->category;
                 }});
    // (goods) -> its business, -1 when there is no such goods item.
    r.addMethod({.name = QStringLiteral("UNSel_PL_GoodsInf"), .fn = [](Session &s, QList<Value> &a) {
                     const auto g = readableGoods(s, arg(a, 0));
                     return g ? Value(g->business) : Value(-1);
                 }});
    // (0, category, out name) -> true when the category exists.
    r.addMethod({.name = QStringLiteral("CtgByID"), .fn = [](Session &s, QList<Value> &a) {
                     // The first argument is not read; the category id is the second.
                     const auto id = optionalId(arg(a, 1), QStringLiteral("категория"));
                     if (!id)
                         return Value(false);
                     auto rows = s.db().query(
                         QStringLiteral("SELECT business_id, name FROM goods_categories WHERE id = ?"), {*id});
                     if (!rows->next())
                         return Value(false);
                     const qint64 business = rows->int64(0);
                     const QString name = rows->text(1);
                     // The cursor is released before the right check, which may query the same
                     // database.
                     rows.reset();
                     requireAnyRight(s, kGoodsRead, business);
                     outArg(a, 2) = name;
                     return Value(true);
                 }});
    // (goods, out measure, out short name) -> 1 when the goods item has a base measure.
    r.addMethod({.name = QStringLiteral("PL_WareMeasureGet"), .fn = [](Session &s, QList<Value> &a) {
                     const auto g = readableGoods(s, arg(a, 0));
                     if (!g)
                         return Value(0);
                     // readableGoods has already checked the item's existence and right, so
                     // requiredId only parses the same argument again. The inner JOIN returns no
                     // row when the goods item has no base measure, giving 0.
                     auto rows = s.db().query(
                         QStringLiteral("SELECT m.id, m.short_name FROM goods g JOIN measures m ON m.id = g.measure_id "
                                        "WHERE g.id = ?"),
                         {requiredId(arg(a, 0), QStringLiteral("товар"))});
                     if (!rows->next())
                         return Value(0);
                     outArg(a, 1) = rows->int64(0);
                     outArg(a, 2) = rows->text(1);
                     return Value(1);
                 }});
}

} // namespace vl::server::catalogue
