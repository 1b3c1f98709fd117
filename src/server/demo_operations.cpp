/*
 * Generates demo and benchmark operations for businesses whose catalogue is already filled. Writer
 * loads a business's warehouses, representatives, accounts, goods and currencies once and inserts
 * each Oper as an lc_opers row plus its lc_oper_wares lines. DemoBusiness drives one seeded random
 * stream through a dated sequence of purchases, sales, transfers, reserves, shipments and
 * payments, tracking free stock so outgoing amounts never exceed it, then stamps older operations
 * and rebuilds stock. demoMoneyOperations adds deterministic money and event operations without
 * any randomness, and generateOperationsBench writes a year of untracked warehouse traffic inside
 * one transaction.
 */
#include "demo_operations.h"

#include "operations.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <cmath>
#include <optional>
#include <random>

namespace vl::server {

namespace {


// Milliseconds in a day; all dates are DateTime values counted in milliseconds.
constexpr qint64 kDayMs = 86400000;

// Rounds to two decimals, e.g. 12.345 * 100 = 1234.5, rounded to 1235, gives 12.35.
double money(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// A goods item as the generators use it; the list is ordered by id, with one entry per id.
struct GoodsItem {
    qint64 id;
    double price;
    Value base; // base measure
    // Null when the goods have no measure with koef 12; purchases then never use boxes.
    Value box;  // a measure of 12 base units, when the goods have one
};

// One lc_oper_wares row. koef is the number of base units per measure unit, and amount counts
// measure units.
struct Line {
    qint64 goods;
    Value measure;
    // price is per measure unit, so a box line's price is twelve times the unit price.
    double koef, amount, price;
};

// One operation to write: the columns of lc_opers, and its lines.
struct Oper {
    QList<std::pair<QString, Value>> columns;
    QList<Line> lines;

    // Setting a column a second time overwrites its value in place, which keeps the column names
    // unique for the INSERT. purchase relies on this to replace the currency set by warehouseOper.
    Oper &set(const char *column, const Value &v)
    {
        const QString name = QString::fromLatin1(column);
        for (auto &c : columns)
            if (c.first == name) {
                c.second = v;
                return *this;
            }
        columns.append({name, v});
        return *this;
    }
};

// The business's objects and goods, and what the generators remember while writing.
class Writer {
public:
    // All lookups run once here; the generators then only read these lists and draw from rng.
    Writer(Db &db, qint64 businessId, unsigned seed) : m_db(db), business(businessId), rng(seed)
    {
        warehouses = ids(QStringLiteral("SELECT id FROM warehouses WHERE business_id = ? ORDER BY id"));
        manufactures = ids(QStringLiteral("SELECT id FROM manufactures WHERE business_id = ? ORDER BY id"));
        accounts = ids(QStringLiteral("SELECT id FROM accounts WHERE business_id = ? AND disabled = 0 ORDER BY id"));
        // The %1 placeholder takes one fixed group name, so each list holds the active
        // representatives of active counteragents in that group.
        const QString byGroup = QStringLiteral(
            "SELECT r.id FROM representatives r JOIN contr_agents c ON c.id = r.ca_id JOIN lc_groups g ON g.id = "
            "c.group_id "
            "WHERE r.business_id = ? AND r.disabled = 0 AND c.disabled = 0 AND g.name = '%1' ORDER BY r.id");
        suppliers = ids(byGroup.arg(QStringLiteral("Поставщики")));
        buyers = ids(byGroup.arg(QStringLiteral("Покупатели")));
        const QList<qint64> all =
            ids(QStringLiteral("SELECT id FROM representatives WHERE business_id = ? AND disabled = 0 "
                               "ORDER BY id"));
        // If a named group yields nobody, every active representative of the business stands in
        // for that role.
        if (suppliers.isEmpty())
            suppliers = all;
        if (buyers.isEmpty())
            buyers = all;
        {
            // The LEFT JOIN can return several rows per goods item when it has more than one
            // koef-12 measure.
            auto rows = db.query(QStringLiteral("SELECT g.id, g.price, g.measure_id, gm.measure_id FROM goods g "
                                                "LEFT JOIN goods_measures gm ON gm.goods_id = g.id AND gm.koef = 12 "
                                                "WHERE g.business_id = ? AND g.disabled = 0 ORDER BY g.id"),
                                 {business});
            while (rows->next()) {
                // Rows arrive grouped by goods id, so skipping a repeated id keeps only the first
                // row returned for each item.
                if (!goods.isEmpty() && goods.last().id == rows->int64(0))
                    continue;
                // A goods item without a price is priced at 100.
                goods.append({rows->int64(0), rows->isNull(1) ? 100.0 : rows->dbl(1),
                              rows->value(2, FieldType::LargeInt), rows->value(3, FieldType::LargeInt)});
            }
        }
        rub = db.scalar(QStringLiteral("SELECT MIN(id) FROM currencies WHERE is_base <> 0"));
        // The USD rate is taken per single unit. NULLIF turns a zero unit_value into NULL, and the
        // row is then skipped, leaving usd null and usdRate at 1.
        auto rows =
            db.query(QStringLiteral("SELECT id, rate / NULLIF(unit_value, 0) FROM currencies WHERE iso_code = 'USD'"));
        if (rows->next() && !rows->isNull(1)) {
            usd = rows->int64(0);
            usdRate = rows->dbl(1);
        }
        rows.reset();
        // This query has no placeholder, so an explicit empty list replaces the default business
        // parameter.
        creators = ids(QStringLiteral("SELECT id FROM users WHERE is_ppp = 0 ORDER BY id"), QList<Value>{});
    }

    // The minimum the generators need; buyers is non-empty whenever suppliers is, since both fall
    // back to the same list.
    bool usable() const { return !warehouses.isEmpty() && !suppliers.isEmpty() && !goods.isEmpty(); }
    // n must be positive, because the modulo divides by it. Every caller guards for an empty list
    // or passes a constant.
    int pick(qsizetype n) { return int(rng() % quint32(n)); }
    // A random non-ppp user, or null when none exist.
    Value creator() { return creators.isEmpty() ? Value::null() : Value(creators[pick(creators.size())]); }

    qint64 write(const Oper &o)
    {
        QStringList names, marks;
        QList<Value> values;
        for (const auto &[name, value] : o.columns) {
            names << name;
            marks << QStringLiteral("?");
            values << value;
        }
        // business_id always comes first, followed by the columns in the order they were first
        // set. Operations written here therefore must not set business_id themselves.
        const qint64 id =
            m_db.insertId(QStringLiteral("INSERT INTO lc_opers (business_id, %1) VALUES (?, %2) RETURNING id")
                              .arg(names.join(u", "), marks.join(u", ")),
                          QList<Value>{business} + values);
        for (const Line &l : o.lines)
            m_db.exec(
                QStringLiteral("INSERT INTO lc_oper_wares (oper_id, goods_id, measure_id, real_koef, amount, price) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {id, l.goods, l.measure, l.koef, l.amount, l.price});
        // These counters are what generateOperationsBench reports back.
        ++operations;
        lines += int(o.lines.size());
        return id;
    }

    Db &m_db;
    qint64 business;
    std::mt19937 rng;
    QList<qint64> warehouses, manufactures, accounts, suppliers, buyers, creators;
    QList<GoodsItem> goods;
    Value rub = Value::null(), usd = Value::null();
    double usdRate = 1;
    int operations = 0, lines = 0;

private:
    // The first column of a query; by default its one parameter is the business.
    QList<qint64> ids(const QString &sql, std::optional<QList<Value>> params = std::nullopt)
    {
        QList<qint64> out;
        // An explicit empty list still counts as given, so only a missing argument falls back to
        // the business id.
        auto rows = m_db.query(sql, params.value_or(QList<Value>{business}));
        while (rows->next())
            out << rows->int64(0);
        return out;
    }
};

// A warehouse operation's header.
Oper warehouseOper(Writer &w, qint64 kind, const DateTime &date, bool in, qint64 warehouse)
{
    // The columns shared by every warehouse-type operation. The currency starts as the base
    // currency, and callers may overwrite it through set.
    Oper o;
    o.set("oper_vid", kind)
        .set("date_local", date)
        .set("user_creator", w.creator())
        .set("type_in", in)
        .set("currency_oper", w.rub)
        .set("warehouse_id", warehouse);
    return o;
}

// The demo of one business: events in date order, keeping the free stock (stock less what the
// reserves still hold) of every warehouse and goods item at or above zero.
class DemoBusiness {
public:
    // Each business gets its own fixed seed offset by its index, so a rerun on the same database
    // repeats the same data.
    DemoBusiness(Db &db, qint64 business, int index)
        : w(db, business, 20260 + unsigned(index)), m_db(db), m_index(index)
    {}

    // Every random draw comes from one stream in a fixed order. Adding, removing or reordering a
    // pick call changes all data generated after it.
    void run()
    {
        if (!w.usable())
            return;
        distributions();
        const DateTime today = DateTime::fromDate(QDate::currentDate());
        m_today = today.ms;
        // The timeline starts 160 days before today, and the opening balance is dated 10:00 on
        // that first day.
        const qint64 start = today.ms - 160 * kDayMs;
        openingStock(DateTime{start + 10 * 3600000});
        constexpr int events = 150;
        for (int i = 0; i < events; ++i) {
            // The 150 events spread over days 1 to 157 after the start. For i = 0 the offset is 1
            // day, and for i = 149 it is 1 + 23542 / 150 = 157 days.
            const qint64 day = start + (1 + qint64(i) * 158 / events) * kDayMs;
            // Each event falls between 09:00 and 17:59 on its day.
            const DateTime when{day + (9 + w.pick(9)) * 3600000LL + w.pick(60) * 60000LL};
            // Before about a quarter of events, the oldest pending reserve is shipped first,
            // provided one is waiting.
            if (!m_pending.isEmpty() && w.pick(4) == 0)
                ship(when);
            event(when, i);
        }
        finishStates();
        // Stock is derived afterwards from the written operations, replacing the catalogue's rows.
        operations::rebuildStock(m_db, w.business);
    }

private:
    struct Pending {
        qint64 id, warehouse, buyer;
        QList<Line> lines;
    };

    void distributions()
    {
        // Three formal and four functional distributions are created here. The expense branch in
        // event reads m_func[2], the third one.
        for (const char16_t *name : {u"Основная деятельность", u"Прочая деятельность", u"Инвестиции"})
            m_formal << m_db.insertId(
                QStringLiteral("INSERT INTO formal_distribs (business_id, name) VALUES (?, ?) RETURNING id"),
                {w.business, QString::fromUtf16(name)});
        for (const char16_t *name : {u"Закупки", u"Продажи", u"Логистика", u"Административные расходы"})
            m_func << m_db.insertId(
                QStringLiteral("INSERT INTO func_distribs (business_id, name) VALUES (?, ?) RETURNING id"),
                {w.business, QString::fromUtf16(name)});
    }

    // The catalogue's stock rows become the opening balance: one incoming operation per warehouse.
    void openingStock(const DateTime &when)
    {
        // Each warehouse's catalogue stock becomes one incoming operation dated at the start, and
        // it also seeds m_free.
        for (qint64 warehouse : std::as_const(w.warehouses)) {
            Oper o = warehouseOper(w, OperWare, when, true, warehouse);
            o.set("repr_id", w.suppliers.first()).set("op_comment", QStringLiteral("Ввод начальных остатков"));
            auto rows =
                m_db.query(QStringLiteral("SELECT goods_id, amount, price FROM ware_stock WHERE warehouse_id = ? "
                                          "AND amount > 0 ORDER BY goods_id"),
                           {warehouse});
            while (rows->next()) {
                const double price = rows->isNull(2) ? 0.0 : rows->dbl(2);
                // The measure is left null while the query is open and filled in only after the
                // result set has been released.
                o.lines.append({rows->int64(0), Value::null(), 1.0, rows->dbl(1), price});
                m_free[{warehouse, rows->int64(0)}] += rows->dbl(1);
            }
            // The result set is released before any further statements run on the connection.
            rows.reset();
            if (!o.lines.isEmpty()) {
                // The measures as the goods have them.
                for (Line &l : o.lines)
                    l.measure = goodsOf(l.goods).base;
                // A warehouse with no positive stock gets no opening operation at all.
                remember(w.write(o), when);
            }
        }
    }

    // A linear search over goods. An id missing from the list falls back to the first goods item.
    const GoodsItem &goodsOf(qint64 id)
    {
        for (const GoodsItem &g : std::as_const(w.goods))
            if (g.id == id)
                return g;
        return w.goods.first();
    }

    // Up to n lines of goods the warehouse has free; quantities up to `most` of the free stock.
    QList<Line> fromStock(qint64 warehouse, int n, double share, double priceFactor)
    {
        // Draws random goods for at most 40 tries and skips any item already in the list. Each
        // line is at least 1 and at most floor(min(free * share, 20)). For example, free 7 and
        // share 0.5 give 3.5, floored to 3, so the amount is 1 to 3. The free stock is lowered at
        // once, so later draws in the same event see it. The result can be empty or shorter than
        // n.
        QList<Line> out;
        for (int tries = 0; tries < 40 && out.size() < n; ++tries) {
            const GoodsItem &g = w.goods[w.pick(w.goods.size())];
            double &free = m_free[{warehouse, g.id}];
            // An item with less than one unit free, or one never seen at this warehouse, is
            // skipped. operator[] adds that key with 0.
            const double most = std::floor(std::min(free * share, 20.0));
            if (most < 1)
                continue;
            bool taken = false;
            for (const Line &l : std::as_const(out))
                taken = taken || l.goods == g.id;
            if (taken)
                continue;
            const double amount = 1 + w.pick(qsizetype(most));
            free -= amount;
            out.append({g.id, g.base, 1.0, amount, money(g.price * priceFactor)});
        }
        return out;
    }

    void event(const DateTime &when, int i)
    {
        // Event mix for r in 0 to 99. Below 40 is a purchase, 40 to 71 a sale, 72 to 79 a
        // transfer, 80 to 84 a handover to manufacture, 85 to 90 a reserve, 91 to 93 a correction,
        // 94 to 96 a payment, and the rest an offset. When a branch's condition fails, r falls
        // through to the next test, e.g. r = 75 with only two warehouses goes to manufacture.
        const int r = w.pick(100);
        // Events act only on the first two warehouses, so the transfer target warehouses[2] never
        // equals main.
        const qint64 main = w.warehouses[w.pick(std::min<qsizetype>(2, w.warehouses.size()))];
        if (r < 40) {
            purchase(when, main, i);
        } else if (r < 72) {
            Oper o = warehouseOper(w, OperWare, when, false, main);
            o.lines = fromStock(main, 1 + w.pick(4), 0.5, 1.0);
            o.set("repr_id", w.buyers[w.pick(w.buyers.size())])
                .set("imp_pay_basic", QStringLiteral("Накладная № %1").arg(2000 + i))
                .set("acc_inv_pay_assignment", QStringLiteral("Счет-фактура № %1").arg(2000 + i));
            writeIfLines(o, when);
        } else if (r < 80 && w.warehouses.size() > 2) {
            // Between two own warehouses: listed from both sides.
            Oper o = warehouseOper(w, OperWare, when, false, main);
            // The amounts leave main inside fromStock and are credited to the target's free stock
            // here.
            o.lines = fromStock(main, 1 + w.pick(3), 0.3, 0.7);
            for (const Line &l : std::as_const(o.lines))
                m_free[{w.warehouses[2], l.goods}] += l.amount;
            o.set("warehouse_ext_id", w.warehouses[2])
                .set("op_comment", QStringLiteral("Перемещение на удаленный склад"));
            writeIfLines(o, when);
        } else if (r < 85 && !w.manufactures.isEmpty()) {
            Oper o = warehouseOper(w, OperWare, when, false, main);
            o.lines = fromStock(main, 1 + w.pick(2), 0.3, 0.7);
            o.set("manufact_ext_id", w.manufactures.first())
                .set("op_comment", QStringLiteral("Передача в производство"));
            writeIfLines(o, when);
        } else if (r < 91) {
            // A reserve lowers free stock like a sale. About six in ten are queued for a later
            // shipment.
            Oper o = warehouseOper(w, OperReserve, when, false, main);
            o.lines = fromStock(main, 1 + w.pick(3), 0.3, 1.0);
            const qint64 buyer = w.buyers[w.pick(w.buyers.size())];
            o.set("repr_id", buyer).set("op_comment", QStringLiteral("Резерв под заказ покупателя"));
            if (!o.lines.isEmpty()) {
                const qint64 id = w.write(o);
                remember(id, when);
                if (w.pick(10) < 6)
                    m_pending.append({id, main, buyer, o.lines});
            }
        } else if (r < 94) {
            // A correction: a small surplus found, or a shortage written off.
            const bool in = w.pick(2) == 0;
            // An incoming correction adds 1 to 3 units of any goods item, while an outgoing one
            // takes a single line from free stock.
            Oper o = warehouseOper(w, OperWare, when, in, main);
            if (in) {
                const GoodsItem &g = w.goods[w.pick(w.goods.size())];
                o.lines.append({g.id, g.base, 1.0, double(1 + w.pick(3)), money(g.price * 0.7)});
                m_free[{main, g.id}] += o.lines.first().amount;
            } else {
                o.lines = fromStock(main, 1, 0.2, 0.7);
            }
            o.set("is_correct", true)
                .set("repr_id", in ? w.suppliers.first() : w.buyers.first())
                .set("op_comment", QStringLiteral("Коррекция по акту сверки"));
            writeIfLines(o, when);
        } else if (r < 97 && !w.accounts.isEmpty()) {
            // Half of payments are incoming. Outgoing ones are an expense with probability one in
            // three, and only expenses get koeff -1 and distributions.
            const bool in = w.pick(2) == 0;
            const bool expense = !in && w.pick(3) == 0;
            Oper o;
            // The amount is 1000 to 99999, rounded to cents.
            o.set("oper_vid", qint64(OperFin))
                .set("date_local", when)
                .set("user_creator", w.creator())
                .set("type_in", in)
                .set("currency_oper", w.rub)
                .set("price_oper", money(1000 + w.pick(99000)))
                .set("acc_id", w.accounts.first())
                .set("repr_id", in ? w.buyers[w.pick(w.buyers.size())] : w.suppliers[w.pick(w.suppliers.size())])
                .set("koeff", expense ? -1 : 0)
                .set("acc_inv_pay_assignment", QStringLiteral("Платежное поручение № %1").arg(500 + i));
            if (expense)
                o.set("formal_distrib_id", m_formal.first()).set("func_distrib_id", m_func[2]);
            remember(w.write(o), when);
        } else {
            // Reached for r of 97 and above, and also for r of 94 to 96 when the business has no
            // accounts.
            Oper o;
            o.set("oper_vid", qint64(OperOffset))
                .set("date_local", when)
                .set("user_creator", w.creator())
                .set("type_in", w.pick(2) == 0)
                .set("currency_oper", w.rub)
                .set("price_oper", money(500 + w.pick(20000)))
                .set("repr_id", w.buyers[w.pick(w.buyers.size())]);
            remember(w.write(o), when);
        }
    }

    void purchase(const DateTime &when, qint64 warehouse, int i)
    {
        Oper o = warehouseOper(w, OperWare, when, true, warehouse);
        // About 15 percent of purchases are in dollars when a USD rate exists. Their prices are
        // divided by usdRate, so the value stays about the same in base currency.
        const bool dollars = !w.usd.isNull() && w.pick(100) < 15;
        if (dollars)
            o.set("currency_oper", w.usd);
        // One to four lines are drawn, and the same goods item may repeat.
        const int n = 1 + w.pick(4);
        for (int k = 0; k < n; ++k) {
            const GoodsItem &g = w.goods[w.pick(w.goods.size())];
            double price = money(g.price * 0.7 / (dollars ? w.usdRate : 1.0));
            // About 30 percent of lines for goods with a box measure are bought as 1 to 5 boxes.
            // Free stock grows in base units, e.g. 3 boxes add 36.
            if (!g.box.isNull() && w.pick(10) < 3) {
                const double boxes = 1 + w.pick(5);
                o.lines.append({g.id, g.box, 12.0, boxes, money(price * 12)});
                m_free[{warehouse, g.id}] += boxes * 12;
            } else {
                // Other lines buy 5 to 50 base units at 70 percent of the goods price.
                const double amount = 5 + w.pick(46);
                o.lines.append({g.id, g.base, 1.0, amount, price});
                m_free[{warehouse, g.id}] += amount;
            }
        }
        o.set("repr_id", w.suppliers[w.pick(w.suppliers.size())])
            .set("imp_pay_basic", QStringLiteral("Накладная поставщика № %1").arg(100 + i))
            .set("contract", QStringLiteral("Договор поставки № %1-П").arg(10 + m_index));
        remember(w.write(o), when);
    }

    // The oldest pending reserve goes out, in full or all but one of each line.
    void ship(const DateTime &when)
    {
        // Free stock was already lowered when the reserve was written, so shipping leaves m_free
        // unchanged. A partial shipment sends less than was reserved.
        const Pending p = m_pending.takeFirst();
        Oper o = warehouseOper(w, OperWare, when, false, p.warehouse);
        const bool partly = w.pick(2) == 0;
        // Lines are copied by value, so the pending record itself is not altered.
        for (Line l : p.lines) {
            if (partly && l.amount > 1)
                l.amount -= 1;
            o.lines.append(l);
        }
        // oper_ext_id links the shipment to its reserve.
        o.set("repr_id", p.buyer)
            .set("oper_ext_id", p.id)
            .set("op_comment", QStringLiteral("Отгрузка по резерву № %1").arg(p.id));
        remember(w.write(o), when);
    }

    void writeIfLines(const Oper &o, const DateTime &when)
    {
        if (!o.lines.isEmpty())
            remember(w.write(o), when);
    }

    // Only remembered operations get visa and send states in finishStates; every written operation
    // in the demo is remembered.
    void remember(qint64 id, const DateTime &when) { m_written.append({id, when.ms}); }

    // Older operations carry a visa; the oldest have been passed on and processed.
    void finishStates()
    {
        for (const auto &[id, when] : std::as_const(m_written)) {
            // age is counted in whole days before today.
            const qint64 age = (m_today - when) / kDayMs;
            // About 85 percent of operations older than 20 days get a check date one day after
            // them. Of those, operations older than 60 days get a 70 percent chance of being
            // marked sent and visaed three days after, with id_main derived from the id.
            if (age > 20 && w.pick(100) < 85) {
                m_db.exec(QStringLiteral("UPDATE lc_opers SET check_date = ? WHERE id = ?"),
                          {DateTime{when + kDayMs}, id});
                if (age > 60 && w.pick(100) < 70)
                    m_db.exec(QStringLiteral("UPDATE lc_opers SET sended = 1, vized = 1, date_vized = ?, id_main = ? "
                                             "WHERE id = ?"),
                              {DateTime{when + 3 * kDayMs}, 700000 + id, id});
            }
        }
    }

    Writer w;
    Db &m_db;
    int m_index;
    qint64 m_today = 0;
    QList<qint64> m_formal, m_func;
    QList<Pending> m_pending;
    QList<std::pair<qint64, qint64>> m_written;
    // Free stock keyed by (warehouse, goods). A missing key counts as zero.
    QHash<std::pair<qint64, qint64>, double> m_free;
};

} // namespace

// Businesses are taken in id order, and a business's position in that order sets its seed.
void demoOperations(Db &db)
{
    QList<qint64> businesses;
    {
        auto rows = db.query(QStringLiteral("SELECT id FROM businesses ORDER BY id"));
        while (rows->next())
            businesses << rows->int64(0);
    }
    for (int i = 0; i < businesses.size(); ++i)
        DemoBusiness(db, businesses[i], i).run();
}

// Deterministic: every choice depends only on n and the looked-up ids, so no random stream is
// involved.
void demoMoneyOperations(Db &db)
{
    const DateTime today = DateTime::fromDate(QDate::currentDate());
    const Value rub = db.scalar(QStringLiteral("SELECT MIN(id) FROM currencies WHERE is_base <> 0"));
    const Value usd = db.scalar(QStringLiteral("SELECT MIN(id) FROM currencies WHERE iso_code = 'USD'"));
    const Value creator = db.scalar(QStringLiteral("SELECT MIN(id) FROM users WHERE is_ppp = 0"));
    static const char16_t *const texts[] = {u"Ремонт офиса", u"Выставка", u"Склад-2", u"Маркетинг"};
    static const char16_t *const events[] = {u"Инвентаризация на центральном складе", u"Смена ответственного за кассу",
                                             u"Переоценка остатков по приказу директора",
                                             u"Сверка расчетов с поставщиками", u"Передача документов в бухгалтерию"};
    QList<qint64> businesses;
    {
        auto rows = db.query(QStringLiteral("SELECT id FROM businesses ORDER BY id"));
        while (rows->next())
            businesses << rows->int64(0);
    }
    // Unlike Writer, business_id is one of the listed columns here, and the SQL is built from the
    // same name and placeholder lists.
    for (const qint64 business : std::as_const(businesses)) {
        const auto ids = [&](const QString &sql) {
            QList<qint64> out;
            auto rows = db.query(sql, {business});
            while (rows->next())
                out << rows->int64(0);
            return out;
        };
        const QList<qint64> accounts =
            ids(QStringLiteral("SELECT id FROM accounts WHERE business_id = ? AND disabled = 0 ORDER BY id"));
        const QList<qint64> reprs =
            ids(QStringLiteral("SELECT id FROM representatives WHERE business_id = ? AND disabled = 0 ORDER BY id"));
        const QList<qint64> formal =
            ids(QStringLiteral("SELECT id FROM formal_distribs WHERE business_id = ? ORDER BY id"));
        const QList<qint64> func =
            ids(QStringLiteral("SELECT id FROM func_distribs WHERE business_id = ? ORDER BY id"));
        // The extra slots defined for this business. Each one adds a dig, str or date column to
        // every money operation.
        const QSet<operations::ExtSlot> named = operations::definedExtSlots(db, business);
        // A business with no active accounts or representatives gets nothing from this function.
        if (accounts.isEmpty() || reprs.isEmpty())
            continue;
        // Every four days, going back from today over five months: kinds in turn.
        for (int n = 0; n < 40; ++n) {
            // age runs 1, 5, 9 up to 157 days, and the hour is 10 plus n mod 7.
            const qint64 age = 1 + qint64(n) * 4;
            const DateTime when{today.ms - age * kDayMs + (10 + n % 7) * 3600000LL};
            // For n mod 3 = 0 the kind is Fin, and for n mod 3 = 1 it is Offset. For n mod 3 = 2
            // it is Empty when n mod 6 = 2 and Fin when n mod 6 = 5. So n = 2 gives Empty, while n
            // = 5 gives Fin.
            const int kind = n % 3 == 0 ? OperFin : n % 3 == 1 ? OperOffset : (n % 6 == 2 ? OperEmpty : OperFin);
            const qint64 repr = reprs[n % reprs.size()];
            QList<std::pair<QString, Value>> c{{QStringLiteral("oper_vid"), qint64(kind)},
                                               {QStringLiteral("business_id"), business},
                                               {QStringLiteral("date_local"), when},
                                               {QStringLiteral("user_creator"), creator}};
            // Event operations have no currency, amount or representative, only a comment and an
            // order number.
            if (kind == OperEmpty) {
                c.append({QStringLiteral("type_in"), true});
                c.append({QStringLiteral("op_comment"), QString::fromUtf16(events[n % 5])});
                c.append({QStringLiteral("contract"), QStringLiteral("Приказ № %1").arg(20 + n)});
            } else {
                const bool in = n % 2 == 0;
                // In dollars when a USD currency exists and n mod 5 = 4, e.g. n = 4, 9 or 14.
                const bool dollars = !usd.isNull() && n % 5 == 4;
                c.append({QStringLiteral("type_in"), in});
                c.append({QStringLiteral("currency_oper"), dollars ? usd : rub});
                // For n = 3 this is 1500 + 23757 % 40000 + 0.75 = 25257.75.
                const double price = double(1500 + (n * 7919) % 40000) + (n % 4) * 0.25;
                c.append({QStringLiteral("price_oper"), price});
                c.append({QStringLiteral("repr_id"), repr});
                c.append({QStringLiteral("contract"), QStringLiteral("Договор № %1-Д").arg(100 + n % 9)});
                if (kind == OperFin) {
                    c.append({QStringLiteral("acc_id"), accounts[n % accounts.size()]});
                    // -1 when n mod 4 = 3 and 1 when n mod 8 = 6, otherwise 0. n = 6 gives 1 and n
                    // = 7 gives -1. The two tests never overlap, because n mod 8 = 6 implies n mod
                    // 4 = 2.
                    const int koeff = n % 4 == 3 ? -1 : n % 8 == 6 ? 1 : 0;
                    c.append({QStringLiteral("koeff"), koeff});
                    if (koeff != 0 && !formal.isEmpty() && !func.isEmpty()) {
                        c.append({QStringLiteral("formal_distrib_id"), formal[n % formal.size()]});
                        c.append({QStringLiteral("func_distrib_id"), func[n % func.size()]});
                    }
                    if (dollars) { // counted in roubles as well
                        c.append({QStringLiteral("currency_sys"), rub});
                        c.append({QStringLiteral("summ_sys"), money(price * 90)});
                    }
                    c.append({QStringLiteral("acc_inv_pay_assignment"),
                              QStringLiteral("Платежное поручение № %1").arg(900 + n)});
                    c.append({QStringLiteral("op_comment"),
                              in ? QStringLiteral("Оплата от покупателя") : QStringLiteral("Оплата поставщику")});
                } else {
                    c.append({QStringLiteral("op_comment"), QStringLiteral("Взаимозачет по акту сверки")});
                }
                for (const auto &[type, slot] : named) {
                    // The column name is the type prefix followed by the slot number, e.g. a text
                    // slot 2 becomes str2.
                    const QString col = QStringLiteral("%1%2")
                                            .arg(type == operations::ExtNumber ? u"dig"
                                                 : type == operations::ExtText ? u"str"
                                                                               : u"date")
                                            .arg(slot);
                    if (type == operations::ExtNumber)
                        c.append({col, double(100 * (n % 9 + 1))});
                    else if (type == operations::ExtText)
                        c.append({col, QString::fromUtf16(texts[(n + slot) % 4])});
                    else
                        c.append({col, DateTime{when.ms + (10 + n % 20) * kDayMs}});
                }
            }
            // Operations older than 20 days, i.e. from n = 5 on, get a check date one day after.
            if (age > 20)
                c.append({QStringLiteral("check_date"), DateTime{when.ms + kDayMs}});
            QStringList names, marks;
            QList<Value> values;
            for (const auto &[name, value] : std::as_const(c)) {
                names << name;
                marks << QStringLiteral("?");
                values << value;
            }
            db.exec(QStringLiteral("INSERT INTO lc_opers (%1) VALUES (%2)").arg(names.join(u", "), marks.join(u", ")),
                    values);
        }
    }
}

OperationsBench generateOperationsBench(Db &db, qint64 business, int count, unsigned seed)
{
    // Everything, including the stock rebuild, is committed or rolled back together.
    return inTransaction(db, [&] {
        Writer w(db, business, seed);
        if (!w.usable())
            throw DbError(QStringLiteral("business %1 has no warehouses, representatives or goods").arg(business));
        const qint64 end = DateTime::fromDate(QDate::currentDate()).ms;
        const qint64 span = 365 * kDayMs;
        QList<qint64> reserves;
        for (int i = 0; i < count; ++i) {
            // The operations are spaced evenly over the year ending today, in i order, each
            // shifted by up to an hour.
            const DateTime when{end - span + span * i / std::max(count, 1) + w.pick(3600) * 1000LL};
            const qint64 warehouse = w.warehouses[w.pick(w.warehouses.size())];
            const int r = w.pick(100);
            // r below 4 gives a reserve (4 percent), 4 to 49 an incoming ware operation, and 50 to
            // 99 an outgoing one. Reserves are therefore never incoming.
            const qint64 kind = r < 4 ? OperReserve : OperWare;
            const bool in = kind == OperWare && r < 50;
            Oper o = warehouseOper(w, kind, when, in, warehouse);
            // About 5 percent, when there are several warehouses and this one is not the first,
            // become transfers to the first warehouse and get no representative.
            if (r >= 95 && w.warehouses.size() > 1 && w.warehouses.first() != warehouse)
                o.set("warehouse_ext_id", w.warehouses.first());
            else
                o.set("repr_id", in ? w.suppliers[w.pick(w.suppliers.size())] : w.buyers[w.pick(w.buyers.size())]);
            // About one in ten outgoing ware operations is linked to the oldest reserve not yet
            // used. Each reserve is linked at most once.
            if (kind == OperWare && !in && !reserves.isEmpty() && w.pick(10) == 0)
                o.set("oper_ext_id", reserves.takeFirst());
            // Only the first 90 percent of operations can be checked, each with an 80 percent
            // chance, so the newest stay unchecked.
            if (i < count * 9 / 10 && w.pick(10) < 8)
                o.set("check_date", DateTime{when.ms + kDayMs});
            o.set("imp_pay_basic", QStringLiteral("Накладная № %1").arg(i + 1));
            const int n = 1 + w.pick(3);
            // Unlike the demo, amounts here are not checked against any free stock.
            for (int k = 0; k < n; ++k) {
                const GoodsItem &g = w.goods[w.pick(w.goods.size())];
                o.lines.append({g.id, g.base, 1.0, double(1 + w.pick(50)), money(g.price)});
            }
            const qint64 id = w.write(o);
            if (kind == OperReserve)
                reserves << id;
        }
        operations::rebuildStock(db, business);
        return OperationsBench{business, w.operations, w.lines};
    });
}

} // namespace vl::server
