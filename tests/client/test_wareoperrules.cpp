// The warehouse editor's rules as tables of cases over records in memory: no server, no widgets.

#include "operations/wareoperrules.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

using namespace vl;

namespace {

using C = WareOperControl;

// The operation record with the fields the rules read, as "dsLcProp" delivers them.
void makeRecord(ClientDataSet &oper)
{
    // Builds a field description from an ASCII name, so QString::fromLatin1 converts every name
    // exactly.
    const auto f = [](const char *name, FieldType type) { return FieldDesc{QString::fromLatin1(name), type}; };
    QList<FieldDesc> fields;
    // All identifiers, the operation kind and the coefficient are integer fields; a record starts
    // with every field null.
    for (const char *name :
         {"OperVid", "id_business", "id_UserCreator", "Koeff", "id_Warehouse", "id_Manufact", "id_Repr", "id_Acc_Ext",
          "id_Warehouse_Ext", "id_Manufact_Ext", "Id_CurrencyOper", "Id_CurrencySys", "id_LC_Oper_Ext"})
        fields << f(name, FieldType::Integer);
    for (const char *name : {"SrcName", "ReprName", "ContrAgentName", "BusinessName", "CurrencyOperShortName",
                             "CurrencySysShortName", "FormalDistribName", "FuncDistribName", "CreatorFIO"})
        fields << f(name, FieldType::String);
    for (const char *name : {"Correct", "OperTypeIn", "is_Mirr"})
        fields << f(name, FieldType::Boolean);
    // The price and the offset sum are floats and the date is the one date-time field; every other
    // field the rules read is listed above.
    fields << f("PriceOper", FieldType::Float) << f("SummSys", FieldType::Float) << f("DateLocal", FieldType::DateTime);
    // Creates the data set with these columns and no field values set, so each case sets only what
    // it needs.
    oper.createDataSet(fields);
}

// Writes several fields of the current record inside one edit and one post, so a case's changes
// land together as one change of the record.
void set(ClientDataSet &ds, const QList<std::pair<const char16_t *, Value>> &values)
{
    // Puts the current record into edit mode; the cases never move off it, so the header record is
    // always the one edited.
    ds.edit();
    for (const auto &[field, value] : values)
        ds.setValue(field, value);
    // Posting ends the edit; the object-choice test checks that the rules also leave the record
    // out of edit mode.
    ds.post();
}

// A complete incoming operation from warehouse 3 of business 1 to representative 9, as loaded.
void makeValidRecord(ClientDataSet &oper)
{
    // Starts from the empty layout and fills only the fields a complete operation needs; the
    // offset currency, the distributions and the creator stay null.
    makeRecord(oper);
    set(oper, {{u"OperVid", Value(OperWare)},
               {u"id_business", Value(1)},
               {u"BusinessName", Value(QStringLiteral("Бизнес"))},
               {u"OperTypeIn", Value(true)},
               {u"Correct", Value(false)},
               {u"id_Warehouse", Value(3)},
               {u"SrcName", Value(QStringLiteral("Склад"))},
               {u"id_Repr", Value(9)},
               {u"ReprName", Value(QStringLiteral("Представитель"))},
               {u"Id_CurrencyOper", Value(1)},
               {u"CurrencyOperShortName", Value(QStringLiteral("руб"))},
               {u"Koeff", Value(0)}});
    // Folds the loaded values into the baseline, so a case begins with no pending changes and an
    // untouched record describes no changes at all.
    oper.mergeChangeLog();
}

// One goods line per pair: the price goes into both PriceOper and SummOper2, and the second value,
// which may be null, becomes the line's offset sum SummSys.
void makeLines(ClientDataSet &lines, const QList<std::pair<double, Value>> &priceAndOffset)
{
    lines.createDataSet({FieldDesc{QStringLiteral("id_Goods"), FieldType::Integer},
                         FieldDesc{QStringLiteral("PriceOper"), FieldType::Float},
                         FieldDesc{QStringLiteral("SummSys"), FieldType::Float},
                         FieldDesc{QStringLiteral("SummOper2"), FieldType::Float}});
    // Goods ids run from 100 upward, so two pairs give lines for goods 100 and 101.
    int goods = 100;
    for (const auto &[price, offset] : priceAndOffset) {
        lines.append();
        lines.setValue(u"id_Goods", Value(goods++));
        lines.setValue(u"PriceOper", Value(price));
        // The operation sum of a line equals its price; the validation cases rely on a nonzero sum
        // to make the currency required.
        lines.setValue(u"SummOper2", Value(price));
        // A null offset here means the line has no offset sum, which matters only when the
        // operation is settled in another currency.
        lines.setValue(u"SummSys", offset);
        lines.post();
    }
    // Merged like the header, so deleting a line afterwards counts as a change of the goods list.
    lines.mergeChangeLog();
}

} // namespace

