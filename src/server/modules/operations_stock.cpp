// Stock moves of the goods lines and the stock totals in ware_stock.
#include "operations.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vl::server::operations {

const QString kLineValueSql =
    QStringLiteral("(CASE WHEN w.amount <> 0 THEN w.amount * COALESCE(w.price, 0) ELSE COALESCE(w.price, 0) END) "
                   "* COALESCE(c.rate / NULLIF(c.unit_value, 0), 1)");

namespace {

// The moves that lines make in one warehouse column of their operation (%1, in order: the
// warehouse, whether it is a reserve, whether it leaves at cost, the sign of the quantity, what
// stays reserved, which operations) for the lines that `where` selects (%2).
QString movesSql(const QString &where, const QStringList &parts)
{
    QString sql = QStringLiteral(
        "INSERT INTO ware_moves (oper_id, line_id, warehouse_id, goods_id, move_date, is_reserve, at_cost, amount, "
        "line_sum, total_sum, left_amount) "
        "SELECT o.id, w.id, %1, w.goods_id, o.date_local, %2, %3, %4 * w.amount * w.real_koef, %4 * %7, %4 * %7, %5 "
        "FROM lc_oper_wares w JOIN lc_opers o ON o.id = w.oper_id LEFT JOIN currencies c ON c.id = o.currency_oper "
        "WHERE %6 AND %1 IS NOT NULL AND %8");
    for (const QString &p : parts)
        sql = sql.arg(p);
    return sql.arg(kLineValueSql, where);
}

// Moves of the own warehouse: in or out by the direction; a reserve holds its quantity.
QString ownMoves(const QString &where)
{
    const QString ware = kindSql(OperWare), reserve = kindSql(OperReserve);
    return movesSql(where,
                    {QStringLiteral("o.warehouse_id"),
                     QStringLiteral("CASE WHEN o.oper_vid = %1 THEN 1 ELSE 0 END").arg(reserve),
                     QStringLiteral("CASE WHEN o.oper_vid = %1 AND o.type_in = 0 THEN 1 ELSE 0 END").arg(ware),
                     QStringLiteral("(CASE WHEN o.oper_vid = %1 OR o.type_in <> 0 THEN 1 ELSE -1 END)").arg(reserve),
                     QStringLiteral("CASE WHEN o.oper_vid = %1 THEN w.amount * w.real_koef ELSE 0 END").arg(reserve),
                     QStringLiteral("o.oper_vid IN (%1, %2)").arg(ware, reserve)});
}

// Moves of an other (own) warehouse of a warehouse operation: the opposite way.
QString otherMoves(const QString &where)
{
    return movesSql(where, {QStringLiteral("o.warehouse_ext_id"), QStringLiteral("0"),
                            QStringLiteral("CASE WHEN o.type_in <> 0 THEN 1 ELSE 0 END"),
                            QStringLiteral("(CASE WHEN o.type_in <> 0 THEN -1 ELSE 1 END)"), QStringLiteral("0"),
                            QStringLiteral("o.oper_vid = %1").arg(kindSql(OperWare))});
}

constexpr double kEpsilon = 1e-9;

bool differs(double a, double b)
{
    return std::abs(a - b) > kEpsilon * std::max({1.0, std::abs(a), std::abs(b)});
}

bool differs(const std::optional<double> &a, const std::optional<double> &b)
{
    return a.has_value() != b.has_value() || (a && differs(*a, *b));
}

// The stock of one warehouse and goods item after a move, in the moves' order (date, id); the
// reserve moves do not count here. Every move keeps the state after it (run_amount, run_sum,
// run_avg), so that a change only walks the moves from its own date on.
struct RunState {
    double amount = 0, sum = 0;
    std::optional<double> lastAverage; // the average cost when the stock was last above zero

