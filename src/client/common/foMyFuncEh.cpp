/*
 * Keeps grid layouts in the settings store and restores them, sorts a grid's dataset by a clicked
 * column, and turns the grid's selection into text or a sum. Both layout kinds write their column
 * entries under a key and then the dataset's index definitions through writeIndexDefs. Restoring
 * reads both back, and restoreSortIndex puts the last usable stored index on the dataset.
 * SortByField switches between ascending and descending by deleting the active index and adding a
 * new one, and SortGridEhByColumn wraps it so that the grid keeps its scroll position and its
 * record. The selection routines read cells by row position and never move the dataset's cursor.
 */
#include "foMyFuncEh.h"

#include "foMyFunc.h"
#include "regstore.h"

#include "convert.h"
#include "dataset.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace vl {

namespace {

// Value names of the n-th stored index, as "IndexDefs_Fields2" and "IndexDefs_Descending2" for n =
// 2; the writer and the reader both build them here, so they always match.
QString indexFieldsName(int n)
{
    return QStringLiteral("IndexDefs_Fields") + QString::number(n);
}
QString indexDescendingName(int n)
{
    return QStringLiteral("IndexDefs_Descending") + QString::number(n);
}

// The dataset's index definitions, and nothing left over from a save that had more: a sort the
// user has since undone must not come back on the next restore.
void writeIndexDefs(const ClientDataSet *ds, const QString &key)
{
    if (!ds)
        return;
    RegistryStore &reg = registry();
    int n = 0;
    for (const IndexDef &def : ds->indexDefs()) {
        reg.writeString(key, indexFieldsName(n), def.fields);
        reg.writeBool(key, indexDescendingName(n), def.descending());
        ++n;
    }
    // Older entries past the ones just written are deleted up to the first gap: with three saved
    // before (0 to 2) and one now, entries 1 and 2 are removed.
    for (; reg.valueExists(key, indexFieldsName(n)); ++n) {
        reg.deleteValue(key, indexFieldsName(n));
        reg.deleteValue(key, indexDescendingName(n));
    }
}

// Whether a restored index may go on the dataset. A dataset that has never been opened knows
// only its calculated fields; the index is kept then, and the dataset drops it when it opens
// without the field.
bool indexableField(const ClientDataSet &ds, const QString &name)
{
    // An existing field qualifies only when it is not calculated.
    if (const Field *f = ds.findField(name))
        return !f->isCalculated();
    // With no such field, only a closed dataset without field descriptions accepts the name, and
    // only a single name: "A;B" is refused.
    return !ds.isActive() && ds.dataFieldDescs().isEmpty() && !name.contains(u';');
}

void restoreSortIndex(ClientDataSet *ds, const QString &key)
{
    if (!ds)
        return;
    const RegistryStore &reg = registry();
    // Reads entries 0, 1, 2 and so on until the first one that is missing.
    for (int n = 0;; ++n) {
        const auto fields = reg.readString(key, indexFieldsName(n));
        if (!fields)
            break;
        // Every restored index is case-insensitive; the stored flag only adds Descending, and a
        // missing flag counts as ascending.
        IndexOptions options = IndexOption::CaseInsensitive;
        if (reg.readBool(key, indexDescendingName(n)).value_or(false))
            options |= IndexOption::Descending;
        if (!indexableField(*ds, *fields))
            continue;
        try {
            // Each usable entry clears the definitions before adding its own, so the last usable
            // entry is the one left active; a failure is dropped for that entry and the loop goes
            // on.
            ds->clearIndexDefs();
            const QString name = QStringLiteral("ix") + *fields;
            ds->addIndex(name, *fields, options);
            ds->setIndexName(name);
        } catch (const std::exception &) {
            // A stored sort that no longer fits leaves the dataset as it is.
        }
    }
}

// One line of cells for a row position, separated by tabs, in the given column order and with no
// line break.
QString joinCells(const DataGrid *grid, int row, const QList<int> &columns)
{
    QStringList cells;
    cells.reserve(columns.size());
    for (int c : columns)
        cells.append(grid->cellText(row, c));
    return cells.join(u'\t');
}

// Selected columns or the whole grid: titles, every record, the footer rows.
QString columnsText(const DataGrid *grid, const ClientDataSet *ds, const QList<int> &columns)
{
    QString out;
    QStringList titles;
    for (int c : columns)
        titles.append(grid->column(c).title());
    out += titles.join(u'\t') + QStringLiteral("\r\n");
    // Records are read by position from 0 to recordCount − 1, and every line, the last one too,
    // ends in "\r\n".
    for (int row = 0; row < ds->recordCount(); ++row)
        out += joinCells(grid, row, columns) + QStringLiteral("\r\n");
    for (int f = 0; f < grid->footerRowCount(); ++f) {
        QStringList cells;
        for (int c : columns)
            cells.append(grid->footerText(f, c));
        out += cells.join(u'\t') + QStringLiteral("\r\n");
    }
    return out;
}

QList<int> rectColumns(const DataGrid *grid, const DataGrid::CellRect &rect)
{
    QList<int> out;
    for (int c : grid->visibleColumns()) {
        const int v = grid->visualIndex(c);
        if (v >= rect.left && v <= rect.right)
            out.append(c);
    }
    return out;
}

} // namespace

