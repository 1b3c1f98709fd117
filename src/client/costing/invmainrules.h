#pragma once

// The rules of the order window and its pages, as plain values in and decisions out: what the
// visas and the rights lock, which columns may be edited, what the header check refuses, how the
// raw rows are filtered, which question a command asks. The window shows what these say.

#include "common/messageservice.h"

#include "value.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace vl {

// ---- the order window ----

struct OrderState {
    bool isNew = true;
    bool planVisa = false; // CheckDate set
    bool factVisa = false; // CheckDateFact set
    QSet<int> rights;      // the order functions the user holds (1000, 1001)
};

// What the window enables and shows for an order.
struct OrderLook {
    QString caption;
    bool visaPlan = false;   // "Завизировать план"
    bool visaFact = false;   // "Завизировать факт"
    bool visaButton = false; // "Завизировать"
    bool locked = false;     // fact approved, or no right to cost orders
    bool timeReadOnly = false;
    bool rawReadOnly = false;
    bool numberReadOnly = false;
    bool amountReadOnly = false;
    bool dateEnabled = true;
    bool commentEnabled = true;
    bool recalcEnabled = true; // "Пересчитать" of the preliminary page
    bool preliminaryPage = false;
    bool reportPage = false;
    bool planFixed = false; // the plan visa: planned columns read-only, actual ones editable
};
OrderLook orderLook(const OrderState &state);

// Whether a column of the time grid or of the raw grid may be edited, by its field name.
bool timeColumnEditable(const OrderLook &look, QStringView field);
bool rawColumnEditable(const OrderLook &look, QStringView field);

// ---- the header check ----

enum class HeaderField { Number, Date, Name, Amount };

// The header as typed.
struct HeaderInput {
    QString number;
    Value date = Value::null();
    QString name;
    Value amount = Value::null(); // planned quantity
};

struct HeaderProblem {
    HeaderField field;
    QString text;
};

inline const QString kHeaderProblemCaption = QStringLiteral("Не введены данные");

// The first missing entry, in the order number, date, name, quantity.
std::optional<HeaderProblem> validateHeader(const HeaderInput &header);

// ---- the raw-material page ----

enum class RawView { All, PlanOnly, FactOnly }; // the items of "cbFFF"

// The filter of the raw rows for the chosen section (Null or 0: "Все участки...") and view.
struct RawFilter {
    qint64 section = -1; // the manufacture id when a section is chosen, else -1
    QString text;
    bool filtered = false;

    bool operator==(const RawFilter &) const = default;
};
RawFilter rawFilter(const Value &section, RawView view);

// Whether a raw-grid column is visible in the view, by its title: titles beginning with "План"
// show unless only the fact is shown, those beginning with "Факт" unless only the plan is;
// nullopt for the other columns, which the view leaves as they are.
std::optional<bool> rawColumnVisible(QStringView title, RawView view);

struct RawCommands {
    bool add = false;
    bool remove = false;
    bool clear = false;

    bool operator==(const RawCommands &) const = default;
};
RawCommands rawCommands(const OrderLook &look, qint64 section, bool hasRows);

// The questions of the pages.
// "Убрать товар": the goods of the current row, or the number of selected rows.
MessageRequest removeWareQuestion(int selectedRows, const QString &goodsName);
MessageRequest clearWareQuestion();
// The goods chosen is listed already.
MessageRequest repeatedGoodsQuestion();
// "Завизировать факт" on a row with a planned quantity but no planned price: Yes to correct it.
MessageRequest missingPlanPriceQuestion();
MessageRequest deleteTimeRowQuestion(const QString &action);

// A copied order keeps the raw rows that have a planned quantity.
bool keepRawRowOnCopy(const Value &amountPlan);

// "Завизировать факт" asks about a row with a planned quantity but no planned price.
bool lacksPlanPrice(const Value &amountPlan, const Value &pricePlan);

} // namespace vl