    // Adds a move; returns its value: the line's sum, or for a move that leaves at cost its
    // quantity at the running average cost.
    double add(bool atCost, double moveAmount, double lineSum)
    {
        double value = lineSum;
        if (atCost && moveAmount != 0) {
            const double average = amount > kEpsilon ? sum / amount : lastAverage ? *lastAverage : lineSum / moveAmount;
            value = moveAmount * average;
        }
        amount += moveAmount;
        sum += value;
        if (amount > kEpsilon)
            lastAverage = sum / amount;
        return value;
    }
    Value price() const
    {
        if (std::abs(amount) > kEpsilon)
            return sum / amount;
        return lastAverage ? Value(*lastAverage) : Value::null();
    }
};

// What reserve moves hold: quantity reserved, not yet shipped, and its value.
struct ReserveState {
    double reserved = 0, left = 0, leftSum = 0;
    qint64 moves = 0;
    void add(double moveAmount, double lineSum, double leftAmount)
    {
        ++moves;
        reserved += moveAmount;
        left += leftAmount;
        if (moveAmount != 0)
            leftSum += leftAmount * lineSum / moveAmount;
    }
};

using MoveKey = MoveOrder;

using Pair = std::pair<qint64, qint64>; // (warehouse, goods)

// Keeps the earliest move changed of each pair.
void touchPair(QHash<Pair, MoveKey> &pairs, const Pair &p, const MoveKey &key)
{
    auto it = pairs.find(p);
    if (it == pairs.end())
        pairs.insert(p, key);
    else if (key < *it)
        *it = key;
}

std::optional<double> optionalDouble(const Rows &r, int col)
{
    return r.isNull(col) ? std::nullopt : std::optional<double>(r.dbl(col));
}

Value optionalValue(const std::optional<double> &v)
{
    return v ? Value(*v) : Value::null();
}

void writeStock(Db &db, const Pair &p, const RunState &run, const ReserveState &res, const Value &currency)
{
    static const QStringList keys{QStringLiteral("warehouse_id"), QStringLiteral("goods_id")};
    static const QStringList columns{
        QStringLiteral("amount"),        QStringLiteral("total_sum"),         QStringLiteral("reserved"),
        QStringLiteral("reserved_left"), QStringLiteral("reserved_left_sum"), QStringLiteral("price"),
        QStringLiteral("currency_id")};
    db.exec(db.sql().upsertSql(QStringLiteral("ware_stock"), keys, columns),
            {p.first, p.second, run.amount, run.sum, res.reserved, res.left, res.leftSum, run.price(), currency});
}

Value baseCurrency(Db &db)
{
    return db.scalar(QStringLiteral("SELECT MIN(id) FROM currencies WHERE is_base <> 0"));
}

// The moves of one warehouse and goods item from `from` on are valued again and their states
// stored; ware_stock gets the state after the last one and the reserves' sums. The walk starts
// from the state the move before `from` kept, so its cost does not grow with older history.
void recountPair(Db &db, const Pair &p, const MoveKey &from, const Value &currency)
{
    RunState run;
    bool any = false;
    {
        auto rows = db.query(QStringLiteral("SELECT run_amount, run_sum, run_avg FROM ware_moves "
                                            "WHERE warehouse_id = ? AND goods_id = ? AND is_reserve = 0 "
                                            "AND move_date <= ? AND (move_date < ? OR id < ?) "
                                            "ORDER BY move_date DESC, id DESC LIMIT 1"),
                             {p.first, p.second, from.date, from.date, from.id});
        if (rows->next()) {
            run = {rows->dbl(0), rows->dbl(1), optionalDouble(*rows, 2)};
            any = true;
        }
    }
    struct Update {
        qint64 id;
        double total;
        RunState run;
    };
    QList<Update> updates;
    if (from.date != std::numeric_limits<qint64>::max()) {
        auto rows = db.query(QStringLiteral("SELECT id, at_cost, amount, line_sum, total_sum, run_amount, run_sum, "
                                            "run_avg FROM ware_moves WHERE warehouse_id = ? AND goods_id = ? "
                                            "AND is_reserve = 0 AND move_date >= ? AND (move_date > ? OR id >= ?) "
                                            "ORDER BY move_date, id"),
                             {p.first, p.second, from.date, from.date, from.id});
        while (rows->next()) {
            any = true;
            const double value = run.add(rows->int64(1) != 0, rows->dbl(2), rows->dbl(3));
            if (differs(value, rows->dbl(4)) || differs(run.amount, rows->dbl(5)) || differs(run.sum, rows->dbl(6))
                || differs(run.lastAverage, optionalDouble(*rows, 7)))
                updates.append({rows->int64(0), value, run});
        }
    }
    for (const Update &u : std::as_const(updates))
        db.exec(QStringLiteral("UPDATE ware_moves SET total_sum = ?, run_amount = ?, run_sum = ?, run_avg = ? "
                               "WHERE id = ?"),
                {u.total, u.run.amount, u.run.sum, optionalValue(u.run.lastAverage), u.id});

    ReserveState res;
    {
        auto rows = db.query(QStringLiteral("SELECT amount, line_sum, left_amount FROM ware_moves "
                                            "WHERE warehouse_id = ? AND goods_id = ? AND is_reserve <> 0"),
                             {p.first, p.second});
        while (rows->next())
            res.add(rows->dbl(0), rows->dbl(1), rows->dbl(2));
    }
    if (any || res.moves > 0)
        writeStock(db, p, run, res, currency);
    else
        db.exec(QStringLiteral("DELETE FROM ware_stock WHERE warehouse_id = ? AND goods_id = ?"), {p.first, p.second});
}

// The shipped quantity of each goods item (outgoing warehouse operations linked to the reserve)
// is taken from the reserve's lines in their order; what remains is still reserved. Adds the
// pairs whose reserve sums changed.
void recountReserve(Db &db, qint64 reserve, QSet<Pair> &pairs)
{
    struct Move {
        qint64 id, warehouse, goods;
        double amount, left;
    };
    QList<Move> moves;
    {
        auto rows = db.query(QStringLiteral("SELECT id, warehouse_id, goods_id, amount, left_amount FROM ware_moves "
                                            "WHERE oper_id = ? AND is_reserve <> 0 ORDER BY line_id, id"),
                             {reserve});
        while (rows->next())
            moves.append({rows->int64(0), rows->int64(1), rows->int64(2), rows->dbl(3), rows->dbl(4)});
    }
    if (moves.isEmpty())
        return;
    QHash<qint64, double> shipped;
    {
        auto rows = db.query(QStringLiteral("SELECT w.goods_id, SUM(w.amount * w.real_koef) FROM lc_oper_wares w "
                                            "JOIN lc_opers o ON o.id = w.oper_id WHERE o.oper_ext_id = ? "
                                            "AND o.oper_vid = %1 AND o.type_in = 0 GROUP BY w.goods_id")
                                 .arg(kindSql(OperWare)),
                             {reserve});
        while (rows->next())
            shipped[rows->int64(0)] = rows->dbl(1);
    }
    for (const Move &m : std::as_const(moves)) {
        double &rest = shipped[m.goods];
        const double held = std::max(m.amount, 0.0);
        const double taken = std::clamp(rest, 0.0, held);
        rest -= taken;
        const double left = held - taken;
        if (differs(left, m.left))
            db.exec(QStringLiteral("UPDATE ware_moves SET left_amount = ? WHERE id = ?"), {left, m.id});
        pairs.insert({m.warehouse, m.goods});
    }
}

// The stock work of one transaction, done once at its commit. Its locks are taken there, all
// in one order (reserves by id, then warehouse and goods pairs ascending), and held only for
// the commit: two saves that touch the same goods in another order wait for each other but
// never deadlock. (SQLite lets one writer in at a time and needs no locks.)
class StockCommit final : public CommitWork {
public:
    QHash<Pair, MoveKey> pairs; // each with the earliest move changed
    QSet<qint64> reserves;

