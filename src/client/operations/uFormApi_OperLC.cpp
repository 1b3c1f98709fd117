#include "uFormApi_OperLC.h"

#include "frOperLCEmpty.h"
#include "frOperLCFin.h"
#include "frOperLCOffset.h"
#include "frOperLCWare.h"
#include "uLCOperEng.h"
#include "uOperLCEmpty.h"
#include "uOperLCFin.h"
#include "uOperLCOffset.h"
#include "uWareOperLC.h"

#include "common/session.h"
#include "codes.h"
#include "common/errorhandler.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QHash>

namespace vl {

namespace {

QHash<int, OperEditor> &editors()
{
    static QHash<int, OperEditor> e;
    return e;
}

// An editor put in place of the program's own (tests); none for the kind by default.
const OperEditor *replacedEditor(int kind)
{
    const auto it = editors().constFind(kind);
    return it != editors().constEnd() && *it ? &*it : nullptr;
}

// Shows a loaded dialog until the user cancels or the operation is saved; a failed save is shown
// and the dialog opens again with what was typed. After "Завизировать" the visa is put on the
// saved operation. `id` receives the saved operation's number.
template <class Dialog>
bool runEditor(Dialog &dialog, int &id)
{
    int result = QDialog::Rejected;
    bool saved = false;
    for (;;) {
        result = execDialog(dialog);
        if (result != QDialog::Accepted && result != TOperDialog::ResultVisa)
            return false;
        try {
            saved = dialog.fOper->Save();
            break;
        } catch (const std::exception &e) {
            showException(e);
        }
    }
    id = dialog.fOper->OperNumber();
    if (result == TOperDialog::ResultVisa) {
        // The server answers for itself; the archive shows whether the visa was put.
        QList<Value> args{Value(id)};
        CurrentSession()->rsCA().call(QStringLiteral("LC_OP_OperSetCheckDate"), args);
    }
    return saved;
}

// An existing operation may be opened for reading with the archive's right alone; the dialog
// then makes it read-only. Anything new needs the right to create.
void demandKindRight(int right, bool isNew)
{
    if (!CurrentSession()->HasRight(right) && (isNew || !CurrentSession()->HasRight(RightArchive)))
        CurrentSession()->DemandRight(right);
}

} // namespace

void SetOperEditor(int kind, OperEditor editor)
{
    editors().insert(kind, std::move(editor));
}

bool HasOperEditor(int kind)
{
    switch (kind) {
    case OperEmpty:
    case OperWare:
    case OperFin:
    case OperOffset:
    case OperReserve: return true;
    default: return replacedEditor(kind) != nullptr;
    }
}

bool EditOperWare(int &id, bool readOnly, bool correction, bool copy, bool mirror, bool reserve)
{
    demandKindRight(RightWareOper, id == NewRecordId || correction || copy);

    TWareOperLC dialog(input::dialogParent(nullptr));
    dialog.Load(id, readOnly, correction, copy, mirror, reserve);
    int result = QDialog::Rejected;
    bool saved = false;
    for (;;) {
        result = execDialog(dialog);
        if (result != QDialog::Accepted && result != TWareOperLC::ResultVisa)
            return false;
        try {
            saved = dialog.fOper->Save();
            break;
        } catch (const std::exception &e) {
            // The save was rolled back as a whole; show why and keep what was typed, so that the
            // user can try again or cancel instead of entering it all anew.
            showException(e);
        }
    }
    id = dialog.fOper->OperNumber();
    if (result == TWareOperLC::ResultVisa) {
        // The server answers for itself; the archive shows whether the visa was put.
        QList<Value> args{Value(id)};
        CurrentSession()->rsCA().call(QStringLiteral("LC_OP_OperSetCheckDate"), args);
    }
    return saved;
}

bool EditOperFin(int &id, bool readOnly, bool correction, bool copy, bool mirror)
{
    demandKindRight(RightFinOper, id == NewRecordId || correction || copy);
    if (const OperEditor *e = replacedEditor(OperFin))
        return (*e)(id, {readOnly, correction, copy, mirror});
    TOperFinLC dialog(input::dialogParent(nullptr));
    dialog.Load(id, readOnly, correction, copy, mirror);
    return runEditor(dialog, id);
}

bool EditOperOffset(int &id, bool readOnly, bool correction, bool copy)
{
    demandKindRight(RightOffsetOper, id == NewRecordId || correction || copy);
    if (const OperEditor *e = replacedEditor(OperOffset))
        return (*e)(id, {readOnly, correction, copy, false});
    TOffsetOperLC dialog(input::dialogParent(nullptr));
    dialog.Load(id, readOnly, correction, copy);
    return runEditor(dialog, id);
}

bool EditOperEmpty(int &id, bool readOnly)
{
    if (const OperEditor *e = replacedEditor(OperEmpty))
        return (*e)(id, {readOnly, false, false, false});
    TEmptyOperLC dialog(input::dialogParent(nullptr));
    dialog.Load(id, readOnly);
    return runEditor(dialog, id);
}

bool EditOperOfKind(int kind, int &id, const OperEditFlags &f, bool reserve)
{
    switch (kind) {
    case OperEmpty: return EditOperEmpty(id, f.readOnly);
    case OperWare: return EditOperWare(id, f.readOnly, f.correction, f.copy, f.mirror, reserve);
    case OperFin: return EditOperFin(id, f.readOnly, f.correction, f.copy, f.mirror);
    case OperOffset: return EditOperOffset(id, f.readOnly, f.correction, f.copy);
    default: return false;
    }
}

} // namespace vl