// record → the first failing check, in the fixed order, with the control to focus.
TEST(WareOperRules, ValidationNamesTheFirstMissingDataAndItsControl)
{
    // Shared null used to clear fields in the cases below.
    const Value none = Value::null();
    // One row per case: a mutation of the fixture, the flag for settling in another currency, and
    // the expected control, message and line; a missing focus means validation must pass.
    const struct {
        const char *what;
        std::function<void(ClientDataSet &oper, ClientDataSet &lines)> change;
        bool otherCurrency;
        std::optional<C> focus;
        QString message;
        // Zero-based index of the offending goods line, or -1 when the failed check is not about a
        // line; the "second line" case expects 1.
        int line;
    } cases[] = {
        {"complete", [](ClientDataSet &, ClientDataSet &) {}, false, std::nullopt, QString(), -1},
        {"no direction (and nothing else either)",
         [&](ClientDataSet &o, ClientDataSet &l) {
             set(o, {{u"OperTypeIn", none}, {u"SrcName", none}, {u"ReprName", none}});
             // Emptying the goods as well still reports the direction first, so the missing
             // direction comes before every other check.
             l.emptyDataSet();
         },
         false, C::Direction, QStringLiteral("Не выбран тип операции"), -1},
        {"own object of blanks",
         [&](ClientDataSet &o, ClientDataSet &) {
             set(o, {{u"SrcName", Value(QStringLiteral("  "))}});
         },
         false, C::OwnObject, QStringLiteral("Не введен склад"), -1},
        {"no other object",
         [&](ClientDataSet &o, ClientDataSet &) {
             set(o, {{u"ReprName", none}});
         },
         false, C::OtherObject, QStringLiteral("Не введен получатель"), -1},
        {"no goods", [](ClientDataSet &, ClientDataSet &l) { l.emptyDataSet(); }, false, C::Lines,
         QStringLiteral("Не выбраны товары"), -1},
        {"no currency for a sum",
         [&](ClientDataSet &o, ClientDataSet &) {
             set(o, {{u"Id_CurrencyOper", none}});
         },
         false, C::OperCurrency, QStringLiteral("Не выбрана валюта расчета"), -1},
        {"no currency for goods worth nothing",
         [&](ClientDataSet &o, ClientDataSet &l) {
             set(o, {{u"Id_CurrencyOper", none}});
             // The replacement line carries only a zero operation sum; with no currency chosen
             // this case still passes, so the currency is demanded only when some line is worth
             // something.
             l.emptyDataSet();
             l.append();
             l.setValue(u"SummOper2", Value(0.0));
             l.post();
         },
         false, std::nullopt, QString(), -1},
        {"settled in another currency: the second line lacks its offset sum",
         [&](ClientDataSet &o, ClientDataSet &) {
             set(o, {{u"Id_CurrencySys", Value(2)}});
         },
         true, C::LineOffsetSum, QStringLiteral("Не введена сумма зачета"), 1},
        {"settled in another currency: no offset currency",
         [&](ClientDataSet &, ClientDataSet &l) {
             // Moves to the second line (price 5, no offset) so the following set edits it; with
             // both lines now holding offsets, the only thing left missing is the null
             // Id_CurrencySys.
             l.last();
             set(l, {{u"SummSys", Value(0.0)}}); // zero is a sum
         },
         true, C::OffsetCurrency, QStringLiteral("Не выбрана зачетная валюта"), -1},
        {"offset sums are not asked for otherwise", [](ClientDataSet &, ClientDataSet &) {}, false, std::nullopt,
         QString(), -1},
    };
    // Every case runs on fresh data sets, so no mutation leaks into the next case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ClientDataSet oper, lines;
        makeValidRecord(oper);
        // Two lines: price 10 with offset 4.0, and price 5 with no offset, which is what the
        // other-currency cases test against.
        makeLines(lines, {{10, Value(4.0)}, {5, none}});
        c.change(oper, lines);
        // Returns nothing when the record passes, otherwise only the first failing check.
        const std::optional<WareOperCheck> failed = WareOperRules::validate(oper, lines, c.otherCurrency);
        // Fatal on mismatch, so the expected focus is dereferenced below only when a failure is
        // expected.
        ASSERT_EQ(failed.has_value(), c.focus.has_value());
        if (!failed)
            continue;
        EXPECT_EQ(failed->focus, *c.focus);
        EXPECT_EQ(failed->message, c.message);
        EXPECT_EQ(failed->line, c.line);
        // The failed check becomes a critical message box with the failed check's message as text
        // and a fixed caption.
        const MessageRequest box = WareOperRules::checkMessage(*failed);
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, QStringLiteral("Введены не все данные"));
        EXPECT_EQ(box.icon, QMessageBox::Critical);
    }
}

