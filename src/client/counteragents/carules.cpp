/*
 * Pure rules behind the counteragent, contact, comment and representative windows. They map a
 * list's state to its enabled commands, and a navigator selection to the filter values to load.
 * They map a dialog's fields to the first failed check with its focus control, and a record to its
 * change lines and to the ordered argument lists of the server's add and edit calls. The functions
 * take plain values or a record and return answers for the frames to show. Blank text is turned
 * into Null before it is sent, and Null or negative group ids go as Null.
 */
#include "carules.h"

#include "codes.h"
#include "common/foMyFuncDs.h"

namespace vl {

namespace {

// Passed to every DescribeFieldChange call in this file.
const QString kNumberFormat = QStringLiteral("0.##");

// Blank text goes to the server as Null; other text as typed.
Value textOrNull(const Value &v)
{
    // Text of spaces only, such as "   ", is also sent as Null; text with content is sent
    // untrimmed.
    return v.isNullOrEmpty() || v.toString().trimmed().isEmpty() ? Value::null() : Value(v.toString());
}

} // namespace

CaListCommands caListCommands(const Value &business, int rows, bool readOnly)
{
    CaListCommands c;
    // Creating needs a business: Null, empty or a negative id such as the -5 of a business node
    // disables it, while 0 still enables it.
    c.create = !business.isNullOrEmpty() && business.toInt() >= 0;
    c.excel = rows > 0;
    // Edit and "to group" need rows and a writable list, but Excel export needs only rows.
    c.edit = rows > 0 && !readOnly;
    c.toGroup = rows > 0 && !readOnly;
    return c;
}

QString caListStatus(int rows)
{
    return QStringLiteral("Всего контрагентов: %1").arg(rows);
}

QString reprListStatus(int rows)
{
    return QStringLiteral("Всего представителей: %1").arg(rows);
}

bool nameFilterPasses(const QString &filter, const QString &name)
{
    // The filter is trimmed and upper-cased once; the name is only upper-cased, so " ооо " matches
    // "ООО Стройснаб".
    const QString needle = filter.trimmed().toUpper();
    return needle.isEmpty() || name.toUpper().contains(needle);
}

std::optional<QString> caCreateRefusal(bool restricted, const Value &group)
{
    // Only restricted users are checked; Null and any group id of 0 or below count as outside
    // their groups, so group 5 passes and -1 is refused.
    if (restricted && (group.isNullOrEmpty() || group.toInt() <= 0))
        return QStringLiteral("Вы можете создавать контрагентов только в доступных вам группах.");
    return std::nullopt;
}

NavigatorView navigatorView(std::optional<int> groupId, const Value &nodeBusiness)
{
    NavigatorView v;
    // With no group node selected, the view stays a counteragent view with the business -5 and an
    // unassigned group.
    if (!groupId) {
        v.business = Value(-5); // a business node lists nothing
        v.group = Value();      // unassigned
        return v;
    }
    v.business = nodeBusiness;
    // These two pseudo-groups switch to representatives. GroupAllRepr clears the counteragent
    // filter, and GroupUndefined passes its own id as the filter.
    if (*groupId == GroupAllRepr || *groupId == GroupUndefined) {
        v.kind = NavigatorView::Representatives;
        v.reprCa = *groupId == GroupAllRepr ? Value::null() : Value(GroupUndefined);
        return v;
    }
    // Any other node filters counteragents by its id, except GroupFullList, which clears the group
    // filter.
    v.group = *groupId == GroupFullList ? Value::null() : Value(*groupId);
    return v;
}

std::optional<Check<CaControl>> caCheckName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return Check<CaControl>{CaControl::Name, QStringLiteral("Не введено наименование")};
    return std::nullopt;
}

Check<CaControl> caNameTakenCheck()
{
    // The third string replaces the default "Введены не все данные" caption.
    return {CaControl::Name, QStringLiteral("Контрагент с таким названием уже существует. Измените его"),
            QStringLiteral("Такое название категории уже существует")};
}

QString caCaption(int id, const QString &name, const QString &businessName)
{
    if (id < 0)
        return QStringLiteral("Новый контрагент - бизнес \"%1\"").arg(businessName);
    return QStringLiteral("%1, код %2").arg(name).arg(id);
}

