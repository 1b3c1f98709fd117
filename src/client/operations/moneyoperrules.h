#pragma once

// The rules of the financial, offset and empty operation editors apart from their widgets: the
// dialog's title and read-only rule, how a loaded record is made ready for its mode, what a
// choice of an object writes, the checks before a save in their fixed order with the control to
// focus, and the change descriptions of an existing operation. The frames write their controls
// back into the record, ask these rules and show the answer.

#include "catalogue/uLCSelectorUn.h"
#include "codes.h"
#include "common/messageservice.h"
#include "dataset.h"
#include "value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vl {

// The mode an editor is loaded in (Copy and Correction need an existing number).
struct OperMode {
    bool correction = false;
    bool copy = false;
};

// The control a failed check sends the focus to.
enum class OperControl { Direction, OwnObject, OtherObject, OperCurrency, SysSum, SysCurrency, Business, Description };

struct OperCheck {
    OperControl focus;
    QString message;
    bool operator==(const OperCheck &) const = default;
};

// What the dialogs of the financial (OperFin), offset (OperOffset) and empty (OperEmpty)
// operations share.
class OperDialogRules {
public:
    static bool isNew(int number, const OperMode &mode);
    // An existing financial or offset operation opens read-only for a user who may read the
    // archive but not enter operations of the kind; the empty operation has no such rule.
    static bool readOnlyByRights(int kind, int number, const OperMode &mode, const std::function<bool(int)> &hasRight);
    // "Создание финансовой операции", "Взаимозачет №57, только чтение"...
    static QString dialogTitle(int kind, int number, const OperMode &mode, bool readOnly);
    // The box of a failed check: "Введены не все данные", error icon.
    static MessageRequest checkMessage(const OperCheck &check);
    // "Подтвердите изменения" over the change lines; nothing to ask for an empty list.
    static std::optional<MessageRequest> confirmChanges(const QStringList &changes);
};

// The financial operation (kind 2) and the offset operation (kind 4): both keep the operation
// record of "dsLcProp".
class MoneyOperRules {
public:
    // The record just opened for `number` (an empty one for NewRecordId) made ready: a new one
    // gets its kind, correction flag and creator (the financial one also is_Mirr Null); a copy
    // or correction becomes new, keeping its sum, currency, objects and business. Returns the
    // editor's number (NewRecordId for a new, copied or correcting one).
    static int prepareRecord(ClientDataSet &oper, int kind, int number, const OperMode &mode, const Value &idUser);

    // Financial: the own account ("Счет") and the other object ("Чужой объект").
    static quint16 finOtherKinds();
    static TSelectedObj currentAccount(const ClientDataSet &oper);
    static TSelectedObj currentFinOther(const ClientDataSet &oper); // a representative wins
    // True when the account is in another business: the other object went with the old one.
    static bool applyAccount(ClientDataSet &oper, const TSelectedObj &sel);
    static void applyFinOther(ClientDataSet &oper, const TSelectedObj &sel);
    // Offset: the representative decides the business. True when it changed.
    static TSelectedObj currentRepresentative(const ClientDataSet &oper);
    static bool applyRepresentative(ClientDataSet &oper, const TSelectedObj &sel);

    // The first failing check of a written-back financial record. `otherCurrency`: "Зачесть в
    // другой валюте" is checked; the texts are those of the offset sum edit and the offset
    // currency selector.
    static std::optional<OperCheck> validateFin(const ClientDataSet &oper, bool otherCurrency,
                                                const QString &sysSumText, const QString &sysCurrencyText);
    static std::optional<OperCheck> validateOffset(const ClientDataSet &oper);
    // The changes of an existing operation, one "изменено ..." line each, in the fixed order.
    static QStringList describeFin(const ClientDataSet &oper, bool otherCurrency);
    static QStringList describeOffset(const ClientDataSet &oper);
};

// The empty operation (kind 0), record of "dsEmptyOper".
class EmptyOperRules {
public:
    // A new record gets its kind and creator; an existing number must have its record.
    static void prepareRecord(ClientDataSet &oper, int number, const Value &idUser);
    static std::optional<OperCheck> validate(const QString &businessName, const QString &description);
    static QStringList describeChanges(const ClientDataSet &oper);
};

} // namespace vl
