#pragma once

// The rules of the order list and the order window, as plain values in and decisions out: which
// commands are enabled, what the visas lock, which columns may be edited, what the header check
// refuses, which question a command asks. The windows show what these say.

#include "value.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace vl {

// ---- the order list ----

// What the list's commands read of the current order.
struct InvListRow {
    bool planVisa = false; // CheckDate set
    bool factVisa = false; // CheckDateFact set
    bool factSent = false; // SendFact set
};

struct InvListCommands {
    bool edit = false;
    bool copy = false;
    bool del = false;
    bool setPlan = false;
    bool unsetPlan = false;
    bool setFact = false;
    bool unsetFact = false;

    bool operator==(const InvListCommands &) const = default;
};

// nullopt: the list is empty.
InvListCommands invListCommands(const std::optional<InvListRow> &row);

enum class InvListCommand { Delete, SetPlan, UnsetPlan, SetFact, UnsetFact };

struct Confirmation {
    QString text;
    QString caption;
    bool yesByDefault = false;
};
Confirmation invListConfirmation(InvListCommand command);

// The text of "№ заказа": the order number in decimals, empty without one.
QString orderNumberText(const Value &prjNum);

// ---- the order window ----

struct OrderState {
    bool isNew = true;
    bool planVisa = false;       // CheckDate set
    bool factVisa = false;       // CheckDateFact set
    bool canCost = false;        // right 1001, order costing
    bool canCostReport = false;  // right 1000, order cost reports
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
    bool planFixed = false;   // the plan visa: planned columns read-only, actual ones editable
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

// The question of "Убрать товар": the goods of the current row, or the number of selected rows.
QString removeWareQuestion(int selectedRows, const QString &goodsName);

// A copied order keeps the raw rows that have a planned quantity.
bool keepRawRowOnCopy(const Value &amountPlan);

// "Завизировать факт" asks about a row with a planned quantity but no planned price.
bool lacksPlanPrice(const Value &amountPlan, const Value &pricePlan);

} // namespace vl
