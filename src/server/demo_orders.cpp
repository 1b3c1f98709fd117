/*
 * Builds the production-order demo in the first business. catalogue() first writes each section's
 * manufacture, line, hour prices, actions and material goods, and keeps the new ids in SectionIds.
 * order() then writes each order's header, its work times per action and its material rows from
 * those ids. run() has to call catalogue() before the orders, because order() reads m_sections,
 * m_measures and m_users. Every random draw comes from one std::mt19937 with a fixed seed, so the
 * draws repeat from run to run, while the dates are counted back from today.
 */
#include "demo_orders.h"

#include "catalogue_common.h"
#include "demo_catalogue.h"
#include "orders.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <cmath>
#include <random>

namespace vl::server {

namespace {

// DateTime values here are in milliseconds, so a day offset is a multiple of this.
constexpr qint64 kDayMs = 86400000;

// One action of a section's line. An action of 3 hours or more counts as long, and order() scales
// its plan with the order's amount.
struct ActionSeed {
    const char16_t *name;
    double hours;  // a typical planned duration
    int extId = 0; // 1: cliché mounting
};

// A raw material of a section, written as goods. A semi row is also put into semi_goods; in
// order() its fact equals its plan and its price is drawn around a fixed value of its own instead
// of `price`.
struct MaterialSeed {
    const char16_t *name;
    const char16_t *measure; // short name
    double price;
    double perThousand; // planned quantity per thousand pieces of the order (0: a fixed one)
    double fixed = 0;
    bool semi = false;
};

// The position in sections() matters: order() gives index 0 an amount of 1 and the cliché delta,
// and skips index 2 for compositions without a second film.
struct SectionSeed {
    int code;                 // the section code of Inv_GetMN
    const char16_t *manufact; // its manufacture
    const char16_t *line;
    double price, oldPrice; // hour price now and before
    QList<ActionSeed> actions;
    QList<MaterialSeed> materials;
};

const QList<SectionSeed> &sections()
{
    // Built once, on the first call.
    static const QList<SectionSeed> seeds = {
        {23,
         u"Формный участок",
         u"Линия изготовления клише",
         900,
         850,
         {{u"Экспонирование пластин", 1.5},
          {u"Вымывание и сушка", 2.0},
          {u"Финишинг", 0.75},
          {u"Монтаж клише", 1.25, 1}},
         {{u"Пластина фотополимерная 1,14 мм", u"м2", 5200, 0, 1.6},
          {u"Раствор для вымывания пластин", u"л", 420, 0, 6},
          {u"Лента двусторонняя для монтажа клише", u"м", 95, 0, 14},
          {u"Клише (комплект форм)", u"шт", 0, 0, 1, true}}},
        {19,
         u"Участок печати",
         u"Флексографская машина, 8 красок",
         2600,
         2400,
         {{u"Приладка", 1.5}, {u"Печать тиража", 6}, {u"Смена красок", 0.75}, {u"Мойка секций", 0.5}},
         {{u"Пленка БОПП прозрачная 20 мкм", u"кг", 265, 4.2},
          {u"Краска флексографская триадная", u"кг", 780, 0.35},
          {u"Краска белая кроющая", u"кг", 640, 0.2},
          {u"Растворитель этилацетат", u"л", 180, 0.5}}},
        {18,
         u"Участок ламинации",
         u"Ламинатор безсольвентный",
         1500,
         1500,
         {{u"Настройка ламинатора", 0.75}, {u"Ламинирование", 4}},
         {{u"Пленка ПЭ 50 мкм для ламинации", u"кг", 210, 5.1},
          {u"Клей полиуретановый двухкомпонентный", u"кг", 690, 0.3}}},
        {21,
         u"Участок резки",
         u"Бобинорезательная машина",
         1200,
         1100,
         {{u"Настройка ножей", 0.5}, {u"Резка", 3}, {u"Упаковка рулонов", 1}},
         {{u"Втулка картонная 76 мм", u"шт", 18, 0.4}, {u"Стрейч-пленка упаковочная", u"кг", 150, 0.05}}},
    };
    return seeds;
}

struct ProductSeed {
    const char16_t *name;
    const char16_t *customer;
    const char16_t *komposit;
};

const ProductSeed kProducts[] = {
    {u"Пакет для молока 1 л", u"ООО «Молочный двор»", u"БОПП 20 / ПЭ 50"},
    {u"Упаковка для хлеба нарезного", u"АО «Хлебозавод № 3»", u"БОПП 20"},
    {u"Пакет для чипсов 90 г", u"ООО «Снэк-Фуд»", u"БОПП 20 / БОПП мет. 20"},
    {u"Этикетка кофе 250 г", u"ООО «Кофейная компания»", u"БОПП 20 / ПЭ 50"},
    {u"Обертка шоколада 100 г", u"ООО «Сладкая жизнь»", u"БОПП 20"},
    {u"Пакет для пельменей 800 г", u"ИП Гончаров В. А.", u"БОПП 20 / ПЭ 50"},
    {u"Флоу-пак для батончика 40 г", u"ООО «Сладкая жизнь»", u"БОПП 20 / БОПП мет. 20"},
};

double hours(double h)
{
    // For example 1.6 h becomes 6.4, rounds to 6, and gives 1.5 h.
    return std::round(h * 4) / 4; // quarter hours
}

DateTime duration(double h)
{
    // Hours become a fraction of a day, so 6 h is stored as 0.25.
    return DateTime::fromOleDays(h / 24);
}

double money(double v)
{
    // For example 12.3449 becomes 12.34.
    return std::round(v * 100) / 100;
}

// What the demo writes per section, to fill the header.
struct SectionIds {
    qint64 manufact = 0;
    qint64 line = 0;
    // The current hour price, written into the header of orders that carry the fact visa.
    double price = 0;
    // Each line_actions id with the seed it was written from.
    QList<std::pair<qint64, ActionSeed>> actions;
    QList<std::pair<qint64, MaterialSeed>> materials; // goods id
};

class DemoOrders {
public:
    // The fixed seed makes every run draw the same sequence.
    explicit DemoOrders(Db &db) : m_db(db), m_rng(20260) {}

