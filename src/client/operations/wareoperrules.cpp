/*
 * Warehouse editor rules work directly on the operation dataset and its goods lines, with no
 * widgets involved. prepareRecord adjusts a freshly opened record for its mode and tells the frame
 * what to do next. The apply functions write a selector's choice into the record, and the current
 * functions read it back for preselection. validate returns the first failed check together with
 * the control to focus. describeChanges and confirmChanges build the confirmation question for an
 * existing operation. Every function that writes opens the record with edit() and closes it with
 * post(), so callers get a posted record.
 */
#include "wareoperrules.h"

#include "common/foMyFuncDs.h"

namespace vl {

namespace {

// Thrown by applyOwnObject and applyOtherObject when the selected kind has no field in the record.
const QString kWrongKind = QStringLiteral("Неверный тип возвращаемого значения");

bool isBlank(const Value &v)
{
    // A name made only of spaces counts as missing, so "  " in SrcName fails validation.
    return v.isNullOrEmpty() || v.toString().trimmed().isEmpty();
}

bool isSet(const ClientDataSet &ds, QStringView field)
{
    // Only null or empty counts as unset; this is used for ids and flags, where whitespace
    // trimming does not apply.
    return !ds.value(field).isNullOrEmpty();
}

// The object of the first key that is set, as the selector's preselection.
TSelectedObj firstSet(const ClientDataSet &oper, std::initializer_list<std::pair<const char16_t *, LCKind>> keys)
{
    // When no key is set, the default-constructed selection is returned, so nothing is
    // preselected.
    TSelectedObj sel;
    // The order of the keys sets the priority: the first set field wins and the rest are ignored.
    for (const auto &[field, kind] : keys) {
        if (isSet(oper, field)) {
            sel.id = oper.value(field);
            sel.Kind = quint8(kind);
            break;
        }
    }
    return sel;
}

} // namespace

bool WareOperRules::isNew(int number, const WareOperMode &mode)
{
    // A copy or correction keeps an existing number here but is saved as a new operation, so it
    // counts as new.
    return number == NewRecordId || mode.correction || mode.copy;
}

bool WareOperRules::readOnlyByRights(int number, const WareOperMode &mode, const std::function<bool(int)> &hasRight)
{
    // Short-circuit evaluation: hasRight is not called for a new operation, and the archive right
    // is asked only when RightWareOper is missing. A user with the archive right but without
    // RightWareOper therefore gets existing operations read-only.
    return !isNew(number, mode) && !hasRight(RightWareOper) && hasRight(RightArchive);
}

QString WareOperRules::dialogTitle(int number, const WareOperMode &mode, bool readOnly)
{
    QString title;
    if (isNew(number, mode))
        title = mode.reserve ? QStringLiteral("Новое резервирование") : QStringLiteral("Создание складской операции");
    else
        title = (mode.reserve ? QStringLiteral("Резервирование") : QStringLiteral("Складская операция №"))
                + QString::number(number);
    if (readOnly)
        title += QStringLiteral(", только чтение");
    return title;
}

WareOperLoad WareOperRules::prepareRecord(ClientDataSet &oper, int number, const WareOperMode &mode,
                                          const Value &idUser)
{
    WareOperLoad load;
    load.number = number;
    load.kindToWrite = mode.reserve ? OperReserve : OperWare;
    // A new record gets its flags, creator and kind in one posted edit.
    if (number == NewRecordId) {
        oper.edit(); // inserts the one record
        oper.setValue(u"Correct", mode.correction);
        oper.setValue(u"is_Mirr", Value::null());
        oper.setValue(u"id_UserCreator", idUser);
        oper.setValue(u"OperVid", load.kindToWrite);
        oper.post();
    } else {
        // An existing number must have loaded a record; an empty dataset means the operation does
        // not exist.
        if (oper.isEmpty())
            throw Error(QStringLiteral("Операция №%1 не найдена").arg(number));
        // Shipping a reserve: a warehouse operation linked to it.
        if (!mode.reserve && oper.value(u"OperVid").toInt() == OperReserve) {
            load.kindToWrite = OperWare;
            oper.edit();
            oper.setValue(u"id_LC_Oper_Ext", number);
            oper.setValue(u"OperVid", OperWare);
            oper.post();
        }
        if (mode.copy || mode.correction) {
            // The editor number becomes NewRecordId, so the save inserts a new operation, and
            // copyLines asks the frame to save the goods lines again as new.
            load.number = NewRecordId;
            load.copyLines = true;
            oper.edit();
            oper.setValue(u"Correct", mode.correction);
            oper.setValue(u"OperVid", load.kindToWrite);
            oper.setValue(u"CreatorFIO", Value::null());
            oper.setValue(u"id_UserCreator", idUser);
            oper.setValue(u"DateLocal", Value::null());
            oper.setValue(u"PriceOper", Value::null());
            oper.post();
        }
    }
    // A reserve is always outgoing, from a warehouse, to a representative or a manufacture.
    load.reserveRecord = oper.value(u"OperVid").toInt() == OperReserve;
    if (load.reserveRecord) {
        oper.edit();
        oper.setValue(u"OperTypeIn", false);
        // Only a warehouse may be the own object of a reserve and only a representative or
        // manufacture the other object. A manufacture as own object and a warehouse as other
        // object are therefore cleared, each with its shown name.
        if (isSet(oper, u"id_Manufact")) {
            oper.setValue(u"id_Manufact", Value::null());
            oper.setValue(u"SrcName", Value::null());
        }
        if (isSet(oper, u"id_Warehouse_Ext")) {
            oper.setValue(u"id_Warehouse_Ext", Value::null());
            oper.setValue(u"ReprName", Value::null());
        }
        oper.post();
    }
    return load;
}

quint16 WareOperRules::ownObjectKinds(bool reserve)
{
    // A reserve offers only warehouses as own objects; other operations offer warehouses and
    // manufactures.
    return lcKindBit(LCWarehouse) | (reserve ? 0 : lcKindBit(LCManufacture));
}

quint16 WareOperRules::otherObjectKinds(bool reserve, bool ownIsWarehouse)
{
    quint16 kinds = lcKindBit(LCRepresentative) | lcKindBit(LCManufacture);
    // A warehouse is offered as the other object only when the own object is a warehouse and this
    // is not a reserve.
    if (ownIsWarehouse && !reserve)
        kinds |= lcKindBit(LCWarehouse);
    return kinds;
}

TSelectedObj WareOperRules::currentOwnObject(const ClientDataSet &oper)
{
    // Warehouse is checked before manufacture; applyOwnObject keeps at most one of the two set.
    return firstSet(oper, {{u"id_Warehouse", LCWarehouse}, {u"id_Manufact", LCManufacture}});
}

TSelectedObj WareOperRules::currentOtherObject(const ClientDataSet &oper)
{
    return firstSet(
        oper,
        {{u"id_Repr", LCRepresentative}, {u"id_Warehouse_Ext", LCWarehouse}, {u"id_Manufact_Ext", LCManufacture}});
}

bool WareOperRules::applyOwnObject(ClientDataSet &oper, const TSelectedObj &sel)
{
    // The check comes before edit(), so a wrong kind leaves the record untouched.
    if (sel.Kind != LCWarehouse && sel.Kind != LCManufacture)
        throw Error(kWrongKind);
    oper.edit();
    // The comparison uses the record's business before it is overwritten below; the result is also
    // returned so the caller can drop the goods lines.
    const bool otherBusiness = Value::compare(sel.id_business, oper.value(u"id_business")) != 0;
    if (otherBusiness) {
        // Other objects belong to the old business.
        for (const auto *f :
             {u"id_Repr", u"id_Acc_Ext", u"id_Warehouse_Ext", u"id_Manufact_Ext", u"ReprName", u"ContrAgentName"})
            oper.setValue(f, Value::null());
    }
    oper.setValue(u"id_business", sel.id_business);
    oper.setValue(u"BusinessName", sel.BsnName);
    // Both own ids are cleared first so that only the chosen one remains set.
    oper.setValue(u"id_Warehouse", Value::null());
    oper.setValue(u"id_Manufact", Value::null());
    oper.setValue(sel.Kind == LCWarehouse ? u"id_Warehouse" : u"id_Manufact", sel.id);
    oper.setValue(u"SrcName", sel.Name);
    oper.post();
    return otherBusiness;
}

void WareOperRules::applyOtherObject(ClientDataSet &oper, const TSelectedObj &sel)
{
    const char16_t *key = nullptr;
    switch (sel.Kind) {
    case LCWarehouse: key = u"id_Warehouse_Ext"; break;
    case LCManufacture: key = u"id_Manufact_Ext"; break;
    case LCRepresentative:
    // A listed representative is stored in the same field as a representative.
    case LCListedRepr: key = u"id_Repr"; break;
    default: throw Error(kWrongKind);
    }
    oper.edit();
    // All three other ids are cleared so that at most one is set, which is the case
    // currentOtherObject relies on.
    for (const auto *f : {u"id_Repr", u"id_Warehouse_Ext", u"id_Manufact_Ext"})
        oper.setValue(f, Value::null());
    oper.setValue(key, sel.id);
    oper.setValue(u"ReprName", sel.Name);
    oper.setValue(u"ContrAgentName", sel.CAName);
    oper.post();
}

std::optional<WareOperCheck> WareOperRules::validate(const ClientDataSet &oper, const ClientDataSet &lines,
                                                     bool otherCurrency)
{
    using C = WareOperControl;
    // The checks run in a fixed order and only the first failure is returned, so the user fixes
    // one field at a time.
    if (!isSet(oper, u"OperTypeIn"))
        return WareOperCheck{C::Direction, QStringLiteral("Не выбран тип операции")};
    if (isBlank(oper.value(u"SrcName")))
        return WareOperCheck{C::OwnObject, QStringLiteral("Не введен склад")};
    if (isBlank(oper.value(u"ReprName")))
        return WareOperCheck{C::OtherObject, QStringLiteral("Не введен получатель")};
    // A closed lines dataset counts the same as an empty one.
    if (!lines.isActive() || lines.isEmpty())
        return WareOperCheck{C::Lines, QStringLiteral("Не выбраны товары")};
    // Goods given away for nothing need no currency.
    if (!isSet(oper, u"Id_CurrencyOper") && lines.sum(u"SummOper2").toDouble() != 0)
        return WareOperCheck{C::OperCurrency, QStringLiteral("Не выбрана валюта расчета")};
    if (otherCurrency) {
        // The field index is looked up once. The returned line r is the 0-based record position,
        // so with two lines and the second missing its sum, r is 1.
        const int summSys = lines.fieldIndex(u"SummSys");
        for (int r = 0; r < lines.recordCount(); ++r) {
            if (lines.valueAt(r, summSys).isNullOrEmpty())
                return WareOperCheck{C::LineOffsetSum, QStringLiteral("Не введена сумма зачета"), r};
        }
        // The offset currency is checked only after every line has its offset sum.
        if (!isSet(oper, u"Id_CurrencySys"))
            return WareOperCheck{C::OffsetCurrency, QStringLiteral("Не выбрана зачетная валюта")};
    }
    return std::nullopt;
}

MessageRequest WareOperRules::checkMessage(const WareOperCheck &check)
{
    // The question has only an Ok button and no default.
    return {check.message, QStringLiteral("Введены не все данные"), QMessageBox::Critical, QMessageBox::Ok,
            QMessageBox::NoButton};
}

QStringList WareOperRules::describeChanges(const ClientDataSet &oper, const ClientDataSet &lines, bool otherCurrency)
{
    QStringList changes;
    // Numbers are shown with at most two decimals, for example 12.5 rather than 12.50.
    const QString format = QStringLiteral("0.##");
    const auto describe = [&](const QString &field, const QString &caption, bool detailed = true) {
        DescribeFieldChange(oper, field, caption, format, detailed, changes);
    };
    describe(QStringLiteral("Correct"), QStringLiteral("Коррекция"));
    describe(QStringLiteral("SrcName"), QStringLiteral("Счет"));
    describe(QStringLiteral("ReprName"), QStringLiteral("Получатель"));
    describe(QStringLiteral("BusinessName"), QStringLiteral("Бизнес"));
    describe(QStringLiteral("PriceOper"), QStringLiteral("Сумма"));
    // The editor writes the short names of the currencies; the full names never change here.
    describe(QStringLiteral("CurrencyOperShortName"), QStringLiteral("Валюта"));
    if (otherCurrency) {
        describe(QStringLiteral("SummSys"), QStringLiteral("Зачетная сумма"));
        describe(QStringLiteral("CurrencySysShortName"), QStringLiteral("Зачетная валюта"));
    }
    describe(QStringLiteral("FormalDistribName"), QStringLiteral("Формальное распределение"));
    describe(QStringLiteral("FuncDistribName"), QStringLiteral("Функциональное распределение"));
    // The essence of the operation is reported without details.
    describe(QStringLiteral("Koeff"), QStringLiteral("Суть операции"), false);
    // Only the fact that the goods list changed is reported, not the individual lines.
    if (lines.isActive() && lines.changeCount() > 0)
        changes.append(QStringLiteral("изменен список товаров"));
    return changes;
}

std::optional<MessageRequest> WareOperRules::confirmChanges(const QStringList &changes)
{
    // With no changes there is nothing to confirm, and the caller saves without asking.
    if (changes.isEmpty())
        return std::nullopt;
    // Each change appears on its own line, and Yes is the default button.
    return yesNoQuestion(QStringLiteral("Были изменены следующие данные:\r\n") + changes.join(QStringLiteral("\r\n")),
                         QStringLiteral("Подтвердите изменения"), QMessageBox::Question, QMessageBox::Yes);
}

} // namespace vl
