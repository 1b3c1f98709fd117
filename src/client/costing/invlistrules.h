#pragma once

// The rules of the order list: which commands the current order allows, and what each command
// asks and calls on the server.

#include "common/messageservice.h"

#include "value.h"

#include <QString>

#include <optional>

namespace vl {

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

// nullopt: the list is empty. An order with a visa cannot be deleted (the server refuses it).
InvListCommands invListCommands(const std::optional<InvListRow> &row);

enum class InvListCommand { Delete, SetPlan, UnsetPlan, SetFact, UnsetFact };

// A command's question and its server call: the method with the order, and for a visa the
// moment (setting) or Null (taking it off) as the second argument.
struct InvListServerCommand {
    MessageRequest question;
    QString method;
    enum class Visa { None, Set, Clear } visa = Visa::None;
};
InvListServerCommand invListServerCommand(InvListCommand command);

// The text of "№ заказа": the order number in decimals, empty without one.
QString orderNumberText(const Value &prjNum);

} // namespace vl
