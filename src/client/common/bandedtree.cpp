/*
 * Shows a client dataset as a sortable tree with a banded header and an optional sum footer.
 * BandedTreeModel turns the dataset's rows into nodes linked by key and parent fields. It gets
 * each cell's text and looks from BandedTree::cellStyle, caching one cell at a time under a
 * generation counter. BandedHeader draws a band row above the column captions, and BandedFooter
 * paints the sums lined up with the header sections. Column setters call back into the tree, which
 * reorders and resizes the header sections, refreshes the captions and repaints the footer.
 * Sorting reorders each sibling list in place and moves the view's persistent indexes with their
 * nodes.
 */
#include "bandedtree.h"

#include "convert.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace vl {

// ---------------------------------------------------------------------------------------------
// The model: one node per visible row of the dataset, linked by key and parent.

class BandedTreeModel : public QAbstractItemModel {
public:
    // Each index's internal pointer; pos must equal the node's place in its parent's children (or
    // in the roots), which build and sortNodes keep up to date.
    struct Node {
        int row = -1;                 // the dataset's visible row when the nodes were built
        Node *parent = nullptr;       // not owned
        int pos = 0;                  // among its siblings
        std::vector<Node *> children; // not owned
    };

    // The model reads columns, the dataset, the hooks and the sort state straight from the tree
    // through friendship.
    explicit BandedTreeModel(BandedTree &tree) : m_tree(tree) {}

    Node *node(const QModelIndex &index) const
    {
        return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
    }
    // The row comes from pos, so the index is only right while pos is current.
    QModelIndex indexOf(Node *n, int column = 0) const { return n ? createIndex(n->pos, column, n) : QModelIndex(); }
    const std::vector<Node *> &roots() const { return m_roots; }
    // An invalid parent gives the top-level list, because node() returns nullptr for it.
    const std::vector<Node *> &childrenOf(const QModelIndex &parent) const
    {
        const Node *n = node(parent);
        return n ? n->children : m_roots;
    }

    void build();
    // The generation is bumped because the cache is keyed on a node address, and a later node may
    // reuse the address of a freed one.
    void clear()
    {
        beginResetModel();
        m_nodes.clear();
        m_roots.clear();
        ++m_generation;
        endResetModel();
    }
    void sortNodes(int column, Qt::SortOrder order);
    // The looks of the cells changed (a format, a hook): computed again when next shown.
    void invalidate() { ++m_generation; }
    // A full reset, because the column count may have changed and the view must ask for it again.
    void columnsChanged()
    {
        beginResetModel();
        ++m_generation;
        endResetModel();
    }

    // A one-cell cache: data() asks for up to six roles of the same cell in a row, so painting
    // cell (n, 2) computes its style once rather than once per role. A different node, column or
    // generation computes it again.
    const GridCellStyle &style(const QModelIndex &index) const
    {
        if (m_cache.node != index.internalPointer() || m_cache.column != index.column()
            || m_cache.generation != m_generation) {
            m_cache.style = m_tree.cellStyle(index.siblingAtColumn(0), index.column());
            m_cache.node = index.internalPointer();
            m_cache.column = index.column();
            m_cache.generation = m_generation;
        }
        return m_cache.style;
    }

    // Every column of a row carries the same node; rows and columns outside the bounds give an
    // invalid index.
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        const std::vector<Node *> &list = childrenOf(parent);
        if (row < 0 || size_t(row) >= list.size() || column < 0 || column >= columnCount())
            return QModelIndex();
        return createIndex(row, column, list[size_t(row)]);
    }
    // Parents are always column-0 indexes; a top-level node's null parent gives an invalid index.
    QModelIndex parent(const QModelIndex &child) const override
    {
        const Node *n = node(child);
        return n ? indexOf(n->parent) : QModelIndex();
    }
    // Only column-0 indexes have children, as QTreeView expects.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid() && parent.column() != 0)
            return 0;
        return int(childrenOf(parent).size());
    }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return m_tree.columnCount(); }
    QVariant data(const QModelIndex &index, int role) const override;
    // Only the captions come from here; BandedHeader paints the band row itself.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_tree.columnCount())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_tree.column(section).caption();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return QVariant();
    }
    // This does not change the tree's remembered sort column; only BandedTree::sortByColumn stores
    // it.
    void sort(int column, Qt::SortOrder order) override { sortNodes(column, order); }

