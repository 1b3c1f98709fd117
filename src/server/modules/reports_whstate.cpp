// The warehouse state ("dsMovGoods"): what a warehouse holds, per goods item and summed up the
// goods category tree, computed on every request from the saved operations, so that it always
// agrees with them. "RP_WHStateDates_Get" therefore reports the moment of the request, and
// "GetWH" gives a warehouse's names.
//
// The figures of a goods item follow its lines in the order of their operations' dates:
// incoming goods carry their line's value in the base currency; outgoing goods (an issue, or the
// sending side of a transfer between own warehouses) leave at the running average cost of what
// the warehouse held at that moment. What reserves of the warehouse still hold (reserved less
// what operations shipping them took out, reserve lines in their order) is the reserved quantity,
// valued at the reserve's own prices.
#include "reports.h"

#include "catalogue_common.h"
#include "operations.h"
#include "operations_values.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl::server::reports {

namespace {

using catalogue::field;

constexpr double kEpsilon = 1e-9;

enum class Move : quint8 { In, Out, Reserve };

struct LineMove {
    qint64 goods, date, oper, line;
    Move move;
    double amount; // in the goods' base measure
    double value;  // the line's value in the base currency
};

// The figures of one row of the tree.
struct Figures {
    double amountOld = 0, sumOld = 0, amountIn = 0, sumIn = 0, amountOut = 0, sumOut = 0;
    double amountRez = 0, sumRez = 0;
    double amount() const { return amountOld + amountIn - amountOut; }
    double sum() const { return sumOld + sumIn - sumOut; }
    bool empty() const
    {
        for (double v : {amountOld, sumOld, amountIn, sumIn, amountOut, sumOut, amountRez, sumRez, amount(), sum()})
            if (std::abs(v) > kEpsilon)
                return false;
        return true;
    }
    void add(const Figures &f)
    {
        amountOld += f.amountOld, sumOld += f.sumOld, amountIn += f.amountIn, sumIn += f.sumIn;
        amountOut += f.amountOut, sumOut += f.sumOut, amountRez += f.amountRez, sumRez += f.sumRez;
    }
};

// Walks the moves of one goods item (in date order) into its figures.
class GoodsWalk {
public:
    explicit GoodsWalk(qint64 from) : m_from(from) {}

    void add(const LineMove &m, Figures &f)
    {
        const bool before = m.date < m_from;
        double value = m.value;
        double signedAmount = m.amount;
        if (m.move == Move::Out) {
            value = m.amount * averageCost(m);
            signedAmount = -m.amount;
        }
        if (m.move == Move::In) {
            (before ? f.amountOld : f.amountIn) += m.amount;
            (before ? f.sumOld : f.sumIn) += value;
        } else if (before) {
            f.amountOld -= m.amount;
            f.sumOld -= value;
        } else {
            f.amountOut += m.amount;
            f.sumOut += value;
        }
        m_amount += signedAmount;
        m_sum += m.move == Move::In ? value : -value;
        if (m_amount > kEpsilon)
            m_lastAverage = m_sum / m_amount;
    }

private:
    double averageCost(const LineMove &m) const
    {
        if (m_amount > kEpsilon)
            return m_sum / m_amount;
        if (m_lastAverage)
            return *m_lastAverage;
        return m.amount != 0 ? m.value / m.amount : 0;
    }

