// Stock moves of the goods lines and the stock totals in ware_stock.
#include "operations.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vl::server::operations {

namespace {

// The value of a line in the base currency. A line without quantity carries its price as its sum,
// as the editor shows it.
const QString kLineValue =
    QStringLiteral("(CASE WHEN w.amount <> 0 THEN w.amount * COALESCE(w.price, 0) ELSE COALESCE(w.price, 0) END) "
                   "* COALESCE(c.rate / NULLIF(c.unit_value, 0), 1)");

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
    return sql.arg(kLineValue, where);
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

// Walks the moves of one warehouse and goods item in date order: values the outgoing ones at the
// running average cost and sums up the stock.
struct PairWalk {
    double amount = 0, sum = 0;
    double reserved = 0, left = 0, leftSum = 0;
    std::optional<double> lastAverage;
    QList<std::pair<qint64, double>> revalued; // moves whose valued sum changed

    // The columns of moveColumns() from column c.
    void add(const Rows &r, int c = 0)
    {
        const double moveAmount = r.dbl(c + 3), lineSum = r.dbl(c + 4);
        if (r.int64(c + 1) != 0) {
            reserved += moveAmount;
            left += r.dbl(c + 6);
            if (moveAmount != 0)
                leftSum += r.dbl(c + 6) * lineSum / moveAmount;
            return;
        }
        double value = lineSum;
        if (r.int64(c + 2) != 0 && moveAmount != 0) {
            const double average = amount > kEpsilon ? sum / amount : lastAverage ? *lastAverage : lineSum / moveAmount;
            value = moveAmount * average;
        }
        if (differs(value, r.dbl(c + 5)))
            revalued.append({r.int64(c), value});
        amount += moveAmount;
        sum += value;
        if (amount > kEpsilon)
            lastAverage = sum / amount;
    }
    Value price() const
    {
        if (std::abs(amount) > kEpsilon)
            return sum / amount;
        return lastAverage ? Value(*lastAverage) : Value::null();
    }
};

QString moveColumns(const QString &prefix = QString())
{
    QStringList c;
    for (const char16_t *name :
         {u"id", u"is_reserve", u"at_cost", u"amount", u"line_sum", u"total_sum", u"left_amount"})
        c << prefix + QString::fromUtf16(name);
    return c.join(u", ");
}

void saveRevalued(Db &db, const QList<std::pair<qint64, double>> &revalued)
{
    for (const auto &[id, value] : revalued)
        db.exec(QStringLiteral("UPDATE ware_moves SET total_sum = ? WHERE id = ?"), {value, id});
}

void writeStock(Db &db, qint64 warehouse, qint64 goods, const PairWalk &w, const Value &currency)
{
    static const QStringList keys{QStringLiteral("warehouse_id"), QStringLiteral("goods_id")};
    static const QStringList columns{
        QStringLiteral("amount"),        QStringLiteral("total_sum"),         QStringLiteral("reserved"),
        QStringLiteral("reserved_left"), QStringLiteral("reserved_left_sum"), QStringLiteral("price"),
        QStringLiteral("currency_id")};
    db.exec(db.sql().upsertSql(QStringLiteral("ware_stock"), keys, columns),
            {warehouse, goods, w.amount, w.sum, w.reserved, w.left, w.leftSum, w.price(), currency});
}

// Totals are read back from all the moves of a warehouse and goods item (or of a reserve's
// shipments), so two sessions must not count the same ones at once: PostgreSQL sessions take a
// lock held to the end of their transaction, and then see what the other committed. (SQLite lets
// one writer in at a time anyway.) Reserves lock under the first key -1.
void lockForStock(Db &db, qint64 first, qint64 second)
{
    db.sql().lockKey(db, qint32(first), qint32(second));
}

Value baseCurrency(Db &db)
{
    return db.scalar(QStringLiteral("SELECT MIN(id) FROM currencies WHERE is_base <> 0"));
}

} // namespace

void StockUpdate::dropMoves(const QString &where, qint64 id)
{
    {
        auto rows =
            m_db.query(QStringLiteral("SELECT DISTINCT warehouse_id, goods_id FROM ware_moves WHERE ") + where, {id});
        while (rows->next())
            m_pairs.insert({rows->int64(0), rows->int64(1)});
    }
    m_db.exec(QStringLiteral("DELETE FROM ware_moves WHERE ") + where, {id});
}

