#pragma once

// A tree view over a client dataset with a banded header: the rows become nodes by a key field
// and a parent field, the columns show fields and stand under bands (a caption row over groups
// of columns), and a footer row may show sums of the top-level nodes.

#include "datagrid.h"
#include "dataset.h"

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTreeView;

namespace vl {

class BandedTree;
class BandedTreeModel;
class BandedHeader;
class BandedFooter;

struct BandedTreeBand {
    QString caption;
    bool visible = true;
};

// A column of a BandedTree. Owned by its tree; setters take effect at once.
class BandedTreeColumn {
public:
    int index() const { return m_index; } // the model column, fixed for the column's life
    BandedTree *tree() const { return m_tree; }

    const QString &fieldName() const { return m_fieldName; }
    Field *field() const; // nullptr while the dataset is closed or has no such field
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);
    int band() const { return m_band; }
    int width() const;
    void setWidth(int width);
    bool isVisible() const { return m_visible; }
    void setVisible(bool on);
    // A number format of formatFloat for numeric fields; empty: the field's own display text.
    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format);
    // Empty: numbers right, everything else left.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // Numbers edited through a mask: the workbook shows them with grouping and two decimals.
    bool maskEdit() const { return m_maskEdit; }
    void setMaskEdit(bool on) { m_maskEdit = on; }
    // The footer shows the sum of the column's field over the top-level nodes.
    bool footerSum() const { return m_footerSum; }
    void setFooterSum(bool on);

private:
    friend class BandedTree;
    BandedTreeColumn(BandedTree *tree, int index) : m_tree(tree), m_index(index) {}

    BandedTree *m_tree; // the owner
    int m_index;
    QString m_fieldName;
    QString m_caption;
    int m_band = 0;
    int m_width = 80;
    bool m_visible = true;
    QString m_displayFormat;
    Qt::Alignment m_alignment;
    bool m_maskEdit = false;
    bool m_footerSum = false;
};

// The cell a look hook is asked about.
struct BandedTreeCell {
    const BandedTree &tree;
    QModelIndex node;
    const BandedTreeColumn &column;
    RowView row; // the node's row, without moving the dataset's cursor
    Value value; // the cell's value; Null when the column has no field
};

class BandedTree : public QWidget {
    Q_OBJECT

public:
    using CellStyleHook = std::function<void(const BandedTreeCell &cell, GridCellStyle &style)>;
    using NodeIconHook = std::function<QIcon(const RowView &row)>;

    explicit BandedTree(QWidget *parent = nullptr);
    ~BandedTree() override;

    // ---- bands and columns ----
    int addBand(const QString &caption);
    int bandCount() const { return int(m_bands.size()); }
    const BandedTreeBand &band(int index) const { return m_bands.at(size_t(index)); }
    void setBandVisible(int index, bool on);
    bool showBands() const { return m_showBands; }
    void setShowBands(bool on);
    // Columns show in the order of their bands, and within a band in the order they were added.
    BandedTreeColumn &addColumn(const QString &fieldName, const QString &caption, int band, int width = 80);
    int columnCount() const { return int(m_columns.size()); }
    BandedTreeColumn &column(int index) const { return *m_columns.at(size_t(index)); }
    BandedTreeColumn *findColumnByField(QStringView fieldName) const; // without regard to case
    QList<int> visibleColumns() const;                                // in display order
    bool showFooter() const { return m_showFooter; }
    void setShowFooter(bool on);

    // ---- data ----
    // Nodes are built from the dataset's visible rows: a row whose parent value is the key of
    // another row is that row's child; the others are top-level nodes. Rebuilt on every reset of
    // the dataset (open, close, sort, filter); the nodes start collapsed.
    void setDataSet(ClientDataSet *dataSet, const QString &keyField, const QString &parentField);
    ClientDataSet *dataSet() const { return m_ds; }
    void rebuild();

    // ---- nodes: indexes of column 0 of the view's model ----
    int topLevelCount() const;
    QModelIndex topLevelNode(int i) const;
    int childCount(const QModelIndex &node) const;
    QModelIndex childNode(const QModelIndex &node, int i) const;
    int level(const QModelIndex &node) const; // 0 for top-level nodes
    RowView nodeRow(const QModelIndex &node) const;
    Value nodeValue(const QModelIndex &node, int column) const;
    QString nodeText(const QModelIndex &node, int column) const;
    // The node and its descendants as the tree shows them (under expanded nodes only), in display
    // order; every shown node of the tree for an invalid start.
    QList<QModelIndex> visibleNodes(const QModelIndex &start = QModelIndex()) const;
    // The first node, in tree order, for which the predicate holds; invalid when none does.
    QModelIndex findNode(const std::function<bool(const RowView &)> &match) const;

    bool isExpanded(const QModelIndex &node) const;
    void setExpanded(const QModelIndex &node, bool on);
    void expandBranch(const QModelIndex &node); // the node and all its descendants
    void collapseBranch(const QModelIndex &node);
    void expandAll();
    void collapseAll();
    QModelIndex focusedNode() const;
    void setFocusedNode(const QModelIndex &node); // also scrolls it into view

    // ---- sorting: a click on a caption sorts each node's children by that column ----
    void sortByColumn(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; } // -1: the dataset's order
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // ---- look ----
    void setCellStyleHook(CellStyleHook hook);
    const CellStyleHook &cellStyleHook() const { return m_cellHook; }
    void setNodeIconHook(NodeIconHook hook);
    // The look of a cell: the displayed text and alignment, then what the hook makes of them.
    GridCellStyle cellStyle(const QModelIndex &node, int column) const;

    // The sum of the column's field over the top-level nodes; Null without a footer sum or when
    // nothing was summed.
    Value footerValue(int column) const;
    QString footerText(int column) const;

    QTreeView *view() const { return m_view; }

signals:
    void focusedNodeChanged(const QModelIndex &node);
    void nodeDoubleClicked(const QModelIndex &node);

private:
    friend class BandedTreeColumn;
    friend class BandedTreeModel;
    friend class BandedHeader;
    friend class BandedFooter;

    void columnChanged(int column);
    void syncSections();
    void updateFooter();
    void repaintCells();
    QString displayText(const QModelIndex &node, const BandedTreeColumn &c, const Value &v) const;

    QPointer<ClientDataSet> m_ds;
    QString m_keyField;
    QString m_parentField;
    std::vector<BandedTreeBand> m_bands;
    std::vector<std::unique_ptr<BandedTreeColumn>> m_columns;
    bool m_showBands = true;
    bool m_showFooter = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    CellStyleHook m_cellHook;
    NodeIconHook m_iconHook;

    std::unique_ptr<BandedTreeModel> m_model;
    QTreeView *m_view = nullptr;      // child
    BandedHeader *m_header = nullptr; // owned by m_view
    BandedFooter *m_footer = nullptr; // child
};

} // namespace vl