// changes of an existing operation → the lines of the confirmation, in the fixed order.
TEST(WareOperRules, ChangesAreDescribedInTheFixedOrder)
{
    // The expected lines follow the rules' fixed order, not the order of the edits: the header
    // case sets Koeff first, yet the essence comes last, after the account, the recipient and the
    // formal distribution; a null old value reads "не задано", a string is quoted and a number is
    // written with a decimal comma.
    const struct {
        const char *what;
        std::function<void(ClientDataSet &oper, ClientDataSet &lines)> change;
        bool otherCurrency;
        QStringList lines;
    } cases[] = {
        {"nothing", [](ClientDataSet &, ClientDataSet &) {}, false, {}},
        {"a comment is not listed",
         [](ClientDataSet &o, ClientDataSet &) {
             set(o, {{u"CreatorFIO", Value(QStringLiteral("x"))}});
         },
         false,
         {}},
        {"the goods list alone",
         [](ClientDataSet &, ClientDataSet &l) { l.deleteRecord(); },
         false,
         {QStringLiteral("изменен список товаров")}},
        {"header fields with values, the essence without",
         [](ClientDataSet &o, ClientDataSet &) {
             set(o, {{u"Koeff", Value(-1)},
                     {u"ReprName", Value(QStringLiteral("Другой"))},
                     {u"SrcName", Value(QStringLiteral("Склад 2"))},
                     {u"FormalDistribName", Value(QStringLiteral("Ф"))}});
         },
         false,
         {QStringLiteral("изменено Счет: \"Склад\" -> \"Склад 2\""),
          QStringLiteral("изменено Получатель: \"Представитель\" -> \"Другой\""),
          QStringLiteral("изменено Формальное распределение: \"не задано\" -> \"Ф\""),
          QStringLiteral("изменено Суть операции")}},
        {"offset sum ignored unless settled in another currency",
         [](ClientDataSet &o, ClientDataSet &) {
             set(o, {{u"SummSys", Value(12.5)}});
         },
         false,
         {}},
        {"offset sum and currency when settled in another currency",
         [](ClientDataSet &o, ClientDataSet &) {
             set(o, {{u"SummSys", Value(12.5)}, {u"CurrencySysShortName", Value(QStringLiteral("USD"))}});
         },
         true,
         {QStringLiteral("изменено Зачетная сумма: \"не задано\" -> 12,5"),
          QStringLiteral("изменено Зачетная валюта: \"не задано\" -> \"USD\"")}},
    };
    // Each case starts from the same loaded operation, so only the case's own edits can appear as
    // changes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ClientDataSet oper, lines;
        makeValidRecord(oper);
        // Both lines have no offset sum here; deleting a line in one case is the only change made
        // to the goods.
        makeLines(lines, {{10, Value::null()}, {5, Value::null()}});
        c.change(oper, lines);
        // The changes test passes the flag for another currency, which alone decides whether the
        // header's offset sum and its currency are compared.
        const QStringList changes = WareOperRules::describeChanges(oper, lines, c.otherCurrency);
        EXPECT_EQ(changes, c.lines);
        // No question is asked when nothing changed; otherwise one yes/no question lists every
        // change.
        const std::optional<MessageRequest> question = WareOperRules::confirmChanges(changes);
        ASSERT_EQ(question.has_value(), !c.lines.isEmpty());
        if (question) {
            // The question's text is a fixed heading followed by the change lines, each separated
            // by CRLF.
            EXPECT_EQ(question->text,
                      QStringLiteral("Были изменены следующие данные:\r\n") + c.lines.join(QStringLiteral("\r\n")));
            EXPECT_EQ(question->caption, QStringLiteral("Подтвердите изменения"));
            EXPECT_EQ(question->buttons, QMessageBox::Yes | QMessageBox::No);
        }
    }
}

