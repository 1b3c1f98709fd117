/*
 * Decides, apart from any widget, which archive commands are shown and enabled for a row, which
 * operation editor each command opens and in which mode, and what the server commands Visa, Unvisa
 * and Delete ask, call and then do to the list. ArcRules holds the user's rights and the set of
 * installed editor kinds. visible reads both sets, and enabled reads the row together with
 * editorMissing. editorCall first answers the commands that create operations, then defers to
 * enabled before building a call from the row. ArcSetListVisa writes a visa date into every list
 * row of one operation in place.
 */
#include "arcrules.h"
#include "value.h"

#include <algorithm>
#include <vector>

namespace vl {

namespace {

// The editor that opens a row of this kind; -1 when the kind has none at all.
int editorKind(int kind)
{
    // Reserve rows open in the warehouse editor, so OperReserve maps to OperWare, while the empty,
    // warehouse, finance and offset kinds open their own editor. Every other kind, OperServices
    // among them, gets -1.
    switch (kind) {
    case OperEmpty:
    case OperWare:
    case OperFin:
    case OperOffset: return kind;
    case OperReserve: return OperWare;
    default: return -1;
    }
}

// Kinds a correcting operation can be made for; services have no editor, so theirs opens nothing.
bool correctable(int kind)
{
    // Reserves are not in this set: Copy adds them on its own, while Correct stays off for them.
    return kind == OperWare || kind == OperFin || kind == OperServices || kind == OperOffset;
}

// The commands that act on a row, the low eight bits of ArcCommand. enabled turns all of them off
// without a row, and every command outside this set is enabled regardless of the row.
constexpr ArcCommands kRowCommands = ArcCommand::Edit | ArcCommand::Delete | ArcCommand::Visa | ArcCommand::Unvisa
                                     | ArcCommand::Correct | ArcCommand::Copy | ArcCommand::ReserveByOper
                                     | ArcCommand::Ship;

// Every new operation carries NewRecordId as its number; reserve asks the warehouse editor for its
// reserve mode.
ArcEditorCall newOper(int kind, OperEditFlags flags = {}, bool reserve = false)
{
    return {kind, NewRecordId, flags, reserve};
}

} // namespace

// The warehouse kind is always inserted, and reserves map to it, so editorMissing never reports a
// warehouse or reserve row as missing.
ArcRules::ArcRules(QSet<int> rights, QSet<int> editors) : m_rights(std::move(rights)), m_editors(std::move(editors))
{
    // The warehouse editor comes with the program.
    m_editors.insert(OperWare);
    m_editors.insert(OperReserve);
}

// Commands stay available for kinds that never have an editor (they do nothing there), and are
// switched off for kinds whose editor is not installed in this build.
bool ArcRules::editorMissing(int kind) const
{
    // Example: a services row gives e = -1, so nothing counts as missing. A finance row in a build
    // without the finance editor gives e = OperFin, which is not in m_editors, so it is missing.
    const int e = editorKind(kind);
    return e >= 0 && !m_editors.contains(e);
}

bool ArcRules::visible(ArcCommand command) const
{
    // NewWare needs only the right because the warehouse editor is always present. NewReserve and
    // NewCorrWare fall to default and always show, and the finance and offset correction commands
    // need their editor but not the right.
    switch (command) {
    case ArcCommand::NewWare: return m_rights.contains(RightWareOper);
    case ArcCommand::NewFin: return m_rights.contains(RightFinOper) && m_editors.contains(OperFin);
    case ArcCommand::NewOffset: return m_rights.contains(RightOffsetOper) && m_editors.contains(OperOffset);
    case ArcCommand::NewEmpty: return m_editors.contains(OperEmpty);
    case ArcCommand::NewCorrFin: return m_editors.contains(OperFin);
    case ArcCommand::NewCorrOffset: return m_editors.contains(OperOffset);
    default: return true;
    }
}

bool ArcRules::enabled(ArcCommand command, const std::optional<ArcRow> &row) const
{
    // Commands that create operations are enabled with a row or without one.
    if (!kRowCommands.testFlag(command))
        return true;
    // With no row, or a row numbered 0, every row command is off.
    if (!row || row->id == 0)
        return false;
    const ArcRow &r = *row;
    const bool missing = editorMissing(r.kind);
    switch (command) {
    case ArcCommand::Edit: return !missing;
    case ArcCommand::Delete:
    // Delete and Visa share one rule: only an operation that is neither sent nor visaed.
    case ArcCommand::Visa: return !r.sent && !r.visa;
    case ArcCommand::Unvisa: return !r.sent && r.visa;
    // Services pass both correctable and editorMissing, because they have no editor kind, so
    // Correct is enabled for them here; editorCall then returns nothing for them.
    case ArcCommand::Correct: return r.sent && correctable(r.kind) && !missing;
    case ArcCommand::Copy: return (correctable(r.kind) || r.kind == OperReserve) && !missing;
    // These two skip editorMissing: both open the warehouse editor, which is always installed.
    case ArcCommand::ReserveByOper: return r.kind == OperWare || r.kind == OperWareExt;
    case ArcCommand::Ship: return r.kind == OperReserve;
    default: return true;
    }
}

ArcCommands ArcRules::enabledCommands(const std::optional<ArcRow> &row) const
{
    ArcCommands on;
    // Walks the single bits 1, 2, 4 up to NewCorrOffset (0x8000), the highest command, so each of
    // the sixteen commands is tested once; 0x10000 ends the loop.
    for (int bit = 1; bit <= int(ArcCommand::NewCorrOffset); bit <<= 1) {
        if (enabled(ArcCommand(bit), row))
            on |= ArcCommand(bit);
    }
    return on;
}

std::optional<ArcEditorCall> ArcRules::editorCall(ArcCommand command, const std::optional<ArcRow> &row) const
{
    // Carries only the correction flag; used by the new correcting operations and by Correct on a
    // row.
    OperEditFlags correction;
    correction.correction = true;
    switch (command) {
    case ArcCommand::NewWare:
    case ArcCommand::NewFin:
    case ArcCommand::NewOffset:
    case ArcCommand::NewEmpty: {
        const int kind = command == ArcCommand::NewWare     ? OperWare
                         : command == ArcCommand::NewFin    ? OperFin
                         : command == ArcCommand::NewOffset ? OperOffset
                                                            : OperEmpty;
        return newOper(kind);
    }
    // A new reserve is a new warehouse operation opened in reserve mode.
    case ArcCommand::NewReserve: return newOper(OperWare, {}, true);
    case ArcCommand::NewCorrWare: return newOper(OperWare, correction);
    case ArcCommand::NewCorrFin: return newOper(OperFin, correction);
    case ArcCommand::NewCorrOffset: return newOper(OperOffset, correction);
    default: break;
    }
    // Each command past the first switch is a row command, so after enabled succeeds the row is
    // present and numbered, and *row below is valid.
    if (isServerCommand(command) || !enabled(command, row))
        return std::nullopt;
    const ArcRow &r = *row;
    const bool reserve = r.kind == OperReserve;
    OperEditFlags f;
    switch (command) {
    case ArcCommand::Edit:
        // Services pass enabled for Edit, since no editor kind means nothing is missing, and they
        // stop here with no call.
        if (editorKind(r.kind) < 0)
            return std::nullopt;
        // A visaed operation is shown for reading; only a reserve opens as the side it was
        // listed with.
        f.readOnly = r.visa;
        // For a warehouse row Edit ignores is_Mirr, while Copy below keeps it for warehouse rows
        // as well.
        f.mirror = reserve && r.mirror;
        return ArcEditorCall{editorKind(r.kind), r.id, f, reserve};
    case ArcCommand::Correct:
        if (r.kind == OperServices)
            return std::nullopt;
        // The row's own kind serves as the editor kind: for the warehouse, finance and offset
        // kinds editorKind returns the kind itself. Reserve mode is never asked.
        return ArcEditorCall{r.kind, r.id, correction, false};
    case ArcCommand::Copy:
        if (r.kind == OperServices)
            return std::nullopt;
        f.copy = true;
        // The copy keeps the mirror side only for warehouse and reserve rows; other kinds always
        // copy without it.
        f.mirror = (r.kind == OperWare || reserve) && r.mirror;
        return ArcEditorCall{editorKind(r.kind), r.id, f, reserve};
    case ArcCommand::ReserveByOper:
    case ArcCommand::Ship:
        // A new reserve made from a warehouse operation, or a warehouse operation that ships a
        // reserve.
        f.copy = true;
        f.mirror = r.mirror;
        // Both start from the row's operation as a copy in the warehouse editor. Only
        // ReserveByOper asks reserve mode, so Ship makes a plain warehouse operation from a
        // reserve row.
        return ArcEditorCall{OperWare, r.id, f, command == ArcCommand::ReserveByOper};
    default: return std::nullopt;
    }
}

bool ArcRules::isServerCommand(ArcCommand command)
{
    return command == ArcCommand::Visa || command == ArcCommand::Unvisa || command == ArcCommand::Delete;
}

ArcServerCommand ArcRules::serverCommand(ArcCommand command)
{
    const auto failure = [](const QString &text, const QString &caption, QMessageBox::Icon icon) {
        // The answer is not read; the box only has the buttons it always had.
        return MessageRequest{text, caption, icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton};
    };
    switch (command) {
    case ArcCommand::Visa:
        // Visa ends with a full refresh. Unvisa clears the date in place through ArcSetListVisa,
        // and Delete drops the rows before refreshing.
        return {yesNoQuestion(QStringLiteral("Завизировать операцию?"), QStringLiteral("Подтвердите визирование"),
                              QMessageBox::Question, QMessageBox::No),
                QStringLiteral("LC_OP_OperSetCheckDate"),
                failure(QStringLiteral("Ошибка при визировании"),
                        QStringLiteral("Произошла ошибка при визировании операции"), QMessageBox::Question),
                ArcListUpdate::Refresh};
    case ArcCommand::Unvisa:
        return {removalQuestion(QStringLiteral("Снять визирование?"), QStringLiteral("Подтвердите снятие визирования"),
                                QMessageBox::Warning),
                QStringLiteral("LC_OP_OperDelCheckDate"),
                failure(QStringLiteral("Ошибка при снятии визирования"),
                        QStringLiteral("Произошла ошибка при снятии визирования"), QMessageBox::Critical),
                ArcListUpdate::ClearVisa};
    case ArcCommand::Delete:
        return {removalQuestion(QStringLiteral("Удалить операцию?"), QStringLiteral("Подтвердите удаление")),
                QStringLiteral("LC_OP_DEL"),
                failure(QStringLiteral("Ошибка при удалении"), QStringLiteral("Произошла ошибка при удалении операции"),
                        QMessageBox::Question),
                ArcListUpdate::RemoveAndRefresh};
    // Any other command is a caller's error; callers test isServerCommand first, as TfArcLc::Run
    // does.
    default: throw Error(QStringLiteral("Команда архива не обращается к серверу"));
    }
}

void ArcSetListVisa(ClientDataSet &list, int id, const Value &checkDate)
{
    // A closed list has nothing to update, and a list without the id field is left alone as well.
    if (!list.isActive())
        return;
    const int idField = list.fieldIndex(u"id_LC_Oper");
    if (idField < 0)
        return;
    // The position is kept both as a bookmark and as a record number, so the cursor can fall back
    // to the same place if its row ends up hidden.
    const Bookmark here = list.bookmark();
    const int hereRecNo = list.recNo();
    // Both guards hold until the function returns: controls stay quiet while the cursor visits
    // each matching row, and the read-only list accepts the edits.
    const ControlsDisabler quiet(list);
    const ReadOnlyWriteUnlocker unlock(list);
    // A filter may hide some rows of the operation (not the kind and visa filters, which treat
    // its rows alike); those must not keep the old visa either.
    const bool filtered = list.isFiltered();
    if (filtered)
        list.setFiltered(false);
    try {
        // Matching rows are gathered as bookmarks before any edit, so the scan by record index is
        // not mixed with cursor moves and posts.
        std::vector<Bookmark> rows;
        for (int r = 0; r < list.recordCount(); ++r) {
            if (list.valueAt(r, idField) == Value(id))
                rows.push_back(list.bookmarkAt(r));
        }
        for (const Bookmark &bm : rows) {
            // A bookmark that no longer resolves is skipped.
            if (!list.gotoBookmark(bm))
                continue;
            list.edit();
            list.setValue(u"CheckDate", checkDate);
            list.post();
        }
        // Merging the log turns the posted dates into base data, so nothing is left to be applied
        // to the server.
        list.mergeChangeLog();
    } catch (...) {
        // On any failure an open edit is cancelled, every unmerged change is undone, the filter is
        // restored and the error is passed on.
        if (list.isEditing())
            list.cancel();
        list.cancelUpdates();
        if (filtered)
            list.setFiltered(true);
        throw;
    }
    if (filtered)
        list.setFiltered(true);
    // A row the visa filter now hides leaves the cursor on its neighbour.
    if (!list.gotoBookmark(here) && !list.isEmpty())
        list.setRecNo(std::clamp(hereRecNo, 1, list.recordCount()));
}

} // namespace vl