    void run()
    {
        m_business = m_db.scalar(QStringLiteral("SELECT MIN(id) FROM businesses")).toInt();
        // Every date in the demo is an offset from this value.
        m_today = DateTime::fromDate(QDate::currentDate()).ms;
        {
            // Maps a measure's short name to its id, so MaterialSeed.measure can be resolved.
            auto rows = m_db.query(QStringLiteral("SELECT id, short_name FROM measures"));
            while (rows->next())
                m_measures.insert(rows->text(1), rows->int64(0));
        }
        // order() uses admin for even orders and manager for odd ones.
        m_users = {m_db.scalar(QStringLiteral("SELECT id FROM users WHERE login_key = 'admin'")),
                   m_db.scalar(QStringLiteral("SELECT id FROM users WHERE login_key = 'manager'"))};
        catalogue();
        for (int i = 0; i < kOrders; ++i)
            order(i);
    }

private:
    static constexpr int kOrders = 36;
    static constexpr int kSpanDays = 150;

    // Returns 0..n-1, so n must be positive.
    int pick(int n) { return int(m_rng() % unsigned(n)); }
    // For example spread(100, 0.2) draws from 80 up to 119.96 in steps of 0.04.
    double spread(double v, double part) // v ± part of it
    {
        return v * (1 - part + 2 * part * double(m_rng() % 1000) / 1000.0);
    }

