#pragma once

// The cost of a production order over its four sections in a fixed chain: forme making, printing,
// laminating and cutting. Each section takes in the semi-finished product of the one before, adds
// raw materials, overheads and work time at its hour price and gives out a quantity; the cost of
// one unit of output flows on. The order window and the server's comparison list both compute
// through this one model, so they cannot disagree.
//
// Inputs are values holding a number or Null. A Null, and a number that is not finite, reads as 0
// in sums; a result that cannot be formed (a product with a Null factor, a division by a quantity
// of 0) is Null, never an infinity or NaN.

#include "value.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace vl {

class TInvObj;

// Kinds of planned hours on a line.
inline constexpr int kAllActions = -1;
inline constexpr int kAllButClicheMounting = -2;
inline constexpr int kClicheMounting = 1; // ExtID of cliché mounting

// A number of a value, or nullopt for Null, Empty, a text that is no number, or a number that is
// not finite.
std::optional<double> costNumber(const Value &v);
// The number, 0 for anything costNumber() does not take.
double n(const Value &v);

// One section.
class TLineObj {
public:
    TInvObj *Owner = nullptr;
    QString Name;
    QString Tag; // of its header fields: Time_FormPrice, Raw_PrintAmount, ...
    Value QtyIn = Value::null();
    Value PriceIn = Value::null();
    Value RawCost = Value::null();
    Value AvgCost = Value::null();
    Value RunHours = Value::null();
    Value SetupHours = Value::null();
    Value ClicheHours = Value::null();
    Value HourPrice = Value::null();
    Value QtyOut = Value::null();
    Value LineId = Value::null();
    TLineObj *Prev = nullptr; // none for the first
    Value MnId = Value::null();
    Value MnId2 = Value::null(); // the second section's second manufacture

    Value SemiCost() const;      // QtyIn x PriceIn
    double MaterialCost() const; // raw materials and overheads
    double RawTotal() const;     // the semi-finished product, raw materials and overheads
    double WorkHours() const;    // run and setup time; cliché mounting is not included
    Value WorkCost() const;      // HourPrice x WorkHours
    // Work and raw materials; the last section adds the first one's cliché mounting hours at
    // that section's hour price.
    double TotalCost() const;
    // TotalCost / QtyOut (the last section adds UnitAddOn); Null without output.
    Value UnitCost() const;
    bool IsEmpty() const;
    bool isLast() const;
};

// What the server says about the sections: their manufactures and lines with hour prices.
class CostSource {
public:
    virtual ~CostSource() = default;
    // Inv_GetMN: the manufacture of a section code.
    virtual Value GetMN(int code) = 0;
    // INV_LinesPrice: the line of a section number and its hour price (both Null without one).
    virtual void LinesPrice(int number, Value &lineId, Value &hourPrice) = 0;
};

// The sums over an order's planned rows that the preliminary model reads.
struct PlanFigures {
    // Planned hours of the time rows on a line, of a kind above; Null for none.
    std::function<Value(const Value &lineId, int kind)> planHours;
    // Planned sum of the raw rows of a manufacture that are not semi-finished; Null for none.
    std::function<Value(const Value &manufactId)> planRawCost;
    // Planned sum of the semi-finished rows.
    double semiPlan = 0;
};

// A header field by name (Null for an absent one).
using HeaderReader = std::function<Value(const QString &field)>;
using HeaderWrites = QList<std::pair<QString, Value>>;

// One order's model.
class TInvObj {
public:
    static constexpr double UnitAddOn = 0.52;

    // Creates the four sections and asks the source for each one's manufacture and line, in the
    // order the server expects them.
    explicit TInvObj(CostSource &source);
    TInvObj(const TInvObj &) = delete;
    TInvObj &operator=(const TInvObj &) = delete;

    const std::array<std::unique_ptr<TLineObj>, 4> &Lines() const { return m_lines; }
    TLineObj &Line(int i) const { return *m_lines.at(std::size_t(i)); }
    TLineObj &Form() const { return Line(0); }
    TLineObj &Print() const { return Line(1); }
    TLineObj &Lam() const { return Line(2); }
    TLineObj &Rez() const { return Line(3); }

    // Passes quantities and unit costs down the chain; an empty section is bypassed.
    void ChainSections(bool takeOver);
    // The fact model from the order's header; `semiActual` is the actual sum of the
    // semi-finished raw rows.
    void FillFact(const HeaderReader &header, double semiActual);
    // What the fact model writes into the header on save. `firstLinePlanHours` is the planned
    // hours of every action on the first section's line.
    HeaderWrites WriteBack(double semiActual, const Value &firstLinePlanHours) const;
    // The preliminary model from the planned time and raw materials.
    void BuildPreliminary(CostSource &source, const PlanFigures &plan);

private:
    std::array<std::unique_ptr<TLineObj>, 4> m_lines;
};

// ---- the preliminary cost sheet ----

// Row kinds of the sheet, for drawing.
enum SheetRowKind : int {
    SheetTitle = 0,
    SheetSemi = 3,
    SheetAvg = 4,
    SheetRunHours = 6,
    SheetClicheHours = 8,
    SheetHourPrice = 9,
    SheetRawTotal = 12,
    SheetWork = 14,
    SheetOrderTotal = 15,
    SheetUnit = 16,
    SheetCliche = 17,
};
bool sheetRowBold(int kind);

struct CostSheetRow {
    QString label;
    int kind = 0;
    std::array<Value, 4> cells{Value::null(), Value::null(), Value::null(), Value::null()};
    Value total = Value::null(); // "ИТОГО"
};

// The eleven rows of the sheet, the title row first. `amount` is the order's planned quantity.
QList<CostSheetRow> PreliminarySheet(const TInvObj &model, const Value &amount);
// Row 8 of the sheet: the cost of the order over sections 2-4.
double PreliminaryOrderCost(const TInvObj &model);
// Row 9: the cost of one unit, Null when the quantity is 0 or Null.
Value PreliminaryUnitCost(const TInvObj &model, const Value &amount);
// A cell as the sheet shows it: a floating-point number "0.00", an integer as it is, Null empty.
QString sheetText(const Value &v);

// ---- durations of the comparison list ----

// The hours of a duration as the comparison list sends it (a date-time counted from 1900-01-01,
// the serial day 2): 0 for Null; the time of day plus the whole days beyond day 2. A value before
// 1899-12-30 (a negative difference) reads as its negative hours from 1899-12-30.
double ReportHours(const Value &d);
// The date-time that reads back as `hours` by ReportHours.
DateTime reportDuration(double hours);

} // namespace vl