// mode × loaded kind → the record, the number and the kind the editor works with.
TEST(WareOperRules, ALoadedRecordIsMadeReadyForItsMode)
{
    // The signed-in user passed to prepareRecord; a record that becomes new gets this creator.
    const Value user(77);
    const Value none = Value::null();
    // The cases give the mode as three flags; the expected load holds the number to save under,
    // the kind to write, and whether the lines are copied and the record is a reserve, plus the
    // field values the record must end with.
    const struct {
        const char *what;
        int number;
        // The copy and correction cases turn number 57 into NewRecordId, and shipping a reserve
        // records the source number 57 in id_LC_Oper_Ext.
        int loadedKind; // of the record loaded for `number`
        WareOperMode mode;
        WareOperLoad load;
        Value kind, correct, ext;
    } cases[] = {
        {"new", NewRecordId, -1, {}, {NewRecordId, OperWare, false, false}, Value(OperWare), Value(false), none},
        {"new correction",
         NewRecordId,
         -1,
         {true, false, false},
         {NewRecordId, OperWare, false, false},
         Value(OperWare),
         Value(true),
         none},
        {"new reserve",
         NewRecordId,
         -1,
         {false, false, true},
         {NewRecordId, OperReserve, false, true},
         Value(OperReserve),
         Value(false),
         none},
        {"edit", 57, OperWare, {}, {57, OperWare, false, false}, Value(OperWare), Value(false), none},
        {"edit a reserve",
         57,
         OperReserve,
         {false, false, true},
         {57, OperReserve, false, true},
         Value(OperReserve),
         Value(false),
         none},
        {"copy",
         57,
         OperWare,
         {false, true, false},
         {NewRecordId, OperWare, true, false},
         Value(OperWare),
         Value(false),
         none},
        {"correction",
         57,
         OperWare,
         {true, false, false},
         {NewRecordId, OperWare, true, false},
         Value(OperWare),
         Value(true),
         none},
        {"copy of a reserve stays a reserve",
         57,
         OperReserve,
         {false, true, true},
         {NewRecordId, OperReserve, true, true},
         Value(OperReserve),
         Value(false),
         none},
        {"reserve by a warehouse operation",
         57,
         OperWare,
         {false, true, true},
         {NewRecordId, OperReserve, true, true},
         Value(OperReserve),
         Value(false),
         none},
        {"shipping a reserve",
         57,
         OperReserve,
         {false, true, false},
         {NewRecordId, OperWare, true, false},
         Value(OperWare),
         Value(false),
         Value(57)},
    };
    // Each case prepares its own data set, loaded or empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ClientDataSet oper;
        makeRecord(oper);
        // For an existing number the record is filled as if loaded; for a new one the data set
        // stays without values and prepareRecord must leave exactly one record.
        if (c.number != NewRecordId) {
            // Incoming from a manufacture to another warehouse, entered by someone else.
            set(oper, {{u"OperVid", Value(c.loadedKind)},
                       {u"OperTypeIn", Value(true)},
                       {u"Correct", Value(false)},
                       {u"id_Manufact", Value(4)},
                       {u"SrcName", Value(QStringLiteral("Цех"))},
                       {u"id_Warehouse_Ext", Value(5)},
                       {u"ReprName", Value(QStringLiteral("Склад 2"))},
                       {u"id_UserCreator", Value(1)},
                       {u"CreatorFIO", Value(QStringLiteral("Иванов"))},
                       {u"DateLocal", Value(DateTime::fromParts(2026, 3, 15))},
                       {u"PriceOper", Value(9.0)}});
            // Makes the loaded values the baseline before prepareRecord changes them.
            oper.mergeChangeLog();
        }
        // Returns what the editor works with and rewrites the record in place for the mode.
        const WareOperLoad load = WareOperRules::prepareRecord(oper, c.number, c.mode, user);
        EXPECT_EQ(load.number, c.load.number);
        EXPECT_EQ(load.kindToWrite, c.load.kindToWrite);
        EXPECT_EQ(load.copyLines, c.load.copyLines);
        EXPECT_EQ(load.reserveRecord, c.load.reserveRecord);
        // Whatever the mode, the editor works on a single record.
        EXPECT_EQ(oper.recordCount(), 1);
        EXPECT_EQ(oper.value(u"OperVid"), c.kind);
        EXPECT_EQ(oper.value(u"Correct"), c.correct);
        // Empty and null both count as no external operation, so each compares equal to `none`.
        EXPECT_EQ(oper.value(u"id_LC_Oper_Ext").isNullOrEmpty() ? none : oper.value(u"id_LC_Oper_Ext"), c.ext);
        // New, copy and correction all end with NewRecordId, and every such record takes the
        // current user as creator and loses the creator's name and the price; an edit keeps
        // creator 1.
        const bool fresh = load.number == NewRecordId;
        EXPECT_EQ(oper.value(u"id_UserCreator"), fresh ? user : Value(1));
        EXPECT_EQ(oper.value(u"CreatorFIO").isNullOrEmpty(), fresh);
        EXPECT_EQ(oper.value(u"PriceOper").isNullOrEmpty(), fresh);
        // A reserve goes out, from a warehouse, never to one.
        if (c.load.reserveRecord) {
            // A reserve is made outgoing, its own manufacture and that name are cleared, and any
            // external warehouse is dropped, even when it was loaded with one.
            EXPECT_EQ(oper.value(u"OperTypeIn"), Value(false));
            EXPECT_TRUE(oper.value(u"id_Manufact").isNullOrEmpty());
            EXPECT_TRUE(oper.value(u"SrcName").isNullOrEmpty());
            EXPECT_TRUE(oper.value(u"id_Warehouse_Ext").isNullOrEmpty());
        } else if (c.number != NewRecordId) {
            // Any other loaded record keeps its external warehouse 5.
            EXPECT_EQ(oper.value(u"id_Warehouse_Ext"), Value(5));
        }
    }

    // A data set with no loaded record for number 57 makes prepareRecord throw Error instead of
    // preparing a blank record.
    ClientDataSet missing;
    makeRecord(missing);
    EXPECT_THROW(WareOperRules::prepareRecord(missing, 57, {}, user), Error);
}

