// The cost figures of orders: the comparison of preliminary and actual figures per section
// ("dsInv_Rep") and the report of one order from the books ("dsBuh"). Both compute the costs with
// the cost model the order window uses (ordercost.h), over the stored orders.
#include "orders.h"

#include "catalogue_common.h"
#include "operations.h"
#include "operations_values.h"

#include "duration.h"
#include "ordercost.h"

#include <QHash>

namespace vl::server::orders {

namespace {

using catalogue::field;
using catalogue::optionalId;

// kTags[i] and kColumns[i] must name the same section. headerColumns builds the database columns
// from kColumns, and headerReader names the same columns from kTags, matching them by index.
const char16_t *const kTags[4] = {u"Form", u"Print", u"Lam", u"Rez"};
const char *const kColumns[4] = {"form", "print", "lam", "rez"};

// The sections as the server knows them today: the manufacture of each section code and the line
// of each section number with its price in force. Read once per request.
class StoredSections : public CostSource {
public:
    // Loads two maps: section code to manufacture id from order_sections, and section number to
    // (line id, hour price). The price is the latest one whose date_from is not after now. When
    // every price of a line starts later, the earliest one is taken instead, so only a line with
    // no prices at all gets a Null price.
    explicit StoredSections(Db &db)
    {
        auto mn = db.query(QStringLiteral("SELECT code, manufact_id FROM order_sections"));
        while (mn->next())
            m_manufactures.insert(int(mn->int64(0)), mn->value(1, FieldType::LargeInt));
        auto lines = db.query(
            QStringLiteral("SELECT l.section_no, l.id, COALESCE((SELECT p.price FROM line_hour_prices p "
                           "WHERE p.line_id = l.id AND p.date_from <= ? ORDER BY p.date_from DESC LIMIT 1), "
                           "(SELECT p.price FROM line_hour_prices p WHERE p.line_id = l.id ORDER BY p.date_from "
                           "LIMIT 1)) FROM production_lines l WHERE l.section_no IS NOT NULL"),
            {operations::now()});
        // When two lines share a section number, insert keeps the one read last, and the query
        // fixes no order among them.
        while (lines->next())
            m_lines.insert(int(lines->int64(0)), {lines->int64(1), lines->value(2, FieldType::Float)});
    }

