// The rules of the financial, offset and empty operation editors and of the extra values, as
// tables of cases over records in memory: no server, no widgets.

#include "operations/extdatarules.h"
#include "operations/moneyoperrules.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace vl;

namespace {

using C = OperControl;

void makeRecord(ClientDataSet &oper)
{
    // Shortens each field to a name and type; the names are Latin-1 literals turned into QString.
    const auto f = [](const char *name, FieldType type) { return FieldDesc{QString::fromLatin1(name), type}; };
    QList<FieldDesc> fields;
    // Eleven integer, nine string and three boolean fields, then the two sums and the local date,
    // so the rules find the columns these cases read and write.
    for (const char *name : {"OperVid", "id_business", "id_UserCreator", "Koeff", "id_Acc", "id_Repr", "id_Acc_Ext",
                             "id_Warehouse_Ext", "id_Manufact_Ext", "Id_CurrencyOper", "Id_CurrencySys"})
        fields << f(name, FieldType::Integer);
    for (const char *name : {"SrcName", "ReprName", "ContrAgentName", "BusinessName", "CurrencyOperShortName",
                             "CurrencySysName", "FormalDistribName", "FuncDistribName", "CreatorFIO"})
        fields << f(name, FieldType::String);
    for (const char *name : {"Correct", "OperTypeIn", "is_Mirr"})
        fields << f(name, FieldType::Boolean);
    fields << f("PriceOper", FieldType::Float) << f("SummSys", FieldType::Float) << f("DateLocal", FieldType::DateTime);
    oper.createDataSet(fields);
}

// Writes several fields in one edit/post pair. Nothing is merged here, so for the describe
// functions the values count as changes until mergeChangeLog is called.
void set(ClientDataSet &ds, const QList<std::pair<const char16_t *, Value>> &values)
{
    ds.edit();
    for (const auto &[field, value] : values)
        ds.setValue(field, value);
    ds.post();
}

// A complete outgoing financial operation from account 3 of business 1 to representative 9.
void makeFin(ClientDataSet &oper)
{
    // makeRecord creates the data set anew, so calling makeFin again on the same record, as
    // ChoicesWriteTheRecord does, starts again from the complete operation.
    makeRecord(oper);
    set(oper, {{u"OperVid", Value(OperFin)},
               {u"id_business", Value(1)},
               {u"BusinessName", Value(QStringLiteral("Вектор"))},
               {u"OperTypeIn", Value(false)},
               {u"Correct", Value(false)},
               {u"id_Acc", Value(3)},
               {u"SrcName", Value(QStringLiteral("Касса"))},
               {u"id_Repr", Value(9)},
               {u"ReprName", Value(QStringLiteral("Представитель"))},
               {u"ContrAgentName", Value(QStringLiteral("Контрагент"))},
               {u"PriceOper", Value(100.5)},
               {u"Id_CurrencyOper", Value(1)},
               {u"CurrencyOperShortName", Value(QStringLiteral("руб"))},
               {u"Koeff", Value(0)}});
    // Merging makes these values the baseline, so describeFin reports nothing until a later set
    // changes a field.
    oper.mergeChangeLog();
}

// Builds what a selection would return. The business name is derived from the business number, and
// the counteragent name is fixed so a case can check that it is carried into the record.
TSelectedObj choice(int kind, int id, int business, const QString &name)
{
    TSelectedObj sel;
    sel.Kind = quint8(kind);
    sel.id = id;
    sel.id_business = business;
    sel.BsnName = QStringLiteral("Бизнес %1").arg(business);
    sel.Name = name;
    sel.CAName = QStringLiteral("Контрагент");
    return sel;
}

TEST(MoneyOperRules, TitlesAndTheReadOnlyRule)
{
    // OperMode takes two flags: {false, true} is used as a copy and {true, false} as a correction.
    const OperMode none, copy{false, true}, correction{true, false};
    const struct {
        const char *what;
        int kind, number;
        OperMode mode;
        bool readOnly;
        QString title;
    } cases[] = {
        {"new financial", OperFin, NewRecordId, none, false, QStringLiteral("Создание финансовой операции")},
        {"financial read-only", OperFin, 57, none, true, QStringLiteral("Финансовая операция №57, только чтение")},
        {"a copy of 57 is new", OperFin, 57, copy, false, QStringLiteral("Создание финансовой операции")},
        {"new offset", OperOffset, NewRecordId, none, false, QStringLiteral("Создание взаимозачета")},
        {"an offset correction", OperOffset, 8, correction, false, QStringLiteral("Создание взаимозачета")},
        {"existing offset", OperOffset, 8, none, false, QStringLiteral("Взаимозачет №8")},
        {"new empty", OperEmpty, NewRecordId, none, false, QStringLiteral("Создание пустой операции")},
        {"empty read-only", OperEmpty, 12, none, true, QStringLiteral("Пустая операция №12, только чтение")},
    };
    // The title depends on the mode as well as the number: a copy or a correction of an existing
    // number is titled as a new operation, and only the read-only cases get the suffix.
    for (const auto &t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(OperDialogRules::dialogTitle(t.kind, t.number, t.mode, t.readOnly), t.title);
    }

    // Turns a set of right codes into the predicate readOnlyByRights takes; the inner lambda
    // captures the set by value, so it outlives the argument.
    const auto holds = [](QSet<int> rights) { return [rights](int code) { return rights.contains(code); }; };
    const struct {
        const char *what;
        int kind, number;
        OperMode mode;
        QSet<int> rights;
        bool readOnly;
    } rules[] = {
        {"reader of the archive opening a financial one", OperFin, 57, none, {RightArchive}, true},
        {"holder of the kind's right", OperFin, 57, none, {RightFinOper, RightArchive}, false},
        {"a new one is not made read-only (the entry point refuses it)", OperFin, NewRecordId, none, {7}, false},
        {"a copy is new", OperOffset, 57, copy, {RightArchive}, false},
        {"offset right missing", OperOffset, 57, none, {RightFinOper, RightArchive}, true},
        {"neither right: the server refuses", OperOffset, 57, none, {}, false},
        {"empty operations have no such rule", OperEmpty, 57, none, {RightArchive}, false},
    };
    // Read-only comes out true only for an existing, non-copy financial or offset operation whose
    // user holds the archive right without the kind's own right; with no rights at all, and for
    // empty operations, it is false.
    for (const auto &t : rules) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(OperDialogRules::readOnlyByRights(t.kind, t.number, t.mode, holds(t.rights)), t.readOnly);
    }
}

