/*
 * Holds the widget-free rules of the financial, offset and empty operation editors. Each rule
 * works on the operation's ClientDataSet. prepareRecord makes a just-opened record fit its mode.
 * The apply functions write a selector's choice, wrapping each write in edit and post. The
 * validate functions return the first failing check together with the control to focus. The
 * describe functions turn changed fields into lines through DescribeFieldChange. The dialog rules
 * derive the title, the read-only decision and the message requests from kind, number and mode.
 */
#include "moneyoperrules.h"

#include "common/foMyFuncDs.h"

namespace vl {

namespace {

// Thrown when a selector hands back an object of a kind the field cannot hold.
const QString kWrongKind = QStringLiteral("Неверный тип возвращаемого значения");
// Number format passed to every change description.
const QString kNumberFormat = QStringLiteral("0.##");

// Blank means null or empty, or text that is only whitespace such as "  ".
bool isBlank(const Value &v)
{
    return v.isNullOrEmpty() || v.toString().trimmed().isEmpty();
}

bool isSet(const ClientDataSet &ds, QStringView field)
{
    return !ds.value(field).isNullOrEmpty();
}

// Returns an empty selection when the field is unset, so the selector opens with nothing
// preselected. Otherwise it carries the id, the given kind and the record's business.
TSelectedObj selected(const ClientDataSet &oper, QStringView field, LCKind kind)
{
    TSelectedObj sel;
    if (isSet(oper, field)) {
        sel.id = oper.value(field);
        sel.Kind = quint8(kind);
        sel.id_business = oper.value(u"id_business");
    }
    return sel;
}

// Objects of the other side belong to the old business when the business changes.
void clearOtherSide(ClientDataSet &oper)
{
    // Clears the other side's ids and their display names in one pass.
    for (const auto *f :
         {u"id_Repr", u"id_Warehouse_Ext", u"id_Manufact_Ext", u"ReprName", u"id_Acc_Ext", u"ContrAgentName"})
        oper.setValue(f, Value::null());
}

// Both representative kinds are accepted wherever a representative is expected.
bool isRepresentative(int kind)
{
    return kind == LCRepresentative || kind == LCListedRepr;
}

// One field to describe: its record field, its caption, and whether its change is described in
// detail.
struct Described {
    const char16_t *field;
    const char16_t *caption;
    bool detailed = true;
};

// Each field appends its change, if any, to the list in the order given.
QStringList describe(const ClientDataSet &oper, std::initializer_list<Described> fields)
{
    QStringList changes;
    for (const Described &d : fields)
        DescribeFieldChange(oper, QString::fromUtf16(d.field), QString::fromUtf16(d.caption), kNumberFormat, d.detailed,
                            changes);
    return changes;
}

} // namespace

bool OperDialogRules::isNew(int number, const OperMode &mode)
{
    // A record counts as new when the number is the new-record id, or when it is a copy or a
    // correction of an existing one.
    return number == NewRecordId || mode.correction || mode.copy;
}

bool OperDialogRules::readOnlyByRights(int kind, int number, const OperMode &mode,
                                       const std::function<bool(int)> &hasRight)
{
    // All of these must hold: the kind has a right, it is not the empty kind, the record is not
    // new, the user lacks the kind's right, and the user has the archive right. A user with only
    // the archive right opening an existing offset gets read-only; without the archive right the
    // answer is false.
    const int right = operKindRight(kind);
    return right != 0 && kind != OperEmpty && !isNew(number, mode) && !hasRight(right) && hasRight(RightArchive);
}

QString OperDialogRules::dialogTitle(int kind, int number, const OperMode &mode, bool readOnly)
{
    QString title;
    const bool fresh = isNew(number, mode);
    // Any kind other than financial or offset gets the empty operation's title.
    switch (kind) {
    case OperFin:
        title = fresh ? QStringLiteral("Создание финансовой операции") : QStringLiteral("Финансовая операция №");
        break;
    case OperOffset: title = fresh ? QStringLiteral("Создание взаимозачета") : QStringLiteral("Взаимозачет №"); break;
    default: title = fresh ? QStringLiteral("Создание пустой операции") : QStringLiteral("Пустая операция №"); break;
    }
    // Only existing records show their number, as in "Взаимозачет №57", with ", только чтение"
    // appended when read-only.
    if (!fresh)
        title += QString::number(number);
    if (readOnly)
        title += QStringLiteral(", только чтение");
    return title;
}

MessageRequest OperDialogRules::checkMessage(const OperCheck &check)
{
    // The check's message under a fixed caption, with the critical icon and Ok as the only button.
    return {check.message, QStringLiteral("Введены не все данные"), QMessageBox::Critical, QMessageBox::Ok,
            QMessageBox::NoButton};
}

std::optional<MessageRequest> OperDialogRules::confirmChanges(const QStringList &changes)
{
    // An empty list asks nothing, so the caller can save at once.
    if (changes.isEmpty())
        return std::nullopt;
    // The change lines are joined with CRLF under a heading line.
    return yesNoQuestion(QStringLiteral("Были изменены следующие данные:\r\n") + changes.join(QStringLiteral("\r\n")),
                         QStringLiteral("Подтвердите изменения"), QMessageBox::Question, QMessageBox::Yes);
}

int MoneyOperRules::prepareRecord(ClientDataSet &oper, int kind, int number, const OperMode &mode, const Value &idUser)
{
    // For a new record the dataset has no row; edit inserts one, which gets the correction flag,
    // the creator and the kind.
    if (number == NewRecordId) {
        oper.edit(); // inserts the one record
        oper.setValue(u"Correct", mode.correction);
        if (kind == OperFin)
            oper.setValue(u"is_Mirr", Value::null());
        oper.setValue(u"id_UserCreator", idUser);
        oper.setValue(u"OperVid", kind);
        oper.post();
        return NewRecordId;
    }
    // An existing number whose record was not found is an error.
    if (oper.isEmpty())
        throw Error(QStringLiteral("Операция №%1 не найдена").arg(number));
    // Plain opening leaves the record untouched and keeps its number.
    if (!mode.copy && !mode.correction)
        return number;
    // A copy or a correction drops the creator name and the local date, takes the new creator and
    // the correction flag, and keeps every other field. Returning NewRecordId makes the editor
    // save it as a new record.
    oper.edit();
    oper.setValue(u"Correct", mode.correction);
    oper.setValue(u"CreatorFIO", Value::null());
    oper.setValue(u"id_UserCreator", idUser);
    oper.setValue(u"DateLocal", Value::null());
    oper.post();
    return NewRecordId;
}

quint16 MoneyOperRules::finOtherKinds()
{
    // Bitmask of the kinds the financial other-side selector offers.
    return lcKindBit(LCRepresentative) | lcKindBit(LCAccount);
}

TSelectedObj MoneyOperRules::currentAccount(const ClientDataSet &oper)
{
    return selected(oper, u"id_Acc", LCAccount);
}

TSelectedObj MoneyOperRules::currentFinOther(const ClientDataSet &oper)
{
    // When both are set, the representative is the one preselected.
    return isSet(oper, u"id_Repr") ? selected(oper, u"id_Repr", LCRepresentative)
                                   : selected(oper, u"id_Acc_Ext", LCAccount);
}

bool MoneyOperRules::applyAccount(ClientDataSet &oper, const TSelectedObj &sel)
{
    // A wrong kind throws before the record enters edit.
    if (sel.Kind != LCAccount)
        throw Error(kWrongKind);
    oper.edit();
    // The business is compared before it is overwritten. When it differs, the other side is
    // cleared, because it belonged to the old business, and true tells the caller.
    const bool otherBusiness = Value::compare(sel.id_business, oper.value(u"id_business")) != 0;
    if (otherBusiness)
        clearOtherSide(oper);
    oper.setValue(u"id_business", sel.id_business);
    oper.setValue(u"BusinessName", sel.BsnName);
    oper.setValue(u"id_Acc", sel.id);
    oper.setValue(u"SrcName", sel.Name);
    oper.post();
    return otherBusiness;
}

void MoneyOperRules::applyFinOther(ClientDataSet &oper, const TSelectedObj &sel)
{
    if (sel.Kind != LCAccount && !isRepresentative(sel.Kind))
        throw Error(kWrongKind);
    oper.edit();
    // Both ids are cleared first, so exactly one of account or representative holds the choice.
    // Only a representative brings a contractor name.
    oper.setValue(u"id_Acc_Ext", Value::null());
    oper.setValue(u"id_Repr", Value::null());
    oper.setValue(sel.Kind == LCAccount ? u"id_Acc_Ext" : u"id_Repr", sel.id);
    oper.setValue(u"ReprName", sel.Name);
    oper.setValue(u"ContrAgentName", sel.Kind == LCAccount ? Value::null() : Value(sel.CAName));
    oper.post();
}

TSelectedObj MoneyOperRules::currentRepresentative(const ClientDataSet &oper)
{
    return selected(oper, u"id_Repr", LCRepresentative);
}

bool MoneyOperRules::applyRepresentative(ClientDataSet &oper, const TSelectedObj &sel)
{
    // Same flow as applyAccount, but the representative sets the business.
    if (!isRepresentative(sel.Kind))
        throw Error(kWrongKind);
    oper.edit();
    const bool otherBusiness = Value::compare(sel.id_business, oper.value(u"id_business")) != 0;
    if (otherBusiness)
        clearOtherSide(oper);
    oper.setValue(u"id_business", sel.id_business);
    oper.setValue(u"BusinessName", sel.BsnName);
    oper.setValue(u"id_Repr", sel.id);
    oper.setValue(u"ReprName", sel.Name);
    oper.setValue(u"ContrAgentName", sel.CAName);
    oper.post();
    return otherBusiness;
}

std::optional<OperCheck> MoneyOperRules::validateFin(const ClientDataSet &oper, bool otherCurrency,
                                                     const QString &sysSumText, const QString &sysCurrencyText)
{
    using C = OperControl;
    // Checks run in a fixed order, and the first failure is returned with the control to focus.
    if (!isSet(oper, u"OperTypeIn"))
        return OperCheck{C::Direction, QStringLiteral("Не выбран тип операции")};
    if (isBlank(oper.value(u"SrcName")))
        return OperCheck{C::OwnObject, QStringLiteral("Не введен счет")};
    if (isBlank(oper.value(u"ReprName")))
        return OperCheck{C::OtherObject, QStringLiteral("Не введен получатель")};
    // Money always has a currency, even a sum of nothing.
    if (!isSet(oper, u"Id_CurrencyOper"))
        return OperCheck{C::OperCurrency, QStringLiteral("Не выбрана валюта расчета")};
    // In another currency, the offset sum and currency are checked from the controls' texts, not
    // from the record.
    if (otherCurrency) {
        if (sysSumText.trimmed().isEmpty())
            return OperCheck{C::SysSum, QStringLiteral("Не введена сумма")};
        if (sysCurrencyText.trimmed().isEmpty())
            return OperCheck{C::SysCurrency, QStringLiteral("Не выбрана зачетная валюта")};
    }
    return std::nullopt;
}

std::optional<OperCheck> MoneyOperRules::validateOffset(const ClientDataSet &oper)
{
    using C = OperControl;
    if (!isSet(oper, u"OperTypeIn"))
        return OperCheck{C::Direction, QStringLiteral("Не выбран тип операции")};
    if (isBlank(oper.value(u"ReprName")))
        return OperCheck{C::OtherObject, QStringLiteral("Не введен получатель")};
    // An offset needs a currency only when it has a sum: with no sum and no currency the check
    // passes.
    if (!isSet(oper, u"Id_CurrencyOper") && isSet(oper, u"PriceOper"))
        return OperCheck{C::OperCurrency, QStringLiteral("Не выбрана валюта расчета")};
    return std::nullopt;
}

// The editors write the currencies' short names; the full name of the operation currency never
// changes in them.
QStringList MoneyOperRules::describeFin(const ClientDataSet &oper, bool otherCurrency)
{
    // Main fields first, then the offset-currency fields only when settled in another currency,
    // then the distributions and Koeff, which is described without detail.
    QStringList changes = describe(oper, {{u"Correct", u"Коррекция"},
                                          {u"SrcName", u"Счет"},
                                          {u"ReprName", u"Получатель"},
                                          {u"BusinessName", u"Бизнес"},
                                          {u"PriceOper", u"Сумма"},
                                          {u"CurrencyOperShortName", u"Валюта"}});
    if (otherCurrency)
        changes += describe(oper, {{u"SummSys", u"Зачетная сумма"}, {u"CurrencySysName", u"Зачетная валюта"}});
    changes += describe(oper, {{u"FormalDistribName", u"Формальное распределение"},
                               {u"FuncDistribName", u"Функциональное распределение"},
                               {u"Koeff", u"Суть операции", false}});
    return changes;
}

QStringList MoneyOperRules::describeOffset(const ClientDataSet &oper)
{
    return describe(oper, {{u"Correct", u"Коррекция"},
                           {u"BusinessName", u"Бизнес"},
                           {u"PriceOper", u"Сумма"},
                           {u"CurrencyOperShortName", u"Валюта"},
                           {u"FormalDistribName", u"Формальное распределение"},
                           {u"FuncDistribName", u"Функциональное распределение"},
                           {u"Koeff", u"Суть операции", false}});
}

void EmptyOperRules::prepareRecord(ClientDataSet &oper, int number, const Value &idUser)
{
    // An existing number only needs its record; the empty operation has no copy or correction mode
    // here.
    if (number != NewRecordId) {
        if (oper.isEmpty())
            throw Error(QStringLiteral("Операция №%1 не найдена").arg(number));
        return;
    }
    // A new empty operation gets only its creator and kind.
    oper.edit(); // inserts the one record
    oper.setValue(u"id_UserCreator", idUser);
    oper.setValue(u"OperVid", OperEmpty);
    oper.post();
}

std::optional<OperCheck> EmptyOperRules::validate(const QString &businessName, const QString &description)
{
    // Checked from the controls' texts after trimming: the business first, then the description.
    if (businessName.trimmed().isEmpty())
        return OperCheck{OperControl::Business, QStringLiteral("Не выбран бизнес")};
    if (description.trimmed().isEmpty())
        return OperCheck{OperControl::Description, QStringLiteral("Не введено описание")};
    return std::nullopt;
}

QStringList EmptyOperRules::describeChanges(const ClientDataSet &oper)
{
    // Only a change of business is described for the empty operation.
    return describe(oper, {{u"BusinessName", u"Бизнес"}});
}

} // namespace vl
