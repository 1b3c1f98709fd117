#pragma once

// The rules of the comparison list of orders: the figures computed for each row, the cells
// marked red, the loss filter, the export title, and the commands by rights.

#include "common/messageservice.h"

#include "value.h"

#include <QDate>
#include <QSet>
#include <QString>

#include <array>
#include <functional>

namespace vl {

// Tags of the sections in the list's field names, in chain order.
inline constexpr std::array<const char16_t *, 4> kInvRepSections{u"Form", u"Print", u"Lam", u"Rez"};

// The calculated figures of one row.
struct InvRepFigures {
    Value KL_Delta = Value::null();     // cliché cost, preliminary less actual
    Value INV_Delta = Value::null();    // cost, preliminary less actual
    Value INV_DeltaVal = Value::null(); // that times the actual quantity
    std::array<Value, 4> T_Delta;       // hours, preliminary less actual; Null below 0.05
    std::array<Value, 4> Time1_v;       // preliminary hours
    std::array<Value, 4> Time2_v;       // actual hours
};
// From the row's stored fields by name.
InvRepFigures invRepFigures(const std::function<Value(const QString &)> &field);

// The fields whose cells are drawn in bold red when they show a loss.
bool invRepLossField(QStringView field);
// A loss: below 0 by more than 0.005.
bool invRepRed(QStringView field, const Value &value);

// The loss filter: 0 every order, 1 loss-making on the film, 2 loss-making on the cliché.
QStringList invRepFilterItems();
QString invRepFilterText(int item);

// The title of the workbook: the caption and the period.
QString invRepExcelTitle(const QString &caption, QDate from, QDate to);

struct InvRepCommands {
    bool editVisible = false;
    bool unvisaVisible = false;
    bool edit = false;
    bool unvisa = false;
    bool operator==(const InvRepCommands &) const = default;
};
// By the rights the user holds and whether the list has a row.
InvRepCommands invRepCommands(const QSet<int> &rights, bool hasRow);
// "Развизировать": takes the fact visa off.
MessageRequest invRepUnvisaQuestion();

} // namespace vl