TEST(MoneyOperRules, PrepareRecordForItsMode)
{
    struct Case {
        const char *what;
        int kind, number;
        OperMode mode;
        int expectedNumber;
        bool correct;
        bool creatorCleared;
    };
    // prepareRecord returns the number to save under. A copy or a correction of 57 comes back as
    // NewRecordId, only a plain edit keeps 57, and Correct is set only for corrections.
    const Case cases[] = {
        {"new financial", OperFin, NewRecordId, {}, NewRecordId, false, true},
        {"new correcting offset", OperOffset, NewRecordId, {true, false}, NewRecordId, true, true},
        {"edit keeps all", OperFin, 57, {}, 57, false, false},
        {"copy becomes new", OperFin, 57, {false, true}, NewRecordId, false, true},
        {"correction of an offset", OperOffset, 57, {true, false}, NewRecordId, true, true},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.what);
        ClientDataSet oper;
        // New cases start from a bare record, and existing ones from the complete financial
        // operation with a creator filled in, so the case can see whether the creator is replaced.
        if (t.number == NewRecordId) {
            makeRecord(oper);
        } else {
            makeFin(oper);
            set(oper, {{u"CreatorFIO", Value(QStringLiteral("Петров"))}, {u"id_UserCreator", Value(2)}});
        }
        // Value(5) is the current user's id. Whenever the result is a new record, the creator name
        // is cleared and id_UserCreator becomes 5; a plain edit keeps creator 2.
        EXPECT_EQ(MoneyOperRules::prepareRecord(oper, t.kind, t.number, t.mode, Value(5)), t.expectedNumber);
        EXPECT_EQ(oper.value(u"Correct").toBool(), t.correct);
        EXPECT_EQ(oper.value(u"CreatorFIO").isNullOrEmpty(), t.creatorCleared);
        EXPECT_EQ(oper.value(u"id_UserCreator").toInt(), t.creatorCleared ? 5 : 2);
        if (t.number == NewRecordId) {
            // Only a record prepared from nothing has its kind written into OperVid.
            EXPECT_EQ(oper.value(u"OperVid").toInt(), t.kind);
        } else {
            // A copy carries the sum, currency, objects and business.
            EXPECT_DOUBLE_EQ(oper.value(u"PriceOper").toDouble(), 100.5);
            EXPECT_EQ(oper.value(u"id_Repr").toInt(), 9);
            EXPECT_EQ(oper.value(u"id_business").toInt(), 1);
        }
    }
    ClientDataSet missing;
    makeRecord(missing);
    // An existing number asked of a data set that holds no operation throws Error instead of being
    // treated as new.
    EXPECT_THROW(MoneyOperRules::prepareRecord(missing, OperFin, 99, {}, Value(5)), Error);
}