    void catalogue()
    {
        // Every section's manufacture shares this group, and every material shares this category.
        const qint64 group =
            addGroup(m_db, catalogue::Manufactures, m_business, QStringLiteral("Участки производства"));
        const qint64 category =
            addCategory(m_db, m_business, Value::null(), QStringLiteral("Сырье и материалы производства"));
        // The goods' last_updated date, 200 days back.
        const DateTime updated{m_today - 200 * kDayMs};
        int sort = 0;
        for (const SectionSeed &s : sections()) {
            ++sort;
            SectionIds ids;
            ids.manufact =
                addObject(m_db, QStringLiteral("manufactures"), m_business, QString::fromUtf16(s.manufact), group);
            m_db.exec(QStringLiteral("INSERT INTO order_sections (code, manufact_id) VALUES (?, ?)"),
                      {s.code, ids.manufact});
            // section_no and sort_no are both the section's 1-based position.
            ids.line = m_db.insertId(QStringLiteral("INSERT INTO production_lines (name, section_no, sort_no) "
                                                    "VALUES (?, ?, ?) RETURNING id"),
                                     {QString::fromUtf16(s.line), sort, sort});
            ids.price = s.price;
            // The old price counts from 400 days back. A second row from 45 days back is added
            // only when the price changed, so a line with equal prices keeps a single row.
            m_db.exec(QStringLiteral("INSERT INTO line_hour_prices (line_id, date_from, price) VALUES (?, ?, ?)"),
                      {ids.line, DateTime{m_today - 400 * kDayMs}, s.oldPrice});
            if (s.price != s.oldPrice)
                m_db.exec(QStringLiteral("INSERT INTO line_hour_prices (line_id, date_from, price) VALUES (?, ?, ?)"),
                          {ids.line, DateTime{m_today - 45 * kDayMs}, s.price});
            int actionSort = 0;
            for (const ActionSeed &a : s.actions) {
                // ext_id is null for every action except the cliché mounting; sort_no starts at 1.
                const qint64 id = m_db.insertId(
                    QStringLiteral("INSERT INTO line_actions (line_id, name, ext_id, sort_no) "
                                   "VALUES (?, ?, ?, ?) RETURNING id"),
                    {ids.line, QString::fromUtf16(a.name), a.extId ? Value(a.extId) : Value::null(), ++actionSort});
                ids.actions.append({id, a});
            }
            for (const MaterialSeed &m : s.materials) {
                const qint64 goods = addGoods(m_db, m_business, category, QString::fromUtf16(m.name), m.price,
                                              m_measures.value(QString::fromUtf16(m.measure)), false, updated);
                if (m.semi)
                    m_db.exec(QStringLiteral("INSERT INTO semi_goods (goods_id) VALUES (?)"), {goods});
                ids.materials.append({goods, m});
            }
            m_sections.append(ids);
        }
    }

