/*
 * Computes the cost of an order across four fixed sections. Each section's output is fed into the
 * next section's input, and the code also builds a preliminary cost sheet from that model. TInvObj
 * builds one TLineObj per kSections entry and links each line to the one before it, with hour
 * prices taken from CostSource. FillFact reads actual figures from header fields named after each
 * section's tag and then chains the sections. WriteBack turns the model back into header writes.
 * BuildPreliminary fills in plan figures, and PreliminarySheet lays them out as rows. The last
 * part converts durations stored as date-times to hours and back.
 */
#include "ordercost.h"

#include "convert.h"
#include "duration.h"

#include <cmath>

namespace vl {

namespace {

// One fixed section: the display name, the tag that builds its header field names, the code passed
// to GetMN and the line number passed to LinesPrice.
struct SectionDef {
    const char16_t *name;
    const char16_t *tag;
    int manufactureCode;
    int lineNumber;
};

// The constructor and BuildPreliminary index this table in parallel with the lines, so this order
// is the section order.
const SectionDef kSections[4] = {
    {u"№ 1 Формный уч.", u"Form", 23, 1},
    {u"№ 2 Уч. Печати", u"Print", 19, 2},
    {u"№ 3 Уч. Ламинир.", u"Lam", 18, 3},
    {u"№ 4 Уч. Резки", u"Rez", 21, 4},
};

// A product of two values: Null when either is no number.
Value product(const Value &a, const Value &b)
{
    // Only finite Int, Float or Bool values count, so text or Null in either operand gives Null
    // rather than 0.
    const auto x = costNumber(a), y = costNumber(b);
    if (!x || !y)
        return Value::null();
    const double r = *x * *y;
    // An overflow to infinity also yields Null.
    return std::isfinite(r) ? Value(r) : Value::null();
}

// A quotient: Null for a divisor of 0 or no number.
Value quotient(double a, const Value &b)
{
    const auto y = costNumber(b);
    // A zero divisor gives Null, so callers never see inf or NaN.
    if (!y || *y == 0)
        return Value::null();
    const double r = a / *y;
    return std::isfinite(r) ? Value(r) : Value::null();
}

QString field(const TLineObj &line, const char16_t *prefix, const char16_t *suffix)
{
    // For example, tag "Print" with "Time_" and "_Time" gives "Time_Print_Time".
    return QString::fromUtf16(prefix) + line.Tag + QString::fromUtf16(suffix);
}

// Hours of a header duration; Null and anything that is no duration read as 0.
double headerHours(const Value &v)
{
    const auto h = duration::hours(v);
    return h && std::isfinite(*h) ? *h : 0.0;
}

Value hoursToDuration(const Value &hours)
{
    const auto h = costNumber(hours);
    // A missing number stays Null instead of becoming a zero duration.
    return h ? Value(duration::fromHours(*h)) : Value::null();
}

} // namespace

std::optional<double> costNumber(const Value &v)
{
    switch (v.type()) {
    case ValueType::Int:
    case ValueType::Float:
    case ValueType::Bool: {
        const double d = v.toDouble();
        if (std::isfinite(d))
            return d;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

double n(const Value &v)
{
    // Collapses Null and non-numbers to 0, so one missing field does not void a sum.
    return costNumber(v).value_or(0.0);
}

// ---- TLineObj ----

Value TLineObj::SemiCost() const
{
    // Unlike the sums below, this stays Null when either quantity or price is missing.
    return product(QtyIn, PriceIn);
}

double TLineObj::MaterialCost() const
{
    return n(RawCost) + n(AvgCost);
}

double TLineObj::RawTotal() const
{
    // For example, QtyIn 100 × PriceIn 2.5 plus RawCost 30 plus AvgCost 10 gives 290.
    return n(SemiCost()) + n(RawCost) + n(AvgCost);
}

double TLineObj::WorkHours() const
{
    return n(RunHours) + n(SetupHours);
}

Value TLineObj::WorkCost() const
{
    // A Null HourPrice makes the work cost Null, while missing hours count as 0.
    return product(HourPrice, Value(WorkHours()));
}

bool TLineObj::isLast() const
{
    return Owner && &Owner->Rez() == this;
}

double TLineObj::TotalCost() const
{
    // The last section also carries the first section's cliche mounting cost: 2 hours at 500 adds
    // 1000.
    double total = n(WorkCost()) + RawTotal();
    if (isLast()) {
        const TLineObj &first = Owner->Form();
        total += n(first.ClicheHours) * n(first.HourPrice);
    }
    return total;
}

Value TLineObj::UnitCost() const
{
    // A zero or missing output quantity gives Null, so the division never runs.
    if (n(QtyOut) == 0)
        return Value::null();
    Value unit = quotient(TotalCost(), QtyOut);
    // Only the last section's unit cost gets the fixed add-on.
    if (isLast() && !unit.isNull())
        unit = unit.toDouble() + TInvObj::UnitAddOn;
    return unit;
}

bool TLineObj::IsEmpty() const
{
    // AvgCost, QtyIn, PriceIn and HourPrice are ignored, so a section with only inherited input
    // still counts as empty.
    return n(RawCost) == 0 && n(RunHours) == 0 && n(SetupHours) == 0 && n(ClicheHours) == 0 && n(QtyOut) == 0;
}

// ---- TInvObj ----

TInvObj::TInvObj(CostSource &source)
{
    TLineObj *prev = nullptr;
    // Each index i reads kSections[i], so the line count is bounded by the four table entries.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const SectionDef &def = kSections[i];
        auto line = std::make_unique<TLineObj>();
        line->Owner = this;
        line->Name = QString::fromUtf16(def.name);
        line->Tag = QString::fromUtf16(def.tag);
        line->Prev = prev;
        line->MnId = source.GetMN(def.manufactureCode);
        if (i == 1)
            line->MnId2 = source.GetMN(kSections[0].manufactureCode);
        // LinesPrice fills LineId and HourPrice through its out-parameters.
        source.LinesPrice(def.lineNumber, line->LineId, line->HourPrice);
        // The first line keeps Prev null, which is why chaining starts at index 1 or later.
        prev = line.get();
        m_lines[i] = std::move(line);
    }
}

void TInvObj::ChainSections(bool takeOver)
{
    // The semi-finished product of the section before: its quantity, and its unit cost spread
    // over the quantity taken in.
    const auto takeIn = [this](int i, bool take) {
        TLineObj &line = Line(i);
        const TLineObj &prev = *line.Prev;
        if (take)
            line.QtyIn = prev.QtyOut;
        // If the quantities agree within 0.05, the previous unit cost is taken as is. Otherwise
        // the previous total is spread over this quantity: unit 3 × 100 out over 120 in gives 2.5.
        // A zero input quantity leaves PriceIn unchanged.
        if (std::abs(n(line.QtyIn) - n(prev.QtyOut)) < 0.05)
            line.PriceIn = prev.UnitCost();
        else if (n(line.QtyIn) != 0)
            line.PriceIn = quotient(n(product(prev.UnitCost(), prev.QtyOut)), line.QtyIn);
    };
    // Section 2 is chained before section 3 because section 3 reads section 2's UnitCost, which
    // depends on section 2's PriceIn.
    for (int i : {2, 3})
        takeIn(i, takeOver);
    // An empty middle section is bypassed: the section after it takes the product of the section
    // before it, and the empty section's input is cleared.
    for (int i : {1, 2}) {
        TLineObj &line = Line(i);
        if (!line.IsEmpty())
            continue;
        TLineObj &next = Line(i + 1);
        next.PriceIn = line.Prev->UnitCost();
        next.QtyIn = line.Prev->QtyOut;
        line.QtyIn = Value::null();
        line.PriceIn = Value::null();
        // The section after the one that now takes the bypassed product priced its input before
        // the bypass: it takes it in again.
        if (i + 2 < 4)
            takeIn(i + 2, false);
    }
}

void TInvObj::FillFact(const HeaderReader &header, double semiActual)
{
    const auto num = [&header](const QString &f) { return n(header(f)); };
    for (const auto &l : m_lines) {
        TLineObj &line = *l;
        line.RunHours = headerHours(header(field(line, u"Time_", u"_Time")));
        line.SetupHours = headerHours(header(field(line, u"Time_", u"_Tuning")));
        line.ClicheHours = headerHours(header(field(line, u"Time_", u"Delta")));
        const double price = num(field(line, u"Time_", u"Price"));
        // A zero or missing header price keeps the hour price that LinesPrice gave.
        if (price != 0)
            line.HourPrice = price;
        line.QtyOut = num(field(line, u"Raw_", u"Amount"));
        const double stat = num(field(line, u"Raw_", u"PriceStat"));
        // The header holds the full material cost. It is split so that RawCost + AvgCost equals it
        // again, which MaterialCost relies on in WriteBack.
        line.RawCost = num(field(line, u"Raw_", u"2")) - stat;
        line.AvgCost = stat;
    }
    ChainSections(true);
    // This is set only after ChainSections, so any chaining that read Form()'s unit cost used the
    // header's PriceStat value.
    Form().AvgCost = semiActual;
}

HeaderWrites TInvObj::WriteBack(double semiActual, const Value &firstLinePlanHours) const
{
    HeaderWrites w;
    for (const auto &l : m_lines) {
        const TLineObj &line = *l;
        // Hours are turned back into durations, and a Null number stays Null.
        w.append({field(line, u"Time_", u"_Time"), hoursToDuration(line.RunHours)});
        w.append({field(line, u"Time_", u"_Tuning"), hoursToDuration(line.SetupHours)});
        w.append({field(line, u"Time_", u"Delta"), hoursToDuration(line.ClicheHours)});
        w.append({field(line, u"Time_", u"Price"), line.HourPrice});
        w.append({field(line, u"Raw_", u"Amount"), line.QtyOut});
        w.append({field(line, u"Raw_", u"2"), line.MaterialCost()});
        w.append({field(line, u"Raw_", u"PriceStat"), line.AvgCost});
    }
    w.append({QStringLiteral("Price"), Rez().UnitCost()});
    w.append({QStringLiteral("Klishe_Inv2"), Form().UnitCost()});
    const Value cliche = product(Form().HourPrice, firstLinePlanHours);
    // This is Null when the hour price or the plan hours are missing. Otherwise it is semiActual
    // plus price × hours, for example 200 + 500 × 1.5 = 950.
    w.append({QStringLiteral("Klishe_Inv1"), cliche.isNull() ? Value::null() : Value(semiActual + cliche.toDouble())});
    return w;
}

void TInvObj::BuildPreliminary(CostSource &source, const PlanFigures &plan)
{
    const auto hoursOf = [&plan](const Value &lineId, int kind) {
        // A missing plan callback yields Null instead of calling an empty std::function.
        return plan.planHours ? plan.planHours(lineId, kind) : Value::null();
    };
    const auto rawOf = [&plan](const Value &mn) { return plan.planRawCost ? plan.planRawCost(mn) : Value::null(); };
    for (int i = 0; i < 4; ++i) {
        TLineObj &line = Line(i);
        source.LinesPrice(kSections[i].lineNumber, line.LineId, line.HourPrice);
        // Without a line id, the run and cliche hours keep their previous values.
        const bool hasLine = !line.LineId.isNullOrEmpty();
        // Each section is planned for one unit of input.
        line.QtyIn = 1;
        switch (i) {
        case 0:
            if (hasLine) {
                line.RunHours = hoursOf(line.LineId, kAllButClicheMounting);
                line.ClicheHours = hoursOf(line.LineId, kClicheMounting);
            }
            line.PriceIn = plan.semiPlan;
            break;
        case 1:
            if (hasLine)
                line.RunHours = hoursOf(line.LineId, kAllActions);
            // The second section's input price adds its own plan raw cost to Form()'s, with
            // missing figures read as 0.
            line.PriceIn = n(rawOf(line.MnId)) + n(rawOf(Form().MnId));
            break;
        default:
            if (hasLine)
                line.RunHours = hoursOf(line.LineId, kAllActions);
            line.PriceIn = rawOf(line.MnId);
            break;
        }
    }
}

// ---- the sheet ----

bool sheetRowBold(int kind)
{
    return kind == 10 || kind == SheetRawTotal || kind == SheetWork || kind == SheetOrderTotal || kind == SheetUnit;
}

double PreliminaryOrderCost(const TInvObj &model)
{
    double sum = 0;
    // Starts at section 1, so the first section's own cost stays out, but the last section's
    // TotalCost already adds the first section's cliche mounting.
    for (int i = 1; i < 4; ++i)
        sum += model.Line(i).TotalCost();
    return sum;
}

Value PreliminaryUnitCost(const TInvObj &model, const Value &amount)
{
    const Value unit = quotient(PreliminaryOrderCost(model), amount);
    // This is Null for a zero or missing amount. Otherwise the add-on is added per unit.
    return unit.isNull() ? unit : Value(unit.toDouble() + TInvObj::UnitAddOn);
}

QList<CostSheetRow> PreliminarySheet(const TInvObj &model, const Value &amount)
{
    QList<CostSheetRow> rows;
    const auto add = [&rows](const char16_t *label, int kind) -> CostSheetRow & {
        rows.append(CostSheetRow{QString::fromUtf16(label), kind, {}, Value::null()});
        // The returned reference is used before the next add, since a later append may move the
        // list's rows.
        return rows.last();
    };
    // Each of the four cells from a section; the total over the sections from `from` on.
    const auto perSection = [&model](CostSheetRow &row, const std::function<Value(const TLineObj &)> &cell,
                                     const std::function<double(const TLineObj &)> &sum, int from) {
        // The total is written only when a sum function is given; otherwise it stays Null. `from`
        // = 1 keeps the first section out of the raw and work totals, matching
        // PreliminaryOrderCost.
        double total = 0;
        for (int i = 0; i < 4; ++i) {
            row.cells[std::size_t(i)] = cell(model.Line(i));
            if (sum && i >= from)
                total += sum(model.Line(i));
        }
        if (sum)
            row.total = total;
    };

    CostSheetRow &title = add(u"Параметр", SheetTitle);
    for (int i = 0; i < 4; ++i)
        title.cells[std::size_t(i)] = model.Line(i).Name;
    title.total = QStringLiteral("ИТОГО");

    perSection(
        add(u"Ст-ть сырья и материалов", SheetSemi), [](const TLineObj &l) { return l.SemiCost(); },
        [](const TLineObj &l) { return n(l.SemiCost()); }, 0);
    perSection(
        add(u"Ст-ть среднестат. затрат", SheetAvg), [](const TLineObj &l) { return l.AvgCost; },
        [](const TLineObj &l) { return n(l.AvgCost); }, 0);
    perSection(
        add(u"Итого стоимость сырьевых затрат", SheetRawTotal), [](const TLineObj &l) { return Value(l.RawTotal()); },
        [](const TLineObj &l) { return l.RawTotal(); }, 1);
    perSection(
        add(u"Время работы участка (часов)", SheetRunHours), [](const TLineObj &l) { return l.RunHours; }, {}, 0);
    perSection(
        add(u"Время монтажа клише (часов)", SheetClicheHours), [](const TLineObj &l) { return l.ClicheHours; }, {}, 0);
    perSection(
        add(u"Стоимость часа работы", SheetHourPrice), [](const TLineObj &l) { return l.HourPrice; }, {}, 0);
    perSection(
        add(u"Стоимость работ", SheetWork), [](const TLineObj &l) { return l.WorkCost(); },
        [](const TLineObj &l) { return n(l.WorkCost()); }, 1);
    add(u"Итого стоимость выполнения заказа", SheetOrderTotal).total = PreliminaryOrderCost(model);
    add(u"Итого стоимость единицы продукции", SheetUnit).total = PreliminaryUnitCost(model, amount);
    const TLineObj &first = model.Form();
    // The cliche cost fills only the first cell: the first section's run hours × hour price plus
    // its raw total.
    add(u"Себестоимость клише", SheetCliche).cells[0] = n(product(first.RunHours, first.HourPrice)) + first.RawTotal();
    return rows;
}

QString sheetText(const Value &v)
{
    switch (v.type()) {
    case ValueType::Float: {
        const auto d = costNumber(v);
        // Floats show with two decimals, and a non-finite float shows as empty.
        return d ? formatFloat(*d, u"0.00") : QString();
    }
    case ValueType::Empty:
    case ValueType::Null: return QString();
    default: return v.toString();
    }
}

// ---- durations of the comparison list ----

namespace {

constexpr qint64 kMsPerHour = 3600000;
constexpr qint64 kMsPerDay = 24 * kMsPerHour;
// Durations are stored as date-times counted from 1899-12-30, the OLE Automation day zero.
const qint64 kDayZeroMs = DateTime::fromParts(1899, 12, 30).ms;
const qint64 kDayTwoMs = DateTime::fromParts(1900, 1, 1).ms;

} // namespace

double ReportHours(const Value &d)
{
    if (d.type() != ValueType::DateTime)
        return 0;
    const qint64 since = d.toDateTime().ms - kDayZeroMs;
    // Values before day zero turn straight into negative hours.
    if (since < 0)
        return double(since) / double(kMsPerHour);
    const qint64 whole = since / kMsPerDay;
    const qint64 timeOfDay = since % kMsPerDay;
    double hours = double(timeOfDay) / double(kMsPerHour);
    // The first two whole days are dropped. For example, 3 days 5 h gives 5 + 24 = 29 h, and 1 day
    // 5 h gives 5 h. This mirrors reportDuration, which counts forward from 1900-01-01.
    if (whole > 2)
        hours += double(whole - 2) * 24;
    return hours;
}

DateTime reportDuration(double hours)
{
    const qint64 ms = std::llround(hours * double(kMsPerHour));
    // Non-negative hours count from two days past day zero, so 29 h maps back to 3 days 5 h.
    // Negative hours count from day zero itself.
    return DateTime{ms < 0 ? kDayZeroMs + ms : kDayTwoMs + ms};
}

} // namespace vl
