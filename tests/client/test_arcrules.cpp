// The archive's rules as tables of cases: no server, no widgets.

#include "archive/arcrules.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vl;

namespace vl {
// Google Test finds this overload by argument-dependent lookup and uses it to print ArcCommands
// values when an assertion fails. It writes the raw flag bits in hex, then switches the stream
// back to decimal so that later output is not printed in hex.
void PrintTo(const ArcCommands &c, std::ostream *os)
{
    *os << "commands 0x" << std::hex << c.toInt() << std::dec;
}
// Only the flags that are set are printed. A failed comparison of two editor calls then shows the
// kind, the id and exactly which mode flags or reserve setting differ.
void PrintTo(const ArcEditorCall &c, std::ostream *os)
{
    *os << "kind " << c.kind << " id " << c.id << (c.flags.readOnly ? " readOnly" : "")
        << (c.flags.correction ? " correction" : "") << (c.flags.copy ? " copy" : "")
        << (c.flags.mirror ? " mirror" : "") << (c.reserve ? " reserve" : "");
}
} // namespace vl

namespace {

using C = ArcCommand;

// The three operation rights. Tests that pass all of them leave only the installed editors and the
// row to decide the outcome.
const QSet<int> kAllRights{RightWareOper, RightFinOper, RightOffsetOper};
// Five editor kinds count as installed. OperServices, OperWareExt and OperFinExt are absent, so
// those kinds never find an editor in these tests.
const QSet<int> kAllEditors{OperEmpty, OperWare, OperFin, OperOffset, OperReserve};
// The eight commands that create operations. enabledCommands reports every one of them as enabled
// whatever the row and even with no editors installed. Whether they are shown is decided
// separately by visible(), as the create-command test checks.
const ArcCommands kNewCommands = C::NewWare | C::NewFin | C::NewOffset | C::NewEmpty | C::NewReserve | C::NewCorrWare
                                 | C::NewCorrFin | C::NewCorrOffset;
// The eight commands that act on a selected row. visible() shows them whatever the rights and
// editors, so the create-command test ORs them into every expectation.
const ArcCommands kRowCommands =
    C::Edit | C::Delete | C::Visa | C::Unvisa | C::Correct | C::Copy | C::ReserveByOper | C::Ship;

// Every test row carries the number 57, so the editor-call cases can check that the row's number
// reaches the call unchanged. The mirror argument defaults to a non-mirror row.
ArcRow row(int kind, bool visa, bool sent, bool mirror = false)
{
    // A nonzero number is what makes this a real row. ArcRow{} with no number is treated as no
    // selection.
    return ArcRow{57, kind, visa, sent, mirror};
}

} // namespace

// kind × visa × sent × installed editors → the row commands that are enabled.
TEST(ArcRules, RowCommandsFollowKindVisaAndSentState)
{
    // Each case gives a row and a set of installed editors, plus the row commands expected to be
    // enabled. The test adds the creation commands to every expectation. The financial cases show
    // that without an editor a sent row loses everything, while an unsent row keeps Delete and
    // Visa, which need no editor.
    const struct {
        const char *what;
        ArcRow row;
        QSet<int> editors;
        ArcCommands on;
    } cases[] = {
        {"open warehouse operation", row(OperWare, false, false), kAllEditors,
         C::Edit | C::Delete | C::Visa | C::Copy | C::ReserveByOper},
        {"visaed warehouse operation", row(OperWare, true, false), kAllEditors,
         C::Edit | C::Unvisa | C::Copy | C::ReserveByOper},
        {"sent without a visa: no visa, no deletion, a correction", row(OperWare, false, true), kAllEditors,
         C::Edit | C::Correct | C::Copy | C::ReserveByOper},
        {"sent with a visa keeps its visa", row(OperWare, true, true), kAllEditors,
         C::Edit | C::Correct | C::Copy | C::ReserveByOper},
        {"reserve", row(OperReserve, false, false), kAllEditors, C::Edit | C::Delete | C::Visa | C::Copy | C::Ship},
        {"sent reserve is not corrected", row(OperReserve, false, true), kAllEditors, C::Edit | C::Copy | C::Ship},
        {"services: copy and correction though nothing opens", row(OperServices, false, true), kAllEditors,
         C::Edit | C::Correct | C::Copy},
        {"empty operation is neither copied nor corrected", row(OperEmpty, false, true), kAllEditors, C::Edit},
        {"kind 101 reserves like a warehouse operation", row(OperWareExt, false, false), kAllEditors,
         C::Edit | C::Delete | C::Visa | C::ReserveByOper},
        {"financial operation without its editor", row(OperFin, false, true), {}, {}},
        {"financial operation without its editor, not sent", row(OperFin, false, false), {}, C::Delete | C::Visa},
        {"financial operation with its editor", row(OperFin, false, true), kAllEditors, C::Edit | C::Correct | C::Copy},
        {"offset without its editor is not opened", row(OperOffset, true, false), {OperFin}, C::Unvisa},
    };
    // A new rules object is built for each case with all rights, so only the case's editors and
    // row change the result.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ArcRules rules(kAllRights, c.editors);
        EXPECT_EQ(rules.enabledCommands(c.row), c.on | kNewCommands);
    }
}