void StockUpdate::addMoves(const QString &where, const QString &lineWhere, qint64 id)
{
    m_db.exec(ownMoves(lineWhere), {id});
    m_db.exec(otherMoves(lineWhere), {id});
    auto rows =
        m_db.query(QStringLiteral("SELECT DISTINCT warehouse_id, goods_id FROM ware_moves WHERE ") + where, {id});
    while (rows->next())
        m_pairs.insert({rows->int64(0), rows->int64(1)});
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

// The shipped quantity of each goods item (outgoing warehouse operations linked to the reserve)
// is taken from the reserve's lines in their order; what remains is still reserved.
void StockUpdate::recountReserve(qint64 reserve)
{
    struct Move {
        qint64 id, warehouse, goods;
        double amount, left;
    };
    QList<Move> moves;
    {
        auto rows = m_db.query(QStringLiteral("SELECT id, warehouse_id, goods_id, amount, left_amount FROM ware_moves "
                                              "WHERE oper_id = ? AND is_reserve <> 0 ORDER BY line_id, id"),
                               {reserve});
        while (rows->next())
            moves.append({rows->int64(0), rows->int64(1), rows->int64(2), rows->dbl(3), rows->dbl(4)});
    }
    if (moves.isEmpty())
        return;
    QHash<qint64, double> shipped;
    {
        auto rows = m_db.query(QStringLiteral("SELECT w.goods_id, SUM(w.amount * w.real_koef) FROM lc_oper_wares w "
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
            m_db.exec(QStringLiteral("UPDATE ware_moves SET left_amount = ? WHERE id = ?"), {left, m.id});
        m_pairs.insert({m.warehouse, m.goods});
    }
}

void StockUpdate::recountReserves()
{
    QList<qint64> reserves(m_reserves.cbegin(), m_reserves.cend());
    std::sort(reserves.begin(), reserves.end());
    for (qint64 r : std::as_const(reserves)) {
        lockForStock(m_db, -1, r);
        recountReserve(r);
    }
    m_reserves.clear();
}

void StockUpdate::finish()
{
    recountReserves();
    const Value currency = baseCurrency(m_db);
    QList<std::pair<qint64, qint64>> pairs(m_pairs.cbegin(), m_pairs.cend());
    std::sort(pairs.begin(), pairs.end());
    for (const auto &[warehouse, goods] : std::as_const(pairs)) {
        lockForStock(m_db, warehouse, goods);
        PairWalk walk;
        bool any = false;
        {
            auto rows = m_db.query(QStringLiteral("SELECT ") + moveColumns()
                                       + QStringLiteral(" FROM ware_moves WHERE warehouse_id = ? AND goods_id = ? "
                                                        "ORDER BY move_date, id"),
                                   {warehouse, goods});
            while (rows->next()) {
                walk.add(*rows);
                any = true;
            }
        }
        saveRevalued(m_db, walk.revalued);
        if (any)
            writeStock(m_db, warehouse, goods, walk, currency);
        else
            m_db.exec(QStringLiteral("DELETE FROM ware_stock WHERE warehouse_id = ? AND goods_id = ?"),
                      {warehouse, goods});
    }
    m_pairs.clear();
}

void rebuildStock(Db &db, qint64 business)
{
    inTransaction(db, [&] {
        db.exec(
            QStringLiteral("DELETE FROM ware_moves WHERE oper_id IN (SELECT id FROM lc_opers WHERE business_id = ?)"),
            {business});
        db.exec(ownMoves(QStringLiteral("o.business_id = ?")), {business});
        db.exec(otherMoves(QStringLiteral("o.business_id = ?")), {business});

        StockUpdate update(db);
        {
            QList<qint64> reserves;
            auto rows = db.query(QStringLiteral("SELECT id FROM lc_opers WHERE business_id = ? AND oper_vid = %1")
                                     .arg(kindSql(OperReserve)),
                                 {business});
            while (rows->next())
                reserves << rows->int64(0);
            rows.reset();
            for (qint64 id : std::as_const(reserves))
                update.touchReserve(id);
        }
        update.recountReserves();

        // Then every warehouse of the business in one ordered pass.
        db.exec(QStringLiteral(
                    "DELETE FROM ware_stock WHERE warehouse_id IN (SELECT id FROM warehouses WHERE business_id = ?)"),
                {business});
        struct Pair {
            qint64 warehouse, goods;
            PairWalk walk;
        };
        QList<Pair> pairs;
        {
            auto rows =
                db.query(QStringLiteral("SELECT m.warehouse_id, m.goods_id, ") + moveColumns(QStringLiteral("m."))
                             + QStringLiteral(" FROM ware_moves m JOIN warehouses h ON h.id = m.warehouse_id "
                                              "WHERE h.business_id = ? ORDER BY m.warehouse_id, m.goods_id, "
                                              "m.move_date, m.id"),
                         {business});
            while (rows->next()) {
                const qint64 warehouse = rows->int64(0), goods = rows->int64(1);
                if (pairs.isEmpty() || pairs.last().warehouse != warehouse || pairs.last().goods != goods)
                    pairs.append({warehouse, goods, PairWalk()});
                pairs.last().walk.add(*rows, 2);
            }
        }
        const Value currency = baseCurrency(db);
        for (const Pair &p : std::as_const(pairs)) {
            saveRevalued(db, p.walk.revalued);
            writeStock(db, p.warehouse, p.goods, p.walk, currency);
        }
    });
}

} // namespace vl::server::operations
