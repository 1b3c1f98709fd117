#include "invgrid.h"

#include "common/datagrid.h"

#include <QFontMetrics>

namespace vl {

void FitTitleWidths(DataGrid *grid)
{
    const QFontMetrics fm(grid->font());
    for (int i = 0; i < grid->columnCount(); ++i) {
        DataGridColumn &col = grid->column(i);
        if (col.verticalTitle())
            continue;
        const QStringList levels = col.titleLevels();
        const int needed = levels.isEmpty() ? 0 : fm.horizontalAdvance(levels.last()) + 14;
        if (col.width() < needed)
            col.setWidth(needed);
    }
}

} // namespace vl