// ---- layouts ----

void SaveGridLayout(DataGrid *grid, const QString &key)
{
    // Only columns bound to a field are stored, under the field name; errors of the store are not
    // caught here.
    RegistryStore &reg = registry();
    for (int i = 0; i < grid->columnCount(); ++i) {
        const DataGridColumn &c = grid->column(i);
        if (!c.fieldName().isEmpty())
            reg.writeInteger(key, QStringLiteral("Column_") + c.fieldName(), c.width());
    }
    writeIndexDefs(grid->dataSet(), key);
    reg.flush();
}

void RestoreGridLayout(DataGrid *grid, const QString &key)
{
    try {
        const RegistryStore &reg = registry();
        for (int i = 0; i < grid->columnCount(); ++i) {
            DataGridColumn &c = grid->column(i);
            if (c.fieldName().isEmpty())
                continue;
            // A missing or negative width leaves the designed width.
            if (auto w = reg.readInteger(key, QStringLiteral("Column_") + c.fieldName()); w && *w >= 0)
                c.setWidth(*w);
        }
        restoreSortIndex(grid->dataSet(), key);
    } catch (const std::exception &) {
        // A layout that cannot be read leaves the grid as designed.
    }
}

void SaveGridEhLayout(DataGrid *grid, const QString &key)
{
    // HostLayoutKey adapts the key; RestoreGridEhLayout makes the same call, so saving and
    // restoring use the same key.
    const QString k = HostLayoutKey(key);
    RegistryStore &reg = registry();
    const QList<int> order = grid->columnsInOrder();
    // Columns are written in display order, and i, the display position, is stored as
    // IndexColumn_.
    for (int i = 0; i < order.size(); ++i) {
        const DataGridColumn &c = grid->column(order.at(i));
        reg.writeInteger(k, QStringLiteral("Column_") + c.title(), c.width());
        reg.writeBool(k, QStringLiteral("VisibleColumn_") + c.title(), c.isVisible());
        reg.writeInteger(k, QStringLiteral("IndexColumn_") + c.title(), i);
    }
    writeIndexDefs(grid->dataSet(), k);
    reg.flush();
}