private:
    // The node address is only compared, never dereferenced.
    struct Cache {
        const void *node = nullptr;
        int column = -1;
        quint64 generation = 0;
        GridCellStyle style;
    };

    BandedTree &m_tree;
    // Owns every node, in the dataset's row order: entry i is the node of row i. Sorting leaves
    // this vector as it is.
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::vector<Node *> m_roots;
    // It starts at 1, so the empty cache (generation 0) never matches on the first lookup.
    quint64 m_generation = 1;
    mutable Cache m_cache;
};

// The model stays empty unless the dataset is active and has both the key field and the parent
// field.
void BandedTreeModel::build()
{
    beginResetModel();
    m_nodes.clear();
    m_roots.clear();
    ++m_generation;
    ClientDataSet *ds = m_tree.dataSet();
    const int keyField = ds && ds->isActive() ? ds->fieldIndex(m_tree.m_keyField) : -1;
    const int parentField = ds && ds->isActive() ? ds->fieldIndex(m_tree.m_parentField) : -1;
    if (keyField >= 0 && parentField >= 0) {
        const int count = ds->recordCount();
        m_nodes.reserve(size_t(count));
        QHash<QString, Node *> byKey;
        byKey.reserve(count);
        // All nodes exist before any linking, so a child may name a parent that comes later in the
        // dataset.
        for (int row = 0; row < count; ++row) {
            auto n = std::make_unique<Node>();
            n->row = row;
            m_nodes.push_back(std::move(n));
        }
        // Backwards, so that the first row of a key keeps it.
        for (int row = count - 1; row >= 0; --row) {
            // For example, if rows 2 and 5 both have key "A", row 5 is inserted first and row 2
            // then overwrites it, so "A" leads to row 2.
            const Value key = ds->valueAt(row, keyField);
            // Null or empty keys are not indexed, so no row can hang below such a row.
            if (!key.isNullOrEmpty())
                byKey.insert(key.toString(), m_nodes[size_t(row)].get());
        }
        for (auto &owned : m_nodes) {
            Node *n = owned.get();
            const Value parent = ds->valueAt(n->row, parentField);
            // Keys and parent values are matched by their toString text; a parent value with no
            // matching key makes a top-level node.
            Node *p = parent.isNullOrEmpty() ? nullptr : byKey.value(parent.toString());
            // A row never hangs below itself or below one of its own descendants.
            for (Node *up = p; up; up = up->parent) {
                // Example: row 0 has key A and parent B, row 1 has key B and parent A. Row 0 hangs
                // under B, because B has no parent yet. For row 1 the walk goes A, then A's parent
                // B, which is row 1 itself, so B becomes a root. A row whose parent is its own key
                // is a root too.
                if (up == n) {
                    p = nullptr;
                    break;
                }
            }
            n->parent = p;
            if (p) {
                // pos is the index the node is about to be appended at.
                n->pos = int(p->children.size());
                p->children.push_back(n);
            } else {
                n->pos = int(m_roots.size());
                m_roots.push_back(n);
            }
        }
    }
    endResetModel();
    // Applies the remembered sort again after the reset, so a rebuild keeps the order the user
    // chose.
    if (m_tree.m_sortColumn >= 0)
        sortNodes(m_tree.m_sortColumn, m_tree.m_sortOrder);
}