TEST(MoneyOperRules, ChoicesWriteTheRecord)
{
    // An account of another business drops the other side, also an other account.
    ClientDataSet oper;
    makeFin(oper);
    set(oper, {{u"id_Repr", Value::null()}, {u"id_Acc_Ext", Value(4)}});
    // Account 30 belongs to business 2 while the operation is in business 1. So applyAccount
    // returns true, moves the operation to business 2, clears the other side (here the account 4
    // set above, and ReprName) and writes the account name into SrcName.
    EXPECT_TRUE(MoneyOperRules::applyAccount(oper, choice(LCAccount, 30, 2, QStringLiteral("Р/с"))));
    EXPECT_TRUE(oper.value(u"id_Acc_Ext").isNullOrEmpty());
    EXPECT_TRUE(oper.value(u"ReprName").isNullOrEmpty());
    EXPECT_EQ(oper.value(u"id_business").toInt(), 2);
    EXPECT_EQ(oper.value(u"SrcName").toString(), QStringLiteral("Р/с"));
    // Within the same business the other side stays.
    makeFin(oper);
    // Inside business 1 the call returns false and representative 9 stays.
    EXPECT_FALSE(MoneyOperRules::applyAccount(oper, choice(LCAccount, 31, 1, QStringLiteral("Касса 2"))));
    EXPECT_EQ(oper.value(u"id_Repr").toInt(), 9);
    // Only the account kind is accepted as the own object; a warehouse throws.
    EXPECT_THROW(MoneyOperRules::applyAccount(oper, choice(LCWarehouse, 3, 1, QStringLiteral("Склад"))), Error);

    // The other side: an account replaces a representative and its counteragent.
    MoneyOperRules::applyFinOther(oper, choice(LCAccount, 44, 1, QStringLiteral("Р/с 2")));
    EXPECT_TRUE(oper.value(u"id_Repr").isNullOrEmpty());
    EXPECT_EQ(oper.value(u"id_Acc_Ext").toInt(), 44);
    EXPECT_TRUE(oper.value(u"ContrAgentName").isNullOrEmpty());
    EXPECT_EQ(MoneyOperRules::currentFinOther(oper).Kind, LCAccount);
    // A listed representative in turn clears the account, and currentFinOther reports id 9.
    MoneyOperRules::applyFinOther(oper, choice(LCListedRepr, 9, 1, QStringLiteral("Иванов")));
    EXPECT_TRUE(oper.value(u"id_Acc_Ext").isNullOrEmpty());
    EXPECT_EQ(MoneyOperRules::currentFinOther(oper).id, Value(9));
    EXPECT_THROW(MoneyOperRules::applyFinOther(oper, choice(LCManufacture, 1, 1, QStringLiteral("Цех"))), Error);

    // Offset: the representative brings its business along.
    ClientDataSet offset;
    makeRecord(offset);
    set(offset, {{u"id_business", Value(1)}, {u"id_Acc_Ext", Value(4)}, {u"id_Repr", Value(9)}});
    // Business 2 differs from the record's 1, so the call returns true. The business is taken
    // over, the account on the other side is cleared, and the counteragent name is copied from the
    // choice.
    EXPECT_TRUE(MoneyOperRules::applyRepresentative(offset, choice(LCRepresentative, 70, 2, QStringLiteral("ТД"))));
    EXPECT_EQ(offset.value(u"id_business").toInt(), 2);
    EXPECT_EQ(offset.value(u"id_Repr").toInt(), 70);
    EXPECT_TRUE(offset.value(u"id_Acc_Ext").isNullOrEmpty());
    EXPECT_EQ(offset.value(u"ContrAgentName").toString(), QStringLiteral("Контрагент"));
    EXPECT_THROW(MoneyOperRules::applyRepresentative(offset, choice(LCAccount, 1, 2, QStringLiteral("Касса"))), Error);
}