TEST(ArcRules, WithoutARowOnlyNewOperationsAreEnabled)
{
    const ArcRules rules(kAllRights, kAllEditors);
    EXPECT_EQ(rules.enabledCommands(std::nullopt), kNewCommands);
    // A default-constructed row has no number, so it gives the same result as std::nullopt.
    EXPECT_EQ(rules.enabledCommands(ArcRow{}), kNewCommands); // a row without a number is no row
    // A row command with no row yields no call. NewWare yields a call for a new record with no
    // mode flags and no reserve.
    EXPECT_EQ(rules.editorCall(C::Edit, std::nullopt), std::nullopt);
    EXPECT_EQ(rules.editorCall(C::NewWare, std::nullopt), (ArcEditorCall{OperWare, NewRecordId, {}, false}));
}

// rights × installed editors → the commands that create operations are shown.
TEST(ArcRules, CreateCommandsShowByRightsAndEditors)
{
    // The "no right" case still shows NewEmpty, NewReserve and the three correction commands, so
    // these need an editor but no right. The first case has no editors installed yet shows
    // NewWare, so the warehouse editor counts as present without being listed.
    const struct {
        const char *what;
        QSet<int> rights, editors;
        ArcCommands shown;
    } cases[] = {
        {"every right, only the warehouse editor", kAllRights, {}, C::NewWare | C::NewReserve | C::NewCorrWare},
        {"every right and editor", kAllRights, kAllEditors, kNewCommands},
        {"no right", {}, kAllEditors, C::NewEmpty | C::NewReserve | C::NewCorrWare | C::NewCorrFin | C::NewCorrOffset},
        {"financial right only",
         {RightFinOper},
         kAllEditors,
         C::NewFin | C::NewEmpty | C::NewReserve | C::NewCorrWare | C::NewCorrFin | C::NewCorrOffset},
    };
    // visible() is queried for every bit, and the shown bits are collected into one set to
    // compare.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ArcRules rules(c.rights, c.editors);
        ArcCommands shown;
        // The loop walks single bits 1, 2, 4 and so on, up to the value of NewCorrOffset. The
        // expectation includes every row command, so their bits must fall inside that range too.
        for (int bit = 1; bit <= int(C::NewCorrOffset); bit <<= 1) {
            if (rules.visible(C(bit)))
                shown |= C(bit);
        }
        // Row commands are shown regardless of rights or editors.
        EXPECT_EQ(shown, c.shown | kRowCommands); // row commands always
    }
}

