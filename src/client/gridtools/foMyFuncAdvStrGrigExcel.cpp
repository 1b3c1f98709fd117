/*
 * Exports a string grid's cells to a workbook. CheckExcel runs first, WriteWorkbook creates the
 * book and runs the fill lambda, and ShowWorkbook opens or offers to save the file it wrote. The
 * lambda walks the rows and columns while keeping a covered mask, so that each merged span is
 * merged once, at its top-left cell. Cells covered by a span are still written with the style but
 * are not counted for column widths. Widths are fitted before the title goes in, so the title
 * never widens column 1.
 */
#include "foMyFuncAdvStrGrigExcel.h"

#include "excelcells.h"
#include "excelshell.h"
#include "foMyFuncEhExcel.h"
#include "xlsxbook.h"

#include "common/foMyFunc.h"
#include "common/uPrgForm.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>
#include <vector>

namespace vl {

void ExportColumnGridToExcel(QTableWidget *grid, const QString &title, const QString &numberFormat, int fixedColumns)
{
    // A null grid, or a workbook folder that cannot be had, ends the export; CheckExcel has
    // already told the user about the folder.
    if (!grid || !CheckExcel())
        return;
    QWidget *owner = GetOwnerForm(grid);
    const QString caption = QStringLiteral("Экспорт в Excel");
    const QString path = detail::WriteWorkbook(
        title, false,
        [&](XlsxBook &book) {
            // A title of blanks only counts as none. Data then start in row 1 instead of 3, and no
            // title row is written.
            const bool titled = !title.trimmed().isEmpty();
            const int top = titled ? 3 : 1;
            const int rows = grid->rowCount();
            const int cols = grid->columnCount();
            XlsxStyle look;
            look.hAlign = 3;
            look.vAlign = 2;
            look.border = true;
            const int style = book.style(look);
            const int defaultHeight = grid->verticalHeader()->defaultSectionSize();
            // Cells inside a merged cell, past its first one (the grid tells the span of each).
            std::vector<char> covered(size_t(rows) * size_t(cols), 0);
            for (int r = 0; r < rows; ++r) {
                // The progress window is updated for every row, at position r + 1 of rows.
                ShowProgress(owner, r + 1, rows, -1, -1, caption);
                const int sheetRow = top + r;
                // Fixed columns are skipped, but grid column c still lands in sheet column 1 + c,
                // so the skipped columns leave sheet columns empty.
                for (int c = fixedColumns; c < cols; ++c) {
                    // Here merged means covered by an earlier span. Such cells are written with
                    // the style but passed fit false.
                    bool merged = covered[size_t(r) * size_t(cols) + size_t(c)] != 0;
                    const int rowSpan = grid->rowSpan(r, c);
                    const int colSpan = grid->columnSpan(r, c);
                    // Only the top-left cell of a span gets here. For rowSpan 2 and colSpan 3 at
                    // (0, 1), it marks grid rows 0–1, columns 1–3, and merges sheet rows
                    // top..top+1, columns 2..4.
                    if (!merged && (rowSpan > 1 || colSpan > 1)) {
                        merged = true;
                        for (int rr = r; rr < std::min(rows, r + rowSpan); ++rr)
                            for (int cc = c; cc < std::min(cols, c + colSpan); ++cc)
                                covered[size_t(rr) * size_t(cols) + size_t(cc)] = 1;
                        // The merge goes in first: merging blanks the range's first cell.
                        book.merge(sheetRow, 1 + c, sheetRow + rowSpan - 1, 1 + c + colSpan - 1, style);
                    }
                    const QTableWidgetItem *item = grid->item(r, c);
                    const QVariant shown = item ? item->data(Qt::DisplayRole) : QVariant();
                    // Boolean display data bypass ColumnGridCell and become BooleanText.
                    if (shown.typeId() == QMetaType::Bool) {
                        book.text(sheetRow, 1 + c, BooleanText(shown.toBool()), style, !merged);
                        continue;
                    }
                    // A missing item is written as an empty text through ColumnGridCell.
                    detail::WriteValue(book, sheetRow, 1 + c,
                                       ColumnGridCell(item ? item->text() : QString(), numberFormat), style, !merged);
                }
                const int height = grid->rowHeight(r);
                // A height of 24 is treated like the default. With default 20, a row of 30 is set
                // and a row of 24 is not.
                if (height != defaultHeight && height != 24)
                    book.setRowHeight(sheetRow, height);
            }
            // The title is written after this and with fit false, so it does not count for widths.
            book.fitColumns(1, cols, 100);
            if (titled) {
                XlsxStyle t;
                t.bold = true;
                t.fontSize = 14;
                // The title goes into row 2, unlike WriteTitle, and leaves row 1 empty.
                book.text(2, 1, title, book.style(t), false);
            }
        },
        true, owner);
    // WriteWorkbook throws on failure, so this line is reached only with a closed, written
    // workbook.
    ShowWorkbook(path, owner);
}

} // namespace vl