TEST(MoneyOperRules, ValidationInItsOrder)
{
    using Change = QList<std::pair<const char16_t *, Value>>;
    // validateFin returns the first failing check as a control plus a message, or nullopt. The
    // cases fix the order: the direction comes before the account (with both missing, Direction
    // wins), then the other object and the currency. The offset sum and offset currency are
    // checked only when otherCurrency is set. Whitespace-only text counts as missing, and a zero
    // sum still needs a currency.
    const struct {
        const char *what;
        Change change;
        bool otherCurrency;
        QString sysSum, sysCurrency;
        std::optional<OperCheck> expected;
    } fin[] = {
        {"complete", {}, false, {}, {}, std::nullopt},
        {"no direction first",
         {{u"OperTypeIn", Value::null()}, {u"SrcName", Value::null()}},
         false,
         {},
         {},
         OperCheck{C::Direction, QStringLiteral("Не выбран тип операции")}},
        {"blank account",
         {{u"SrcName", Value(QStringLiteral("  "))}},
         false,
         {},
         {},
         OperCheck{C::OwnObject, QStringLiteral("Не введен счет")}},
        {"no other side",
         {{u"ReprName", Value::null()}},
         false,
         {},
         {},
         OperCheck{C::OtherObject, QStringLiteral("Не введен получатель")}},
        {"sum 0 without currency is refused",
         {{u"PriceOper", Value(0.0)}, {u"Id_CurrencyOper", Value::null()}},
         false,
         {},
         {},
         OperCheck{C::OperCurrency, QStringLiteral("Не выбрана валюта расчета")}},
        {"other currency without its sum",
         {},
         true,
         QStringLiteral(" "),
         QStringLiteral("USD"),
         OperCheck{C::SysSum, QStringLiteral("Не введена сумма")}},
        {"other currency without the currency",
         {},
         true,
         QStringLiteral("10"),
         QString(),
         OperCheck{C::SysCurrency, QStringLiteral("Не выбрана зачетная валюта")}},
        {"unchecked: the offset fields do not count", {}, false, QString(), QString(), std::nullopt},
    };
    // Each case starts from the complete record and applies only its own change, so one field
    // decides the outcome.
    for (const auto &t : fin) {
        SCOPED_TRACE(t.what);
        ClientDataSet oper;
        makeFin(oper);
        if (!t.change.isEmpty())
            set(oper, t.change);
        EXPECT_EQ(MoneyOperRules::validateFin(oper, t.otherCurrency, t.sysSum, t.sysCurrency), t.expected);
    }

    // An offset has no account check: direction, representative (a blank name counts as missing),
    // then currency. The currency is required only while a sum is present, because nulling both
    // passes.
    const struct {
        const char *what;
        Change change;
        std::optional<OperCheck> expected;
    } offset[] = {
        {"complete", {}, std::nullopt},
        {"no direction",
         {{u"OperTypeIn", Value::null()}},
         OperCheck{C::Direction, QStringLiteral("Не выбран тип операции")}},
        {"no representative",
         {{u"ReprName", Value(QStringLiteral(" "))}},
         OperCheck{C::OtherObject, QStringLiteral("Не введен получатель")}},
        {"a sum without currency",
         {{u"Id_CurrencyOper", Value::null()}},
         OperCheck{C::OperCurrency, QStringLiteral("Не выбрана валюта расчета")}},
        {"neither sum nor currency passes",
         {{u"Id_CurrencyOper", Value::null()}, {u"PriceOper", Value::null()}},
         std::nullopt},
    };
    for (const auto &t : offset) {
        SCOPED_TRACE(t.what);
        ClientDataSet oper;
        makeFin(oper);
        if (!t.change.isEmpty())
            set(oper, t.change);
        EXPECT_EQ(MoneyOperRules::validateOffset(oper), t.expected);
    }

    // The business is checked before the description; a space and a newline count as blank.
    EXPECT_EQ(EmptyOperRules::validate(QStringLiteral(" "), QStringLiteral("Описание")),
              (OperCheck{C::Business, QStringLiteral("Не выбран бизнес")}));
    EXPECT_EQ(EmptyOperRules::validate(QStringLiteral("Вектор"), QStringLiteral(" \n")),
              (OperCheck{C::Description, QStringLiteral("Не введено описание")}));
    EXPECT_EQ(EmptyOperRules::validate(QStringLiteral("Вектор"), QStringLiteral("Описание")), std::nullopt);
}