    void order(int i)
    {
        // The seven products repeat in turn, so order 7 is again product 0.
        const ProductSeed &p = kProducts[i % std::size(kProducts)];
        // The orders are spread over the span: i=0 is 150 days ago, and i=35 gives
        // 150-5250/36=150-145, which is 5 days ago.
        const int daysAgo = kSpanDays - i * kSpanDays / kOrders;
        // Starts between 9:00 and 16:00.
        const DateTime date{m_today - daysAgo * kDayMs + (9 + pick(8)) * 3600000LL};
        // For example i=14 is 92 days ago: it has the plan visa and the fact, because i is even,
        // but no fact visa. i=10 is 109 days ago and gets the fact visa as well.
        const bool planVisa = daysAgo > 40 || i % 3 == 0;
        const bool factVisa = daysAgo > 100;
        const bool sent = daysAgo > 125;
        const bool hasFact = factVisa || (planVisa && daysAgo > 40 && i % 2 == 0);
        // From 20000 up to 200000, in steps of 10000.
        const double amount = 10000.0 * (2 + pick(19));
        const double produced = std::round(spread(amount, 0.03));

        const qint64 order = m_db.insertId(
            QStringLiteral(
                "INSERT INTO orders (prj_num, user_id, id_inv, name, komposit, own_name, comment, prj_date, "
                "date_create, calc_date, check_date, check_date_fact, send_fact, amount1, amount2, last_updated) "
                "VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
            {2601 + i, m_users[i % 2], QString::fromUtf16(p.name), QString::fromUtf16(p.komposit),
             QString::fromUtf16(p.customer),
             i % 5 == 0 ? Value(QStringLiteral("Срочный заказ: отгрузка по готовности")) : Value::null(), date,
             DateTime{date.ms - 2 * kDayMs}, DateTime{date.ms + kDayMs},
             planVisa ? Value(DateTime{date.ms + 2 * kDayMs}) : Value::null(),
             factVisa ? Value(DateTime{date.ms + 20 * kDayMs}) : Value::null(),
             sent ? Value(DateTime{date.ms + 25 * kDayMs}) : Value::null(), amount,
             hasFact ? Value(produced) : Value::null(), date.ms + 2 * kDayMs});
        // Each order is its own main order; the id exists only after the insert.
        m_db.exec(QStringLiteral("UPDATE orders SET id_main = id WHERE id = ?"), {order});

        // For example an amount of 20000 gives scale 0.2, which is raised to 0.3, so the 6-hour
        // print run is planned at about 1.8 h.
        const double scale = amount / 100000.0; // the long actions grow with the run
        const QStringList tags{QStringLiteral("form"), QStringLiteral("print"), QStringLiteral("lam"),
                               QStringLiteral("rez")};
        // Laminating only where the composition has a second film.
        const bool laminated = QString::fromUtf16(p.komposit).contains(u'/');
        for (int k = 0; k < m_sections.size(); ++k) {
            const SectionIds &s = m_sections[k];
            // Index 2 is the lamination section; a composition without '/' skips it.
            if (k == 2 && !laminated)
                continue;
            // These fact totals of the section feed the header update below.
            double setup = 0, run = 0, cliche = 0, rawCost = 0, semiCost = 0;
            for (const auto &[action, seed] : s.actions) {
                const bool long_ = seed.hours >= 3;
                // Only long actions are scaled. Every plan is then spread by ±20% and rounded to a
                // quarter hour, and the fact is drawn ±25% around the plan.
                const double plan = hours(spread(long_ ? seed.hours * std::max(scale, 0.3) : seed.hours, 0.2));
                const double fact = hours(spread(plan, 0.25));
                m_db.exec(
                    QStringLiteral("INSERT INTO order_times (order_id, action_id, val, val_plan) VALUES (?, ?, ?, ?)"),
                    {order, action, hasFact ? Value(duration(fact)) : Value::null(), duration(plan)});
                (seed.extId == 1 ? cliche : &seed == &s.actions.first().second ? setup : run) += fact;
            }
            for (const auto &[goods, seed] : s.materials) {
                // For example 4.2 kg per thousand with an amount of 100000 gives about 420 kg,
                // spread by ±5% and rounded to 0.1.
                const double plan = seed.perThousand > 0
                                        ? std::round(spread(seed.perThousand * amount / 1000, 0.05) * 10) / 10
                                        : seed.fixed;
                const double price = seed.semi ? money(spread(14000, 0.1)) : money(spread(seed.price, 0.05));
                const double fact = seed.semi ? plan : std::round(spread(plan, 0.06) * 10) / 10;
                // Costs add up even without a fact, but they are read only under factVisa, which
                // implies hasFact.
                const double summ = money(fact * price * spread(1, 0.02));
                m_db.exec(
                    QStringLiteral("INSERT INTO order_wares (order_id, goods_id, measure_id, manufact_id, amount_plan, "
                                   "price_plan, amount, summ) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {order, goods, m_measures.value(QString::fromUtf16(seed.measure)), s.manufact, plan, price,
                     hasFact ? Value(fact) : Value::null(), hasFact ? Value(summ) : Value::null()});
                (seed.semi ? semiCost : rawCost) += summ;
            }
            // Only orders with the fact visa get the section's cost columns in their header.
            if (!factVisa)
                continue;
            // What the fact cost model of the order window wrote back when the fact was approved: the
            // semi-finished rows (the cliché) are the forme's overheads, beside its materials.
            const QString t = tags[k];
            // Section 0 writes an amount of 1 and the cliché time as the delta; the other sections
            // write the produced amount and a null delta.
            m_db.exec(QStringLiteral("UPDATE orders SET time_%1_price = ?, raw_%1_amount = ?, raw_%1_2 = ?, "
                                     "raw_%1_price_stat = ?, time_%1_time = ?, time_%1_tuning = ?, time_%1_delta = ? "
                                     "WHERE id = ?")
                          .arg(t),
                      {s.price, k == 0 ? 1.0 : produced, money(rawCost + semiCost), money(semiCost), duration(run),
                       duration(setup), k == 0 ? Value(duration(cliche)) : Value::null(), order});
        }
    }

    Db &m_db;
    std::mt19937 m_rng;
    qint64 m_business = 0;
    qint64 m_today = 0;
    QHash<QString, qint64> m_measures;
    QList<Value> m_users;
    // Filled by catalogue() and read by order() through the same index k.
    QList<SectionIds> m_sections;
};

} // namespace

void demoOrders(Db &db)
{
    // The database needs the catalogue's demo rows and the demo users first.
    DemoOrders(db).run();
}

} // namespace vl::server
