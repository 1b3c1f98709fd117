/*
 * Helpers shared by the order-window grids. They build columns from an InvColumn table, widen
 * columns to fit their lowest title line, and post a pending edit, showing a refusal in a message
 * box. PostOnEnter ties the posting to the delegate's closeEditor signal.
 */
#include "invgrid.h"

#include "common/datagrid.h"
#include "common/messageservice.h"

#include <QAbstractItemDelegate>
#include <QFontMetrics>
#include <QTableView>

namespace vl {

void AddInvColumns(DataGrid *grid, std::span<const InvColumn> columns)
{
    for (const InvColumn &c : columns) {
        DataGridColumn &col = grid->addColumn(QString::fromUtf16(c.field), QString::fromUtf16(c.title), c.width);
        col.setVisible(!c.hidden);
        if (c.format)
            col.setDisplayFormat(QString::fromUtf16(c.format));
        // Without a format, the footer sum gets an empty format string.
        if (c.footerSum)
            col.setFooterSum(c.format ? QString::fromUtf16(c.format) : QString());
    }
    FitTitleWidths(grid);
}

void FitTitleWidths(DataGrid *grid)
{
    const QFontMetrics fm(grid->font());
    for (int i = 0; i < grid->columnCount(); ++i) {
        DataGridColumn &col = grid->column(i);
        if (col.verticalTitle())
            continue;
        const QStringList levels = col.titleLevels();
        // A title 60 px wide needs 60 + 14 = 74, so a column 71 wide grows to 74. Columns with
        // vertical titles are skipped.
        const int needed = levels.isEmpty() ? 0 : fm.horizontalAdvance(levels.last()) + 14;
        if (col.width() < needed)
            col.setWidth(needed);
    }
}

bool PostGridEdits(ClientDataSet &dataSet)
{
    // With no pending edit there is nothing to refuse, so this reports success.
    if (!dataSet.isEditing())
        return true;
    try {
        dataSet.post();
        return true;
    } catch (const Error &e) {
        showErrorBox(e.message(), appTitle());
        return false;
    }
}

void PostOnEnter(DataGrid *grid, ClientDataSet &dataSet, QObject *context)
{
    QObject::connect(grid, &DataGrid::editError, context,
                     [](const QString &message) { showErrorBox(message, appTitle()); });
    // dataSet is captured by reference, so it must outlive context. Only the SubmitModelCache hint
    // posts; other ways of closing the editor leave the row in edit.
    QObject::connect(grid->view()->itemDelegate(), &QAbstractItemDelegate::closeEditor, context,
                     [&dataSet](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                         if (hint == QAbstractItemDelegate::SubmitModelCache)
                             PostGridEdits(dataSet);
                     });
}

} // namespace vl