    qint64 m_from;
    double m_amount = 0, m_sum = 0;
    std::optional<double> m_lastAverage;
};

struct Warehouse {
    qint64 id = 0, business = 0;
};

std::optional<Warehouse> findWarehouse(Db &db, qint64 id)
{
    auto rows = db.query(QStringLiteral("SELECT business_id FROM warehouses WHERE id = ?"), {id});
    if (!rows->next())
        return std::nullopt;
    return Warehouse{id, rows->int64(0)};
}

// The goods lines that move goods in or out of the warehouse, or reserve them there, up to `to`.
QList<LineMove> readMoves(Db &db, qint64 warehouse, qint64 to)
{
    using operations::kindSql;
    QList<LineMove> moves;
    const QString select =
        QStringLiteral("SELECT w.goods_id, o.date_local, o.id, w.id, o.oper_vid, o.type_in, w.amount * w.real_koef, ")
        + operations::kLineValueSql
        + QStringLiteral(" FROM lc_opers o JOIN lc_oper_wares w ON w.oper_id = o.id "
                         "LEFT JOIN currencies c ON c.id = o.currency_oper WHERE ");
    // The own side: in or out by the direction; a reserve holds.
    {
        auto rows = db.query(select
                                 + QStringLiteral("o.warehouse_id = ? AND o.date_local <= ? AND o.oper_vid IN (%1, %2)")
                                       .arg(kindSql(OperWare), kindSql(OperReserve)),
                             {warehouse, to});
        while (rows->next()) {
            const Move move = rows->int64(4) == OperReserve ? Move::Reserve
                              : rows->int64(5) != 0         ? Move::In
                                                            : Move::Out;
            moves.append(
                {rows->int64(0), rows->int64(1), rows->int64(2), rows->int64(3), move, rows->dbl(6), rows->dbl(7)});
        }
    }
    // The other side of a transfer between own warehouses: the opposite way.
    {
        auto rows = db.query(select
                                 + QStringLiteral("o.warehouse_ext_id = ? AND o.date_local <= ? AND o.oper_vid = %1")
                                       .arg(kindSql(OperWare)),
                             {warehouse, to});
        while (rows->next()) {
            const Move move = rows->int64(5) != 0 ? Move::Out : Move::In;
            moves.append(
                {rows->int64(0), rows->int64(1), rows->int64(2), rows->int64(3), move, rows->dbl(6), rows->dbl(7)});
        }
    }
    std::sort(moves.begin(), moves.end(), [](const LineMove &a, const LineMove &b) {
        return std::tie(a.goods, a.date, a.oper, a.line) < std::tie(b.goods, b.date, b.oper, b.line);
    });
    return moves;
}

// What each reserve of the warehouse has shipped per goods item, up to `to`.
QHash<std::pair<qint64, qint64>, double> readShipped(Db &db, qint64 warehouse, qint64 to)
{
    using operations::kindSql;
    QHash<std::pair<qint64, qint64>, double> shipped;
    auto rows = db.query(QStringLiteral("SELECT o.oper_ext_id, w.goods_id, SUM(w.amount * w.real_koef) FROM lc_opers o "
                                        "JOIN lc_oper_wares w ON w.oper_id = o.id WHERE o.oper_ext_id IN "
                                        "(SELECT r.id FROM lc_opers r WHERE r.warehouse_id = ? AND r.oper_vid = %1) "
                                        "AND o.oper_vid = %2 AND o.type_in = 0 AND o.date_local <= ? "
                                        "GROUP BY o.oper_ext_id, w.goods_id")
                             .arg(kindSql(OperReserve), kindSql(OperWare)),
                         {warehouse, to});
    while (rows->next())
        shipped[{rows->int64(0), rows->int64(1)}] = rows->dbl(2);
    return shipped;
}

struct Goods {
    Value category, name, measure, measureName;
};

struct Category {
    Value parent;
    QString name;
    Figures figures;
    bool shown = false;
    QList<qint64> children, goods; // shown ones
};

const QList<FieldDesc> &stateFields()
{
    static const QList<FieldDesc> fields{
        field(u"id_Ctg_Goods", FieldType::Integer),    field(u"id_BaseCtg_Goods", FieldType::Integer),
        field(u"id_Goods", FieldType::Integer),        field(u"Name", FieldType::String, 255),
        field(u"TotalSumOld", FieldType::Float),       field(u"TotalSumIn", FieldType::Float),
        field(u"TotalSumOut", FieldType::Float),       field(u"TotalSum", FieldType::Float),
        field(u"Id_Currency", FieldType::Integer),     field(u"TotalAmountOld", FieldType::Float),
        field(u"TotalAmountIn", FieldType::Float),     field(u"TotalAmountOut", FieldType::Float),
        field(u"TotalAmount", FieldType::Float),       field(u"id_Measure", FieldType::Integer),
        field(u"MeasureName", FieldType::String, 50),  field(u"CurrencyName", FieldType::String, 30, true),
        field(u"AvgPrice", FieldType::Float, 0, true), field(u"TotalAmountRez", FieldType::Float),
        field(u"TotalSumRez", FieldType::Float),       field(u"AmountDelta", FieldType::Float, 0, true),
    };
    return fields;
}

QList<Value> stateRow(const Value &key, const Value &parent, const Value &goods, const Value &name, const Figures &f,
                      const Value &currency, const Value &currencyName, const Value &measure, const Value &measureName)
{
    const double amount = f.amount(), sum = f.sum();
    const Value average = std::abs(amount) > kEpsilon ? Value(sum / amount) : Value::null();
    return {key,          parent,      goods,       name,     f.sumOld,
            f.sumIn,      f.sumOut,    sum,         currency, f.amountOld,
            f.amountIn,   f.amountOut, amount,      measure,  measureName,
            currencyName, average,     f.amountRez, f.sumRez, amount - f.amountRez};
}

// "@ID_Warehouse" (Null or an unknown warehouse: no rows), "@ShowNull" (true: also goods whose
// figures are all zero in the period, if they ever had a line in the warehouse), "@DateFrom" and
// "@DateTo" (Null: open ends). Needs the warehouse state right in the warehouse's business.
void openState(Session &s, const NamedValues &params, ProviderOutput &out)
{
    out.begin(stateFields());
    catalogue::setReturnValue(out);
    const auto warehouseId = catalogue::optionalId(param(params, u"@ID_Warehouse"), QStringLiteral("@ID_Warehouse"));
    const bool showNull = operations::flag(param(params, u"@ShowNull"), QStringLiteral("@ShowNull"));
    const Value fromValue = operations::optionalDate(param(params, u"@DateFrom"), QStringLiteral("@DateFrom"));
    const Value toValue = operations::optionalDate(param(params, u"@DateTo"), QStringLiteral("@DateTo"));
    if (!warehouseId)
        return;
    Db &db = s.db();
    const auto warehouse = findWarehouse(db, *warehouseId);
    if (!warehouse)
        return;
    s.requireRight(RightWarehouseState, warehouse->business);
    const qint64 from = fromValue.isNull() ? std::numeric_limits<qint64>::min() : fromValue.toDateTime().ms;
    const qint64 to = toValue.isNull() ? std::numeric_limits<qint64>::max() : toValue.toDateTime().ms;

    // The figures of each goods item that has lines here.
    const QList<LineMove> moves = readMoves(db, warehouse->id, to);
    QHash<std::pair<qint64, qint64>, double> shipped;
    if (std::any_of(moves.cbegin(), moves.cend(), [](const LineMove &m) { return m.move == Move::Reserve; }))
        shipped = readShipped(db, warehouse->id, to);
    // Reserve lines take their shipments in line order, whatever the dates of the goods' moves.
    QList<const LineMove *> reserveLines;
    std::vector<std::pair<qint64, Figures>> goodsFigures;
    for (qsizetype i = 0; i < moves.size();) {
        const qint64 goods = moves[i].goods;
        GoodsWalk walk(from);
        Figures f;
        for (; i < moves.size() && moves[i].goods == goods; ++i) {
            if (moves[i].move == Move::Reserve)
                reserveLines.append(&moves[i]);
            else
                walk.add(moves[i], f);
        }
        goodsFigures.emplace_back(goods, f);
    }
    if (!reserveLines.isEmpty()) {
        std::sort(reserveLines.begin(), reserveLines.end(),
                  [](const LineMove *a, const LineMove *b) { return a->line < b->line; });
        QHash<qint64, double> held; // goods -> reserved quantity left
        QHash<qint64, double> heldSum;
        for (const LineMove *m : std::as_const(reserveLines)) {
            double &rest = shipped[{m->oper, m->goods}];
            const double reserved = std::max(m->amount, 0.0);
            const double taken = std::clamp(rest, 0.0, reserved);
            rest -= taken;
            const double left = reserved - taken;
            held[m->goods] += left;
            if (m->amount != 0)
                heldSum[m->goods] += left * m->value / m->amount;
        }
        for (auto &[goods, f] : goodsFigures) {
            f.amountRez = held.value(goods);
            f.sumRez = heldSum.value(goods);
        }
    }

    // Names and the category tree of the business.
    QHash<qint64, Goods> goodsInfo;
    {
        auto rows = db.query(QStringLiteral("SELECT g.id, g.category_id, g.name, g.measure_id, m.name FROM goods g "
                                            "LEFT JOIN measures m ON m.id = g.measure_id WHERE g.business_id = ?"),
                             {warehouse->business});
        while (rows->next())
            goodsInfo.insert(rows->int64(0), {rows->value(1, FieldType::LargeInt), rows->value(2, FieldType::String),
                                              rows->value(3, FieldType::LargeInt), rows->value(4, FieldType::String)});
    }
    QHash<qint64, Category> categories;
    {
        auto rows = db.query(QStringLiteral("SELECT id, parent_id, name FROM goods_categories WHERE business_id = ?"),
                             {warehouse->business});
        while (rows->next())
            categories.insert(rows->int64(0), {rows->value(1, FieldType::LargeInt), rows->text(2), {}, false, {}, {}});
    }
    Value currency, currencyName;
    {
        auto rows = db.query(QStringLiteral("SELECT id, name FROM currencies WHERE is_base <> 0 ORDER BY id"));
        if (rows->next()) {
            currency = rows->int64(0);
            currencyName = rows->text(1);
        }
    }

    // Every shown goods item adds to its category and every category above it.
    const auto parentOf = [&](const Category &c) {
        return c.parent.isNull() ? categories.end() : categories.find(c.parent.toInt());
    };
    QList<qint64> topGoods;
    QHash<qint64, const Figures *> figuresOf;
    for (const auto &[goods, f] : goodsFigures) {
        if (!showNull && f.empty())
            continue;
        figuresOf.insert(goods, &f);
        const Value category = goodsInfo.value(goods).category;
        auto it = category.isNull() ? categories.end() : categories.find(category.toInt());
        if (it == categories.end()) {
            topGoods.append(goods);
            continue;
        }
        it->goods.append(goods);
        // A bounded climb: a damaged parent chain cannot loop forever.
        for (int depth = 0; it != categories.end() && depth < 1000; ++depth, it = parentOf(*it)) {
            it->figures.add(f);
            it->shown = true;
        }
    }
    QList<qint64> topCategories;
    for (auto it = categories.begin(); it != categories.end(); ++it) {
        if (!it->shown)
            continue;
        const auto parent = parentOf(*it);
        if (parent == categories.end() || !parent->shown || parent == it)
            topCategories.append(it.key());
        else
            parent->children.append(it.key());
    }

    // Categories depth first, each followed by its goods; goods without a category last.
    const auto byName = [](auto nameOf) {
        return [nameOf](qint64 a, qint64 b) {
            const int c = QString::compare(nameOf(a), nameOf(b), Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        };
    };
    const auto categoryName = [&](qint64 id) { return categories.value(id).name; };
    const auto goodsName = [&](qint64 id) { return goodsInfo.value(id).name.toString(); };
    const auto emitGoods = [&](QList<qint64> goods, const Value &parent) {
        std::sort(goods.begin(), goods.end(), byName(goodsName));
        for (qint64 g : std::as_const(goods)) {
            const Goods &info = goodsInfo[g];
            out.row(stateRow(-1, parent, g, info.name.isNull() ? Value(QString()) : info.name, *figuresOf.value(g),
                             currency, currencyName, info.measure, info.measureName));
        }
    };
    const std::function<void(QList<qint64>, int)> emitCategories = [&](QList<qint64> ids, int depth) {
        if (depth > 1000)
            return;
        std::sort(ids.begin(), ids.end(), byName(categoryName));
        for (qint64 id : std::as_const(ids)) {
            const Category &c = categories[id];
            out.row(stateRow(id, c.parent, Value::null(), c.name, c.figures, currency, currencyName, Value::null(),
                             Value::null()));
            emitCategories(c.children, depth + 1);
            emitGoods(c.goods, id);
        }
    };
    emitCategories(topCategories, 0);
    emitGoods(topGoods, Value::null());
}

// (warehouse, out warehouse name, out business name, out group) -> the warehouse's business, or
// -1 when there is no such warehouse (or the user may not see it).
Value getWarehouse(Session &s, QList<Value> &a)
{
    const auto id = catalogue::optionalId(arg(a, 0), QStringLiteral("склад"));
    if (!id)
        return -1;
    auto rows = s.db().query(QStringLiteral("SELECT w.name, b.name, w.group_id, w.business_id FROM warehouses w "
                                            "JOIN businesses b ON b.id = w.business_id WHERE w.id = ?"),
                             {*id});
    if (!rows->next())
        return -1;
    const qint64 business = rows->int64(3);
    const QString name = rows->text(0), businessName = rows->text(1);
    const Value group = rows->value(2, FieldType::LargeInt);
    rows.reset(); // one result at a time on the connection
    if (!s.hasRight(RightWarehouseState, business) && !catalogue::hasAnyRight(s, catalogue::kWarehouseRead, business))
        return -1;
    outArg(a, 1) = name;
    outArg(a, 2) = businessName;
    outArg(a, 3) = group;
    return business;
}

} // namespace

Migration schemaMigration(int version)
{
    return sqlMigration(version, QStringLiteral("warehouse state"), QStringLiteral(R"(
CREATE INDEX lc_opers_warehouse ON lc_opers (warehouse_id, date_local);
CREATE INDEX lc_opers_warehouse_ext ON lc_opers (warehouse_ext_id, date_local);
)"));
}

void registerWarehouseState(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsMovGoods"), .open = openState});
    // The state is computed on every request: it is always as of now.
    r.addMethod({.name = QStringLiteral("RP_WHStateDates_Get"),
                 .fn = [](Session &, QList<Value> &) { return Value(operations::now()); }});
    r.addMethod({.name = QStringLiteral("GetWH"), .fn = getWarehouse});
}

} // namespace vl::server::reports

namespace vl::server {

void registerReportsModule(Registry &registry)
{
    reports::registerWarehouseState(registry);
}

} // namespace vl::server
