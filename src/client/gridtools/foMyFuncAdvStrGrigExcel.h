#pragma once

// A string grid (a table widget of texts, merged cells and rows of their own heights) to a
// spreadsheet workbook, cell by cell.

#include <QString>

class QTableWidget;

namespace vl {

// Every row of the grid (its own title row among them) from row 3 (row 1 without a title); grid
// column c goes to worksheet column 1 + c, the first `fixedColumns` (the grid's fixed columns) are
// left out, so worksheet column 1 stays empty with one fixed column. Texts lose their CRs; numbers
// (either decimal sign) are written as numbers rounded as `numberFormat` shows them; Boolean cells
// "Да"/"Нет". Every cell is centred and bordered, merged over the grid's merged cells; rows of
// their own height (neither the grid's default nor 24) keep it. The title goes into row 2.
void ExportColumnGridToExcel(QTableWidget *grid, const QString &title, const QString &numberFormat,
                             int fixedColumns = 1);

} // namespace vl