void RestoreGridEhLayout(DataGrid *grid, const QString &key)
{
    const QString k = HostLayoutKey(key);
    // Frozen columns are set to 0 and layout signals are blocked while columns are resized and
    // moved. Both are put back after the try block, so they return even when reading fails, and
    // the earlier blocking state is restored rather than signals simply being unblocked.
    const int frozen = grid->frozenColumns();
    grid->setFrozenColumns(0);
    const bool blocked = grid->blockLayoutSignals(true);
    try {
        const RegistryStore &reg = registry();
        // Without the key the columns stay as designed, but the stored sort is still tried.
        if (reg.keyExists(k)) {
            std::vector<std::pair<int, int>> moves; // position, column
            for (int logical : grid->columnsInOrder()) {
                DataGridColumn &c = grid->column(logical);
                const QString &caption = c.title();
                if (auto w = reg.readInteger(k, QStringLiteral("Column_") + caption); w && *w >= 0)
                    c.setWidth(*w);
                // Positions outside 0..columnCount − 1 are dropped.
                if (auto pos = reg.readInteger(k, QStringLiteral("IndexColumn_") + caption);
                    pos && *pos >= 0 && *pos < grid->columnCount())
                    moves.emplace_back(*pos, logical);
                if (auto visible = reg.readBool(k, QStringLiteral("VisibleColumn_") + caption))
                    c.setVisible(*visible);
            }
            // Moves run in ascending target position: with A stored at 2 and B at 0, B moves to 0
            // first and then A to 2. stable_sort keeps the display order for equal positions.
            std::stable_sort(moves.begin(), moves.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            for (const auto &[pos, logical] : moves)
                grid->moveColumn(logical, pos);
        }
        restoreSortIndex(grid->dataSet(), k);
    } catch (const std::exception &) {
        // As designed, whatever could not be read.
    }
    grid->blockLayoutSignals(blocked);
    grid->setFrozenColumns(frozen);
    grid->updateTitles();
}

// ---- sorting ----

void SortByField(ClientDataSet *dataSet, const QString &fieldName)
{
    if (!dataSet)
        return;
    // A calculated field that names a sort field is replaced by that field; an unknown name, or a
    // sort field that does not exist, ends the call here.
    const Field *field = dataSet->findField(fieldName);
    if (field && field->isCalculated() && !field->sortFieldName().isEmpty())
        field = dataSet->findField(field->sortFieldName());
    if (!field)
        return;
    // quiet lives until the function returns, so it covers both the deletion and the creation of
    // the index.
    const ControlsDisabler quiet(*dataSet);
    try {
        IndexOptions options = IndexOption::CaseInsensitive;
        // Only an ascending index on exactly this field (case-insensitive) makes the next sort
        // descending: with no index the sort is ascending, then descending, then ascending again.
        if (const IndexDef *active = dataSet->activeIndex()) {
            if (active->fields.compare(field->name(), Qt::CaseInsensitive) == 0 && !active->descending())
                options = IndexOption::Descending | IndexOption::CaseInsensitive;
            // The name is copied before deleteIndex, so the argument does not come from the index
            // that is being removed.
            const QString name = active->name;
            dataSet->deleteIndex(name);
        }
        // A calculated field that gets here has no sort field, so the active index is only deleted
        // and the rows stay unsorted.
        if (!field->isCalculated()) {
            dataSet->clearIndexDefs();
            const QString name = QStringLiteral("ix") + field->name();
            dataSet->addIndex(name, field->name(), options);
            dataSet->setIndexName(name);
        }
    } catch (const std::exception &) {
        // A sort that fails leaves the rows as they were shown.
    }
}

int GetSortState(const Field *field)
{
    if (!field)
        return 0;
    const IndexDef *active = field->dataSet().activeIndex();
    // The comparison uses the same field that SortByField sorts on, so a calculated column shows
    // the state of its sort field.
    const QString &sorted =
        field->isCalculated() && !field->sortFieldName().isEmpty() ? field->sortFieldName() : field->name();
    if (!active || active->fields.compare(sorted, Qt::CaseInsensitive) != 0)
        return 0;
    // The index must name exactly this one field: an index over several fields gives 0.
    return active->descending() ? 1 : 2;
}

void SortGridEhByColumn(DataGrid *grid, int column, const QString &keyFieldName)
{
    if (!grid || column < 0 || column >= grid->columnCount())
        return;
    ClientDataSet *ds = grid->dataSet();
    const QString fieldName = grid->column(column).fieldName();
    if (!ds || fieldName.isEmpty())
        return;
    try {
        const Field *keyField = ds->findField(keyFieldName);
        // The key value is taken before sorting, because the sort changes the row positions. With
        // no key field or a closed dataset it is Null and no locate follows.
        const Value key = keyField && ds->isActive() ? ds->value(keyField->name()) : Value::null();
        grid->beginUpdate();
        // The inner try makes sure that the horizontal scroll and endUpdate are restored even when
        // sorting or locating throws.
        const int left = grid->leftColumn();
        try {
            const ControlsDisabler quiet(*ds);
            if (ds->findField(fieldName))
                SortByField(ds, fieldName);
            // Selections are held as row positions, which point at other records after the
            // reorder.
            grid->clearSelection();
            if (keyField && ds->isActive())
                ds->locate(keyField->name(), key, LocateOption::CaseInsensitive);
        } catch (const std::exception &) {
            // Below: the grid comes back whatever happened.
        }
        grid->setLeftColumn(left);
        grid->endUpdate();
    } catch (const std::exception &) {
        // Sorting is a convenience; the list stays usable as it is.
    }
    grid->updateTitles();
}

// ---- selection ----

QString GridSelectionText(DataGrid *grid)
{
    if (!grid)
        return QString();
    const ClientDataSet *ds = grid->dataSet();
    if (!ds || !ds->isActive())
        return QString();
    // Cells are read by position, so the cursor never moves and needs no restoring.
    switch (grid->selectionType()) {
    // Each selected row gives one line of all visible columns, and every line ends in "\r\n".
    case DataGrid::SelectionType::Rows: {
        const QList<int> columns = grid->visibleColumns();
        QString out;
        for (int row : grid->selectedRows())
            out += joinCells(grid, row, columns) + QStringLiteral("\r\n");
        return out;
    }
    case DataGrid::SelectionType::Rectangle: {
        const DataGrid::CellRect r = grid->selectionRect();
        const QList<int> columns = rectColumns(grid, r);
        QStringList lines;
        // Rows past recordCount are cut off, and the lines are joined with no final line break.
        for (int row = r.top; row <= r.bottom && row < ds->recordCount(); ++row)
            lines.append(joinCells(grid, row, columns));
        return lines.join(u"\r\n");
    }
    case DataGrid::SelectionType::Columns: {
        // Hidden selected columns are left out; the text includes titles and footers.
        QList<int> columns;
        for (int c : grid->selectedColumns())
            if (grid->column(c).isVisible())
                columns.append(c);
        return columnsText(grid, ds, columns);
    }
    case DataGrid::SelectionType::All: return columnsText(grid, ds, grid->visibleColumns());
    case DataGrid::SelectionType::None: break;
    }
    // With no selection the result is only the current cell's text, with no line break.
    return grid->cellText(grid->currentRow(), grid->currentColumn());
}

Value GridSelectionSum(DataGrid *grid, bool skipNonNumeric)
{
    if (!grid)
        return Value::null();
    const ClientDataSet *ds = grid->dataSet();
    if (!ds || !ds->isActive())
        return Value::null();
    switch (grid->selectionType()) {
    case DataGrid::SelectionType::None: {
        const int row = grid->currentRow();
        const int col = grid->currentColumn();
        // The current cell counts only when it has a row and a visible column bound to a numeric
        // field; its value is returned as stored, Null included.
        if (row < 0 || col < 0 || col >= grid->columnCount() || !grid->column(col).isVisible())
            return Value::null();
        const Field *f = grid->column(col).field();
        if (!f || !f->isNumeric())
            return Value::null();
        return ds->valueAt(row, f->index());
    }
    case DataGrid::SelectionType::Rectangle: {
        const DataGrid::CellRect r = grid->selectionRect();
        // Hidden columns are not in rectColumns, so they never count. Null cells add 0: a
        // rectangle over Qty (2 and Null) and a text column gives 2 with skipping and Null without
        // it.
        bool anyNumeric = false;
        double sum = 0;
        for (int c : rectColumns(grid, r)) {
            const Field *f = grid->column(c).field();
            if (!f || !f->isNumeric()) {
                if (!skipNonNumeric)
                    return Value::null();
                continue;
            }
            anyNumeric = true;
            for (int row = r.top; row <= r.bottom && row < ds->recordCount(); ++row)
                sum += nullToZero(ds->valueAt(row, f->index()));
        }
        // Null when no numeric column was found, so a rectangle of text columns gives no sum
        // rather than 0.
        return anyNumeric ? Value(sum) : Value::null();
    }
    default: return Value::null();
    }
}

QString GridSelectionSumText(DataGrid *grid)
{
    // A null grid gives a Null sum, so the function returns here before the grid is used.
    const Value sum = GridSelectionSum(grid, true);
    if (sum.isNullOrEmpty())
        return QString();
    int logical = -1;
    // The format comes from the rectangle's first numeric column in visibleColumns order, or else
    // from the current column.
    if (grid->selectionType() == DataGrid::SelectionType::Rectangle) {
        for (int c : rectColumns(grid, grid->selectionRect())) {
            const Field *f = grid->column(c).field();
            if (f && f->isNumeric()) {
                logical = c;
                break;
            }
        }
    } else {
        logical = grid->currentColumn();
    }
    if (logical < 0 || logical >= grid->columnCount())
        return formatFloat(sum.toDouble(), u"0.##");
    const DataGridColumn &col = grid->column(logical);
    const Field *f = col.field();
    // The column's display format comes first, then the field's own formatting, then "0.##".
    if (!col.displayFormat().isEmpty())
        return formatFloat(sum.toDouble(), col.displayFormat());
    return f ? f->formatValue(sum) : formatFloat(sum.toDouble(), u"0.##");
}

GridCoord GridCellAt(DataGrid *grid, int x, int y)
{
    // A null grid gives a default-constructed GridCoord.
    return grid ? grid->cellAt(QPoint(x, y)) : GridCoord();
}

void CopyTextToClipboard(const QString &text)
{
    // An empty text leaves the clipboard's contents unchanged, and nothing is done when there is
    // no clipboard.
    if (text.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace vl