    void beforeCommit(Db &db) override
    {
        QList<qint64> rs(reserves.cbegin(), reserves.cend());
        std::sort(rs.begin(), rs.end());
        QSet<Pair> reservePairs;
        for (qint64 r : std::as_const(rs)) {
            db.sql().lockKey(db, -1, qint32(r));
            recountReserve(db, r, reservePairs);
        }
        for (const Pair &p : std::as_const(reservePairs))
            touchPair(pairs, p, MoveKey{});
        QList<Pair> ps = pairs.keys();
        std::sort(ps.begin(), ps.end());
        const Value currency = baseCurrency(db);
        for (const Pair &p : std::as_const(ps)) {
            db.sql().lockKey(db, qint32(p.first), qint32(p.second));
            recountPair(db, p, pairs.value(p), currency);
        }
        pairs.clear();
        reserves.clear();
    }
};

} // namespace

void StockUpdate::noteMoves(const QString &where, qint64 id)
{
    auto rows = m_db.query(
        QStringLiteral("SELECT warehouse_id, goods_id, is_reserve, move_date, id FROM ware_moves WHERE ") + where,
        {id});
    while (rows->next()) {
        const Pair p{rows->int64(0), rows->int64(1)};
        // A reserve move changes only the reserve sums, which are counted whole.
        touchPair(m_pairs, p, rows->int64(2) != 0 ? MoveKey{} : MoveKey{rows->int64(3), rows->int64(4)});
    }
}

