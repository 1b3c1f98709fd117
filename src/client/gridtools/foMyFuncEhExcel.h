#pragma once

// Lists to spreadsheet workbooks: the data grid exporters (the titled grid with its merged
// multi-level header, and the plain grid with a one-row header), the order report workbook, and
// the check that a workbook can be written at all. A workbook is written as an .xlsx file and then
// shown (excelshell.h). Errors say "Произошла ошибка при выгрузке данных в Excel" on their first
// line and what went wrong on the second.

#include "value.h"

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace vl {

class DataGrid;
class XlsxBook;
struct ExcelValue;

// False, after the message "Excel не установлен!", when no workbook can be written at all (the
// workbook folder cannot be had); the export then stops without another word.
bool CheckExcel();

// The visible columns and the rows of the grid's dataset, under the grid's titles split at "|"
// into a merged header of as many rows as the deepest title has levels; the title above in row 1
// (the header starts in row 3, or in row 1 without a title). Booleans "Да"/"Нет"; floats rounded to
// two decimals (a field named WorkSum to eight, shown "0,00"); texts trimmed with line breaks
// joined by "; "; other values as they are. Column widths fit the texts, at most 100. The progress
// window shows the work; the dataset's cursor stays on its row. Nothing happens when the dataset is
// not open.
void ExportGridToExcel(DataGrid *grid, const QString &title);

// The plain grid export: one header row of whole titles, header and data bordered, a column with
// an empty title left empty, floats rounded as the field's display format (or "0.##") shows them,
// fields with a text handler as their displayed text. No progress window.
void ExportRxGridToExcel(DataGrid *grid, const QString &title);

// What the order report workbook is made of: the report page of an order.
struct OrderReportSource {
    DataGrid *materials = nullptr; // material consumption ("dbgB")
    DataGrid *produced = nullptr;  // produced goods ("dbgBGP")
    QString orderNumber;           // as typed in the order's header
    Value producedTotal;           // the sum of the produced amounts
    Value klishePrice;             // "Стоимость клише" of the page
    Value plenkaPrice;             // "Стоимость пленки" of the page
};

// The order report workbook: the two blocks, the produced total, the cliché and film prices and the
// signature line, in font size 8, columns at most 55 wide.
void ExportOrderReport(const OrderReportSource &order);

// One block of the order report: the grid's column titles (hidden columns too) in row headerRow,
// bold, the rows below it (hidden columns empty), bordered, its title above the block. With an
// option above 0 the last column is in font size 10 and the third has no borders. The dataset's
// cursor stays on its goods item.
void WriteReportBlock(XlsxBook &book, DataGrid *grid, const QString &title, int headerRow, int option);

namespace detail {
// Writes one workbook named after the title into the workbook folder and returns its path.
// `write` fills the book (streaming or not) that it is given. With `progress` the wait cursor and
// the progress window over `owner` show meanwhile. An error comes out as the export's failure
// message.
QString WriteWorkbook(const QString &title, bool streaming, const std::function<void(XlsxBook &)> &write,
                      bool progress = false, QWidget *owner = nullptr);
// The title in row 1 (bold, size 14, not counted for the widths); returns the row where the
// header starts: 3 under a title, 1 without one.
int WriteTitle(XlsxBook &book, const QString &title);
// A cell as the rules made it; an empty one keeps only the style.
void WriteValue(XlsxBook &book, int row, int col, const ExcelValue &value, int style, bool fit = true);
// The error of a failed export, for the user.
Error ExportFailure(const std::exception &error);
} // namespace detail

} // namespace vl
