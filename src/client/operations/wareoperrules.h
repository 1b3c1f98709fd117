#pragma once

// The warehouse editor's rules apart from its widgets: how a loaded record is made ready for its
// mode, which objects may be chosen and what a choice changes, the checks before a save with the
// control to focus and the message, and the change description of an existing operation. The
// frame TfOperLCWare writes its controls back into the record, asks WareOperRules and shows the
// answer.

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

// The mode a warehouse editor is loaded in (Copy and Correction need an existing number).
struct WareOperMode {
    bool correction = false;
    bool copy = false;
    bool reserve = false; // reserve mode: the operation is kind 201
};

// What the frame does after the record was made ready.
struct WareOperLoad {
    int number = NewRecordId; // the editor's number: NewRecordId for a new, copied or correcting one
    int kindToWrite = OperWare;
    bool copyLines = false;     // the goods lines are to be saved again as new lines
    bool reserveRecord = false; // a reserve: always outgoing, the direction cannot be changed
};

// The control a failed check sends the focus to.
enum class WareOperControl { Direction, OwnObject, OtherObject, Lines, OperCurrency, LineOffsetSum, OffsetCurrency };

struct WareOperCheck {
    WareOperControl focus;
    QString message;
    int line = -1; // LineOffsetSum: the first line (0-based) without an offset sum
};

class WareOperRules {
public:
    // A new operation, or one made from an existing one (copy, correction).
    static bool isNew(int number, const WareOperMode &mode);
    // An existing operation opens read-only for a user who may read the archive but not enter
    // warehouse operations; `hasRight` answers for a function code and is asked only when needed.
    static bool readOnlyByRights(int number, const WareOperMode &mode, const std::function<bool(int)> &hasRight);
    // "Создание складской операции", "Складская операция №57, только чтение", "Резервирование57"...
    static QString dialogTitle(int number, const WareOperMode &mode, bool readOnly);

    // The record of "dsLcProp" just opened for `number` (an inserted empty one for NewRecordId)
    // made ready for the mode: a new record gets its kind, correction flag and creator; shipping
    // a reserve links a warehouse operation to it; a copy or correction becomes new; a reserve
    // is outgoing, from a warehouse, to a representative or a manufacture.
    static WareOperLoad prepareRecord(ClientDataSet &oper, int number, const WareOperMode &mode, const Value &idUser);

    // The kinds the universal selector offers for "Свой объект" and "Чужой объект".
    static quint16 ownObjectKinds(bool reserve);
    static quint16 otherObjectKinds(bool reserve, bool ownIsWarehouse);
    // The choice written into the record (posted). Throws "Неверный тип возвращаемого значения"
    // for a kind the field cannot take. True when the own object is in another business: the
    // other object went with the old business, and so must the goods lines.
    static bool applyOwnObject(ClientDataSet &oper, const TSelectedObj &sel);
    static void applyOtherObject(ClientDataSet &oper, const TSelectedObj &sel);
    // The current own and other object, to preselect in the selector.
    static TSelectedObj currentOwnObject(const ClientDataSet &oper);
    static TSelectedObj currentOtherObject(const ClientDataSet &oper);

    // The first failing check of the record (written back) and its goods lines, in the fixed
    // order; none when the operation may be saved. `otherCurrency`: "Зачесть в другой валюте".
    static std::optional<WareOperCheck> validate(const ClientDataSet &oper, const ClientDataSet &lines,
                                                 bool otherCurrency);
    static MessageRequest checkMessage(const WareOperCheck &check);
    // The changes of an existing operation, one "изменено ..." line each, in the fixed order.
    static QStringList describeChanges(const ClientDataSet &oper, const ClientDataSet &lines, bool otherCurrency);
    // The question that confirms them; nothing to ask for an empty list.
    static std::optional<MessageRequest> confirmChanges(const QStringList &changes);
};

} // namespace vl