// Sorting is a layout change, not a reset, so expanded nodes and the selection survive. The nodes
// behind the persistent indexes are recorded first, because their row numbers change.
void BandedTreeModel::sortNodes(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_tree.columnCount())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<Node *> nodesBefore;
    nodesBefore.reserve(size_t(before.size()));
    for (const QModelIndex &i : before)
        nodesBefore.push_back(node(i));

    const auto sortList = [&](std::vector<Node *> &list) {
        // A stable sort, so equal values keep the dataset's order in both directions; descending
        // uses c > 0 rather than reversing the list.
        std::stable_sort(list.begin(), list.end(), [&](Node *a, Node *b) {
            // nodeValue reads only the node's dataset row, so the pos values being rewritten
            // during the sort do not matter here.
            const int c = Value::compare(m_tree.nodeValue(indexOf(a), column), m_tree.nodeValue(indexOf(b), column),
                                         Qt::CaseInsensitive);
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->pos = int(i);
    };
    sortList(m_roots);
    // Each parent's children are sorted separately; no node changes its parent.
    for (auto &n : m_nodes)
        if (!n->children.empty())
            sortList(n->children);

    QModelIndexList after;
    after.reserve(before.size());
    // Each old persistent index becomes the same node at its new pos, in the same column.
    for (qsizetype i = 0; i < before.size(); ++i)
        after << indexOf(nodesBefore[size_t(i)], before[i].column());
    changePersistentIndexList(before, after);
    // Drops the cached cell style.
    ++m_generation;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Roles the style leaves unset return an empty QVariant, so the view's defaults apply.
QVariant BandedTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return style(index).text;
    case Qt::DecorationRole: {
        const QList<int> shown = m_tree.visibleColumns();
        // The icon hook serves only the first displayed column, and there it replaces the style's
        // icon; other columns show the style's icon.
        if (m_tree.m_iconHook && !shown.isEmpty() && shown.first() == index.column())
            return m_tree.m_iconHook(m_tree.nodeRow(index.siblingAtColumn(0)));
        const QIcon &icon = style(index).icon;
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::FontRole: {
        const GridCellStyle &s = style(index);
        // No font is returned unless the style sets bold, italic or strike-out; the flags are
        // applied to the tree's font.
        if (!s.bold && !s.italic && !s.strikeOut)
            return QVariant();
        QFont f = m_tree.font();
        f.setBold(s.bold);
        f.setItalic(s.italic);
        f.setStrikeOut(s.strikeOut);
        return f;
    }
    case Qt::ForegroundRole: {
        const QColor &c = style(index).textColor;
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::BackgroundRole: {
        const QColor &c = style(index).background;
        return c.isValid() ? QVariant(c) : QVariant();
    }
    // Vertical centring is always added to the style's horizontal alignment.
    case Qt::TextAlignmentRole: return int(style(index).alignment | Qt::AlignVCenter);
    default: return QVariant();
    }
}

// ---------------------------------------------------------------------------------------------
// The header: the band row over the caption row.

class BandedHeader : public QHeaderView {
public:
    BandedHeader(BandedTree &tree, QWidget *parent) : QHeaderView(Qt::Horizontal, parent), m_tree(tree) {}

    // The band row is as tall as a normal caption row, and 0 while bands are hidden.
    int bandHeight() const { return m_tree.showBands() ? QHeaderView::sizeHint().height() : 0; }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(s.height() + bandHeight());
        return s;
    }

protected:
    // Each caption is drawn in the lower part, below the band strip.
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        QHeaderView::paintSection(painter, rect.adjusted(0, bandHeight(), 0, 0), logical);
    }

    // Paints each visible band as one cell, from the leftmost to the rightmost shown section of
    // its columns. For example, sections at x 80 (width 60) and x 140 (width 100) give a cell from
    // 80 to 240. syncSections keeps a band's columns next to each other, so the cell spans only
    // them.
    void paintEvent(QPaintEvent *event) override
    {
        QHeaderView::paintEvent(event);
        const int h = bandHeight();
        if (h <= 0)
            return;
        QPainter p(viewport());
        const QList<int> shown = m_tree.visibleColumns();
        for (int b = 0; b < m_tree.bandCount(); ++b) {
            if (!m_tree.band(b).visible)
                continue;
            int left = INT_MAX, right = INT_MIN;
            for (int c : shown) {
                if (m_tree.column(c).band() != b)
                    continue;
                const int x = sectionViewportPosition(c);
                left = std::min(left, x);
                right = std::max(right, x + sectionSize(c));
            }
            // A band with no shown column keeps left at INT_MAX and is skipped.
            if (left >= right)
                continue;
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = QRect(left, 0, right - left, h);
            opt.section = b;
            opt.text = m_tree.band(b).caption;
            opt.textAlignment = Qt::AlignCenter;
            opt.position = QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_Header, &opt, &p, this);
        }
    }

    // The band row is no caption: a click there sorts nothing.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->position().y() < bandHeight())
            return;
        QHeaderView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->position().y() < bandHeight())
            return;
        QHeaderView::mouseReleaseEvent(event);
    }