    // A code that is not in order_sections gives Null.
    Value GetMN(int code) override { return m_manufactures.value(code, Value::null()); }
    // Both outputs are Null when no line has that section number.
    void LinesPrice(int number, Value &lineId, Value &hourPrice) override
    {
        const auto it = m_lines.constFind(number);
        lineId = it == m_lines.cend() ? Value::null() : it->first;
        hourPrice = it == m_lines.cend() ? Value::null() : it->second;
    }

private:
    QHash<int, Value> m_manufactures;
    QHash<int, std::pair<Value, Value>> m_lines;
};

// One order_times row: the line and ext of its action from line_actions, and the planned and
// actual durations in hours. nullopt stands for a Null column.
struct TimeRow {
    Value line;
    Value ext;
    std::optional<double> plan, fact; // hours as the window reads them
};

// One order_wares row; semi is true when its goods are in semi_goods. amount and summ stay Values,
// so that a missing actual figure (Null) is told apart from zero.
struct RawRow {
    Value manufact;
    double planSum = 0; // planned price x planned quantity
    Value amount, summ;
    bool semi = false;
};

struct OrderRows {
    QList<TimeRow> times;
    QList<RawRow> raws;
};

// Durations are stored as the BIGINT of a DateTime; duration::hours turns them into a number of
// hours.
std::optional<double> storedHours(const Rows &rows, int col)
{
    if (rows.isNull(col))
        return std::nullopt;
    return duration::hours(DateTime{rows.int64(col)});
}

// The time and raw rows of the orders a filter on "orders o" selects, by order.
QHash<qint64, OrderRows> loadRows(Db &db, const QString &where, const QList<Value> &args)
{
    // `where` must refer to the alias o. Both queries join orders o, so the same filter and args
    // select the rows of the same orders. Orders with no time or raw rows get no entry.
    QHash<qint64, OrderRows> byOrder;
    auto times = db.query(QStringLiteral("SELECT t.order_id, a.line_id, a.ext_id, t.val_plan, t.val FROM order_times t "
                                         "JOIN line_actions a ON a.id = t.action_id JOIN orders o ON o.id = t.order_id "
                                         "WHERE ")
                              + where,
                          args);
    while (times->next())
        byOrder[times->int64(0)].times.append({times->value(1, FieldType::LargeInt),
                                               times->value(2, FieldType::LargeInt), storedHours(*times, 3),
                                               storedHours(*times, 4)});
    auto raws = db.query(
        QStringLiteral("SELECT w.order_id, w.manufact_id, w.price_plan, w.amount_plan, w.amount, w.summ, "
                       "CASE WHEN sg.goods_id IS NULL THEN 0 ELSE 1 END FROM order_wares w "
                       "JOIN orders o ON o.id = w.order_id LEFT JOIN semi_goods sg ON sg.goods_id = w.goods_id WHERE ")
            + where,
        args);
    while (raws->next()) {
        RawRow r;
        r.manufact = raws->value(1, FieldType::LargeInt);
        r.planSum = n(raws->value(2, FieldType::Float)) * n(raws->value(3, FieldType::Float));
        r.amount = raws->value(4, FieldType::Float);
        r.summ = raws->value(5, FieldType::Float);
        r.semi = raws->int64(6) != 0;
        byOrder[raws->int64(0)].raws.append(r);
    }
    return byOrder;
}

// The planned sums the preliminary model reads, as the order window forms them from its rows.
PlanFigures planFigures(const OrderRows &rows)
{
    // The lambdas capture `rows` by reference, so the PlanFigures must not outlive the OrderRows
    // it was built from.
    PlanFigures p;
    // Sums the planned hours of the rows on `line`, filtered by kind. kAllActions takes every row,
    // kAllButClicheMounting takes every row whose ext is not kClicheMounting, and any other kind
    // takes only rows whose ext equals it. A sum of exactly 0, which includes the case of no rows,
    // gives Null.
    p.planHours = [&rows](const Value &line, int kind) {
        double sum = 0;
        for (const TimeRow &t : rows.times) {
            if (!t.plan || !(t.line == line))
                continue;
            const bool counts = kind == kAllActions             ? true
                                : kind == kAllButClicheMounting ? !(t.ext == Value(kClicheMounting))
                                                                : t.ext == Value(kind);
            if (counts)
                sum += *t.plan;
        }
        return sum == 0 ? Value::null() : Value(sum);
    };
    p.planRawCost = [&rows](const Value &mn) {
        // A manufacture id of 0 costs 0.0 outright. Otherwise the result is the planned sum of the
        // non-semi rows of that manufacture, and a total of 0 gives Null.
        if (!mn.isNullOrEmpty() && mn.toInt() == 0)
            return Value(0.0);
        double sum = 0;
        for (const RawRow &r : rows.raws)
            if (!r.semi && r.manufact == mn)
                sum += r.planSum;
        return sum == 0 ? Value::null() : Value(sum);
    };
    // Semi-finished rows count only toward semiPlan and never toward a manufacture's raw cost.
    for (const RawRow &r : rows.raws)
        if (r.semi)
            p.semiPlan += r.planSum;
    return p;
}

// The actual value of the semi-finished rows, which the fact model takes as an input of its own.
double semiActual(const OrderRows &rows)
{
    double sum = 0;
    for (const RawRow &r : rows.raws)
        if (r.semi)
            sum += n(r.summ);
    return sum;
}

// Keeps "no rows" (Null) apart from a sum that is 0.
Value orNull(bool has, double v)
{
    return has ? Value(v) : Value::null();
}

// ---- the comparison list ----

QList<FieldDesc> comparisonFields()
{
    // The column order here must match the order in which openComparison appends values: 7 header
    // fields and 8 figures, then Time_ 1, 2 and Delta per section, then Raw_ the same way, then
    // the two dates. That makes 41 columns.
    QList<FieldDesc> f{
        field(u"id_Project", FieldType::Integer, 0, true), field(u"ID_Main", FieldType::Integer, 0, true),
        field(u"PrjNum", FieldType::Integer, 0, true),     field(u"xxx", FieldType::Integer, 0, true),
        field(u"Name", FieldType::String, 255, true),      field(u"Komposit", FieldType::String, 255, true),
        field(u"OwnName", FieldType::String, 255, true),
    };
    for (const char16_t *name :
         {u"Amount1", u"Amount2", u"Inv1", u"Inv2", u"Price", u"Klishe_Inv1", u"Klishe_Inv2", u"Klishe_Price"})
        f.append(field(name, FieldType::Float, 0, true));
    for (const char16_t *tag : kTags) {
        const QString t = QString::fromUtf16(tag);
        for (const QString &suffix : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Delta")})
            f.append(FieldDesc{QStringLiteral("Time_") + t + suffix, FieldType::DateTime, 0, true, false});
    }
    for (const char16_t *tag : kTags) {
        const QString t = QString::fromUtf16(tag);
        for (const QString &suffix : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Delta")})
            f.append(FieldDesc{QStringLiteral("Raw_") + t + suffix, FieldType::Float, 0, true, false});
    }
    f.append(field(u"CalcDate", FieldType::DateTime, 0, true));
    f.append(field(u"CheckDate", FieldType::DateTime, 0, true));
    return f;
}

// The header columns the fact model reads, after the fixed ones.
QString headerColumns()
{
    // The 12 fixed columns, then 7 per section in kColumns order. headerReader finds section i at
    // 12 + 7·i, so the print section (i = 1) starts at column 19 with o.time_print_time. The
    // openComparison loop also reads the fixed columns by their positions 0 to 11.
    QString cols = QStringLiteral("o.id, o.id_main, o.prj_num, o.name, o.komposit, o.own_name, o.amount1, o.amount2, "
                                  "o.price_real, o.klishe_price, o.calc_date, o.check_date");
    for (const char *c : kColumns)
        cols += QStringLiteral(", o.time_%1_time, o.time_%1_tuning, o.time_%1_delta, o.time_%1_price, "
                               "o.raw_%1_amount, o.raw_%1_2, o.raw_%1_price_stat")
                    .arg(QLatin1StringView(c));
    return cols;
}
// These counts must change together with the column lists in headerColumns.
constexpr int kFixedColumns = 12;
constexpr int kSectionColumns = 7;

// The header fields of the fact model from the current row.
HeaderReader headerReader(const Rows &rows)
{
    // Copies the current row into a map keyed by the field names the fact model asks for, so the
    // returned reader stays valid after rows moves on. Unknown names give Null, and durations come
    // back as DateTime values built from the stored BIGINT.
    QHash<QString, Value> h;
    for (int i = 0; i < 4; ++i) {
        const QString t = QString::fromUtf16(kTags[i]);
        const int base = kFixedColumns + i * kSectionColumns;
        const auto dur = [&rows](int col) {
            return rows.isNull(col) ? Value::null() : Value(DateTime{rows.int64(col)});
        };
        h.insert(QStringLiteral("Time_%1_Time").arg(t), dur(base));
        h.insert(QStringLiteral("Time_%1_Tuning").arg(t), dur(base + 1));
        h.insert(QStringLiteral("Time_%1Delta").arg(t), dur(base + 2));
        h.insert(QStringLiteral("Time_%1Price").arg(t), rows.value(base + 3, FieldType::Float));
        h.insert(QStringLiteral("Raw_%1Amount").arg(t), rows.value(base + 4, FieldType::Float));
        h.insert(QStringLiteral("Raw_") + t + u'2', rows.value(base + 5, FieldType::Float));
        h.insert(QStringLiteral("Raw_%1PriceStat").arg(t), rows.value(base + 6, FieldType::Float));
    }
    return [h = std::move(h)](const QString &f) { return h.value(f, Value::null()); };
}

// The orders of "@DateFrom" ... "@DateTo" (a Null end is open), or the one order "@id_Project"
// when it is above 0, with their preliminary and actual figures.
void openComparison(Session &s, const NamedValues &params, ProviderOutput &out)
{
    // One where clause and one argument list serve both loadRows and the header query, so both see
    // the same orders. The dates bound prj_date inclusively.
    s.requireRight(RightOrderComparison);
    out.begin(comparisonFields());
    catalogue::setReturnValue(out);
    QString where = QStringLiteral("1 = 1");
    QList<Value> args;
    const Value from = operations::optionalDate(param(params, u"@DateFrom"), QStringLiteral("@DateFrom"));
    const Value to = operations::optionalDate(param(params, u"@DateTo"), QStringLiteral("@DateTo"));
    if (!from.isNull()) {
        where += QStringLiteral(" AND o.prj_date >= ?");
        args << from;
    }
    if (!to.isNull()) {
        where += QStringLiteral(" AND o.prj_date <= ?");
        args << to;
    }
    // An @id_Project that is absent, 0 or negative adds no filter.
    const auto id = optionalId(param(params, u"@id_Project"), QStringLiteral("@id_Project"));
    if (id && *id > 0) {
        where += QStringLiteral(" AND o.id = ?");
        args << *id;
    }
    Db &db = s.db();
    // Sections and all rows of the selected orders are read in full before the header query opens.
    // The loop then looks up each order's rows by id; an order without rows uses the empty `none`.
    StoredSections sections(db);
    const QHash<qint64, OrderRows> byOrder = loadRows(db, where, args);
    const OrderRows none;
    auto rows = db.query(
        QStringLiteral("SELECT %1 FROM orders o WHERE %2 ORDER BY o.prj_date, o.id").arg(headerColumns(), where), args);
    while (rows->next()) {
        const qint64 order = rows->int64(0);
        const auto found = byOrder.constFind(order);
        const OrderRows &detail = found == byOrder.cend() ? none : *found;
        const double semi = semiActual(detail);
        const PlanFigures plan = planFigures(detail);

        // The fact model is filled from the header row. WriteBack is given the planned hours of
        // all actions on the line fact.Form() names, and of its output only Price, Klishe_Inv1 and
        // Klishe_Inv2 are kept.
        TInvObj fact(sections);
        fact.FillFact(headerReader(*rows), semi);
        Value klisheInv1 = Value::null(), klisheInv2 = Value::null(), inv2 = Value::null();
        for (const auto &[f, v] : fact.WriteBack(semi, plan.planHours(fact.Form().LineId, kAllActions))) {
            if (f == u"Price")
                inv2 = v;
            else if (f == u"Klishe_Inv1")
                klisheInv1 = v;
            else if (f == u"Klishe_Inv2")
                klisheInv2 = v;
        }
        // The preliminary model is built from today's section data and the planned sums.
        // PreliminaryUnitCost turns it into Inv1 using amount1.
        TInvObj preliminary(sections);
        preliminary.BuildPreliminary(sections, plan);
        const Value amount1 = rows->value(6, FieldType::Float);

        // Values follow the order of comparisonFields. Column xxx is always Null, Inv2 takes
        // WriteBack's Price, and Price takes o.price_real.
        QList<Value> row{order,
                         rows->value(1, FieldType::LargeInt),
                         rows->value(2, FieldType::LargeInt),
                         Value::null(),
                         rows->value(3, FieldType::String),
                         rows->value(4, FieldType::String),
                         rows->value(5, FieldType::String),
                         amount1,
                         rows->value(7, FieldType::Float),
                         PreliminaryUnitCost(preliminary, amount1),
                         inv2,
                         rows->value(8, FieldType::Float),
                         klisheInv1,
                         klisheInv2,
                         rows->value(9, FieldType::Float)};
        // Time columns of section i count the rows on the line the fact model gives for that
        // section. Delta is planned minus done and is present when either side is. For example, 5
        // h planned with no actual time gives 5 h, Null and 5 h. A section with no line gives
        // three Nulls.
        for (int i = 0; i < 4; ++i) {
            const Value line = fact.Line(i).LineId;
            double planned = 0, done = 0;
            bool hasPlan = false, hasFact = false;
            for (const TimeRow &t : detail.times) {
                if (line.isNullOrEmpty() || !(t.line == line))
                    continue;
                if (t.plan) {
                    planned += *t.plan;
                    hasPlan = true;
                }
                if (t.fact) {
                    done += *t.fact;
                    hasFact = true;
                }
            }
            const auto dur = [](bool has, double h) { return has ? Value(reportDuration(h)) : Value::null(); };
            row << dur(hasPlan, planned) << dur(hasFact, done) << dur(hasPlan || hasFact, planned - done);
        }
        // Raw columns match on the manufacture of section i instead of its line. Every matching
        // row counts as planned, even with a planSum of 0; only rows with a summ count as done.
        for (int i = 0; i < 4; ++i) {
            const Value mn = fact.Line(i).MnId;
            double planned = 0, done = 0;
            bool hasPlan = false, hasFact = false;
            for (const RawRow &r : detail.raws) {
                if (mn.isNullOrEmpty() || !(r.manufact == mn))
                    continue;
                planned += r.planSum;
                hasPlan = true;
                if (!r.summ.isNullOrEmpty()) {
                    done += n(r.summ);
                    hasFact = true;
                }
            }
            row << orNull(hasPlan, planned) << orNull(hasFact, done) << orNull(hasPlan || hasFact, planned - done);
        }
        // CalcDate and CheckDate close the row, as the last two fields.
        row << rows->value(10, FieldType::DateTime) << rows->value(11, FieldType::DateTime);
        out.row(row);
    }
}

// ---- the report of one order from the books ----

// Report kinds of "@TM" and the rows of kind 10.
constexpr int kReportCosts = 10;
// Any other @TM, including a missing one (0), returns no rows once the head and cliché rows have
// been read.
constexpr int kReportConsumption = 2;
constexpr int kReportProduced = 1;
// S_ord of the summary rows; the cliché detail rows of kind 1 carry 110 as well.
constexpr int kRowCliche = 110;
constexpr int kRowFilm = 120;

// Nine columns. Every out.row call and the consumption query below give their values in this
// order.
QList<FieldDesc> reportFields()
{
    return {
        field(u"id_Goods", FieldType::Integer, 0, true),   field(u"Id_Ctg_Goods", FieldType::Integer, 0, true),
        field(u"id_Measure", FieldType::Integer, 0, true), field(u"Amount", FieldType::Float, 0, true),
        field(u"Summ", FieldType::Float, 0, true),         field(u"DateCreate", FieldType::DateTime, 0, true),
        field(u"GName", FieldType::String, 255, true),     field(u"MSName", FieldType::String, 255, true),
        field(u"S_ord", FieldType::Integer, 0, true),
    };
}

// "@id_Project" (or, for an order not saved yet, the last order with the number "@PrjNum") and
// "@TM": 10 the cost of the cliché (S_ord 110) and of the film (120) as booked, 2 the materials
// consumed, 1 the goods produced.
void openReport(Session &s, const NamedValues &params, ProviderOutput &out)
{
    // A positive @id_Project is taken as it is. Otherwise @PrjNum picks the highest order id with
    // that number. With neither, the result stays empty, since its columns were already begun.
    s.requireRight(RightOrderCosting);
    out.begin(reportFields());
    catalogue::setReturnValue(out);
    Db &db = s.db();
    auto id = optionalId(param(params, u"@id_Project"), QStringLiteral("@id_Project"));
    if (!id || *id <= 0) {
        const auto number = optionalId(param(params, u"@PrjNum"), QStringLiteral("@PrjNum"));
        if (!number)
            return;
        const Value found = db.scalar(QStringLiteral("SELECT MAX(id) FROM orders WHERE prj_num = ?"), {*number});
        if (found.isNull())
            return;
        id = found.toInt();
    }
    const Value kind = param(params, u"@TM");
    // @TM is read as an integer, with Null or Empty counting as 0.
    const int tm = kind.isNullOrEmpty() ? 0 : int(kind.toInt());

    if (tm == kReportConsumption) {
        // Groups order_wares by goods and measure, keeping rows that have an amount or a sum. The
        // groups are ordered by their first row id; DateCreate is Null, and S_ord is that first
        // id.
        out.streamQuery(
            db,
            QStringLiteral("SELECT w.goods_id, g.category_id, w.measure_id, SUM(w.amount), SUM(w.summ), NULL, g.name, "
                           "m.short_name, MIN(w.id) FROM order_wares w JOIN goods g ON g.id = w.goods_id "
                           "LEFT JOIN measures m ON m.id = w.measure_id "
                           "WHERE w.order_id = ? AND (w.amount IS NOT NULL OR w.summ IS NOT NULL) "
                           "GROUP BY w.goods_id, g.category_id, w.measure_id, g.name, m.short_name ORDER BY MIN(w.id)"),
            {*id});
        return;
    }
    Value produced, when, product, goods;
    {
        // One query at a time: PostgreSQL serves a connection's queries one after another.
        auto head = db.query(QStringLiteral("SELECT amount2, check_date_fact, calc_date, COALESCE(wname, name), "
                                            "goods_id FROM orders WHERE id = ?"),
                             {*id});
        if (!head->next())
            return;
        produced = head->value(0, FieldType::Float);
        // The date on the rows is the fact visa date when it is set, otherwise calc_date.
        when = head->isNull(1) ? head->value(2, FieldType::DateTime) : head->value(1, FieldType::DateTime);
        product = head->value(3, FieldType::String);
        goods = head->value(4, FieldType::LargeInt);
    }
    // The unit short name put on the produced row.
    const Value pieces = QStringLiteral("шт");

    // The semi-finished products the order made (its cliché), from its actual rows.
    auto semi = db.query(QStringLiteral("SELECT w.goods_id, g.category_id, w.measure_id, SUM(w.amount), SUM(w.summ), "
                                        "g.name, m.short_name FROM order_wares w JOIN goods g ON g.id = w.goods_id "
                                        "JOIN semi_goods sg ON sg.goods_id = w.goods_id "
                                        "LEFT JOIN measures m ON m.id = w.measure_id "
                                        "WHERE w.order_id = ? AND w.amount IS NOT NULL "
                                        "GROUP BY w.goods_id, g.category_id, w.measure_id, g.name, m.short_name"),
                         {*id});
    // A cliché row is kept whole so that kind 1 can emit it as it is.
    struct Line {
        QList<Value> cells;
    };
    QList<Line> clicheRows;
    // These total every cliché group for the single summary row of kind 10.
    double clicheAmount = 0, clicheSumm = 0;
    while (semi->next()) {
        clicheAmount += n(semi->value(3, FieldType::Float));
        clicheSumm += n(semi->value(4, FieldType::Float));
        clicheRows.append(
            {{semi->value(0, FieldType::LargeInt), semi->value(1, FieldType::LargeInt),
              semi->value(2, FieldType::LargeInt), semi->value(3, FieldType::Float), semi->value(4, FieldType::Float),
              when, semi->value(5, FieldType::String), semi->value(6, FieldType::String), kRowCliche}});
    }

    // Kind 1 gives the produced film (amount2) as one row when it is set, followed by each cliché
    // group as a row of its own.
    if (tm == kReportProduced) {
        if (!produced.isNull())
            out.row({goods, Value::null(), Value::null(), produced, Value::null(), when, product, pieces, kRowFilm});
        for (const Line &l : clicheRows)
            out.row(l.cells);
        return;
    }
    if (tm != kReportCosts)
        return;
    // The books' cost of the film: every material consumed that is not the cliché, and the
    // actual hours of each line at its price on the order's date.
    const Value materials = db.scalar(
        QStringLiteral("SELECT SUM(w.summ) FROM order_wares w LEFT JOIN semi_goods sg ON sg.goods_id = w.goods_id "
                       "WHERE w.order_id = ? AND sg.goods_id IS NULL"),
        {*id});
    // worked records that an actual time row exists, even one whose line has no price in force on
    // the order's prj_date.
    double work = 0;
    bool worked = false;
    auto times =
        db.query(QStringLiteral("SELECT t.val, (SELECT p.price FROM line_hour_prices p WHERE p.line_id = a.line_id AND "
                                "p.date_from <= o.prj_date ORDER BY p.date_from DESC LIMIT 1) FROM order_times t "
                                "JOIN line_actions a ON a.id = t.action_id JOIN orders o ON o.id = t.order_id "
                                "WHERE t.order_id = ? AND t.val IS NOT NULL"),
                 {*id});
    while (times->next()) {
        worked = true;
        work += duration::hours(DateTime{times->int64(0)}) * n(times->value(1, FieldType::Float));
    }
    // Kind 10 gives at most two rows. The cliché total appears when the order made any cliché. The
    // film's cost, materials plus work, appears only when amount2 is set and there is a material
    // sum or actual time: materials of 300 and 2 h at 50 give a Summ of 400.
    if (!clicheRows.isEmpty())
        out.row({Value::null(), Value::null(), Value::null(), clicheAmount, clicheSumm, when, QStringLiteral("Клише"),
                 Value::null(), kRowCliche});
    if (!produced.isNull() && (worked || !materials.isNull()))
        out.row({goods, Value::null(), Value::null(), produced, n(materials) + work, when, product, pieces, kRowFilm});
}

} // namespace

// Registers only an open handler under each provider name the client uses.
void registerCosts(Registry &r)
{
    r.addProvider({.name = QStringLiteral("dsInv_Rep"), .open = openComparison});
    r.addProvider({.name = QStringLiteral("dsBuh"), .open = openReport});
}

} // namespace vl::server::orders