void StockUpdate::dropMoves(const QString &where, qint64 id)
{
    noteMoves(where, id);
    m_db.exec(QStringLiteral("DELETE FROM ware_moves WHERE ") + where, {id});
}

void StockUpdate::addMoves(const QString &where, const QString &lineWhere, qint64 id)
{
    m_db.exec(ownMoves(lineWhere), {id});
    m_db.exec(otherMoves(lineWhere), {id});
    noteMoves(where, id);
}

void StockUpdate::dropLine(qint64 line)
{
    const Value oper = m_db.scalar(QStringLiteral("SELECT oper_id FROM lc_oper_wares WHERE id = ?"), {line});
    if (!oper.isNull())
        touchReserve(oper.toInt());
    dropMoves(QStringLiteral("line_id = ?"), line);
}

void StockUpdate::dropOperation(qint64 oper)
{
    touchReserve(oper);
    dropMoves(QStringLiteral("oper_id = ?"), oper);
}

void StockUpdate::addLine(qint64 line)
{
    const Value oper = m_db.scalar(QStringLiteral("SELECT oper_id FROM lc_oper_wares WHERE id = ?"), {line});
    if (!oper.isNull())
        touchReserve(oper.toInt());
    addMoves(QStringLiteral("line_id = ?"), QStringLiteral("w.id = ?"), line);
}

void StockUpdate::addOperation(qint64 oper)
{
    touchReserve(oper);
    addMoves(QStringLiteral("oper_id = ?"), QStringLiteral("w.oper_id = ?"), oper);
}

// An operation counts here as the reserve itself or as the shipment of the reserve it links to.
void StockUpdate::touchReserve(qint64 oper)
{
    auto rows = m_db.query(QStringLiteral("SELECT oper_vid, oper_ext_id FROM lc_opers WHERE id = ?"), {oper});
    if (!rows->next())
        return;
    if (rows->int64(0) == OperReserve)
        m_reserves.insert(oper);
    else if (!rows->isNull(1))
        m_reserves.insert(rows->int64(1));
}

void StockUpdate::finish()
{
    const auto hand = [&] {
        StockCommit &work = m_db.commitWork<StockCommit>();
        for (auto it = m_pairs.cbegin(); it != m_pairs.cend(); ++it)
            touchPair(work.pairs, it.key(), it.value());
        work.reserves.unite(m_reserves);
    };
    if (m_db.transactionDepth() > 0)
        hand();
    else
        inTransaction(m_db, hand);
    m_pairs.clear();
    m_reserves.clear();
}

void recountStock(Db &db, const QString &pairWhere, const QList<Value> &params)
{
    QList<Pair> pairs;
    {
        auto rows = db.query(
            QStringLiteral("SELECT DISTINCT warehouse_id, goods_id FROM ware_moves WHERE ") + pairWhere, params);
        while (rows->next())
            pairs.append({rows->int64(0), rows->int64(1)});
    }
    std::sort(pairs.begin(), pairs.end());
    const Value currency = baseCurrency(db);
    for (const Pair &p : std::as_const(pairs))
        recountPair(db, p, MoveKey{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()}, currency);
}

void rebuildStock(Db &db, qint64 business)
{
    inTransaction(db, [&] {
        db.exec(
            QStringLiteral("DELETE FROM ware_moves WHERE oper_id IN (SELECT id FROM lc_opers WHERE business_id = ?)"),
            {business});
        db.exec(ownMoves(QStringLiteral("o.business_id = ?")), {business});
        db.exec(otherMoves(QStringLiteral("o.business_id = ?")), {business});

        QList<qint64> reserves;
        {
            auto rows = db.query(QStringLiteral("SELECT id FROM lc_opers WHERE business_id = ? AND oper_vid = %1")
                                     .arg(kindSql(OperReserve)),
                                 {business});
            while (rows->next())
                reserves << rows->int64(0);
        }
        QSet<Pair> ignored;
        for (qint64 id : std::as_const(reserves))
            recountReserve(db, id, ignored);

        db.exec(QStringLiteral(
                    "DELETE FROM ware_stock WHERE warehouse_id IN (SELECT id FROM warehouses WHERE business_id = ?)"),
                {business});
        recountStock(db, QStringLiteral("warehouse_id IN (SELECT id FROM warehouses WHERE business_id = ?)"),
                     {business});
    });
}

} // namespace vl::server::operations
