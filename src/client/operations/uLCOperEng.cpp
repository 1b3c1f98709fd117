/*
 * Builds the argument list for the server's add and edit procedures from the operation record, and
 * saves an operation with its lines in one server transaction. SetupLCOper and OpenLCOper prepare
 * and open the dataset that SaveLCOper later reads. LCOperSaveArgs turns the current row and the
 * extra-value rows into a fixed list of 70 values, in the order the procedures take them.
 * SaveLCOper wraps add or edit, the detail rows and the commit in that transaction; on any failure
 * it rolls back, restores the caller's id and throws one Error that carries the cause.
 */
#include "uLCOperEng.h"

#include "common/session.h"
#include "codes.h"
#include "common/foMyFuncDs.h"
#include "common/waitcursor.h"

#include "connection.h"

#include <array>

namespace vl {

namespace {

// Prefix of every Error that SaveLCOper throws; the cause is appended after a space.
const QString kOperError = QStringLiteral("Ошибка при сохранении операции");

// Fields never assigned in a new record are Empty; the server is sent Null for them.
Value fieldValue(const ClientDataSet &ds, QStringView name)
{
    const Value v = ds.fieldByName(name).value();
    return v.isNullOrEmpty() ? Value::null() : v;
}

// Free texts: Null when empty or blanks only, otherwise the text as typed.
Value textOrNull(const ClientDataSet &ds, QStringView name)
{
    const Value v = fieldValue(ds, name);
    // A text of blanks only, such as "   ", counts as empty and is sent as Null; a text with
    // content is sent untrimmed.
    if (v.isNullOrEmpty() || v.toString().trimmed().isEmpty())
        return Value::null();
    return v;
}

bool sendsHeaderSum(qint64 operVid)
{
    // Only these kinds send a header sum; for any other kind argument 6 is Null whatever PriceOper
    // holds.
    return operVid == OperFin || operVid == OperOffset || operVid == OperFinExt;
}

} // namespace

void SetupLCOper(ClientDataSet &cdsOper)
{
    Q_ASSERT(CurrentSession());
    cdsOper.setConnection(&CurrentSession()->rsCA());
    cdsOper.setProviderName(QStringLiteral("dsLcProp"));
    // The parameters are added only once, so calling this again on a dataset already set up, as
    // OpenLCOper does each time, does not duplicate them.
    if (!cdsOper.findParam(u"@id_LC_Oper")) {
        cdsOper.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
        cdsOper.addParam(QStringLiteral("@id_LC_Oper"));
        cdsOper.addParam(QStringLiteral("@is_Mirr"));
    }
}

void OpenLCOper(ClientDataSet &cdsOper, const Value &id, bool isMirr)
{
    SetupLCOper(cdsOper);
    // Closed first so that the new parameter values take effect when it reopens.
    cdsOper.close();
    cdsOper.setParamValue(QStringLiteral("@id_LC_Oper"), id);
    cdsOper.setParamValue(QStringLiteral("@is_Mirr"), isMirr);
    cdsOper.open();
}

QList<Value> LCOperSaveArgs(ClientDataSet &cdsOper, const Value &idUser, ClientDataSet *extValues)
{
    const ClientDataSet &d = cdsOper;
    const qint64 operVid = d.fieldByName(u"OperVid").asInteger();

    std::array<Value, 15> digs, strs, dates; // Empty: not sent
    if (extValues && extValues->isActive()) {
        const ControlsDisabler quiet(*extValues);
        for (extValues->first(); !extValues->eof(); extValues->next()) {
            // NumPrm is 1-based, so slot 3 fills index 2 of the array for its Type. Slots outside
            // 1..15 and unknown types are skipped, and a later row with the same slot and type
            // overwrites an earlier one.
            const qint64 slot = extValues->value(u"NumPrm").toInt();
            if (slot < 1 || slot > 15)
                continue;
            switch (extValues->value(u"Type").toInt()) {
            case 1: digs[size_t(slot - 1)] = extValues->value(u"DigVal"); break;
            case 2: strs[size_t(slot - 1)] = extValues->value(u"StrVal"); break;
            case 3: dates[size_t(slot - 1)] = extValues->value(u"DateVal"); break;
            default: break;
            }
        }
        // Puts the value list back on its first row after the walk.
        extValues->first();
    }

    QList<Value> a;
    a.reserve(70);
    a << Value(operVid)                                                           // 1
      << fieldValue(d, u"id_business")                                            // 2
      << Value(d.fieldByName(u"Correct").asBoolean())                             // 3
      << Value(d.fieldByName(u"OperTypeIn").asBoolean())                          // 4
      << fieldValue(d, u"Id_CurrencyOper")                                        // 5
      << (sendsHeaderSum(operVid) ? fieldValue(d, u"PriceOper") : Value::null())  // 6
      << fieldValue(d, u"Id_CurrencySys") << fieldValue(d, u"SummSys")            // 7, 8
      << fieldValue(d, u"id_Acc") << fieldValue(d, u"id_Acc_Ext")                 // 9, 10
      << fieldValue(d, u"id_Warehouse") << fieldValue(d, u"id_Warehouse_Ext")     // 11, 12
      << fieldValue(d, u"id_Manufact") << fieldValue(d, u"id_Manufact_Ext")       // 13, 14
      << fieldValue(d, u"id_Repr")                                                // 15
      << idUser                                                                   // 16
      << fieldValue(d, u"id_DocType")                                             // 17
      << textOrNull(d, u"Imp_PayBasic") << textOrNull(d, u"AccInv_PayAssignment") // 18, 19
      << textOrNull(d, u"Contract") << textOrNull(d, u"OpComment")                // 20, 21
      << Value(d.fieldByName(u"Koeff").asInteger());                              // 22
    // Each group adds its 15 slots in order, digits then strings then dates, which gives arguments
    // 23-37, 38-52 and 53-67; slots left unfilled stay Empty.
    for (const auto *group : {&digs, &strs, &dates})                              // 23-67
        for (const Value &v : *group)
            a << v;
    a << fieldValue(d, u"id_FormalDistrib") << fieldValue(d, u"id_FuncDistrib"); // 68, 69
    const Field *ext = d.findField(u"id_LC_Oper_Ext");
    // A dataset without this field sends Null here, so the list still holds 70 values.
    a << (ext ? fieldValue(d, u"id_LC_Oper_Ext") : Value::null()); // 70
    return a;
}

bool SaveLCOper(int &id, ClientDataSet &cdsOper, ClientDataSet *lines, ClientDataSet *extValues)
{
    Q_ASSERT(CurrentSession());
    return SaveLCOper(CurrentSession()->rsCA(), CurrentSession()->id_User, id, cdsOper, lines, extValues);
}

bool SaveLCOper(Connection &connection, const Value &idUser, int &id, ClientDataSet &cdsOper, ClientDataSet *lines,
                ClientDataSet *extValues)
{
    WaitCursor wait;
    const int savedId = id;
    // Called outside the try: if beginning the transaction fails, nothing is rolled back and the
    // id is left untouched.
    connection.call(QStringLiteral("BeginTruns"));
    try {
        cdsOper.checkBrowseMode();
        QList<Value> args = LCOperSaveArgs(cdsOper, idUser, extValues);
        if (id == NewRecordId) {
            bool ok = false;
            const qint64 newId = connection.call(QStringLiteral("LC_OP_OperAdd_v2"), args).toInt(&ok);
            // Anything but a real number is a failure, not only the documented -1.
            if (!ok || newId <= 0)
                throw Error(kOperError);
            // From here on the id holds the new number, which stamps the detail rows below; a
            // later failure puts back the value handed in.
            id = int(newId);
        } else {
            // Edit takes the operation number in front of the same 70 values, 71 in all, and must
            // answer exactly 1.
            args.prepend(Value(id));
            bool ok = false;
            if (connection.call(QStringLiteral("LC_OP_OperEdit_v2"), args).toInt(&ok) != 1 || !ok)
                throw Error(kOperError);
        }
        // The lines stay pending until the commit: if it fails, everything is rolled back on the
        // server and a second save must send them again.
        if (lines && !SaveDetailRows(*lines, QStringLiteral("id_LC_Oper"), Value(id), false, false))
            throw Error(QStringLiteral("Ошибка при сохранении списка комментариев"));
        connection.call(QStringLiteral("CommitTrans"));
        if (lines)
            lines->mergeChangeLog();
    } catch (const std::exception &e) {
        // Restored first, so a failed new save leaves the caller with NewRecordId and the next try
        // adds again instead of editing a number that was rolled back.
        id = savedId;
        const auto *err = dynamic_cast<const Error *>(&e);
        // An Error gives its own message; any other exception gives its what() text in the local
        // 8-bit encoding.
        const QString cause = err ? err->message() : QString::fromLocal8Bit(e.what());
        try {
            connection.call(QStringLiteral("RollbackTrans"));
        } catch (const std::exception &) {
            // The connection itself failed; the server rolls back an open transaction when it
            // closes, and the cause below is what the user needs to see.
        }
        throw Error(kOperError + u' ' + cause);
    }
    return true;
}

} // namespace vl
