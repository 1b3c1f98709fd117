#pragma once

// The archive's rules apart from its widgets: which commands show, which the current row
// enables, which editor each command opens in which mode, and the questions, server methods and
// list updates of the visa and deletion. The frame TfArcLc reads the current row into an ArcRow,
// shows what ArcRules decides and forwards the calls.

#include "codes.h"
#include "common/messageservice.h"
#include "dataset.h"
#include "operations/uFormApi_OperLC.h"

#include <QFlags>
#include <QSet>
#include <QString>

#include <optional>

namespace vl {

// What the commands read of a list row.
struct ArcRow {
    int id = 0;          // "id_LC_Oper"
    int kind = -1;       // "OperVid"
    bool visa = false;   // "CheckDate" is set
    bool sent = false;   // "Sended"
    bool mirror = false; // "is_Mirr"
};

enum class ArcCommand {
    // on the current row
    Edit = 0x1,
    Delete = 0x2,
    Visa = 0x4,
    Unvisa = 0x8,
    Correct = 0x10, // "Создать корректирующую операцию"
    Copy = 0x20,
    ReserveByOper = 0x40,
    Ship = 0x80,
    // new operations
    NewWare = 0x100,
    NewFin = 0x200,
    NewOffset = 0x400,
    NewEmpty = 0x800,
    NewReserve = 0x1000,
    // new correcting operations ("Коррекции")
    NewCorrWare = 0x2000,
    NewCorrFin = 0x4000,
    NewCorrOffset = 0x8000,
};
Q_DECLARE_FLAGS(ArcCommands, ArcCommand)

// A call of an operation entry point: the editor of `kind` (OperEmpty, OperWare, OperFin or
// OperOffset) for the number (NewRecordId: a new operation) in the mode of the flags.
struct ArcEditorCall {
    int kind = OperEmpty;
    int id = NewRecordId;
    OperEditFlags flags;
    bool reserve = false;
    bool operator==(const ArcEditorCall &) const = default;
};

// What the list does after the server carried a command out.
enum class ArcListUpdate {
    Refresh,          // read the list again, staying on the operation
    ClearVisa,        // clear the visa on every row of the operation, without a re-query
    RemoveAndRefresh, // drop every row of the operation, then read the list again
};

// A command carried out by one server method on the current row's operation.
struct ArcServerCommand {
    MessageRequest question; // asked first; only "Да" goes on
    QString method;          // called with the operation number; true is success
    MessageRequest failure;  // shown when the method answers false
    ArcListUpdate update;    // after success
};

class ArcRules {
public:
    // `rights`: the function codes the user holds; `editors`: the operation kinds whose editor
    // this build can open (HasOperEditor).
    ArcRules(QSet<int> rights, QSet<int> editors);

    // Shown at all: the commands that create operations follow the rights and the editors;
    // everything else is always shown.
    bool visible(ArcCommand command) const;
    // Enabled for the row (none: the list is closed or empty). The commands that create
    // operations are always enabled; row commands follow kind, visa and sent state, and are off
    // for kinds whose editor this build lacks.
    bool enabled(ArcCommand command, const std::optional<ArcRow> &row) const;
    ArcCommands enabledCommands(const std::optional<ArcRow> &row) const;
    // The entry point call of a command; none when it is not enabled for the row or the row's
    // kind has no editor at all (services), and for the server commands.
    std::optional<ArcEditorCall> editorCall(ArcCommand command, const std::optional<ArcRow> &row) const;
    // Visa, Unvisa and Delete. The server decides for itself whether it may: these are not
    // checked against the row.
    static ArcServerCommand serverCommand(ArcCommand command);
    static bool isServerCommand(ArcCommand command);

private:
    bool editorMissing(int kind) const;

    QSet<int> m_rights;
    QSet<int> m_editors;
};

// The list's own update of a visa: "CheckDate" of every row of the operation (one row per goods
// line, and the mirror side of a transfer), rows the filter hides included, without a re-query.
// The change is not a pending edit; the cursor stays on its row while that row is shown.
void ArcSetListVisa(ClientDataSet &list, int id, const Value &checkDate);

} // namespace vl

Q_DECLARE_OPERATORS_FOR_FLAGS(vl::ArcCommands)
