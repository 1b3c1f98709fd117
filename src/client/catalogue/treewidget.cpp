/*
 * Provides a single-column, read-only, single-selection tree whose rows are styled through a
 * delegate, plus shared tree icons and a grey-out helper. The delegate asks the owning TreeWidget
 * for its draw hook and its bold-on-focus flag each time it paints a row, so changes to either
 * show at the next repaint. repaintItem can request that repaint for one row. forEachItem walks
 * every item without recursion.
 */
#include "treewidget.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QStyledItemDelegate>

namespace vl {

namespace {

// Restyles each row in three steps: the default options, then the tree's draw hook, then bold text
// for the selected row while the tree has focus. Because bold comes last, it wins over any font
// the hook set.
class TreeItemDelegate : public QStyledItemDelegate {
public:
    explicit TreeItemDelegate(TreeWidget *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        QTreeWidgetItem *item = m_tree->itemFromIndex(index);
        if (!item)
            return;
        if (m_tree->drawHook())
            m_tree->drawHook()(*option, *item);
        if (m_tree->boldSelectionWhenFocused() && (option->state & QStyle::State_Selected)
            && m_tree->hasFocus())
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
}

// Visits items depth-first in display order, each parent before its children. Top-level items and
// children are pushed in reverse, so the first in order is popped first. For roots A and B, where
// A has a child A1, the order is A, A1, B. A false from visit ends the whole walk at once.
void TreeWidget::forEachItem(const std::function<bool(QTreeWidgetItem *)> &visit) const
{
    // Iterative, so that deep trees cannot exhaust the stack.
    QList<QTreeWidgetItem *> stack;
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

void TreeWidget::repaintItem(QTreeWidgetItem *item)
{
    if (item)
        viewport()->update(visualItemRect(item));
}

// Greys a row's text in all three palette groups. Selected text gets a lighter grey: lighter(150)
// raises 128 to 192.
void greyItem(QStyleOptionViewItem &option)
{
    const QColor grey(128, 128, 128);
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

// Shows a closed folder in Normal mode and an open one in Selected mode. Each is given at 16, 24
// and 32 pixels, so views of those sizes take a matching pixmap.
QIcon group()
{
    QIcon icon;
    const QIcon closed = standard(QStyle::SP_DirClosedIcon);
    const QIcon open = standard(QStyle::SP_DirOpenIcon);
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
