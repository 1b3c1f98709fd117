#pragma once

// The data grid of the client: one widget for every list that shows a client dataset. Columns
// are bound to fields by name and keep their own title, width, visibility, order and format
// whether or not the dataset is open, so that layouts can be restored before the first load.

#include "dataset.h"

#include <QColor>
#include <QFlags>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QKeyEvent;
class QModelIndex;
class QMouseEvent;
class QPainter;
class QStyleOptionViewItem;
class QHeaderView;
class QScrollBar;
class QTableView;

namespace vl {

class DataGrid;
class GridModel;
class GridHeader;
class GridDelegate;
class GridFooterBar;
class GridViewBase;

// A footer cell of a column. A grid has footerRowCount() footer rows under its data.
struct GridFooter {
    enum class Kind { None, Text, Sum, Count };
    Kind kind = Kind::None;
    QString text;            // Text: shown as it is
    QString displayFormat;   // Sum: number format; empty: the column's format, else the field's
    Qt::Alignment alignment; // empty: numbers right, texts left
    bool bold = false;
};

// A column of a DataGrid. Owned by its grid; setters take effect at once.
class DataGridColumn {
public:
    int index() const { return m_index; } // logical index, fixed for the column's life
    DataGrid *grid() const { return m_grid; }

    const QString &fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // The field of the grid's dataset this column shows; nullptr when the dataset is closed or
    // has no such field.
    Field *field() const;

    // The whole caption; "|" separates the levels of a multi-level title ("Сумма|Цена").
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    QStringList titleLevels() const; // split at "|", each level trimmed
    bool verticalTitle() const { return m_verticalTitle; }
    void setVerticalTitle(bool on);
    QColor titleColor() const { return m_titleColor; } // invalid: the style's colour
    void setTitleColor(const QColor &color);

    int width() const { return m_width; }
    void setWidth(int width);
    bool isVisible() const { return m_visible; }
    void setVisible(bool on);

    // Empty: numbers right, everything else left.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // A number format of formatFloat for numeric fields ("0.##"); empty: the field's own format.
    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format);
    // Wrapped text; rows grow to fit while a visible column wraps.
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    // Boolean fields are drawn as check boxes unless this is switched off.
    bool checkBoxes() const { return m_checkBoxes; }
    void setCheckBoxes(bool on);

    GridFooter footer(int footerRow = 0) const;
    void setFooter(const GridFooter &footer, int footerRow = 0);
    // Shortcuts for the two common footers.
    void setFooterSum(const QString &displayFormat = QString(), int footerRow = 0);
    void setFooterText(const QString &text, int footerRow = 0);

private:
    friend class DataGrid;
    DataGridColumn(DataGrid *grid, int index) : m_grid(grid), m_index(index) {}

    DataGrid *m_grid; // the owner
    int m_index;
    QString m_fieldName;
    QString m_title;
    int m_width = 80;
    bool m_visible = true;
    Qt::Alignment m_alignment;
    QString m_displayFormat;
    bool m_verticalTitle = false;
    bool m_wordWrap = false;
    bool m_readOnly = false;
    bool m_checkBoxes = true;
    QColor m_titleColor;
    QList<GridFooter> m_footers;
};

// What a cell-drawing hook may change. It starts with the grid's defaults for the cell.
struct GridCellStyle {
    QString text; // the text drawn (the cell's display text)
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    QColor textColor;        // invalid: the palette's
    QColor background;       // invalid: the palette's; selection colours win over it
    QIcon icon;              // drawn before the text, or centred when the text is empty
    Qt::Alignment alignment; // horizontal part only
    bool checkBox = false;   // draw a check box in place of the text
    Qt::CheckState checkState = Qt::Unchecked;

    // The look of rows that no longer count: grey text, struck out.
    void greyStruck()
    {
        textColor = QColor(128, 128, 128);
        strikeOut = true;
    }
};

// The cell a hook is asked about.
struct GridCellInfo {
    const DataGrid &grid;
    int row; // visible row of the dataset, from 0
    const DataGridColumn &column;
    RowView rowView; // the row's fields, without moving the cursor
    Value value;     // the cell's value; Null when the column has no field
    bool selected;
    bool current; // the dataset's current row
};

// Where a point of the grid lies.
struct GridCoord {
    enum class Area { None, Title, Data, Footer };
    Area area = Area::None;
    int column = -1; // logical column, -1 outside the columns
    int row = -1;    // visible row of the dataset, -1 outside the rows
};

