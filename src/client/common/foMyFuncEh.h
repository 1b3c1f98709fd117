#pragma once

// Grid routines: layouts of grids in the settings store, the click-to-sort of grid titles, and
// the selection routines (copy as text, sum, the cell under a point).

#include "datagrid.h"

#include "value.h"

#include <QString>

namespace vl {

class ClientDataSet;
class Field;

// Data grid layout, keyed by field: "Column_" + field name := width, then the dataset's index
// definitions ("IndexDefs_Fields" + n, "IndexDefs_Descending" + n). Saving throws the store's
// error; restoring applies what is there and ignores errors.
void SaveGridLayout(DataGrid *grid, const QString &key);
void RestoreGridLayout(DataGrid *grid, const QString &key);

// Titled grid layout, keyed by title caption: "Column_", "VisibleColumn_" and "IndexColumn_" +
// caption, then the index definitions. With the application server "SP" the key gets "SP"
// appended (layouts for that server are kept apart).
void SaveGridEhLayout(DataGrid *grid, const QString &key);
void RestoreGridEhLayout(DataGrid *grid, const QString &key);

// Title click: the first click on a field sorts ascending, the next descending, then ascending
// again; another field starts ascending. A calculated field sorts by its sort field when it
// names one, and otherwise leaves the dataset unsorted.
// Errors are ignored.
void SortByField(ClientDataSet *dataSet, const QString &fieldName);
// 0: the field's dataset is not sorted on it; 1: sorted on it descending; 2: ascending.
int GetSortState(const Field *field);
// Sorts the grid by a column and keeps the cursor on the record with the same key field value.
void SortGridEhByColumn(DataGrid *grid, int column, const QString &keyFieldName);

// The grid's selection as text: cells separated by a tab, lines by "\r\n" (see the selection
// kinds of DataGrid). The cursor does not move.
QString GridSelectionText(DataGrid *grid);
// The sum of a rectangle selection's numeric cells (Null when it has none; a visible non-numeric
// column makes it Null unless skipNonNumeric); without a selection the current cell's value when
// its column shows a numeric field; Null for every other selection.
Value GridSelectionSum(DataGrid *grid, bool skipNonNumeric);
// GridSelectionSum (non-numeric columns skipped) written as the grid writes the cells it adds up:
// the number format of the current cell's column, or of the rectangle's first numeric column.
// Empty when there is no sum.
QString GridSelectionSumText(DataGrid *grid);
// The column and row under a point of the grid (grid coordinates).
GridCoord GridCellAt(DataGrid *grid, int x, int y);

// Puts a text on the clipboard; nothing for an empty text.
void CopyTextToClipboard(const QString &text);

} // namespace vl