private:
    BandedTree &m_tree;
};

// ---------------------------------------------------------------------------------------------
// The footer row under the nodes.

class BandedFooter : public QWidget {
public:
    BandedFooter(BandedTree &tree, QWidget *parent) : QWidget(parent), m_tree(tree) {}

    // One line of text plus 8 pixels of padding.
    QSize sizeHint() const override { return QSize(100, fontMetrics().height() + 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().mid().color());
        p.drawLine(0, 0, width(), 0);
        QHeaderView *header = m_tree.m_header;
        // The footer stands beside the view: both are placed in the tree.
        const int offset =
            m_tree.m_view->viewport()->mapTo(&m_tree, QPoint(0, 0)).x() - mapTo(&m_tree, QPoint(0, 0)).x();
        p.setPen(palette().windowText().color());
        for (int c : m_tree.visibleColumns()) {
            const QString text = m_tree.footerText(c);
            if (text.isEmpty())
                continue;
            // 3 pixels of padding on each side, below the 1-pixel top line.
            const QRect r(offset + header->sectionViewportPosition(c) + 3, 1, header->sectionSize(c) - 6, height() - 2);
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

private:
    BandedTree &m_tree;
};

// ---------------------------------------------------------------------------------------------
// Columns

Field *BandedTreeColumn::field() const
{
    // The field is looked up by name only while the dataset is active.
    ClientDataSet *ds = m_tree->dataSet();
    return ds && ds->isActive() ? ds->findField(m_fieldName) : nullptr;
}

void BandedTreeColumn::setCaption(const QString &caption)
{
    m_caption = caption;
    m_tree->columnChanged(m_index);
}

int BandedTreeColumn::width() const
{
    // A shown column reports its live section size, which the user may have dragged; a hidden one
    // reports the stored width.
    return m_visible ? m_tree->m_header->sectionSize(m_index) : m_width;
}

void BandedTreeColumn::setWidth(int width)
{
    // Negative widths become 0; columnChanged then resizes the section through syncSections.
    m_width = std::max(0, width);
    m_tree->columnChanged(m_index);
}

void BandedTreeColumn::setVisible(bool on)
{
    // The current section size is saved before the change, so a width the user dragged is kept
    // when syncSections resizes the section to m_width.
    if (m_visible)
        m_width = m_tree->m_header->sectionSize(m_index);
    m_visible = on;
    m_tree->columnChanged(m_index);
}

void BandedTreeColumn::setDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    // A format change needs no header work: repaintCells drops the cached styles and repaints.
    m_tree->repaintCells();
}

void BandedTreeColumn::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_tree->repaintCells();
}

void BandedTreeColumn::setFooterSum(bool on)
{
    m_footerSum = on;
    m_tree->updateFooter();
}

// ---------------------------------------------------------------------------------------------
// The tree

BandedTree::BandedTree(QWidget *parent) : QWidget(parent), m_model(std::make_unique<BandedTreeModel>(*this))
{
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("view"));
    // Parented to the view, which owns it.
    m_header = new BandedHeader(*this, m_view);
    m_view->setHeader(m_header);
    m_view->setModel(m_model.get());
    // The tree sorts its nodes itself; the view's own sorting would sort the model's rows.
    m_view->setSortingEnabled(false);
    // Captions stay clickable so that the sectionClicked handler below can sort.
    m_header->setSectionsClickable(true);
    m_header->setSectionsMovable(false);
    m_header->setStretchLastSection(false);
    // Hidden until sortByColumn first shows it.
    m_header->setSortIndicatorShown(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAllColumnsShowFocus(true);
    // A double-click emits nodeDoubleClicked instead of expanding the node.
    m_view->setExpandsOnDoubleClick(false);

    // Hidden until setShowFooter.
    m_footer = new BandedFooter(*this, this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The view takes all spare height; the footer keeps the height of its size hint.
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    // A click on the column that is sorted ascending sorts it descending; any other click sorts
    // ascending. For example: column 2 ascending, click 2 gives descending, and a further click
    // gives ascending again.
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int logical) {
        const Qt::SortOrder order =
            logical == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        sortByColumn(logical, order);
    });
    // Footer texts follow the section sizes and the horizontal scroll.
    connect(m_header, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    // Both signals report the column-0 node, whatever cell was hit.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { emit focusedNodeChanged(current.siblingAtColumn(0)); });
    connect(m_view, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { emit nodeDoubleClicked(index.siblingAtColumn(0)); });
}

