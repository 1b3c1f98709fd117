#pragma once

// Rules of the counteragent windows apart from their widgets: what the list and the navigator
// enable and load, the checks of the counteragent, contact, comment and representative dialogs
// with the control to focus and the message, their change descriptions, and the arguments of the
// server's save methods. The frames read their controls into records, ask these and show the
// answers.

#include "common/messageservice.h"
#include "dataset.h"
#include "value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vl {

// --- counteragent list and navigator ---------------------------------------------------------

struct CaListCommands {
    bool create = false;  // "Создать"
    bool edit = false;    // "Редактировать" (double click)
    bool toGroup = false; // "Поместить в группу"
    bool excel = false;   // "Экспортировать в Excel"
};
// By the list's business (Null counts as none), its row count and the read-only flag.
CaListCommands caListCommands(const Value &business, int rows, bool readOnly);
// "Всего контрагентов: 12"; "Всего представителей: 3".
QString caListStatus(int rows);
QString reprListStatus(int rows);
// The name filter of the lists: the trimmed text anywhere in the name, case ignored; blank
// passes every row.
bool nameFilterPasses(const QString &filter, const QString &name);
// "Создать" of a restricted user outside a group of his (group Null, or a special node): the
// refusal; nothing for the others.
std::optional<QString> caCreateRefusal(bool restricted, const Value &group);

// What a selection in the navigator's group tree shows.
struct NavigatorView {
    enum Kind { Counteragents, Representatives } kind = Counteragents;
    Value business = Value::null();
    Value group = Value::null();  // Counteragents: "@id_CAGroup" (Null: full list)
    Value reprCa = Value::null(); // Representatives: "@id_ContrAgent" (Null all, -13 none)
};
// groupId: the selected group node's id, or nullopt when the node is not a group node (a
// business node, or none).
NavigatorView navigatorView(std::optional<int> groupId, const Value &nodeBusiness);

// --- counteragent dialog ------------------------------------------------------------------------

// A failed check: the message box and the control that gets the focus.
template <class Control>
struct Check {
    Control focus;
    QString message;
    QString caption = QStringLiteral("Введены не все данные");
};

enum class CaControl { Name };
// The first failing check of the counteragent's name; `nameTaken` is the server's answer
// (UN_Check_CA_ContrAgent returned -1), asked only when the name is not blank.
std::optional<Check<CaControl>> caCheckName(const QString &name);
Check<CaControl> caNameTakenCheck();

// "Новый контрагент - бизнес "Вектор"" or "ООО «Стройснаб», код 12".
QString caCaption(int id, const QString &name, const QString &businessName);
// The change lines of an existing counteragent's record (fields whose trimmed text changed),
// then "изменены комментарии" and "изменены контактные данные" as those lists have changes.
QStringList caDescribeChanges(const ClientDataSet &record, bool commentsChanged, bool contactsChanged);
// "Подтвердите изменения" with "Были изменены следующие данные:\r\n" and the lines; none for no
// lines.
std::optional<MessageRequest> confirmChanges(const QStringList &lines);

// ContrAgentAdd (Name, id_business, id_CAGroup, isOwn, Id_Currency, Addr, Descr, ShowInRoot)
// from the record: a negative group goes as Null, blank address and description as Null.
QList<Value> caAddArgs(const ClientDataSet &record, const Value &business);
// ContrAgentEdit (id, Name, id_business, id_CAGroup, isOwn, Disabled, Id_Currency, Addr, Descr,
// ShowInRoot).
QList<Value> caEditArgs(int id, const ClientDataSet &record);

// --- contacts and comments ------------------------------------------------------------------------

struct TContact {
    QString FIO, Post, Phone, email;
    bool operator==(const TContact &) const = default;
};
enum class ContactControl { Person, Phone };
std::optional<Check<ContactControl>> contactCheck(const TContact &c);
// "mailto:" and the trimmed address; empty for a blank one.
QString contactMailUrl(const QString &email);

// A comment consisting only of blanks and line breaks is refused with this.
std::optional<QString> commentCheck(const QString &text);
// The result type of the comment dialog's radio buttons.
int commentType(bool undefinedChecked, bool positiveChecked);

// --- representatives ----------------------------------------------------------------------------

struct ReprNames {
    bool jur = true;
    QString name, lastName, firstName, middleName;
};
// A legal person's "Name"; a natural person's "Фамилия Имя Отчество " as the dialog's title
// shows it (each part followed by a blank).
QString reprDisplayName(const ReprNames &n);
// "Новый представитель" or the display name + ", код " + id.
QString reprCaption(int id, const ReprNames &n);
enum class ReprControl { Name, LastName };
std::optional<Check<ReprControl>> reprCheck(const ReprNames &n);
// Keys of the bank detail edits: digits and Backspace pass, anything else is swallowed.
bool reprDigitKey(int key, const QString &text);
QStringList reprDescribeChanges(const ClientDataSet &record);
// ReprAdd (id_ContrAgent, isJur, Name, FirstName, MiddleName, LastName, Id_Currency, Disabled,
// Addr, Descr, id_Bsn, NeedSend, BIK, Bank, AccName, CorAccNAme, OKPO, INN, KPP): the names of
// the other kind of person and blank address and description go as Null; id_Bsn is Null with a
// counteragent.
QList<Value> reprAddArgs(const ClientDataSet &record, const Value &counteragent, const Value &business);
// ReprEdit (id_Repr, id_ContrAgent, isJur, Name, ... as ReprAdd without id_Bsn).
QList<Value> reprEditArgs(int id, const ClientDataSet &record);

} // namespace vl