// The objects offered by mode, and what a choice writes into the record.
TEST(WareOperRules, ObjectChoices)
{
    // The kinds are bit masks built with lcKindBit; with the flag set only warehouses are offered
    // as the own object.
    EXPECT_EQ(WareOperRules::ownObjectKinds(false), lcKindBit(LCWarehouse) | lcKindBit(LCManufacture));
    EXPECT_EQ(WareOperRules::ownObjectKinds(true), lcKindBit(LCWarehouse));
    // Representatives and manufactures are offered as the other object in every combination shown
    // here; a warehouse is added only for the arguments (false, true).
    const quint16 reprOrManufacture = lcKindBit(LCRepresentative) | lcKindBit(LCManufacture);
    EXPECT_EQ(WareOperRules::otherObjectKinds(false, true), reprOrManufacture | lcKindBit(LCWarehouse));
    EXPECT_EQ(WareOperRules::otherObjectKinds(false, false), reprOrManufacture);
    EXPECT_EQ(WareOperRules::otherObjectKinds(true, true), reprOrManufacture);

    ClientDataSet oper;
    makeValidRecord(oper);
    // The current own object comes from id_Warehouse 3 of the valid record.
    EXPECT_EQ(WareOperRules::currentOwnObject(oper).id, Value(3));
    // The valid record has id_Repr set, so its other object is a representative.
    EXPECT_EQ(WareOperRules::currentOtherObject(oper).Kind, LCRepresentative);

    // A manufacture of the same business keeps the other object.
    TSelectedObj own;
    // Same business 1 as the record, so the other object may stay.
    own.id_business = Value(1);
    own.BsnName = QStringLiteral("Бизнес");
    own.id = Value(4);
    own.Name = QStringLiteral("Цех");
    own.Kind = LCManufacture;
    // False means the other object was kept; choosing a manufacture moves the id from id_Warehouse
    // to id_Manufact.
    EXPECT_FALSE(WareOperRules::applyOwnObject(oper, own));
    EXPECT_TRUE(oper.value(u"id_Warehouse").isNullOrEmpty());
    EXPECT_EQ(oper.value(u"id_Manufact"), Value(4));
    EXPECT_EQ(oper.value(u"id_Repr"), Value(9));

    // Another business drops it.
    own.id_business = Value(2);
    // The id is still 4 from before, so a warehouse of business 2 writes 4 into id_Warehouse.
    own.Kind = LCWarehouse;
    // True here reports that the other object was dropped, and its id and name are cleared.
    EXPECT_TRUE(WareOperRules::applyOwnObject(oper, own));
    EXPECT_EQ(oper.value(u"id_Warehouse"), Value(4));
    EXPECT_TRUE(oper.value(u"id_Repr").isNullOrEmpty());
    EXPECT_TRUE(oper.value(u"ReprName").isNullOrEmpty());

    // A listed representative is a representative; a warehouse replaces it.
    TSelectedObj other;
    other.id = Value(12);
    other.Name = QStringLiteral("Петров");
    // A listed representative is stored like a representative, with its counterparty name in
    // ContrAgentName.
    other.Kind = LCListedRepr;
    other.CAName = QStringLiteral("ООО Ромашка");
    WareOperRules::applyOtherObject(oper, other);
    EXPECT_EQ(oper.value(u"id_Repr"), Value(12));
    EXPECT_EQ(oper.value(u"ContrAgentName"), Value(QStringLiteral("ООО Ромашка")));
    other.Kind = LCWarehouse;
    other.CAName = Value::null();
    // Switching the other object to a warehouse clears id_Repr and fills id_Warehouse_Ext with the
    // same id 12.
    WareOperRules::applyOtherObject(oper, other);
    EXPECT_TRUE(oper.value(u"id_Repr").isNullOrEmpty());
    EXPECT_EQ(oper.value(u"id_Warehouse_Ext"), Value(12));

    // Kinds the fields cannot take change nothing.
    for (quint8 kind : {quint8(LCAccount), quint8(LCGoods)}) {
        // Account and goods kinds fit neither field; both calls throw.
        own.Kind = other.Kind = kind;
        EXPECT_THROW(WareOperRules::applyOwnObject(oper, own), Error);
        EXPECT_THROW(WareOperRules::applyOtherObject(oper, other), Error);
    }
    // The throwing calls changed nothing already written and left the record out of edit mode.
    EXPECT_EQ(oper.value(u"id_Warehouse"), Value(4));
    EXPECT_EQ(oper.value(u"id_Warehouse_Ext"), Value(12));
    EXPECT_FALSE(oper.isEditing());
}

