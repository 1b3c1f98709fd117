#pragma once

#include "common/session.h"
#include "codes.h"

#include <QIcon>
#include <QTreeWidget>

#include <functional>

class QStyleOptionViewItem;

namespace vl {

// A business as a tree node: the group trees and the goods category tree put one at the top
// for every business when they show several.
class BusinessTreeItem : public QTreeWidgetItem {
public:
    enum { Type = QTreeWidgetItem::UserType + 1 };
    explicit BusinessTreeItem(const TBsnObj &business) : QTreeWidgetItem(Type), obj(business)
    {
        setText(0, business.Name);
    }
    TBsnObj obj;
};

// The tree view of the catalogue frames. Items are owned by the tree and carry their record
// objects; the owner may restyle an item each time it is painted (grey, struck out, bold),
// and model indexes and items convert both ways for the panes built on the tree.
class TreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    using DrawHook = std::function<void(QStyleOptionViewItem &option, const QTreeWidgetItem &item)>;

    explicit TreeWidget(QWidget *parent = nullptr);

    using QTreeWidget::indexFromItem;
    using QTreeWidget::itemFromIndex;

    // Called for every item before it is painted.
    void setDrawHook(DrawHook hook) { m_drawHook = std::move(hook); }
    const DrawHook &drawHook() const { return m_drawHook; }
    // The selected item is drawn bold while the tree has the focus.
    void setBoldSelectionWhenFocused(bool on) { m_boldSelection = on; }
    bool boldSelectionWhenFocused() const { return m_boldSelection; }

    // The items in display order (depth first, children after their parent), loaded ones only.
    void forEachItem(const std::function<bool(QTreeWidgetItem *)> &visit) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleFit();
    void fitColumn();

    DrawHook m_drawHook;
    bool m_boldSelection = false;
    bool m_fitPending = false;
};

// Text and background of an item drawn grey (RGB 128, 128, 128), also while it is selected.
void greyItem(QStyleOptionViewItem &option);

// The images of the catalogue trees.
namespace treeicons {
QIcon business();
QIcon special();
// A closed folder, open while selected.
QIcon group();
QIcon folderClosed();
QIcon folderOpen();
QIcon plain();
} // namespace treeicons

} // namespace vl
