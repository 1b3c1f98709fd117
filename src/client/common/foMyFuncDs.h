#pragma once

// Dataset helpers of the property dialogs, the operation editors and the reports: change
// descriptions for the confirmation before a save, saving and copying of detail rows, the
// operation-row test, and switching whole groups of controls on and off.

#include "convert.h"
#include "dataset.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace vl {

// The day of `moment` at 00:00:00.000, or at 23:59:59.999 with `end`: the bounds of a period
// that the date pickers of a list give.
inline DateTime DayBound(const DateTime &moment, bool end)
{
    return dayBound(moment, end);
}

// Loads a list again with its parameters as they are now. A load that fails (a server gone
// away) leaves the rows shown as they were; the list's own writes are the server's values and
// are not kept as changes.
void ReloadKeepingRows(ClientDataSet &dataSet);

// When the dataset has pending changes (posted or in its edit buffer) and the field, adds the
// line of describeChange for the field's old and new value of the current record.
void DescribeFieldChange(const ClientDataSet &dataSet, const QString &fieldName, const QString &caption,
                         const QString &numberFormat, bool detailed, QStringList &list);

// Posts a pending edit; unless there is nothing to send and `force` is false, switches the
// filter off, stamps `keyValue` into `keyFieldName` of every row (when a name is given) and
// applies the changes with no refused row tolerated. True when nothing was refused; every error
// gives false (and is not passed on). The cursor stays on its record.
// With `mergeApplied` false the applied rows stay pending until the caller's transaction commits
// and it calls mergeChangeLog().
bool SaveDetailRows(ClientDataSet &dataSet, const QString &keyFieldName, const Value &keyValue, bool force,
                    bool mergeApplied = true);

// Copying rows so that the next save sends them again as new rows (copies of an operation or an
// order). Each does nothing for an empty dataset.
// Re-opens the dataset with "@" + paramName = -888 (a key nothing has), deletes whatever arrives
// and appends the rows again with every field but the excluded one and the read-only ones.
void CopyRowsAsNew(ClientDataSet &dataSet, const QString &paramName, const QString &excludedField);
// Extra data values and comments: empties the dataset without recording deletions and appends
// the rows again with the fields "Type", "NumPrm", "DigVal", "StrVal", "DateVal", "ParName",
// "CommentType", "id_User" and "Comment".
void CopyExtRowsAsNew(ClientDataSet &dataSet);
// Goods lines: re-opens with "@id_LC_oper" = -1 and appends the rows again with "AmountOper",
// "id_Measure", "PriceOper", "SummSys", "id_Goods", "MeasureName", "RealKoef" and "WareName".
void CopyWareLinesAsNew(ClientDataSet &dataSet);

// Whether an operation row names its participants completely (the export colours the others).
bool IsOperRowComplete(const RowView &row);
bool IsOperRowComplete(const ClientDataSet &dataSet); // the current row; false when there is none

// Disables a control and everything inside it; edits and combo boxes get a greyed background.
// EnableTree is the reverse, giving them the window's base colour again.
void DisableTree(QWidget *control);
void EnableTree(QWidget *control);

} // namespace vl
