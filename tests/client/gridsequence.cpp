/*
 * Randomized stress test for a DataGrid and its ClientDataSet. runGridSequence draws weighted
 * steps (filtering, sorting, keys, clicks, selections, and deletes and edits when allowed) from a
 * seeded generator. After each step it asks checkGrid whether the grid, its view, its selection
 * and its footers still agree with the dataset. While steps run, listeners on the dataset's
 * signals record the first time the dataset announces a change with its cursor outside its rows,
 * or moves its cursor between an "about to" signal and its closing one. The first fault is
 * returned with the seed, the step number and the last eight step names.
 */
#include "gridsequence.h"

#include "common/datagrid.h"
#include "common/foMyFuncEh.h"

#include "convert.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTableView>

namespace vl::test {

namespace {

// Inclusive at both ends. An empty or reversed range returns lo without drawing, so pick(rng, 0,
// -1) is 0 and consumes no random number.
int pick(GridRng &rng, int lo, int hi) // inclusive
{
    return hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi)(rng);
}

// True with the given percent probability; chance(rng, 15) is true when the draw from 0..99 is
// below 15.
bool chance(GridRng &rng, int percent)
{
    return pick(rng, 0, 99) < percent;
}

// Delivers the press and the release synchronously to the widget itself, outside the event queue.
void sendKey(QWidget *w, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

// Clicks the centre of the cell. A cell with no valid rect, or whose centre lies outside the
// viewport, gets no click, and the step then does nothing.
void sendClick(QTableView *view, const QModelIndex &index, Qt::KeyboardModifiers mods)
{
    const QRect r = view->visualRect(index);
    if (!r.isValid() || !view->viewport()->rect().contains(r.center()))
        return;
    const QPoint pos = r.center();
    const QPoint global = view->viewport()->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(view->viewport(), &release);
}

// A row that may lie a little past the end, as stale positions do.
int someRow(GridRng &rng, const ClientDataSet &ds)
{
    // With 5 records the range is 0..6, two rows past the last row 4; with none it is 0..1.
    return pick(rng, 0, std::max(0, ds.recordCount() + 1));
}

// Builds the built-in steps. Each GridStep carries a name for the report and a callable taking the
// generator, and takes a weight as its third value where one is given.
std::vector<GridStep> gridSteps(const GridSequence &s)
{
    DataGrid *g = s.grid;
    std::vector<GridStep> steps;
    // The filter step exists only when the sequence supplies filter texts; its lambda keeps its
    // own copy of the list.
    if (!s.filters.isEmpty())
        steps.push_back({QStringLiteral("filter"),
                         [g, filters = s.filters](GridRng &rng) {
                             ClientDataSet *ds = g->dataSet();
                             // About 15% of the time the text is empty, which turns filtering off
                             // unless a draw below keeps it on.
                             const QString text = filters.isEmpty() || chance(rng, 15)
                                                      ? QString()
                                                      : filters.at(pick(rng, 0, int(filters.size()) - 1));
                             // Half the time the text and the flag are set inside a
                             // ControlsDisabler scope; otherwise they are set directly, one after
                             // the other.
                             if (chance(rng, 50)) {
                                 const ControlsDisabler quiet(*ds);
                                 ds->setFilterText(text);
                                 ds->setFiltered(true);
                             } else {
                                 ds->setFilterText(text);
                                 // An empty text still leaves filtering switched on half the time.
                                 ds->setFiltered(!text.isEmpty() || chance(rng, 50));
                             }
                         },
                         3});
    steps.push_back({QStringLiteral("sort by title"),
                     [g, key = s.keyField](GridRng &rng) {
                         const QList<int> visible = g->visibleColumns();
                         if (!visible.isEmpty())
                             SortGridEhByColumn(g, visible.at(pick(rng, 0, int(visible.size()) - 1)), key);
                     },
                     2});
    steps.push_back({QStringLiteral("sort on the dataset"), [g](GridRng &rng) {
                         ClientDataSet *ds = g->dataSet();
                         if (!ds->isActive())
                             return;
                         QStringList sortable;
                         // Calculated and blob fields are left out of the sort candidates.
                         for (int f = 0; f < ds->fieldCount(); ++f)
                             if (!ds->field(f)->isCalculated() && ds->field(f)->type() != FieldType::Blob)
                                 sortable.append(ds->field(f)->name());
                         // A fifth of the time, or when no field qualifies, the index name is set
                         // empty instead.
                         if (sortable.isEmpty() || chance(rng, 20)) {
                             ds->setIndexName(QString());
                             return;
                         }
                         // The old index definitions are cleared before ix is added again with a
                         // new field and direction.
                         ds->clearIndexDefs();
                         ds->addIndex(QStringLiteral("ix"), sortable.at(pick(rng, 0, int(sortable.size()) - 1)),
                                      chance(rng, 50) ? IndexOptions(IndexOption::Descending) : IndexOptions());
                         ds->setIndexName(QStringLiteral("ix"));
                     }});
    steps.push_back({QStringLiteral("cursor key"),
                     [g](GridRng &rng) {
                         // Arrow, paging and Home/End keys, each possibly with Control, Shift or
                         // both, sent to the grid's main view.
                         static const int keys[] = {Qt::Key_Up,   Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                                    Qt::Key_Home, Qt::Key_End,  Qt::Key_Left,   Qt::Key_Right};
                         const int key = keys[pick(rng, 0, int(std::size(keys)) - 1)];
                         Qt::KeyboardModifiers mods;
                         if (chance(rng, 30))
                             mods |= Qt::ControlModifier;
                         if (chance(rng, 20))
                             mods |= Qt::ShiftModifier;
                         sendKey(g->view(), key, mods);
                     },
                     4});
    steps.push_back({QStringLiteral("cursor by the dataset"), [g](GridRng &rng) {
                         ClientDataSet *ds = g->dataSet();
                         if (!ds->isActive() || ds->isEmpty())
                             return;
                         // Moves the cursor through the dataset rather than the view: to the last
                         // record, the first, or a 1-based record number from 1 to recordCount.
                         switch (pick(rng, 0, 2)) {
                         case 0: ds->last(); break;
                         case 1: ds->first(); break;
                         default: ds->setRecNo(pick(rng, 1, ds->recordCount())); break;
                         }
                     }});
    steps.push_back({QStringLiteral("click a cell"),
                     [g](GridRng &rng) {
                         ClientDataSet *ds = g->dataSet();
                         const QList<int> visible = g->visibleColumns();
                         if (!ds->isActive() || ds->isEmpty() || visible.isEmpty())
                             return;
                         QTableView *view = g->view();
                         // rowAt(0) is -1 when no row is at the top edge, so it is clamped to 0.
                         // The row is up to five below that one and never past the last record.
                         const int top = std::max(0, view->rowAt(0));
                         const int row = std::min(ds->recordCount() - 1, top + pick(rng, 0, 5));
                         const int col = visible.at(pick(rng, 0, int(visible.size()) - 1));
                         Qt::KeyboardModifiers mods;
                         if (chance(rng, 20))
                             mods = chance(rng, 50) ? Qt::ControlModifier : Qt::ShiftModifier;
                         // Frozen columns are drawn by a separate view, so the click goes to
                         // whichever view shows the column.
                         QTableView *target = g->isFrozen(col) ? g->frozenView() : view;
                         sendClick(target, g->model()->index(row, col), mods);
                     },
                     3});
    steps.push_back({QStringLiteral("rectangle"),
                     [g](GridRng &rng) {
                         ClientDataSet *ds = g->dataSet();
                         // Rows may lie past the end. The corners are ordered so that left <=
                         // right and top <= bottom before the grid receives them; with no columns,
                         // pick returns 0 for both sides.
                         const int a = someRow(rng, *ds), b = someRow(rng, *ds);
                         const int l = pick(rng, 0, g->columnCount() - 1), r = pick(rng, 0, g->columnCount() - 1);
                         g->selectRectangle({std::min(l, r), std::min(a, b), std::max(l, r), std::max(a, b)});
                     },
                     2});
    steps.push_back({QStringLiteral("rows"), [g](GridRng &rng) {
                         ClientDataSet *ds = g->dataSet();
                         switch (pick(rng, 0, 3)) {
                         // selectRow's second argument is drawn true four times in five.
                         case 0: g->selectRow(someRow(rng, *ds), chance(rng, 80)); break;
                         case 1: g->selectRowRange(someRow(rng, *ds), someRow(rng, *ds)); break;
                         case 2: g->selectAll(); break;
                         default: g->clearSelection(); break;
                         }
                     }});
    steps.push_back({QStringLiteral("columns"), [g](GridRng &rng) {
                         // Two random column indexes, which may be equal.
                         g->selectColumns({pick(rng, 0, g->columnCount() - 1), pick(rng, 0, g->columnCount() - 1)});
                     }});
    // The deleting and editing steps are added only when the sequence allows row edits.
    if (s.editRows) {
        steps.push_back({QStringLiteral("delete rows"), [g](GridRng &rng) {
                             ClientDataSet *ds = g->dataSet();
                             if (!ds->isActive() || ds->isEmpty())
                                 return;
                             // When there is a selection, half the time every selected bookmark is
                             // visited and deleted inside a ControlsDisabler scope, and a bookmark
                             // that no longer resolves is skipped. Otherwise only the current
                             // record is deleted.
                             const QList<Bookmark> marks = g->selectedBookmarks();
                             if (!marks.isEmpty() && chance(rng, 50)) {
                                 const ControlsDisabler quiet(*ds);
                                 for (const Bookmark &bm : marks)
                                     if (ds->gotoBookmark(bm))
                                         ds->deleteRecord();
                             } else {
                                 ds->deleteRecord();
                             }
                             // The change log is merged after every deleting step, whichever
                             // branch ran.
                             ds->mergeChangeLog();
                         }});
        steps.push_back({QStringLiteral("edit a number"), [g](GridRng &rng) {
                             ClientDataSet *ds = g->dataSet();
                             if (!ds->isActive() || ds->isEmpty())
                                 return;
                             QList<Field *> numbers;
                             // Only numeric fields that are neither calculated nor read-only are
                             // edited.
                             for (int f = 0; f < ds->fieldCount(); ++f)
                                 if (ds->field(f)->isNumeric() && !ds->field(f)->isCalculated()
                                     && !ds->field(f)->isReadOnly())
                                     numbers.append(ds->field(f));
                             if (numbers.isEmpty())
                                 return;
                             ds->edit();
                             ds->setValue(numbers.at(pick(rng, 0, int(numbers.size()) - 1))->name(),
                                          Value(double(pick(rng, -50, 500)) / 4));
                             ds->post();
                             ds->mergeChangeLog();
                         }});
    }
    return steps;
}

// Computes what a footer cell should show from the dataset itself: nothing, fixed text, the record
// count, or the sum of a numeric column over every record. Count and Sum show nothing when the
// dataset is missing or inactive.
QString expectedFooter(const DataGrid &grid, int footerRow, int logical)
{
    const DataGridColumn &col = grid.column(logical);
    const GridFooter f = col.footer(footerRow);
    ClientDataSet *ds = grid.dataSet();
    const bool active = ds && ds->isActive();
    switch (f.kind) {
    case GridFooter::Kind::None: return QString();
    case GridFooter::Kind::Text: return f.text;
    case GridFooter::Kind::Count: return active ? QString::number(ds->recordCount()) : QString();
    case GridFooter::Kind::Sum: {
        const Field *field = col.field();
        if (!active || !field || !field->isNumeric())
            return QString();
        double sum = 0;
        for (int r = 0; r < ds->recordCount(); ++r)
            sum += ds->valueAt(r, field->index()).toDouble();
        // The footer's own format wins over the column's. With neither, the field formats the sum,
        // truncated to an integer for Integer fields; for example, a sum of 7.0 becomes 7.
        const QString &fmt = !f.displayFormat.isEmpty() ? f.displayFormat : col.displayFormat();
        return fmt.isEmpty() ? field->formatValue(field->type() == FieldType::Integer ? Value(qint64(sum)) : Value(sum))
                             : formatFloat(sum, fmt);
    }
    }
    return QString();
}

} // namespace

// Compares the grid's state with its dataset and describes the first mismatch, or returns an empty
// string. The checks run in order: row count, cursor range, the grid's and the view's current
// rows, selected cells and rows, rectangle bounds, and then every footer cell.
QString checkGrid(DataGrid &grid)
{
    ClientDataSet *ds = grid.dataSet();
    const bool active = ds && ds->isActive();
    const int count = active ? ds->recordCount() : 0;
    QAbstractItemModel *model = grid.model();
    if (model->rowCount() != count)
        return QStringLiteral("the grid shows %1 rows, the dataset has %2").arg(model->rowCount()).arg(count);
    const int cur = active ? ds->currentRow() : -1;
    // With no rows the cursor must be -1; otherwise it must lie in 0..count-1, so count 3 accepts
    // 0, 1 and 2.
    if (count == 0 ? cur != -1 : (cur < 0 || cur >= count))
        return QStringLiteral("current row %1 of %2").arg(cur).arg(count);
    if (grid.currentRow() != cur)
        return QStringLiteral("the grid's current row %1, the dataset's %2").arg(grid.currentRow()).arg(cur);
    const QModelIndex viewCurrent = grid.view()->currentIndex();
    // The view's current index is checked only when there are rows and at least one visible
    // column.
    if (count > 0 && !grid.visibleColumns().isEmpty() && viewCurrent.row() != cur)
        return QStringLiteral("the view's current row %1, the dataset's %2").arg(viewCurrent.row()).arg(cur);
    for (const QModelIndex &i : grid.view()->selectionModel()->selectedIndexes())
        if (!i.isValid() || i.row() >= count)
            return QStringLiteral("a selected cell at row %1 of %2").arg(i.row()).arg(count);
    for (int r : grid.selectedRows())
        if (r < 0 || r >= count)
            return QStringLiteral("selected row %1 of %2").arg(r).arg(count);
    if (grid.selectionType() == DataGrid::SelectionType::Rectangle) {
        const DataGrid::CellRect rect = grid.selectionRect();
        if (!rect.isValid() || rect.bottom >= count || rect.right >= grid.columnCount())
            return QStringLiteral("a rectangle to row %1 of %2").arg(rect.bottom).arg(count);
    }
    // Every footer row is compared with expectedFooter for every column index, whether visible or
    // not.
    for (int fr = 0; fr < grid.footerRowCount(); ++fr) {
        for (int l = 0; l < grid.columnCount(); ++l) {
            const QString want = expectedFooter(grid, fr, l);
            if (grid.footerText(fr, l) != want)
                return QStringLiteral("footer of column %1 shows \"%2\", the rows make \"%3\"")
                    .arg(l)
                    .arg(grid.footerText(fr, l), want);
        }
    }
    // What the window reads from the grid, and what the screen shows.
    (void)GridSelectionSum(&grid, true);
    (void)GridSelectionText(&grid);
    // The current row's visible cells are read (cur is -1 when there are no rows) and both views
    // are repainted; anything these throw surfaces in the step's try block.
    for (int l : grid.visibleColumns())
        (void)grid.cellText(cur, l);
    grid.view()->viewport()->repaint();
    grid.frozenView()->viewport()->repaint();
    return QString();
}

// Returns an empty string when all count steps pass, otherwise the first fault.
QString runGridSequence(const GridSequence &s, quint32 seed, int count)
{
    // A non-empty VL_GRID_SEED replaces the seed argument, so a reported seed can be run again;
    // text that is not a number gives 0.
    if (const QByteArray env = qgetenv("VL_GRID_SEED"); !env.isEmpty())
        seed = env.toUInt();
    GridRng rng(seed);
    std::vector<GridStep> steps = gridSteps(s);
    // Steps supplied by the sequence are appended after the built-in ones and are drawn with their
    // own weights.
    steps.insert(steps.end(), s.steps.begin(), s.steps.end());
    std::vector<int> weights;
    for (const GridStep &st : steps)
        weights.push_back(st.weight);
    // Each step is chosen with probability weight / sum of weights; for example, weights 3, 2 and
    // 1 give one half, one third and one sixth.
    std::discrete_distribution<int> which(weights.begin(), weights.end());
    // Whoever hears the dataset (the grid, a status bar) reads its cursor at once: it must point
    // at a row whenever the dataset speaks.
    QString heard;
    // Makes the listener for one signal. heard keeps only the first fault, and an inactive or
    // missing dataset is not checked.
    const auto listen = [&s, &heard](const char *signal) {
        return [&s, &heard, signal] {
            ClientDataSet *ds = s.grid->dataSet();
            if (!heard.isEmpty() || !ds || !ds->isActive())
                return;
            const int cur = ds->currentRow(), n = ds->recordCount();
            if (n == 0 ? cur != -1 : (cur < 0 || cur >= n)) {
                heard =
                    QStringLiteral("%1 told with the cursor at %2 of %3").arg(QLatin1String(signal)).arg(cur).arg(n);
                return;
            }
            try {
                // Reads every field of the current row and the selection sum, as a real listener
                // would, and turns anything they throw into the fault.
                if (cur >= 0)
                    for (int f = 0; f < ds->fieldCount(); ++f)
                        (void)ds->valueAt(cur, f);
                (void)GridSelectionSum(s.grid, true);
            } catch (const std::exception &e) {
                heard = QLatin1String(signal) + QStringLiteral(" listener threw: ") + QString::fromUtf8(e.what());
            }
        };
    };
    ClientDataSet *ds = s.grid->dataSet();
    // Rows come and go between an "about to" signal and its closing one; the view's selection
    // must not move the cursor meanwhile (it would land on a row that is about to go or shift).
    int changing = 0;
    // changing goes up on the "about to" signals and down on rowsInserted and rowsRemoved, so it
    // is non-zero between the two.
    const auto begin = [&changing] { ++changing; };
    const auto end = [&changing] { --changing; };
    // Slots of one signal run in the order they were connected, so the rowsInserted and
    // rowsRemoved listeners run before changing is lowered.
    QList<QMetaObject::Connection> heeds{
        QObject::connect(ds, &ClientDataSet::rowsAboutToBeInserted, s.grid, begin),
        QObject::connect(ds, &ClientDataSet::rowsAboutToBeRemoved, s.grid, begin),
        QObject::connect(ds, &ClientDataSet::currentRowChanged, s.grid,
                         [&changing, &heard] {
                             if (changing > 0 && heard.isEmpty())
                                 heard = QStringLiteral("the cursor moved while rows came or went");
                         }),
        QObject::connect(ds, &ClientDataSet::reset, s.grid, listen("reset")),
        QObject::connect(ds, &ClientDataSet::rowsInserted, s.grid, listen("rowsInserted")),
        QObject::connect(ds, &ClientDataSet::rowsRemoved, s.grid, listen("rowsRemoved")),
        QObject::connect(ds, &ClientDataSet::rowChanged, s.grid, listen("rowChanged")),
        QObject::connect(ds, &ClientDataSet::currentRowChanged, s.grid, listen("currentRowChanged")),
        QObject::connect(ds, &ClientDataSet::rowsInserted, s.grid, end),
        QObject::connect(ds, &ClientDataSet::rowsRemoved, s.grid, end)};
    // Disconnects every handler whenever the function returns, including on an early fault; the
    // handlers capture this function's locals by reference.
    const auto unheed = qScopeGuard([&heeds] {
        for (const auto &c : heeds)
            QObject::disconnect(c);
    });
    QStringList trail; // the last steps, for the report
    for (int n = 0; n < count; ++n) {
        const GridStep &step = steps[size_t(which(rng))];
        trail.append(step.name);
        // Only the last eight step names are kept.
        if (trail.size() > 8)
            trail.removeFirst();
        QString fault;
        try {
            step.run(rng);
            // A fault heard from a signal during the step takes precedence; checkGrid, and then
            // the sequence's own check, run only while no fault has been found.
            fault = heard;
            if (fault.isEmpty())
                fault = checkGrid(*s.grid);
            if (fault.isEmpty() && s.check)
                fault = s.check();
        } catch (const std::exception &e) {
            // An exception from the step or from either check becomes the fault.
            fault = QStringLiteral("threw: ") + QString::fromUtf8(e.what());
        }
        if (!fault.isEmpty())
            return QStringLiteral("seed %1, step %2 (%3): %4").arg(seed).arg(n).arg(trail.join(u" → "), fault);
    }
    return QString();
}

} // namespace vl::test