// A data grid over a client dataset (not owned). Built from two table views that share one
// model and one selection model: the frozen columns on the left and the scrolling ones beside
// them, with a title header of one or more levels over each, footer rows under them and a
// horizontal scroll bar under the footers. The dataset sorts and filters itself; the grid only
// shows its visible rows in the dataset's order and never reads rows that are not on screen.
class DataGrid : public QFrame {
    Q_OBJECT

public:
    enum class SelectionType { None, Rows, Rectangle, Columns, All };
    enum SelectionKind { AllowRows = 0x1, AllowRectangle = 0x2, AllowColumns = 0x4, AllowAll = 0x8 };
    Q_DECLARE_FLAGS(SelectionKinds, SelectionKind)

    // A rectangle of cells: left and right are display positions (visualIndex), inclusive.
    struct CellRect {
        int left = -1;
        int top = -1;
        int right = -1;
        int bottom = -1;
        bool isValid() const { return left >= 0 && top >= 0 && right >= left && bottom >= top; }
        bool operator==(const CellRect &) const = default;
    };

    using CellStyleHook = std::function<void(const GridCellInfo &cell, GridCellStyle &style)>;

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setDataSet(ClientDataSet *dataSet);
    ClientDataSet *dataSet() const { return m_ds; }

    // ---- columns ----
    DataGridColumn &addColumn(const QString &fieldName, const QString &title, int width = 80);
    void clearColumns();
    int columnCount() const { return int(m_columns.size()); }
    DataGridColumn &column(int logical) const { return *m_columns.at(size_t(logical)); }
    DataGridColumn *findColumnByField(QStringView fieldName) const; // without regard to case
    DataGridColumn *findColumnByTitle(QStringView title) const;
    // Display order.
    int visualIndex(int logical) const;
    int logicalIndex(int visual) const;
    QList<int> columnsInOrder() const; // every column, in display order
    QList<int> visibleColumns() const; // the visible ones, in display order
    void moveColumn(int logical, int toVisual);
    // The first n visible columns stay in place while the others scroll sideways.
    int frozenColumns() const { return m_frozen; }
    void setFrozenColumns(int count);
    bool isFrozen(int logical) const;
    // The columns the user may drag to another place.
    void setColumnsMovable(bool on);

    // ---- footers ----
    int footerRowCount() const { return m_footerRows; }
    void setFooterRowCount(int count);
    QString footerText(int footerRow, int column) const;
    // Footers of kind Text set their texts through the columns; this repaints them.
    void updateFooters();

    // ---- look and behaviour ----
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }
    void setAllowedSelections(SelectionKinds kinds);
    SelectionKinds allowedSelections() const { return m_allowed; }
    // The current row drawn in a light highlight colour.
    void setRowHighlight(bool on);
    bool rowHighlight() const { return m_rowHighlight; }
    // Called for every cell that is drawn, and only for those.
    void setCellStyleHook(CellStyleHook hook);
    int defaultRowHeight() const;

    // ---- cells ----
    // The text the grid shows: the field's display text, or the value in the column's number
    // format when the column has one. Empty for a column without a field.
    QString cellText(int row, int logical) const;
    Value cellValue(int row, int logical) const;
    // The title's sort marker from the dataset's sort index: 0 none, 1 descending (down arrow),
    // 2 ascending (up arrow).
    int sortMarker(int logical) const;
    GridCoord cellAt(const QPoint &gridPos) const;

    // ---- cursor ----
    int currentRow() const; // the dataset's current row, -1 when none
    int currentColumn() const { return m_currentColumn; }
    void setCurrentColumn(int logical);

    // ---- selection ----
    SelectionType selectionType() const { return m_selType; }
    QList<int> selectedRows() const; // rows, in display order
    QList<Bookmark> selectedBookmarks() const;
    bool isRowSelected(int row) const;
    CellRect selectionRect() const { return m_rect; }
    QList<int> selectedColumns() const; // logical, in display order
    void clearSelection();
    void selectRow(int row, bool select = true);
    void selectRowRange(int first, int last);
    void selectRectangle(const CellRect &rect);
    void selectColumns(const QList<int> &logical);
    // Ctrl+A: the whole grid when allowed, else every row.
    void selectAll();

    // ---- scrolling and updates ----
    // The first scrolling column at the left edge (logical), -1 when there is none.
    int leftColumn() const;
    void setLeftColumn(int logical);
    void ensureRowVisible(int row);
    // Nested; the grid is not repainted until the last end.
    void beginUpdate();
    void endUpdate();
    // Repaints the titles (after the dataset's sort index changed).
    void updateTitles();
    // Stops the columnMoved and columnResized signals (layout restores); returns the old state.
    bool blockLayoutSignals(bool block);

    QAbstractItemModel *model() const;
    QTableView *view() const; // the scrolling columns; it holds the keyboard focus
    QTableView *frozenView() const;
    QHeaderView *header() const; // the title header of the scrolling columns
    QScrollBar *horizontalScrollBar() const { return m_hbar; }
    int titleHeight() const { return m_titleHeight; }

