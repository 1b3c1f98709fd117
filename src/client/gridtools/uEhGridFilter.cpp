/*
 * Binds the filter panel to a DataGrid. The column menu is rebuilt from the grid's visible
 * columns, and the chosen column is kept as a logical index. ApplyFilter writes the filter text
 * into the grid's dataset and paints the chosen column's title red; restoreTitle puts back the
 * colour saved before that painting, and runs whenever the grid, the value or the highlighted
 * column changes.
 */
#include "uEhGridFilter.h"

#include "common/datagrid.h"

#include <QAction>

namespace vl {

TEhGridFilter::TEhGridFilter(QWidget *parent) : TBaseGridFilter(parent)
{
    setObjectName(QStringLiteral("GridFilter"));
}

int TEhGridFilter::ChosenColumn() const
{
    // Checked on each call, since the grid's columns may change after the choice was made.
    return m_grid && m_column >= 0 && m_column < m_grid->columnCount() ? m_column : -1;
}

void TEhGridFilter::SetDBGrid(DataGrid *grid)
{
    if (m_grid != grid) {
        // A different grid drops the old title's colour and the chosen column; the same grid given
        // again keeps both.
        restoreTitle();
        m_column = -1;
    }
    m_grid = grid;
    BuildColumnMenu();
    // m_highlightedField survives from the last filtering. If the rebuilt menu has that field at
    // its top level, its item is checked and the editor and value are kept.
    if (QAction *item = m_highlightedField.isEmpty() ? nullptr : TopLevelItemForField(m_highlightedField)) {
        item->setChecked(true);
        return;
    }
    ResetValue();
    HideEditor();
}

void TEhGridFilter::SetField(const QString &fieldName)
{
    if (!m_grid)
        return;
    // Every column showing the field is selected in turn, so when there are several, the last one
    // ends up chosen.
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        const DataGridColumn &col = m_grid->column(c);
        if (col.fieldName().compare(fieldName, Qt::CaseInsensitive) != 0)
            continue;
        if (QAction *item = ItemForCaption(col.title()))
            item->setChecked(true);
        SelectColumn(col.title());
    }
}

void TEhGridFilter::BuildColumnMenu()
{
    ClearColumnMenu();
    m_captions.clear();
    if (!m_grid)
        return;
    const QList<int> shown = m_grid->visibleColumns();
    // The item of the column that filters (of its field, when that column is not offered).
    QString chosenField;
    if (ChosenColumn() >= 0 && CurrentEditor() != GridFilterEditor::None)
        chosenField = m_grid->column(ChosenColumn()).fieldName();
    // When the chosen column is not visible, the first offered column with the same field gets the
    // check instead.
    const bool chosenShown = shown.contains(ChosenColumn());
    for (int tag = 0; tag < int(shown.size()); ++tag) {
        const DataGridColumn &col = m_grid->column(shown[tag]);
        // Columns without a field are not offered but still use up a tag, so a tag stays a
        // position among the visible columns.
        if (!col.field())
            continue;
        const QString caption = col.title();
        // A title such as Sales|Qty nests the item Qty in a sub-menu Sales.
        QAction *item = AddColumnItem(caption.trimmed().split(u'|'), tag, caption, col.fieldName());
        m_captions << caption;
        if (!chosenField.isEmpty() && (chosenShown ? shown[tag] == ChosenColumn() : col.fieldName() == chosenField)) {
            item->setChecked(true);
            chosenField.clear();
        }
    }
}

void TEhGridFilter::SelectColumn(const QString &caption)
{
    if (m_grid && !caption.isEmpty()) {
        if (DataGridColumn *col = m_grid->findColumnByTitle(caption))
            m_column = col->index();
        const int chosen = ChosenColumn();
        const Field *f = chosen >= 0 ? m_grid->column(chosen).field() : nullptr;
        ShowEditor(f ? GridFilterEditorFor(f->type()) : GridFilterEditor::None);
    }
    Relayout();
    ApplyFilter();
}

void TEhGridFilter::ApplyFilter()
{
    ClientDataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    if (!ds)
        return;
    const int chosen = ChosenColumn();
    const Field *f = chosen >= 0 ? m_grid->column(chosen).field() : nullptr;
    const bool withEditor = f && CurrentEditor() != GridFilterEditor::None;
    const QString condition = withEditor ? GridFilterCondition(f->name(), f->type(), Value()) : QString();
    const QString text = GridFilterText(withEditor, condition, DefFilter());
    {
        ds->disableControls();
        struct Enable {
            // The local guard re-enables controls when the block ends, even if a call inside it
            // throws.
            ClientDataSet *ds;
            ~Enable() { ds->enableControls(); }
        } enable{ds};
        // Case goes first, so that the new text is compiled and the rows filtered once.
        if (!ds->filterCaseInsensitive()) {
            ds->setFiltered(false);
            ds->setFilterCaseInsensitive(true);
        }
        ds->setFilterText(text);
        if (!ds->isFiltered())
            ds->setFiltered(true);
    }
    MarkButton(!condition.isEmpty());
    if (withEditor) {
        if (m_highlighted != chosen) {
            restoreTitle();
            m_highlighted = chosen;
            // The colour is saved only when the highlighted column changes, so repeated filtering
            // never saves red as the original colour.
            m_savedColor = m_grid->column(chosen).titleColor();
        }
        m_highlightedField = f->name();
        m_grid->column(chosen).setTitleColor(QColor(Qt::red));
    } else {
        restoreTitle();
    }
}

void TEhGridFilter::ResetValue()
{
    TBaseGridFilter::ResetValue();
    restoreTitle();
    m_highlightedField.clear();
}

void TEhGridFilter::restoreTitle()
{
    if (m_grid && m_highlighted >= 0 && m_highlighted < m_grid->columnCount())
        m_grid->column(m_highlighted).setTitleColor(m_savedColor);
    m_highlighted = -1;
}

} // namespace vl