TEST(MoneyOperRules, ChangeDescriptionsAndTheirQuestion)
{
    ClientDataSet oper;
    makeFin(oper);
    // makeFin merged its log, so nothing is described, and an empty list asks no question.
    EXPECT_TRUE(MoneyOperRules::describeFin(oper, true).isEmpty());
    EXPECT_EQ(OperDialogRules::confirmChanges({}), std::nullopt);

    set(oper, {{u"PriceOper", Value(250.0)},
               {u"SummSys", Value(3.0)},
               {u"CurrencySysName", Value(QStringLiteral("USD"))},
               {u"Koeff", Value(-1)},
               {u"SrcName", Value(QStringLiteral("Р/с"))}});
    // Five changed fields give five lines. The account line comes first, then the sum with its
    // value, then the offset sum, and last the essence, which shows its caption rather than the
    // raw Koeff of -1.
    const QStringList fin = MoneyOperRules::describeFin(oper, true);
    ASSERT_EQ(fin.size(), 5);
    EXPECT_TRUE(fin[0].contains(QStringLiteral("Счет"))) << fin[0].toStdString();
    EXPECT_TRUE(fin[1].contains(QStringLiteral("Сумма")) && fin[1].contains(QStringLiteral("250")));
    EXPECT_TRUE(fin[2].contains(QStringLiteral("Зачетная сумма")));
    EXPECT_TRUE(fin[4].contains(QStringLiteral("Суть операции")) && !fin[4].contains(QStringLiteral("-1")))
        << "the essence by its caption only";
    // Without the second flag the same changes give three lines, not five, and describeOffset
    // gives two.
    EXPECT_EQ(MoneyOperRules::describeFin(oper, false).size(), 3) << "offset fields only when settled so";
    EXPECT_EQ(MoneyOperRules::describeOffset(oper).size(), 2) << "an offset has no account line";

    const auto question = OperDialogRules::confirmChanges(fin);
    ASSERT_TRUE(question);
    // The question text opens with the header and a CRLF before the lines.
    EXPECT_TRUE(question->text.startsWith(QStringLiteral("Были изменены следующие данные:\r\n")));
    EXPECT_EQ(question->caption, QStringLiteral("Подтвердите изменения"));

    ClientDataSet empty;
    empty.createDataSet({{QStringLiteral("BusinessName"), FieldType::String},
                         {QStringLiteral("OpComment"), FieldType::String},
                         {QStringLiteral("OperVid"), FieldType::Integer},
                         {QStringLiteral("id_UserCreator"), FieldType::Integer}});
    // Preparing a new empty operation sets OperVid to OperEmpty; the merge below makes that the
    // baseline.
    EmptyOperRules::prepareRecord(empty, NewRecordId, Value(5));
    EXPECT_EQ(empty.value(u"OperVid").toInt(), OperEmpty);
    empty.mergeChangeLog();
    set(empty, {{u"OpComment", Value(QStringLiteral("другое описание"))}});
    // A changed comment yields no line; only a changed business name is listed.
    EXPECT_TRUE(EmptyOperRules::describeChanges(empty).isEmpty()) << "only the business is described";
    set(empty, {{u"BusinessName", Value(QStringLiteral("Меридиан"))}});
    EXPECT_EQ(EmptyOperRules::describeChanges(empty).size(), 1);
}

