#pragma once

namespace vl {

class DataGrid;

// Widens the columns whose lowest title level does not fit their width, so that no title of the
// order windows is cut; wider columns stay as they are.
void FitTitleWidths(DataGrid *grid);

} // namespace vl
