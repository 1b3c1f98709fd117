// The rules of the counteragent, representative and goods dialogs as tables of cases over records
// in memory: no server, no widgets.

#include "codes.h"
#include "counteragents/carules.h"
#include "goods/wareproprules.h"
#include "memtable.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace Qt::StringLiterals;

namespace {

// Builds a field with no size, for the record layouts below.
FieldDesc f(const char *name, FieldType type)
{
    return FieldDesc{QString::fromLatin1(name), type};
}

// Edits the current record, applies the values in list order, then posts. The change description
// can then compare them with the merged values.
void set(ClientDataSet &ds, const QList<std::pair<const char16_t *, Value>> &values)
{
    ds.edit();
    for (const auto &[field, value] : values)
        ds.setValue(field, value);
    ds.post();
}

TEST(CaRules, ListCommandsFilterAndRestrictedCreate)
{
    struct Case {
        const char *what;
        Value business;
        int rows;
        bool readOnly;
        CaListCommands expected;
    };
    // A business of -5 disables every command. A Null business disables only create. A read-only
    // list keeps create and Excel. An empty list keeps only create.
    const Case cases[] = {
        {"editable list with rows", Value(1), 3, false, {true, true, true, true}},
        {"empty list", Value(1), 0, false, {true, false, false, false}},
        {"read-only list", Value(1), 3, true, {true, false, false, true}},
        {"business node (-5)", Value(-5), 0, false, {false, false, false, false}},
        {"no business", Value::null(), 2, false, {false, true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CaListCommands got = caListCommands(c.business, c.rows, c.readOnly);
        EXPECT_EQ(got.create, c.expected.create);
        EXPECT_EQ(got.edit, c.expected.edit);
        EXPECT_EQ(got.toGroup, c.expected.toGroup);
        EXPECT_EQ(got.excel, c.expected.excel);
    }

    struct Filter {
        QString filter, name;
        bool passes;
    };
    // Blank filters pass everything. Filters are trimmed and compared case-insensitively as
    // substrings, and ё matches Ё.
    const Filter filters[] = {
        {u"   "_s, u"ООО «Стройснаб»"_s, true},     {u"стройснаб"_s, u"ООО «Стройснаб»"_s, true},
        {u" снаб "_s, u"ООО «СТРОЙСНАБ»"_s, true},  {u"ооо «в"_s, u"ООО «Вектор»"_s, true},
        {u"Вектор"_s, u"ООО «Стройснаб»"_s, false}, {u"ё"_s, u"Ёлка"_s, true},
    };
    for (const Filter &c : filters)
        EXPECT_EQ(nameFilterPasses(c.filter, c.name), c.passes) << c.filter.toStdString();
    EXPECT_EQ(caListStatus(12), u"Всего контрагентов: 12"_s);
    EXPECT_EQ(reprListStatus(0), u"Всего представителей: 0"_s);

    const QString refused = u"Вы можете создавать контрагентов только в доступных вам группах."_s;
    // A restricted user is refused creation in the full list, passed as Null, and in GroupNone. A
    // real group, or an unrestricted user, gets no refusal.
    EXPECT_EQ(caCreateRefusal(true, Value::null()), refused) << "the full list";
    EXPECT_EQ(caCreateRefusal(true, Value(GroupNone)), refused);
    EXPECT_EQ(caCreateRefusal(true, Value(17)), std::nullopt);
    EXPECT_EQ(caCreateRefusal(false, Value::null()), std::nullopt);
}

TEST(CaRules, NavigatorShowsCounteragentsOrRepresentatives)
{
    struct Case {
        const char *what;
        std::optional<int> group;
        NavigatorView::Kind kind;
        Value business, listGroup, reprCa;
    };
    // navigatorView is always called with business 1. The group alone chooses the view: the full
    // list and all representatives pass a Null group, GroupUndefined becomes the representatives'
    // counteragent, and no group at all yields business -5.
    const Case cases[] = {
        {"a group", 12, NavigatorView::Counteragents, Value(1), Value(12), Value::null()},
        {"full list goes as Null", GroupFullList, NavigatorView::Counteragents, Value(1), Value::null(), Value::null()},
        {"without group", GroupNone, NavigatorView::Counteragents, Value(1), Value(GroupNone), Value::null()},
        {"all representatives", GroupAllRepr, NavigatorView::Representatives, Value(1), Value::null(), Value::null()},
        {"counteragent not defined", GroupUndefined, NavigatorView::Representatives, Value(1), Value::null(),
         Value(GroupUndefined)},
        {"a business node", std::nullopt, NavigatorView::Counteragents, Value(-5), Value(), Value::null()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const NavigatorView v = navigatorView(c.group, Value(1));
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.business, c.business);
        EXPECT_EQ(v.group, c.listGroup);
        EXPECT_EQ(v.reprCa, c.reprCa);
    }
}

// The counteragent record as "dsCAProp" delivers it, with one stored row.
void makeCaRecord(ClientDataSet &r)
{
    test::fillTable(r,
                    {f("id_ContrAgent", FieldType::Integer), f("Name", FieldType::String),
                     f("id_business", FieldType::Integer), f("id_CAGroup", FieldType::Integer),
                     f("isOwn", FieldType::Boolean), f("Disabled", FieldType::Boolean),
                     f("BusinessName", FieldType::String), f("CAGroupName", FieldType::String),
                     f("Id_Currency", FieldType::Integer), f("CurrencyName", FieldType::String),
                     f("Addr", FieldType::String), f("Descr", FieldType::String), f("ShowInRoot", FieldType::Boolean)},
                    {{7, u"ООО «Стройснаб»"_s, 1, 3, false, false, u"Вектор"_s, u"Поставщики"_s, 1, u"Рубль"_s,
                      Value::null(), u"Опт"_s, false}});
    // Merging makes the stored row the baseline that caDescribeChanges compares edits against.
    r.mergeChangeLog();
}

TEST(CaRules, CounteragentChecksChangesAndSaveArguments)
{
    // A name of only blanks is rejected with a message and a caption. Any non-blank name passes.
    EXPECT_EQ(caCheckName(u" \t"_s)->message, u"Не введено наименование"_s);
    EXPECT_EQ(caCheckName(u" \t"_s)->caption, u"Введены не все данные"_s);
    EXPECT_FALSE(caCheckName(u"Я"_s));
    EXPECT_EQ(caNameTakenCheck().caption, u"Такое название категории уже существует"_s);
    // A new counteragent, id -1, is captioned by its business name. An existing one is captioned
    // by its name and code.
    EXPECT_EQ(caCaption(-1, QString(), u"Вектор"_s), u"Новый контрагент - бизнес \"Вектор\""_s);
    EXPECT_EQ(caCaption(7, u"ООО «Стройснаб»"_s, QString()), u"ООО «Стройснаб», код 7"_s);

    struct Case {
        const char *what;
        QList<std::pair<const char16_t *, Value>> edits;
        bool comments, contacts;
        QStringList expected;
    };
    // In the first case Descr changes only by a trailing space and is not reported, so the
    // comparison ignores it. The comment and contact flags each add their own line, even without a
    // field change.
    const Case cases[] = {
        {"re-posted without a change", {{u"Name", u"ООО «Стройснаб»"_s}, {u"Descr", u"Опт "_s}}, false, false, {}},
        {"name and group",
         {{u"Name", u"ООО «Стройснаб-М»"_s}, {u"CAGroupName", u"Прочие"_s}},
         false,
         false,
         {u"изменено Наименование: \"ООО «Стройснаб»\" -> \"ООО «Стройснаб-М»\""_s,
          u"изменено Группа: \"Поставщики\" -> \"Прочие\""_s}},
        {"address and the detail lists",
         {{u"Addr", u"Москва"_s}},
         true,
         true,
         {u"изменено адрес"_s, u"изменены комментарии"_s, u"изменены контактные данные"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClientDataSet r;
        makeCaRecord(r);
        set(r, c.edits);
        const QStringList got = caDescribeChanges(r, c.comments, c.contacts);
        EXPECT_EQ(got, c.expected) << got.join(u'|').toStdString();
        // confirmChanges asks a question only when there is at least one change.
        EXPECT_EQ(confirmChanges(got).has_value(), !c.expected.isEmpty());
    }
    const auto question = confirmChanges({u"изменено адрес"_s});
    EXPECT_EQ(question->caption, u"Подтвердите изменения"_s);
    // The changes follow the heading, separated by CR LF.
    EXPECT_EQ(question->text, u"Были изменены следующие данные:\r\nизменено адрес"_s);

    ClientDataSet r;
    makeCaRecord(r);
    set(r, {{u"id_CAGroup", Value(GroupNone)}, {u"Addr", u"  \r\n"_s}, {u"Descr", u"  Опт "_s}});
    const QList<Value> add = caAddArgs(r, Value(2));
    // GroupNone and a whitespace-only address are sent as Null. Descr keeps its leading and
    // trailing spaces.
    EXPECT_EQ(add, (QList<Value>{u"ООО «Стройснаб»"_s, 2, Value::null(), false, 1, Value::null(), u"  Опт "_s, false}))
        << "no group and a blank address go as Null, other text as typed";
    const QList<Value> edit = caEditArgs(7, r);
    // Editing sends ten values, with the id passed in first. The GroupNone group is Null at index
    // 3, as when adding.
    EXPECT_EQ(edit.size(), 10);
    EXPECT_EQ(edit.at(0), Value(7));
    EXPECT_EQ(edit.at(2), Value(1));
    EXPECT_TRUE(edit.at(3).isNull());
}

TEST(CaRules, ContactsCommentsAndMail)
{
    struct Case {
        const char *what;
        TContact contact;
        std::optional<ContactControl> focus;
        QString message;
    };
    // A contact needs a person, and a phone or an e-mail. Blanks count as missing. Focus moves to
    // Person when there is no person, and to Phone when there is a person but no contact
    // information.
    const Case cases[] = {
        {"person and phone", {u"Иванов"_s, {}, u"123"_s, {}}, std::nullopt, {}},
        {"person and e-mail, no phone", {u"Иванов"_s, {}, u"  "_s, u"a@b.ru"_s}, std::nullopt, {}},
        {"person only",
         {u"Иванов"_s, u"Директор"_s, u" "_s, u" "_s},
         ContactControl::Phone,
         u"Не введена контактная информация"_s},
        {"no person", {u"  "_s, {}, u"123"_s, {}}, ContactControl::Person, u"Не введено контактное лицо"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = contactCheck(c.contact);
        EXPECT_EQ(got.has_value(), c.focus.has_value());
        if (got && c.focus) {
            EXPECT_EQ(got->focus, *c.focus);
            EXPECT_EQ(got->message, c.message);
        }
    }
    // The address is trimmed before it becomes a mailto link. A blank address gives an empty
    // string.
    EXPECT_EQ(contactMailUrl(u" office@example.ru "_s), u"mailto:office@example.ru"_s);
    EXPECT_EQ(contactMailUrl(u"  "_s), QString());

    // A comment made only of spaces and line breaks is refused.
    EXPECT_EQ(commentCheck(u" \r\n \n"_s), u"Не введен текст комментария. Пустые комментари добавлять нельзя."_s);
    EXPECT_FALSE(commentCheck(u" ok "_s));
    // The two flags map to types 0 and 1. With neither flag set the type is -1.
    EXPECT_EQ(commentType(true, false), 0);
    EXPECT_EQ(commentType(false, true), 1);
    EXPECT_EQ(commentType(false, false), -1);
}

TEST(CaRules, RepresentativesNamesChecksKeysAndArguments)
{
    const ReprNames legal{true, u"Филиал «Восток»"_s, u"Иванов"_s, {}, {}};
    const ReprNames person{false, u"Филиал"_s, u"Иванов"_s, u"Петр"_s, u"Ильич"_s};
    EXPECT_EQ(reprCaption(-1, legal), u"Новый представитель"_s);
    EXPECT_EQ(reprCaption(5, legal), u"Филиал «Восток», код 5"_s);
    // A natural person is captioned by last, first and middle name, with a space left before the
    // comma.
    EXPECT_EQ(reprCaption(5, person), u"Иванов Петр Ильич , код 5"_s);

    struct Case {
        const char *what;
        ReprNames names;
        std::optional<ReprControl> focus;
    };
    // A legal person needs a name. A natural person needs at least one personal name, and the
    // middle name alone is enough. Otherwise focus goes to LastName.
    const Case cases[] = {
        {"legal with name", legal, std::nullopt},
        {"legal without name", {true, u" "_s, u"Иванов"_s, {}, {}}, ReprControl::Name},
        {"natural with only the middle name", {false, {}, {}, {}, u"Ильич"_s}, std::nullopt},
        {"natural without names", {false, u"Филиал"_s, u" "_s, {}, u" "_s}, ReprControl::LastName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = reprCheck(c.names);
        EXPECT_EQ(got ? std::optional(got->focus) : std::nullopt, c.focus);
    }

    // Digits and Backspace are accepted. Letters and the minus sign are refused.
    EXPECT_TRUE(reprDigitKey(Qt::Key_7, u"7"_s));
    EXPECT_TRUE(reprDigitKey(Qt::Key_Backspace, QString()));
    EXPECT_FALSE(reprDigitKey(Qt::Key_A, u"a"_s));
    EXPECT_FALSE(reprDigitKey(Qt::Key_Minus, u"-"_s));

    // A legal person switched to natural: the name goes as Null, the personal names are sent.
    ClientDataSet r;
    test::fillTable(
        r,
        {f("Name", FieldType::String), f("Disabled", FieldType::Boolean), f("Addr", FieldType::String),
         f("Descr", FieldType::String), f("id_ContrAgent", FieldType::Integer), f("isJur", FieldType::Boolean),
         f("FirstName", FieldType::String), f("MiddleName", FieldType::String), f("LastName", FieldType::String),
         f("Id_Currency", FieldType::Integer), f("NeedSend", FieldType::Boolean), f("BIK", FieldType::String),
         f("Bank", FieldType::String), f("AccName", FieldType::String), f("CorAccNAme", FieldType::String),
         f("OKPO", FieldType::String), f("INN", FieldType::String), f("KPP", FieldType::String)},
        {{u"Филиал"_s, false, u" "_s, Value::null(), 4, true, u"Петр"_s, Value::null(), u"Иванов"_s, 1, true,
          u"044525225"_s, u"Банк"_s, Value::null(), Value::null(), Value::null(), u"7701"_s, Value::null()}});
    r.mergeChangeLog();
    // Right after the merge there is nothing to describe.
    EXPECT_TRUE(reprDescribeChanges(r).isEmpty());
    set(r, {{u"isJur", false}});
    const QList<Value> edit = reprEditArgs(9, r);
    ASSERT_EQ(edit.size(), 19);
    // The values are: id 9, counteragent 4, isJur false, and the name as Null because the person
    // is now natural. Then come the first name, a Null middle name and the last name.
    EXPECT_EQ(edit.mid(0, 7), (QList<Value>{9, 4, false, Value::null(), u"Петр"_s, Value::null(), u"Иванов"_s}));
    EXPECT_TRUE(edit.at(9).isNull()) << "a blank address";
    EXPECT_EQ(edit.at(17), Value(u"7701"_s));
    const QList<Value> add = reprAddArgs(r, Value(4), Value(2));
    ASSERT_EQ(add.size(), 19);
    // When a counteragent is given, the business at index 10 is Null. Only without a counteragent
    // is business 2 sent.
    EXPECT_TRUE(add.at(10).isNull()) << "no business with a counteragent";
    EXPECT_EQ(reprAddArgs(r, Value::null(), Value(2)).at(10), Value(2));
}

TEST(WarePropRules, ChecksInOrderAndFixedFieldsNotDescribed)
{
    int nameAsked = 0, codeAsked = 0;
    // Resets both counters, then runs the validation with two callbacks: one for whether the name
    // is taken and one for which item owns the code. The code callback also checks that it
    // receives the code already trimmed.
    const auto check = [&](const WareInput &in, int self, bool taken, Value owner) {
        nameAsked = codeAsked = 0;
        return wareValidate(
            in, self,
            [&] {
                ++nameAsked;
                return taken;
            },
            [&](const QString &code) {
                ++codeAsked;
                EXPECT_EQ(code, code.trimmed());
                return owner;
            });
    };
    const WareInput good{true, Value(4), u"Молоток"_s, u"46000"_s, u"Штука"_s};
    struct Case {
        const char *what;
        WareInput in;
        int self;
        bool taken;
        Value owner;
        std::optional<WareControl> focus;
        QString message;
    };
    // The checks run in this order: category, blank name, taken name, code owner, measure. A code
    // owned by the item itself (owner 9, self 9) passes. The message quotes the code as typed,
    // hence the double space.
    const Case cases[] = {
        {"complete", good, -1, false, Value(-1), std::nullopt, {}},
        {"no category",
         {true, Value::null(), u"Молоток"_s, {}, u"Штука"_s},
         -1,
         false,
         Value(-1),
         WareControl::Category,
         u"Не выбрана категория товара"_s},
        {"blank name",
         {true, Value(4), u"  "_s, {}, u"Штука"_s},
         -1,
         false,
         Value(-1),
         WareControl::Name,
         u"Не выбрано наименование"_s},
        {"name taken", good, -1, true, Value(-1), WareControl::Name, u"Такое название уже существует. Измените его"_s},
        {"another item's code",
         {false, Value(4), u"Молоток"_s, u" 46000"_s, u"Штука"_s},
         9,
         false,
         Value(3),
         WareControl::Code,
         u"Код  46000 уже используется! Введите уникальный код."_s},
        {"its own code", {false, Value(4), u"Молоток"_s, u"46000"_s, u"Штука"_s}, 9, false, Value(9), std::nullopt, {}},
        {"no measure",
         {true, Value(4), u"Молоток"_s, {}, u" "_s},
         -1,
         false,
         Value(-1),
         WareControl::Measure,
         u"Не выбрана единица измерения"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = check(c.in, c.self, c.taken, c.owner);
        EXPECT_EQ(got ? std::optional(got->focus) : std::nullopt, c.focus);
        if (got && c.focus)
            EXPECT_EQ(got->message, c.message);
    }
    // A code made only of blanks never reaches the owner lookup.
    check({true, Value(4), u"Молоток"_s, u"   "_s, u"Штука"_s}, -1, false, Value(3));
    EXPECT_EQ(codeAsked, 0) << "a code of blanks skips the code check";
    // A blank name fails before the name-taken callback is asked, even though the callback would
    // report the name as taken.
    check({true, Value(4), u" "_s, u"1"_s, u"Штука"_s}, -1, true, Value(3));
    EXPECT_EQ(nameAsked, 0) << "a blank name is not sent to the server";

    EXPECT_EQ(wareCaption(-1, {}), u"Новый товар"_s);
    EXPECT_EQ(wareCaption(5, u"Молоток"_s), u"Товар: Молоток"_s);

    ClientDataSet r;
    test::fillTable(r,
                    {f("id_Goods", FieldType::Integer), f("id_Ctg_Goods", FieldType::Integer),
                     f("Name", FieldType::String), f("ShortName", FieldType::String), f("BarCode", FieldType::String),
                     f("Disabled", FieldType::Boolean), f("id_Measure", FieldType::Integer),
                     f("MeasureName", FieldType::String), f("GTD", FieldType::String), f("Country", FieldType::String),
                     f("DocNomCode", FieldType::String), f("DocPriceCode", FieldType::String),
                     f("DocArt", FieldType::String), f("DocNumber", FieldType::String)},
                    {{5, 4, u"Молоток"_s, u"М"_s, Value::null(), false, 1, u"Штука"_s, Value::null(), u"Китай"_s,
                      Value::null(), Value::null(), Value::null(), Value::null()}});
    r.mergeChangeLog();
    set(r, {{u"Country", u"Германия"_s}});
    // Only Country changed after the merge, so it is the only change described.
    EXPECT_EQ(wareDescribeChanges(r), QStringList{u"изменено Страна: \"Китай\" -> \"Германия\""_s});
    const QList<Value> edit = wareEditArgs(5, r, Value(4));
    ASSERT_EQ(edit.size(), 14);
    // The edit starts with 0, then the goods id 5, the category 4 and the name. The measure id is
    // at index 7 and the country at index 9.
    EXPECT_EQ(edit.mid(0, 4), (QList<Value>{0, 5, 4, u"Молоток"_s}));
    EXPECT_EQ(edit.at(7), Value(1)) << "the measure";
    EXPECT_EQ(edit.at(9), Value(u"Германия"_s));
    // Passing GroupUndefined as the category sends Null at index 1.
    EXPECT_TRUE(wareAddArgs(r, Value(GroupUndefined)).at(1).isNull()) << "-13 is no category";
}

} // namespace