BandedTree::~BandedTree()
{
    // The view goes before the model it shows.
    delete m_view;
    // m_model is destroyed right after this body, while child widgets are deleted only later by
    // QWidget's destructor, so without this delete the view would outlive its model.
    m_view = nullptr;
}

int BandedTree::addBand(const QString &caption)
{
    // Returns the band's index; columns refer to bands by this index.
    m_bands.push_back({caption, true});
    m_header->viewport()->update();
    return int(m_bands.size() - 1);
}

void BandedTree::setBandVisible(int index, bool on)
{
    // at() throws std::out_of_range for an unknown band.
    m_bands.at(size_t(index)).visible = on;
    syncSections();
}

void BandedTree::setShowBands(bool on)
{
    m_showBands = on;
    // The header's size hint height changes with the band row, so its geometry and the view's
    // layout are redone.
    m_header->updateGeometry();
    m_view->doItemsLayout();
    m_header->viewport()->update();
}

BandedTreeColumn &BandedTree::addColumn(const QString &fieldName, const QString &caption, int band, int width)
{
    // The index is the column's place in m_columns and its model column for good.
    const int index = int(m_columns.size());
    auto column = std::unique_ptr<BandedTreeColumn>(new BandedTreeColumn(this, index));
    column->m_fieldName = fieldName;
    column->m_caption = caption;
    // With two bands, band 5 becomes 1; with no bands at all, every band becomes 0.
    column->m_band = std::clamp(band, 0, std::max(0, bandCount() - 1));
    column->m_width = width;
    m_columns.push_back(std::move(column));
    // Reset first, so the header has the new section before syncSections sizes and places it.
    m_model->columnsChanged();
    syncSections();
    return *m_columns.back();
}