// command × row → the entry point, number and mode it opens.
TEST(ArcRules, CommandsOpenTheEditorOfTheKindInTheirMode)
{
    // These are the flag combinations the cases below expect. Each starts as a default
    // OperEditFlags value with some members switched on.
    OperEditFlags readOnly, correction, copy, copyMirror, readOnlyMirror;
    readOnly.readOnly = true;
    correction.correction = true;
    copy.copy = true;
    copyMirror.copy = copyMirror.mirror = true;
    readOnlyMirror.readOnly = readOnlyMirror.mirror = true;
    const std::optional<ArcEditorCall> none;
    // Each case pairs a command and an optional row with the call it should produce. Among the
    // patterns: a visaed row opens read-only; a reserve opens the warehouse editor with reserve
    // set, and a mirror reserve keeps its mirror flag; a copy keeps the mirror flag for warehouse
    // rows but drops it for financial ones; a command that is not enabled for the row yields no
    // call.
    const struct {
        const char *what;
        ArcCommand command;
        std::optional<ArcRow> row;
        std::optional<ArcEditorCall> call;
    } cases[] = {
        {"open", C::Edit, row(OperWare, false, false), ArcEditorCall{OperWare, 57, {}, false}},
        {"open a visaed one for reading", C::Edit, row(OperFin, true, false),
         ArcEditorCall{OperFin, 57, readOnly, false}},
        {"open a mirror warehouse row as itself", C::Edit, row(OperWare, false, false, true),
         ArcEditorCall{OperWare, 57, {}, false}},
        {"open a reserve as its listed side", C::Edit, row(OperReserve, true, false, true),
         ArcEditorCall{OperWare, 57, readOnlyMirror, true}},
        {"open an empty operation", C::Edit, row(OperEmpty, false, false), ArcEditorCall{OperEmpty, 57, {}, false}},
        {"services open nothing", C::Edit, row(OperServices, false, false), none},
        {"kind 102 opens nothing", C::Edit, row(OperFinExt, false, false), none},
        {"correct", C::Correct, row(OperOffset, false, true), ArcEditorCall{OperOffset, 57, correction, false}},
        {"correct services: nothing", C::Correct, row(OperServices, false, true), none},
        {"correct an unsent one: not enabled", C::Correct, row(OperWare, false, false), none},
        {"copy a warehouse mirror row", C::Copy, row(OperWare, true, false, true),
         ArcEditorCall{OperWare, 57, copyMirror, false}},
        {"copy a financial mirror row: no mirror", C::Copy, row(OperFin, false, false, true),
         ArcEditorCall{OperFin, 57, copy, false}},
        {"copy a reserve as a reserve", C::Copy, row(OperReserve, false, false),
         ArcEditorCall{OperWare, 57, copy, true}},
        {"copy services: nothing", C::Copy, row(OperServices, false, false), none},
        {"reserve by an operation", C::ReserveByOper, row(OperWare, true, true, true),
         ArcEditorCall{OperWare, 57, copyMirror, true}},
        {"ship a reserve", C::Ship, row(OperReserve, false, false), ArcEditorCall{OperWare, 57, copy, false}},
        {"ship a warehouse operation: not enabled", C::Ship, row(OperWare, false, false), none},
        {"new reserve", C::NewReserve, row(OperFin, true, true), ArcEditorCall{OperWare, NewRecordId, {}, true}},
        {"new empty", C::NewEmpty, std::nullopt, ArcEditorCall{OperEmpty, NewRecordId, {}, false}},
        {"new correcting offset", C::NewCorrOffset, std::nullopt,
         ArcEditorCall{OperOffset, NewRecordId, correction, false}},
        {"visa is no editor", C::Visa, row(OperWare, false, false), none},
    };
    // One rules object with all rights and editors serves every case, so only the command and the
    // row vary.
    const ArcRules rules(kAllRights, kAllEditors);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rules.editorCall(c.command, c.row), c.call);
    }
}

