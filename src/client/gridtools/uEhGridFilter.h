#pragma once

// The grid filter panel bound to a data grid: the menu lists the grid's visible columns by their
// title levels, the chosen column's title turns red while it filters, and the filter goes
// through the grid's dataset (without regard to case).

#include "uBaseGridFilter.h"

#include "common/datagrid.h"

#include <QColor>
#include <QPointer>

namespace vl {

class TEhGridFilter : public TBaseGridFilter {
    Q_OBJECT

public:
    explicit TEhGridFilter(QWidget *parent = nullptr);

    DataGrid *DBGrid() const { return m_grid; }
    // Rebuilds the menu for the grid; a column that was filtering before stays chosen when the
    // grid has it at the menu's top level, otherwise the value is reset and the editor hidden.
    void SetDBGrid(DataGrid *grid);
    // Chooses the columns that show this field.
    void SetField(const QString &fieldName);

    void ApplyFilter() override;
    void SelectColumn(const QString &caption) override;
    void BuildColumnMenu() override;
    void ResetValue() override;

    // The chosen column (logical), -1 when none.
    int ChosenColumn() const;

private:
    void restoreTitle();

    QPointer<DataGrid> m_grid;
    int m_column = -1;          // chosen, logical
    int m_highlighted = -1;     // the column whose title is red, logical
    QColor m_savedColor;        // its title colour before
    QString m_highlightedField; // the field of the column last highlighted
    QStringList m_captions;     // the captions the menu offers
};

} // namespace vl