BandedTreeColumn *BandedTree::findColumnByField(QStringView fieldName) const
{
    for (const auto &c : m_columns)
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

QList<int> BandedTree::visibleColumns() const
{
    QList<int> out;
    for (const auto &c : m_columns)
        if (c->isVisible() && (c->band() >= bandCount() || m_bands[size_t(c->band())].visible))
            out << c->index();
    // The stable sort groups columns by band and keeps the order they were added in: columns 0
    // (band 1), 1 (band 0), 2 (band 1) give 1, 0, 2.
    std::stable_sort(out.begin(), out.end(), [this](int a, int b) { return column(a).band() < column(b).band(); });
    return out;
}

void BandedTree::setShowFooter(bool on)
{
    m_showFooter = on;
    m_footer->setVisible(on);
    updateFooter();
}

void BandedTree::columnChanged(int column)
{
    // Any change refreshes all sections, all captions and the footer.
    Q_UNUSED(column);
    syncSections();
    m_model->headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    updateFooter();
}

void BandedTree::syncSections()
{
    const QList<int> shown = visibleColumns();
    // Sections stand in display order: by band, each band's columns in the order they came.
    QList<int> order = shown;
    // Hidden columns follow the shown ones, in index order.
    for (const auto &c : m_columns)
        if (!order.contains(c->index()))
            order << c->index();
    // Visual spots below `visual` are already right, so the wanted section sits at `visual` or
    // later. Moving it left shifts only sections at or after that spot.
    for (int visual = 0; visual < int(order.size()); ++visual) {
        const int logical = order[visual];
        if (m_header->visualIndex(logical) != visual)
            m_header->moveSection(m_header->visualIndex(logical), visual);
    }
    for (const auto &c : m_columns) {
        const bool on = shown.contains(c->index());
        m_header->setSectionHidden(c->index(), !on);
        // Only shown sections are sized to the stored width.
        if (on && m_header->sectionSize(c->index()) != c->m_width)
            m_header->resizeSection(c->index(), c->m_width);
    }
    m_header->viewport()->update();
}

void BandedTree::setDataSet(ClientDataSet *dataSet, const QString &keyField, const QString &parentField)
{
    // Resets of the previous dataset must no longer rebuild this tree.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataSet;
    m_keyField = keyField;
    m_parentField = parentField;
    if (m_ds)
        connect(m_ds, &ClientDataSet::reset, this, &BandedTree::rebuild);
    rebuild();
}

void BandedTree::rebuild()
{
    m_model->build();
    updateFooter();
}

int BandedTree::topLevelCount() const
{
    return int(m_model->roots().size());
}

QModelIndex BandedTree::topLevelNode(int i) const
{
    return m_model->index(i, 0);
}

int BandedTree::childCount(const QModelIndex &node) const
{
    return m_model->rowCount(node.siblingAtColumn(0));
}

QModelIndex BandedTree::childNode(const QModelIndex &node, int i) const
{
    return m_model->index(i, 0, node.siblingAtColumn(0));
}

int BandedTree::level(const QModelIndex &node) const
{
    int l = 0;
    for (const auto *n = m_model->node(node); n && n->parent; n = n->parent)
        ++l;
    return l;
}

RowView BandedTree::nodeRow(const QModelIndex &node) const
{
    // Expects a valid node and a dataset; unlike nodeValue it checks neither.
    return m_ds->rowAt(m_model->node(node)->row);
}

Value BandedTree::nodeValue(const QModelIndex &node, int column) const
{
    const auto *n = m_model->node(node);
    if (!n || !m_ds || !m_ds->isActive() || column < 0 || column >= columnCount())
        return Value::null();
    // The field is found by name on each call; a column without a field gives Null.
    const int field = m_ds->fieldIndex(this->column(column).fieldName());
    return field >= 0 ? m_ds->valueAt(n->row, field) : Value::null();
}

QString BandedTree::displayText(const QModelIndex &node, const BandedTreeColumn &c, const Value &v) const
{
    // A format applies only to numeric values; otherwise the dataset's own display text is used,
    // or empty text without a field.
    if (!c.displayFormat().isEmpty() && v.isNumeric())
        return formatFloat(v.toDouble(), c.displayFormat());
    const int field = m_ds && m_ds->isActive() ? m_ds->fieldIndex(c.fieldName()) : -1;
    return field >= 0 ? m_ds->displayTextAt(m_model->node(node)->row, field) : QString();
}

QString BandedTree::nodeText(const QModelIndex &node, int column) const
{
    return cellStyle(node, column).text;
}

QList<QModelIndex> BandedTree::visibleNodes(const QModelIndex &start) const
{
    QList<QModelIndex> out;
    // Depth-first in display order; the children of collapsed nodes are skipped. The start node is
    // always included.
    const std::function<void(const QModelIndex &)> add = [&](const QModelIndex &n) {
        out << n;
        if (!m_view->isExpanded(n))
            return;
        const int count = m_model->rowCount(n);
        for (int i = 0; i < count; ++i)
            add(m_model->index(i, 0, n));
    };
    if (start.isValid()) {
        add(start.siblingAtColumn(0));
    } else {
        for (int i = 0; i < topLevelCount(); ++i)
            add(topLevelNode(i));
    }
    return out;
}

QModelIndex BandedTree::findNode(const std::function<bool(const RowView &)> &match) const
{
    QModelIndex found;
    // Depth-first, parents before children; the walk stops at the first match.
    const std::function<bool(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        const int count = m_model->rowCount(parent);
        for (int i = 0; i < count; ++i) {
            const QModelIndex n = m_model->index(i, 0, parent);
            if (match(nodeRow(n))) {
                found = n;
                return true;
            }
            if (walk(n))
                return true;
        }
        return false;
    };
    // With no active dataset nothing is searched, and the result is invalid.
    if (m_ds && m_ds->isActive())
        walk(QModelIndex());
    return found;
}

bool BandedTree::isExpanded(const QModelIndex &node) const
{
    return m_view->isExpanded(node.siblingAtColumn(0));
}

void BandedTree::setExpanded(const QModelIndex &node, bool on)
{
    m_view->setExpanded(node.siblingAtColumn(0), on);
}

void BandedTree::expandBranch(const QModelIndex &node)
{
    m_view->expandRecursively(node.siblingAtColumn(0));
}

// Children are collapsed first, because the view's collapse acts on one node only and would leave
// its descendants expanded.
void BandedTree::collapseBranch(const QModelIndex &node)
{
    const QModelIndex n = node.siblingAtColumn(0);
    const int count = m_model->rowCount(n);
    for (int i = 0; i < count; ++i)
        collapseBranch(m_model->index(i, 0, n));
    m_view->collapse(n);
}

void BandedTree::expandAll()
{
    m_view->expandAll();
}

void BandedTree::collapseAll()
{
    m_view->collapseAll();
}

QModelIndex BandedTree::focusedNode() const
{
    return m_view->currentIndex().siblingAtColumn(0);
}

void BandedTree::setFocusedNode(const QModelIndex &node)
{
    const QModelIndex n = node.siblingAtColumn(0);
    m_view->setCurrentIndex(n);
    // An invalid node clears the current index and scrolls nothing.
    if (n.isValid())
        m_view->scrollTo(n);
}

void BandedTree::sortByColumn(int column, Qt::SortOrder order)
{
    // An out-of-range column is ignored and nothing is remembered.
    if (column < 0 || column >= columnCount())
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    m_model->sortNodes(column, order);
    m_header->setSortIndicatorShown(true);
    m_header->setSortIndicator(column, order);
}

void BandedTree::setCellStyleHook(CellStyleHook hook)
{
    m_cellHook = std::move(hook);
    // The hook's result is cached, so the cache must be dropped and the cells repainted.
    repaintCells();
}

void BandedTree::setNodeIconHook(NodeIconHook hook)
{
    m_iconHook = std::move(hook);
    repaintCells();
}

void BandedTree::repaintCells()
{
    // Drops the cached styles; the footer is repainted too, since formats also shape footer texts.
    m_model->invalidate();
    m_view->viewport()->update();
    updateFooter();
}

GridCellStyle BandedTree::cellStyle(const QModelIndex &node, int column) const
{
    GridCellStyle s;
    // An invalid node, an inactive dataset or a bad column gives the default style.
    if (!m_model->node(node) || !m_ds || !m_ds->isActive() || column < 0 || column >= columnCount())
        return s;
    const BandedTreeColumn &c = this->column(column);
    const Value v = nodeValue(node, column);
    s.text = displayText(node, c, v);
    // A column alignment wins; otherwise numbers go right and booleans, though numeric, go left.
    s.alignment =
        c.alignment() ? c.alignment() : (v.isNumeric() && v.type() != ValueType::Bool ? Qt::AlignRight : Qt::AlignLeft);
    // The hook runs last and may override the text, alignment and any other part of the style.
    if (m_cellHook)
        m_cellHook(BandedTreeCell{*this, node.siblingAtColumn(0), c, nodeRow(node), v}, s);
    return s;
}

Value BandedTree::footerValue(int column) const
{
    // Null unless the column has a footer sum and the dataset is active.
    if (column < 0 || column >= columnCount() || !this->column(column).footerSum() || !m_ds || !m_ds->isActive())
        return Value::null();
    double sum = 0;
    bool any = false;
    // Only top-level nodes count; their children are not added in. Values 10, Null and 2.5 sum to
    // 12.5, and all Null gives Null.
    for (int i = 0; i < topLevelCount(); ++i) {
        const Value v = nodeValue(topLevelNode(i), column);
        if (v.isNullOrEmpty())
            continue;
        sum += v.toDouble();
        any = true;
    }
    return any ? Value(sum) : Value::null();
}

QString BandedTree::footerText(int column) const
{
    const Value v = footerValue(column);
    if (v.isNullOrEmpty())
        return QString();
    const QString &format = this->column(column).displayFormat();
    // Without a column format the sum is shown with "0.##".
    return formatFloat(v.toDouble(), format.isEmpty() ? u"0.##" : QStringView(format));
}

void BandedTree::updateFooter()
{
    if (m_footer)
        m_footer->update();
}

} // namespace vl