// The questions of the server commands: "Нет" is the default of each, and the list's update.
TEST(ArcRules, ServerCommandsAskAndUpdateTheList)
{
    // Each row of the table holds the confirmation text, caption and icon, the server method, the
    // failure text, and how the list should update afterwards.
    const struct {
        ArcCommand command;
        QString question, caption;
        QMessageBox::Icon icon;
        QString method, failure;
        ArcListUpdate update;
    } cases[] = {
        {C::Visa, QStringLiteral("Завизировать операцию?"), QStringLiteral("Подтвердите визирование"),
         QMessageBox::Question, QStringLiteral("LC_OP_OperSetCheckDate"), QStringLiteral("Ошибка при визировании"),
         ArcListUpdate::Refresh},
        {C::Unvisa, QStringLiteral("Снять визирование?"), QStringLiteral("Подтвердите снятие визирования"),
         QMessageBox::Warning, QStringLiteral("LC_OP_OperDelCheckDate"),
         QStringLiteral("Ошибка при снятии визирования"), ArcListUpdate::ClearVisa},
        {C::Delete, QStringLiteral("Удалить операцию?"), QStringLiteral("Подтвердите удаление"), QMessageBox::Question,
         QStringLiteral("LC_OP_DEL"), QStringLiteral("Ошибка при удалении"), ArcListUpdate::RemoveAndRefresh},
    };
    for (const auto &c : cases) {
        // The method name labels each case, so a failure shows which command it came from.
        SCOPED_TRACE(c.method.toStdString());
        ASSERT_TRUE(ArcRules::isServerCommand(c.command));
        const ArcServerCommand s = ArcRules::serverCommand(c.command);
        EXPECT_EQ(s.question.text, c.question);
        EXPECT_EQ(s.question.caption, c.caption);
        EXPECT_EQ(s.question.icon, c.icon);
        // Every question offers Yes and No and defaults to No, so pressing Enter does not run the
        // command.
        EXPECT_EQ(s.question.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(s.question.defaultButton, QMessageBox::No);
        EXPECT_EQ(s.method, c.method);
        EXPECT_EQ(s.failure.text, c.failure);
        EXPECT_EQ(s.update, c.update);
    }
    EXPECT_FALSE(ArcRules::isServerCommand(C::Edit));
    // serverCommand throws Error for a command that is not a server command. Callers must check
    // isServerCommand first.
    EXPECT_THROW(ArcRules::serverCommand(C::Copy), Error);
}

// "Снять визу" on an operation of four rows (three goods lines and the mirror side of a
// transfer) clears the mark on all of them, rows the filter hides included, and leaves other
// operations, the filter, the order and the cursor as they were.
TEST(ArcSetListVisa, EveryRowOfTheOperationAndNoOther)
{
    const DateTime visa = DateTime::fromParts(2026, 3, 15, 10, 0);
    ClientDataSet list;
    // CheckDate is declared with its last flag set. Below it is written only inside a
    // ReadOnlyWriteUnlocker, so it acts as a read-only field.
    list.createDataSet({FieldDesc{QStringLiteral("id_LC_Oper"), FieldType::Integer},
                        FieldDesc{QStringLiteral("id_Goods"), FieldType::Integer},
                        FieldDesc{QStringLiteral("is_Mirr"), FieldType::Boolean},
                        FieldDesc{QStringLiteral("CheckDate"), FieldType::DateTime, 0, true}});
    const struct {
        int id, goods;
        bool mirror;
    } rows[] = {{7, 1, false}, {8, 1, false}, {7, 2, false}, {7, 3, false}, {7, 3, true}, {9, 2, false}};
    for (const auto &r : rows) {
        list.append();
        list.setValue(u"id_LC_Oper", Value(r.id));
        list.setValue(u"id_Goods", Value(r.goods));
        list.setValue(u"is_Mirr", Value(r.mirror));
        {
            // The unlock lasts only for this block, so the field is writable again before post().
            const ReadOnlyWriteUnlocker unlock(list);
            list.setValue(u"CheckDate", Value(visa));
        }
        list.post();
    }
    // Merging here makes the change count start at zero. The later check then shows that
    // ArcSetListVisa leaves no pending change behind.
    list.mergeChangeLog();
    // Goods 3 hidden; sorted by the visa, so a cleared row moves.
    list.setFilterText(QStringLiteral("(id_Goods<>3)"));
    list.setFiltered(true);
    // An index on CheckDate means that clearing a visa moves the row. The test can then check that
    // the cursor does not follow it.
    list.addIndex(QStringLiteral("ixVisa"), QStringLiteral("CheckDate"));
    list.setIndexName(QStringLiteral("ixVisa"));
    // The cursor is placed on operation 9, which the call must leave where it is.
    ASSERT_TRUE(list.locate(QStringLiteral("id_LC_Oper"), Value(9)));

    ArcSetListVisa(list, 7, Value::null());

    // Six rows minus the two hidden goods-3 rows leaves four visible rows, so the filter is still
    // in force after the call.
    EXPECT_EQ(list.changeCount(), 0);
    // The call unlocked read-only writes internally and must lock them again before returning.
    EXPECT_FALSE(list.allowsReadOnlyWrites());
    EXPECT_TRUE(list.isFiltered());
    EXPECT_EQ(list.recordCount(), 4);
    EXPECT_EQ(list.value(u"id_LC_Oper"), Value(9));
    list.setFiltered(false);
    ASSERT_EQ(list.recordCount(), 6);
    // With the filter off, all six rows are checked. Only the four rows of operation 7 have a Null
    // CheckDate.
    for (int r = 0; r < list.recordCount(); ++r) {
        const RowView row = list.rowAt(r);
        const bool ofSeven = row[u"id_LC_Oper"] == Value(7);
        EXPECT_EQ(row.isNull(u"CheckDate"), ofSeven) << "row " << r;
    }

    // Setting works the same way, and an unknown operation changes nothing.
    ArcSetListVisa(list, 7, Value(visa));
    // Operation 42 has no rows, so clearing its visa must leave every date as it was just set.
    ArcSetListVisa(list, 42, Value::null());
    for (int r = 0; r < list.recordCount(); ++r)
        EXPECT_FALSE(list.rowAt(r).isNull(u"CheckDate")) << "row " << r;
}
