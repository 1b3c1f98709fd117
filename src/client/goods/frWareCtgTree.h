#pragma once

#include "common/treewidget.h"

#include "dataset.h"
#include "value.h"

#include <QWidget>

class QAction;
class QMenu;
class QToolBar;

namespace vl {

// The record of a goods category node.
struct TDBObjectParented : TDBObj {
    Value ParentID = Value::null();   // "id_BaseCtg_Goods"; Null for a root category
    Value BusinessID = Value::null(); // the business the level was loaded for
    int Cnt = 0;                      // goods
    bool Disabled = false;
    int ChildCount = 0; // subcategories ("CldCnt")
};

class CategoryTreeItem : public QTreeWidgetItem {
public:
    enum { Type = QTreeWidgetItem::UserType + 3 };
    explicit CategoryTreeItem(const TDBObjectParented &category);
    TDBObjectParented obj;
    bool levelLoaded = false; // its subcategories were asked for
};

// The goods categories of one business, or of every business of the user (one node per
// business, or the categories at the top when he has one). Deeper levels are loaded only when a
// node is opened or selected. Switched-off categories are drawn grey and struck out.
//
// Hosts react to selectionChanged(), which comes after the tree's own handling (the level of
// the selected node is loaded by then).
class TfWareCtgTree : public QWidget {
    Q_OBJECT

public:
    explicit TfWareCtgTree(QWidget *parent = nullptr);

    // Reloads everything, then selects the category. business -13: every business of the user
    // (function 1); disabled: the "@Disabled" filter (false hides switched-off categories).
    void LoadCategories(const Value &selectId, const Value &business, const Value &disabled);
    // Opens the path to a category (loading the levels on it) and selects it.
    bool SelectCategory(const Value &id);
    // The selected category's id; Null when the selection is not a category.
    Value GetCategoryID() const;
    // Its name; empty when the selection is not a category.
    Value GetCategoryName() const;
    // The selected category's business, a selected business node's id, without a selection
    // the tree's business.
    Value GetBusinessID() const;
    const TDBObjectParented *SelectedCategory() const;
    const Value &Business() const { return m_business; }
    const Value &DisabledFilter() const { return m_disabled; }

    // "Обновить": reloads and selects the current category again.
    void Refresh();

    TreeWidget *TreeView1;
    QToolBar *ToolBar1;
    QMenu *PopupMenu1;
    QAction *aRefresh;
    ClientDataSet cdsCtg;  // "dsCtg_Goods": one level
    ClientDataSet cdsPath; // "dsUnGoods": the path to a category

signals:
    void selectionChanged(QTreeWidgetItem *current);

private:
    void levelLoad(QTreeWidgetItem *node, const Value &business, const Value &parentId);
    // Loads the subcategories of a node that has some but none loaded yet.
    void ensureLoaded(QTreeWidgetItem *item);
    void openNode(QTreeWidgetItem *item);
    void onCurrentChanged(QTreeWidgetItem *current);
    CategoryTreeItem *findCategory(const Value &id) const;
    void drawItem(QStyleOptionViewItem &option, const QTreeWidgetItem &item) const;

    Value m_business = Value::null();
    Value m_disabled = Value::null();
    QList<TBsnObj> m_businesses;
    bool m_loading = false;
};

} // namespace vl
