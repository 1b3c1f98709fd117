#pragma once

// What the grids of the order windows share: their column tables, titles that fit, and the row
// posted when Enter ends an edit.

#include <span>

class QObject;

namespace vl {

class ClientDataSet;
class DataGrid;

struct InvColumn {
    const char16_t *field;
    const char16_t *title;
    int width;
    bool hidden = false;
    bool footerSum = false;
    const char16_t *format = nullptr; // number format of the column and of its footer sum
};

// Adds the columns in order, then widens those whose titles do not fit (FitTitleWidths).
void AddInvColumns(DataGrid *grid, std::span<const InvColumn> columns);

// Widens the columns whose lowest title level does not fit their width, so that no title of the
// order windows is cut; wider columns stay as they are.
void FitTitleWidths(DataGrid *grid);

// Posts a pending edit; false, with the dataset's message shown, when it is refused.
bool PostGridEdits(ClientDataSet &dataSet);

// An edit that Enter ends posts its row, and an edit the dataset refuses shows its message, for
// as long as `context` lives.
void PostOnEnter(DataGrid *grid, ClientDataSet &dataSet, QObject *context);

} // namespace vl