// number × mode × rights → read-only and the dialog's title.
TEST(WareOperRules, TitleAndReadOnlyByModeAndRights)
{
    // Readers hold only the archive right, clerks also the warehouse-operation right, and nobody
    // holds none.
    const QSet<int> reader{RightArchive}, clerk{RightWareOper, RightArchive}, nobody{};
    const struct {
        int number;
        WareOperMode mode;
        QSet<int> rights;
        // Read-only as requested by the caller, apart from rights; byRights is what
        // readOnlyByRights must return.
        bool readOnly; // asked by the caller (a visa)
        bool byRights;
        QString title;
    } cases[] = {
        {NewRecordId, {}, clerk, false, false, QStringLiteral("Создание складской операции")},
        {NewRecordId, {false, false, true}, clerk, false, false, QStringLiteral("Новое резервирование")},
        {57, {}, clerk, false, false, QStringLiteral("Складская операция №57")},
        {57, {}, clerk, true, false, QStringLiteral("Складская операция №57, только чтение")},
        {57, {false, false, true}, clerk, false, false, QStringLiteral("Резервирование57")},
        {57, {}, reader, false, true, QStringLiteral("Складская операция №57, только чтение")},
        {57, {false, true, false}, reader, false, false, QStringLiteral("Создание складской операции")},
        {57, {true, false, false}, reader, false, false, QStringLiteral("Создание складской операции")},
        {57, {false, true, true}, clerk, false, false, QStringLiteral("Новое резервирование")},
        {57, {}, nobody, false, false, QStringLiteral("Складская операция №57")}, // the entry point refuses first
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The rights are checked through a predicate on right codes, so any set of rights can be
        // fed in.
        const bool byRights =
            WareOperRules::readOnlyByRights(c.number, c.mode, [&c](int code) { return c.rights.contains(code); });
        EXPECT_EQ(byRights, c.byRights);
        // The title shows "только чтение" when either the caller or the rights make the dialog
        // read-only.
        EXPECT_EQ(WareOperRules::dialogTitle(c.number, c.mode, c.readOnly || byRights), c.title);
    }
}