signals:
    void titleClicked(int column);
    // A double click on the data area (not on a title or a footer).
    void dataDoubleClicked(int row, int column);
    void cellClicked(int row, int column);
    void currentRowChanged(int row);
    void currentColumnChanged(int column);
    void selectionChanged();
    void columnMoved(int column, int fromVisual, int toVisual);
    void columnResized(int column, int width);
    // An edit or a move of the cursor refused by the dataset.
    void editError(const QString &message);

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class DataGridColumn;
    friend class GridModel;
    friend class GridHeader;
    friend class GridDelegate;
    friend class GridFooterBar;
    friend class GridViewBase;

    enum class Change { Field, Title, Width, Visible, Look, Footer };
    void columnChanged(int logical, Change change);

    // wiring
    void connectHeader(GridHeader *header, bool main);
    void syncSections();
    void updateTitleHeight();
    void updateFrozenWidth();
    void updateRowHeights();
    void scheduleRowHeights();
    void syncScrollBar();
    void onModelReset();
    void onCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void onDataSetRowChanged(int row);
    void syncCurrentIndex(int row);
    void invalidateFooters();
    void repaintViews();

    // input from both views
    void viewMousePress(GridViewBase *view, QMouseEvent *event);
    void viewMousePressed(GridViewBase *view, QMouseEvent *event);
    void viewMouseMove(GridViewBase *view, QMouseEvent *event);
    void viewMouseRelease(GridViewBase *view, QMouseEvent *event);
    void viewDoubleClick(GridViewBase *view, QMouseEvent *event);
    bool viewKeyPress(QKeyEvent *event);
    void afterCursorKey(int rowBefore, QKeyEvent *event);
    QModelIndex moveCursorFor(GridViewBase *view, int action, Qt::KeyboardModifiers modifiers) const;
    void onTitleClicked(int logical);

    // selection state into the shared selection model
    void applySelection();
    void setSelectionState(SelectionType type);
    int lastDataRow() const;
    int nextVisibleColumn(int logical, int step) const;

    // painting
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, int row, int logical) const;
    int rowHeightFor(int row) const;
    int titleLineHeight() const;
    bool anyWrappedColumn() const;

    ClientDataSet *datasetIfActive() const;

    QPointer<ClientDataSet> m_ds;
    std::vector<std::unique_ptr<DataGridColumn>> m_columns;
    std::unique_ptr<GridModel> m_model;
    GridViewBase *m_view = nullptr;          // child
    GridViewBase *m_frozenView = nullptr;    // child
    GridHeader *m_header = nullptr;          // owned by m_view
    GridHeader *m_frozenHeader = nullptr;    // owned by m_frozenView
    GridFooterBar *m_footer = nullptr;       // child
    GridFooterBar *m_frozenFooter = nullptr; // child
    QScrollBar *m_hbar = nullptr;            // child
    QWidget *m_corner = nullptr;             // child, under the frozen footer

    int m_frozen = 0;
    std::vector<char> m_frozenFlags; // by logical column, from the last syncSections()
    bool m_rowsResized = false;      // rows have heights of their own (word wrap)
    int m_footerRows = 0;
    bool m_readOnly = true;
    bool m_rowHighlight = true;
    SelectionKinds m_allowed;
    CellStyleHook m_cellHook;
    int m_titleHeight = 0;
    int m_currentColumn = -1;
    bool m_syncing = false;
    int m_dataSetChanging = 0; // inside the dataset's notice of rows that come, go or reset
    bool m_layoutSignalsBlocked = false;
    int m_updateDepth = 0;
    bool m_rowHeightsPending = false;

    SelectionType m_selType = SelectionType::None;
    CellRect m_rect;
    QList<int> m_selColumns;
    int m_anchorRow = -1;
    QPoint m_dragAnchor{-1, -1}; // (logical column, row) where a rectangle drag began
    bool m_dragging = false;

    mutable std::vector<std::vector<QString>> m_footerCache; // [footer row][column]
    mutable bool m_footerCacheValid = false;
};

} // namespace vl

Q_DECLARE_OPERATORS_FOR_FLAGS(vl::DataGrid::SelectionKinds)
