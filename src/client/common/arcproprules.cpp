/*
 * Edits a grid's column order, visibility and frozen count through a plain list. columnItems reads
 * the columns in on-screen order, the move and check helpers change the list, and applyColumnItems
 * writes it back.
 */
#include "arcproprules.h"

#include "datagrid.h"

#include <cmath>

namespace vl {

QList<ColumnItem> columnItems(const DataGrid &grid)
{
    QList<ColumnItem> items;
    for (int visual = 0; visual < grid.columnCount(); ++visual) {
        const int logical = grid.logicalIndex(visual);
        const DataGridColumn &c = grid.column(logical);
        QString title = c.title();
        title.replace(u'|', u' ');
        // Titles lose "|" and extra spaces, so "Сумма|итого" lists as "Сумма итого". Each entry
        // starts unselected.
        items.append({title.simplified(), logical, c.isVisible(), false});
    }
    return items;
}

// Moves each selected item one place up past an unselected neighbour, so a run of selected items
// moves as a block. For example, [A, B*, C*] becomes [B*, C*, A] and returns 1, the last place
// moved to. Returns -1 when nothing moved.
int moveSelectedUp(QList<ColumnItem> &items)
{
    int moved = -1;
    for (qsizetype i = 1; i < items.size(); ++i)
        if (items[i].selected && !items[i - 1].selected) {
            items.swapItemsAt(i, i - 1);
            moved = int(i - 1);
        }
    return moved;
}

int moveSelectedDown(QList<ColumnItem> &items)
{
    int moved = -1;
    for (qsizetype i = items.size() - 2; i >= 0; --i)
        if (items[i].selected && !items[i + 1].selected) {
            items.swapItemsAt(i, i + 1);
            moved = int(i + 1);
        }
    return moved;
}

bool canMoveUp(const QList<ColumnItem> &items)
{
    return !items.isEmpty() && !items.first().selected;
}

bool canMoveDown(const QList<ColumnItem> &items)
{
    return !items.isEmpty() && !items.last().selected;
}

void checkAll(QList<ColumnItem> &items, bool checked)
{
    for (ColumnItem &item : items)
        item.checked = checked;
}

// NaN, infinities and negatives give 0. Other values round half away from zero, so 2.5 gives 3.
int frozenCount(double value)
{
    if (!std::isfinite(value) || value < 0)
        return 0;
    return int(std::lround(value));
}

// Frozen columns are cleared during the moves. The guard's destructor sets them again, clamped to
// 0..columnCount, even if a move throws. Entries whose column is out of range are skipped.
void applyColumnItems(DataGrid &grid, const QList<ColumnItem> &items, int frozen)
{
    grid.setFrozenColumns(0);
    struct Freeze {
        DataGrid &grid;
        int count;
        ~Freeze() { grid.setFrozenColumns(std::min(count, grid.columnCount())); }
    } freeze{grid, std::max(frozen, 0)};
    for (int i = 0; i < items.size(); ++i) {
        const ColumnItem &item = items[i];
        if (item.column < 0 || item.column >= grid.columnCount())
            continue;
        grid.moveColumn(item.column, i);
        grid.column(item.column).setVisible(item.checked);
    }
}

} // namespace vl
