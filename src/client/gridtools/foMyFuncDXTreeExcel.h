#pragma once

// A banded tree to a spreadsheet workbook: the nodes the tree shows, cell by cell.

#include <QModelIndex>
#include <QString>

namespace vl {

class BandedTree;

// The visible columns and the nodes the tree shows (under expanded nodes only), from row 3 (row 1
// without a title): the band row and the caption row (grey, centred, bordered) first, then one row
// per node, its first column indented by four blanks a level; top-level nodes bold on light
// cyan, cells the tree's look hook makes bold bold too; columns edited through a mask shown
// "# ##0,00". With a start node only that node and its shown descendants. Column widths fit the
// texts, at most 100. When the tree shows a footer, a last row: the footer caption in column 1 and
// the footer sums, bold.
void ExportTreeToExcel(BandedTree *tree, const QString &title, const QModelIndex &startNode = QModelIndex(),
                       const QString &footerCaption = QString());

} // namespace vl