QStringList caDescribeChanges(const ClientDataSet &record, bool commentsChanged, bool contactsChanged)
{
    struct Line {
        const char16_t *field, *label;
        bool detailed;
    };
    // The table order is the order of the output lines, and each entry's detailed flag goes to
    // DescribeFieldChange as is.
    static const Line lines[] = {
        {u"Name", u"Наименование", true},
        {u"Disabled", u"Заблокировать", false},
        {u"ShowInRoot", u"Отображать в первом уровне баланса", false},
        {u"CurrencyName", u"Валюта", true},
        {u"BusinessName", u"Бизнес", true},
        {u"CAGroupName", u"Группа", true},
        {u"Addr", u"адрес", false},
        {u"Descr", u"описание", false},
    };
    QStringList out;
    for (const Line &l : lines)
        DescribeFieldChange(record, QString::fromUtf16(l.field), QString::fromUtf16(l.label), kNumberFormat, l.detailed,
                            out);
    // The two summary lines always come after all field lines, comments first.
    if (commentsChanged)
        out << QStringLiteral("изменены комментарии");
    if (contactsChanged)
        out << QStringLiteral("изменены контактные данные");
    return out;
}

std::optional<MessageRequest> confirmChanges(const QStringList &lines)
{
    // Without changed lines no question is built at all; when there is one, its default button is
    // Yes.
    if (lines.isEmpty())
        return std::nullopt;
    return yesNoQuestion(QStringLiteral("Были изменены следующие данные:\r\n") + lines.join(QStringLiteral("\r\n")),
                         QStringLiteral("Подтвердите изменения"), QMessageBox::Question, QMessageBox::Yes);
}

namespace {

Value groupArg(const Value &group)
{
    // Null, empty or negative ids, such as the -1 a group selector starts with, are sent as Null;
    // 0 and positive ids pass as given.
    return group.isNullOrEmpty() || group.toInt() < 0 ? Value::null() : group;
}

} // namespace

QList<Value> caAddArgs(const ClientDataSet &r, const Value &business)
{
    // The list order is the server method's parameter order; isOwn and ShowInRoot are converted to
    // bool.
    return {r.value(u"Name"),
            business,
            groupArg(r.value(u"id_CAGroup")),
            r.value(u"isOwn").toBool(),
            r.value(u"Id_Currency"),
            textOrNull(r.value(u"Addr")),
            textOrNull(r.value(u"Descr")),
            r.value(u"ShowInRoot").toBool()};
}

QList<Value> caEditArgs(int id, const ClientDataSet &r)
{
    // Same fields as caAddArgs with id in front and Disabled after isOwn; the business here is the
    // record's own id_business, not a caller argument.
    return {id,
            r.value(u"Name"),
            r.value(u"id_business"),
            groupArg(r.value(u"id_CAGroup")),
            r.value(u"isOwn").toBool(),
            r.value(u"Disabled").toBool(),
            r.value(u"Id_Currency"),
            textOrNull(r.value(u"Addr")),
            textOrNull(r.value(u"Descr")),
            r.value(u"ShowInRoot").toBool()};
}

std::optional<Check<ContactControl>> contactCheck(const TContact &c)
{
    // The person is checked first. After that a phone alone suffices, and so does an email alone;
    // only when both are blank does the focus go to the Phone control.
    if (c.FIO.trimmed().isEmpty())
        return Check<ContactControl>{ContactControl::Person, QStringLiteral("Не введено контактное лицо")};
    if (!c.Phone.trimmed().isEmpty())
        return std::nullopt;
    if (c.email.trimmed().isEmpty())
        return Check<ContactControl>{ContactControl::Phone, QStringLiteral("Не введена контактная информация")};
    return std::nullopt;
}

QString contactMailUrl(const QString &email)
{
    const QString address = email.trimmed();
    return address.isEmpty() ? QString() : QStringLiteral("mailto:") + address;
}

std::optional<QString> commentCheck(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Не введен текст комментария. Пустые комментари добавлять нельзя.");
    return std::nullopt;
}

int commentType(bool undefinedChecked, bool positiveChecked)
{
    // "Undefined" overrides the other buttons and gives 0; otherwise positive gives 1 and negative
    // gives -1.
    if (undefinedChecked)
        return 0;
    return positiveChecked ? 1 : -1;
}

