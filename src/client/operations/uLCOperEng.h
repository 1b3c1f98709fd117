#pragma once

// The operation record ("dsLcProp") and its saving: one server transaction for the operation and
// its goods lines.

#include "codes.h"
#include "dataset.h"
#include "value.h"

#include <QList>

namespace vl {

class Connection;

// Points the dataset at "dsLcProp" on the data module's connection (parameters "@RETURN_VALUE",
// "@id_LC_Oper", "@is_Mirr") without opening it.
void SetupLCOper(ClientDataSet &cdsOper);
// Opens the record of an operation (-1: none, the editor then inserts the one row itself).
void OpenLCOper(ClientDataSet &cdsOper, const Value &id, bool isMirr);

// The 70 values of LC_OP_OperAdd_v2 / LC_OP_OperEdit_v2 from the current record. `extValues`
// is the value list of the extra-data frame ("Type", "NumPrm", "DigVal", "StrVal", "DateVal");
// slots no row fills stay Empty, which the server takes as "leave as it is".
QList<Value> LCOperSaveArgs(ClientDataSet &cdsOper, const Value &idUser, ClientDataSet *extValues);

// Saves the operation: BeginTruns, LC_OP_OperAdd_v2 (id -1; the id receives the new number) or
// LC_OP_OperEdit_v2, the pending goods lines stamped with the number, CommitTrans. Any failure
// rolls the transaction back, puts the id handed in back and throws Error "Ошибка при сохранении
// операции " + the cause. Uses the data module's connection and signed-in user.
bool SaveLCOper(int &id, ClientDataSet &cdsOper, ClientDataSet *lines, ClientDataSet *extValues);
// The same on a given connection and user (the data module's are the program's).
bool SaveLCOper(Connection &connection, const Value &idUser, int &id, ClientDataSet &cdsOper, ClientDataSet *lines,
                ClientDataSet *extValues);

} // namespace vl
