#pragma once

// The rules of the column settings dialog: the list of a grid's columns, moving the selected ones
// up and down, checking them all, the frozen ones, and what OK makes of the grid.

#include <QList>
#include <QString>

namespace vl {

class DataGrid;

struct ColumnItem {
    QString title;
    int column = -1; // the grid's logical column
    bool checked = false;
    bool selected = false;

    bool operator==(const ColumnItem &) const = default;
};

// The grid's columns in their current order: titles (every level), the column, its visibility.
QList<ColumnItem> columnItems(const DataGrid &grid);

// Each selected item from the top, when it is not the first, changes place with the item above;
// returns the position last moved to (-1: none moved).
int moveSelectedUp(QList<ColumnItem> &items);
// Each selected item from the bottom, when it is not the last, changes place with the one below.
int moveSelectedDown(QList<ColumnItem> &items);
bool canMoveUp(const QList<ColumnItem> &items);
bool canMoveDown(const QList<ColumnItem> &items);
void checkAll(QList<ColumnItem> &items, bool checked);

// The frozen columns of a spin value: rounded, 0 when negative.
int frozenCount(double value);

// OK: the grid's columns in the order of the items, shown exactly when checked, and `frozen`
// columns frozen (also when putting the columns in order failed).
void applyColumnItems(DataGrid &grid, const QList<ColumnItem> &items, int frozen);

} // namespace vl
