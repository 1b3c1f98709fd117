#pragma once

// The only way into the operation editors and the archive window: the main window, the archive
// and the export window call these; none of them builds an editor dialog itself.

#include "value.h"

#include <functional>

namespace vl {

// Every editor entry point takes the operation number in and out: -1 for a new operation; after a
// successful OK (or "Завизировать") it holds the saved operation's number. The result is true when
// the user confirmed and the operation was saved (or needed no saving), false when cancelled.
// Each demands the kind's right first (an existing operation may be opened for reading with the
// archive's right 7 alone); a missing right propagates as an error. A failed save is shown and the
// dialog opens again with what was typed.

// Warehouse operation (kind 1) or reserve (kind 201, `reserve`).
bool EditOperWare(int &id, bool readOnly = false, bool correction = false, bool copy = false, bool mirror = false,
                  bool reserve = false);
bool EditOperFin(int &id, bool readOnly = false, bool correction = false, bool copy = false, bool mirror = false);
bool EditOperOffset(int &id, bool readOnly = false, bool correction = false, bool copy = false);
bool EditOperEmpty(int &id, bool readOnly = false);

// Flags in the order of the entry points: readOnly, correction, copy, mirror.
struct OperEditFlags {
    bool readOnly = false;
    bool correction = false;
    bool copy = false;
    bool mirror = false;
    bool operator==(const OperEditFlags &) const = default;
};
using OperEditor = std::function<bool(int &id, const OperEditFlags &flags)>;
// Puts another editor in place of the program's own for a kind (after the rights test); an empty
// one puts the program's own back. Tests use it to stand in for a dialog.
void SetOperEditor(int kind, OperEditor editor);
// True for the kinds whose editor can be opened (0, 1, 2, 4 and 201).
bool HasOperEditor(int kind);

// The entry point of an editor kind (OperEmpty, OperWare, OperFin, OperOffset) with the flags
// its parameters take; `reserve` for the warehouse editor only. Other kinds open nothing and
// return false.
bool EditOperOfKind(int kind, int &id, const OperEditFlags &flags, bool reserve = false);

// Opens the archive window (right 7), or brings the open one to the front. `business` is the
// business to show; the user's choice replaces it. A cancelled choice aborts silently.
void ShowArchive(Value &business);
// Re-queries the open archive keeping its filters and period and puts the cursor on `id`;
// does nothing when no archive window is open.
void RefreshArchive(int id);

} // namespace vl
