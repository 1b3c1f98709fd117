/*
 * A single-column tree that lets its owner restyle each item as it is painted and keeps the column
 * as wide as its content. A delegate installed in the constructor runs the owner's hook and bolds
 * a focused selection on every paint. Expanding, collapsing and model changes queue one column
 * fit, while resizes fit at once. Also provides the grey style and the standard-style icons of the
 * catalogue trees.
 */
#include "treewidget.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QStyledItemDelegate>

namespace vl {

namespace {

class TreeItemDelegate : public QStyledItemDelegate {
public:
    explicit TreeItemDelegate(TreeWidget *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The delegate gets back to the item through the owning tree; an index with no item is
        // left as the base class styled it.
        QTreeWidgetItem *item = m_tree->itemFromIndex(index);
        if (!item)
            return;
        // The hook runs before the bolding, so a hook that sets the font still gets bold added for
        // a focused selection.
        if (m_tree->drawHook())
            m_tree->drawHook()(*option, *item);
        if (m_tree->boldSelectionWhenFocused() && (option->state & QStyle::State_Selected) && m_tree->hasFocus())
            option->font.setBold(true);
    }

private:
    TreeWidget *m_tree; // the owner
};

QIcon standard(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace

TreeWidget::TreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setItemDelegate(new TreeItemDelegate(this));
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // Long names scroll sideways instead of being cut, and a row still fills a wide view: the
    // one column is as wide as the widest shown row, at least as wide as the view.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    // -1 makes sizeHintForColumn measure every row, so the widest one is found.
    header()->setResizeContentsPrecision(-1);
    const auto later = [this] { scheduleFit(); };
    connect(this, &QTreeView::expanded, this, later);
    connect(this, &QTreeView::collapsed, this, later);
    QAbstractItemModel *m = model();
    connect(m, &QAbstractItemModel::rowsInserted, this, later);
    connect(m, &QAbstractItemModel::rowsRemoved, this, later);
    connect(m, &QAbstractItemModel::modelReset, this, later);
    connect(m, &QAbstractItemModel::dataChanged, this, later);
}

void TreeWidget::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    fitColumn();
}

void TreeWidget::scheduleFit()
{
    // Once after a burst of changes (a whole level is loaded at once).
    if (m_fitPending)
        return;
    m_fitPending = true;
    QMetaObject::invokeMethod(
        this, [this] { fitColumn(); }, Qt::QueuedConnection);
}

void TreeWidget::fitColumn()
{
    m_fitPending = false;
    // For example, rows needing 350 pixels in a 300-pixel viewport give a 350-pixel column, and
    // rows of 200 give 300.
    const int wanted = qMax(sizeHintForColumn(0), viewport()->width());
    if (header()->sectionSize(0) != wanted)
        header()->resizeSection(0, wanted);
}

void TreeWidget::forEachItem(const std::function<bool(QTreeWidgetItem *)> &visit) const
{
    // Iterative, so that deep trees cannot exhaust the stack.
    QList<QTreeWidgetItem *> stack;
    // Top-level items are pushed last to first so that the first is popped first; children are
    // pushed the same way, which keeps display order.
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.append(topLevelItem(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem *item = stack.takeLast();
        if (!visit(item))
            return;
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.append(item->child(i));
    }
}

void greyItem(QStyleOptionViewItem &option)
{
    const QColor grey(128, 128, 128);
    // All three groups are set, so the item stays grey whether the window is active, inactive or
    // disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        option.palette.setColor(group, QPalette::Text, grey);
        option.palette.setColor(group, QPalette::HighlightedText, grey.lighter(150));
    }
}

namespace treeicons {

QIcon business()
{
    return standard(QStyle::SP_DriveHDIcon);
}

QIcon special()
{
    return standard(QStyle::SP_FileDialogDetailedView);
}

QIcon group()
{
    QIcon icon;
    const QIcon closed = standard(QStyle::SP_DirClosedIcon);
    const QIcon open = standard(QStyle::SP_DirOpenIcon);
    // Normal and selected pixmaps at three sizes make the folder show open while its item is
    // selected.
    for (const QSize &size : {QSize(16, 16), QSize(24, 24), QSize(32, 32)}) {
        icon.addPixmap(closed.pixmap(size), QIcon::Normal);
        icon.addPixmap(open.pixmap(size), QIcon::Selected);
    }
    return icon;
}

QIcon folderClosed()
{
    return standard(QStyle::SP_DirClosedIcon);
}

QIcon folderOpen()
{
    return standard(QStyle::SP_DirOpenIcon);
}

QIcon plain()
{
    return standard(QStyle::SP_FileIcon);
}

} // namespace treeicons

} // namespace vl
