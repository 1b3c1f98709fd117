/*
 * Exports a banded tree's visible columns and shown nodes to a workbook, through the same
 * CheckExcel, WriteWorkbook and ShowWorkbook sequence as the grid exporters. Inside the fill
 * lambda, row is the running sheet row, and the sections go in order: title, optional band row,
 * caption row, one row per node, then column fitting and an optional footer row. The band row
 * merges each run of adjacent columns that belong to the same band. Each node cell builds its
 * style from the node's level, the column's mask flag and the tree's style hook.
 */
#include "foMyFuncDXTreeExcel.h"

#include "excelcells.h"
#include "foMyFuncEhExcel.h"
#include "excelshell.h"
#include "xlsxbook.h"

#include "common/bandedtree.h"
#include "common/foMyFunc.h"
#include "common/uPrgForm.h"

namespace vl {

namespace {

// Both colours are in BGR order and pass through rgbFromBgr before use.
constexpr int kHeaderColour = 12632256; // silver
constexpr int kTopNodeColour = 16777164;
const QString &kMaskFormat = kXlsxGroupedTwoDecimals;

} // namespace

void ExportTreeToExcel(BandedTree *tree, const QString &title, const QModelIndex &startNode,
                       const QString &footerCaption)
{
    // A null tree, or no workbook folder, ends the export before anything is written.
    if (!tree || !CheckExcel())
        return;
    QWidget *owner = GetOwnerForm(tree);
    const QString caption = QStringLiteral("Экспорт в Excel");
    const QString path = detail::WriteWorkbook(
        title, false,
        [&](XlsxBook &book) {
            const QList<int> columns = tree->visibleColumns();
            const int n = int(columns.size());
            // Row becomes 3 under a non-blank title and 1 otherwise; each later section advances
            // it.
            int row = detail::WriteTitle(book, title);

            XlsxStyle head;
            head.hAlign = 3;
            head.vAlign = 2;
            head.border = true;
            head.fill = rgbFromBgr(kHeaderColour);
            // Without bands, the caption row takes this row itself.
            if (tree->showBands()) {
                const int bandStyle = book.style(head);
                // Each pass covers one run of adjacent visible columns with the same band index,
                // then i jumps past it. Band indexes 0, 0, 1 give a merge over sheet columns 1–2,
                // then a one-column run at column 3.
                for (int i = 0; i < n;) {
                    const int band = tree->column(columns[i]).band();
                    int last = i;
                    while (last + 1 < n && tree->column(columns[last + 1]).band() == band)
                        ++last;
                    // The merge goes in before the caption, because merging blanks the range's
                    // first cell. A one-column run merges a single cell.
                    book.merge(row, 1 + i, row, 1 + last, bandStyle);
                    // A band index at or beyond bandCount gets an empty caption.
                    const QString text = band < tree->bandCount() ? tree->band(band).caption : QString();
                    // Only a one-column run counts its caption for widths, so a long band caption
                    // does not widen the first column of a wider run.
                    book.text(row, 1 + i, text, bandStyle, i == last);
                    // The other cells of the run get blank cells in the band style, so their
                    // borders and fill are written.
                    for (int c = i + 1; c <= last; ++c)
                        book.blank(row, 1 + c, bandStyle);
                    i = last + 1;
                }
                ++row;
            }
            // The caption style is the band style plus bold.
            head.bold = true;
            const int captionStyle = book.style(head);
            for (int i = 0; i < n; ++i)
                book.text(row, 1 + i, tree->column(columns[i]).caption(), captionStyle);
            ++row;

            const QList<QModelIndex> nodes = tree->visibleNodes(startNode);
            // The hook is checked once, so that cellStyle is asked only when a hook is set.
            const bool hooked = bool(tree->cellStyleHook());
            const int count = int(nodes.size());
            for (int k = 0; k < count; ++k, ++row) {
                // The progress window is updated at nodes 0, 200, 400 and so on, not for every
                // node.
                if (k % 200 == 0)
                    ShowProgress(owner, k + 1, count, -1, -1, caption);
                const QModelIndex &node = nodes[k];
                const int level = tree->level(node);
                for (int i = 0; i < n; ++i) {
                    const BandedTreeColumn &c = tree->column(columns[i]);
                    ExcelValue v = ConvertTreeCell(tree->nodeValue(node, c.index()));
                    // Only text in the first visible column is indented, four blanks per level: a
                    // level-2 node gets 8. Numbers and dates stay as they are.
                    if (i == 0 && level > 0 && v.kind == ExcelValue::Kind::Text)
                        v.text.prepend(QString(4 * level, u' '));
                    XlsxStyle s;
                    s.border = true;
                    if (c.maskEdit())
                        s.numberFormat = kMaskFormat;
                    if (level == 0) {
                        s.fill = rgbFromBgr(kTopNodeColour);
                        s.bold = true;
                    }
                    if (hooked && tree->cellStyle(node, c.index()).bold)
                        s.bold = true;
                    // A style is registered for each cell, since it depends on the level, the
                    // column and the hook.
                    detail::WriteValue(book, row, 1 + i, v, book.style(s));
                }
            }
            // Widths are fitted before the footer, whose cells are then written with fit false.
            book.fitColumns(1, n, 100);
            XlsxStyle bold;
            bold.bold = true;
            if (tree->showFooter()) {
                XlsxStyle sum = bold;
                sum.numberFormat = kMaskFormat;
                for (int i = 0; i < n; ++i) {
                    const BandedTreeColumn &c = tree->column(columns[i]);
                    // The footer row is the row after the last node. Only columns with footerSum
                    // get a value there.
                    if (c.footerSum())
                        detail::WriteValue(book, row, 1 + i, ConvertTreeCell(tree->footerValue(c.index())),
                                           book.style(sum), false);
                }
                // The caption is written last, into column 1, the cell where a first-column sum
                // also goes.
                if (!footerCaption.isEmpty())
                    book.text(row, 1, footerCaption, book.style(bold), false);
            }
        },
        true, owner);
    ShowWorkbook(path, owner);
}

} // namespace vl