// Creates four parameter rows of types 1, 2, 3 and 7, all with NumPrm 1 and no values. The test
// below shows type 1 editing DigVal, 2 StrVal and 3 DateVal, while 7 is not editable.
void makeExtValues(ClientDataSet &values)
{
    values.createDataSet({{QStringLiteral("Type"), FieldType::Integer},
                          {QStringLiteral("NumPrm"), FieldType::Integer},
                          {QStringLiteral("ParName"), FieldType::String, 100},
                          {QStringLiteral("DigVal"), FieldType::Float},
                          {QStringLiteral("StrVal"), FieldType::String, 100},
                          {QStringLiteral("DateVal"), FieldType::DateTime}});
    for (int type : {1, 2, 3, 7}) {
        values.append();
        values.setValue(u"Type", type);
        values.setValue(u"NumPrm", 1);
        values.setValue(u"ParName", QStringLiteral("Параметр %1").arg(type));
        values.post();
    }
}

TEST(ExtDataRules, LoadingEditingAndShowing)
{
    const struct {
        const char *what;
        Value number, business, loaded;
        ExtDataLoad expected;
    } loads[] = {
        {"a new operation of business 5", Value(-1), Value(5), Value::null(), {true, Value(-1), Value(5)}},
        {"operation 57 by its number", Value(57), Value(5), Value::null(), {true, Value(57), Value::null()}},
        {"the same business keeps the values", Value(57), Value(5), Value(5), {}},
        {"a copy (now new) keeps them too", Value(-1), Value(5), Value(5), {}},
        {"a new one moved to business 6: its parameters", Value(-1), Value(6), Value(5), {true, Value(-1), Value(6)}},
        {"operation 57 moved to business 6", Value(57), Value(6), Value(5), {true, Value(57), Value(6)}},
        {"no business yet", Value(-1), Value::null(), Value::null(), {true, Value(-1), Value::null()}},
    };
    // Nothing loaded means a fetch: a new operation (-1) asks by its business, and an existing one
    // by number with a null business. When the loaded business equals the current one, the default
    // ExtDataLoad (no fetch) comes back, even for a copy. A move to another business fetches with
    // the number and the new business.
    for (const auto &t : loads) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(ExtDataRules::load(t.number, t.business, t.loaded), t.expected);
    }

    ClientDataSet values;
    makeExtValues(values);
    values.first();
    // The caption is built from the current row's ParName.
    EXPECT_EQ(ExtDataRules::editCaption(values), QStringLiteral("Значение параметра Параметр 1"));
    // Each type writes its own field and Null into the other two.
    set(values, {{u"StrVal", Value(QStringLiteral("лишнее"))}});
    // Type 1 writes DigVal and nulls the StrVal set just above. valueText shows 12.5 with a
    // decimal comma.
    ExtDataRules::applyValue(values, Value(12.5));
    EXPECT_DOUBLE_EQ(values.value(u"DigVal").toDouble(), 12.5);
    EXPECT_TRUE(values.value(u"StrVal").isNull());
    EXPECT_TRUE(values.value(u"DateVal").isNull());
    EXPECT_EQ(ExtDataRules::valueText(values.rowAt(0)), QStringLiteral("12,5"));
    values.next();
    ExtDataRules::applyValue(values, Value(QStringLiteral("Проект")));
    EXPECT_EQ(ExtDataRules::valueText(values.rowAt(1)), QStringLiteral("Проект"));
    values.next();
    ExtDataRules::applyValue(values, Value(DateTime::fromParts(2026, 4, 30)));
    // A type 3 value is shown as day, month and four-digit year separated by dots.
    EXPECT_EQ(ExtDataRules::valueText(values.rowAt(2)), QStringLiteral("30.04.2026"));
    // Clearing nulls the date, and the text becomes empty.
    ExtDataRules::clearValue(values);
    EXPECT_TRUE(values.value(u"DateVal").isNull());
    EXPECT_EQ(ExtDataRules::valueText(values.rowAt(2)), QString());
    // An unknown type is neither edited nor shown.
    values.next();
    // Type 7 is not editable: applyValue leaves DigVal empty and valueText gives empty text.
    EXPECT_FALSE(ExtDataRules::editable(values));
    ExtDataRules::applyValue(values, Value(1.0));
    EXPECT_TRUE(values.value(u"DigVal").isNullOrEmpty());
    EXPECT_EQ(ExtDataRules::valueText(values.rowAt(3)), QString());
}

} // namespace