QString reprDisplayName(const ReprNames &n)
{
    if (n.jur)
        return n.name;
    return n.lastName + u' ' + n.firstName + u' ' + n.middleName + u' ';
}

QString reprCaption(int id, const ReprNames &n)
{
    if (id < 0)
        return QStringLiteral("Новый представитель");
    return reprDisplayName(n) + QStringLiteral(", код ") + QString::number(id);
}

std::optional<Check<ReprControl>> reprCheck(const ReprNames &n)
{
    // A legal person needs a name. A natural person needs at least one of the three name parts,
    // and the focus then goes to LastName.
    if (n.jur) {
        if (n.name.trimmed().isEmpty())
            return Check<ReprControl>{ReprControl::Name, QStringLiteral("Не введено наименование")};
        return std::nullopt;
    }
    if (n.lastName.trimmed().isEmpty() && n.firstName.trimmed().isEmpty() && n.middleName.trimmed().isEmpty())
        return Check<ReprControl>{
            ReprControl::LastName,
            QStringLiteral("Не введены фамилия, имя и отчество. Заполните хотя бы одно из этих полей.")};
    return std::nullopt;
}

bool reprDigitKey(int key, const QString &text)
{
    // Backspace passes whatever its text. Any other key must carry exactly one ASCII digit, so the
    // text "12" or "a" fails.
    if (key == Qt::Key_Backspace)
        return true;
    return text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
}

QStringList reprDescribeChanges(const ClientDataSet &record)
{
    // Only Name is described in detail; Disabled, Addr and Descr are passed with detailed false.
    QStringList out;
    DescribeFieldChange(record, QStringLiteral("Name"), QStringLiteral("Наименование"), kNumberFormat, true, out);
    DescribeFieldChange(record, QStringLiteral("Disabled"), QStringLiteral("Заблокировать"), kNumberFormat, false, out);
    DescribeFieldChange(record, QStringLiteral("Addr"), QStringLiteral("адрес"), kNumberFormat, false, out);
    DescribeFieldChange(record, QStringLiteral("Descr"), QStringLiteral("описание"), kNumberFormat, false, out);
    return out;
}

namespace {

// isJur, Name, FirstName, MiddleName, LastName, Id_Currency, Disabled, Addr, Descr
QList<Value> reprPerson(const ClientDataSet &r)
{
    const bool jur = r.value(u"isJur").toBool();
    // The record may still hold text in the other kind's name fields. Only the fields of the
    // record's own kind are sent; the rest go as Null.
    const auto only = [&](bool keep, QStringView field) { return keep ? r.value(field) : Value::null(); };
    return {jur,
            only(jur, u"Name"),
            only(!jur, u"FirstName"),
            only(!jur, u"MiddleName"),
            only(!jur, u"LastName"),
            r.value(u"Id_Currency"),
            r.value(u"Disabled").toBool(),
            textOrNull(r.value(u"Addr")),
            textOrNull(r.value(u"Descr"))};
}

// NeedSend, BIK, Bank, AccName, CorAccNAme, OKPO, INN, KPP
QList<Value> reprBank(const ClientDataSet &r)
{
    // Bank fields are sent as stored, with no Null conversion for blanks; only NeedSend is
    // converted to bool.
    return {r.value(u"NeedSend").toBool(), r.value(u"BIK"),  r.value(u"Bank"), r.value(u"AccName"),
            r.value(u"CorAccNAme"),        r.value(u"OKPO"), r.value(u"INN"),  r.value(u"KPP")};
}

} // namespace

QList<Value> reprAddArgs(const ClientDataSet &record, const Value &counteragent, const Value &business)
{
    QList<Value> args{counteragent};
    args << reprPerson(record);
    // The id_Bsn slot follows the person block: it carries the business only when the counteragent
    // is Null or empty, and is Null otherwise.
    args << (counteragent.isNullOrEmpty() ? business : Value::null());
    args << reprBank(record);
    return args;
}

QList<Value> reprEditArgs(int id, const ClientDataSet &record)
{
    // Edit uses the record's own id_ContrAgent and has no business slot; the person and bank
    // blocks are the same as for adding.
    QList<Value> args{id, record.value(u"id_ContrAgent")};
    args << reprPerson(record);
    args << reprBank(record);
    return args;
}

} // namespace vl
