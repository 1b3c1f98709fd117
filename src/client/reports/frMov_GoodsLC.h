#pragma once

#include "movgoodsrules.h"

#include "common/bandedtreeprint.h"

#include "dataset.h"

#include <QPersistentModelIndex>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QToolBar;
class QToolButton;

namespace vl {

class BandedTree;

// The goods of one warehouse as a tree of goods categories ("dsMovGoods"), with its tool bar:
// print, preview, export, refresh and search, and a popup menu that opens, closes and exports
// branches. What is enabled, shown red or refocused is decided by the rules of movgoodsrules.h.
// The tree's columns, widths and sort are kept under "LC3" + the frame's name; the tree's height
// under the owner window's key.
class TfMov_GoodsLC : public QWidget {
    Q_OBJECT

public:
    // The frame's object name must be given before the layouts are read: `name`.
    TfMov_GoodsLC(QWidget *parent, const QString &name);
    ~TfMov_GoodsLC() override;

    // Loads the tree of the warehouse (a Null warehouse: an empty tree); the whole tree collapsed,
    // the first top-level node focused and expanded. Errors go on to the caller.
    void LoadGoods(const Value &warehouse, const Value &business, bool showNull);
    // Focuses the first node, in tree order, of the goods item or of the category (-13: none).
    void LocateNode(int goods, int category);
    // BitBtn2: loads again and comes back to the node that was focused.
    void Refresh();
    // "Поиск": the goods finder of the business, calling back LocateNode.
    void Search();
    // "Просмотр" and "Печатать": the print preview, the print dialog.
    void Preview();
    void Print();
    // Paints the report onto a printer laid out with the page settings; returns the pages.
    int PrintTo(QPrinter *printer);
    // "В Excel", "Экспортировать ветку".
    void ExportAll();
    void ExportNode();
    // The popup's commands for the focused node (updated when the popup opens).
    MovGoodsPopup popupCommands() const;
    void updatePopup();

    const Value &warehouse() const { return m_warehouse; }
    const Value &business() const { return m_business; }
    bool showNull() const { return m_showNull; }
    TreePrintSettings printSettings() const;

    ClientDataSet cdsMovGoods; // "dsMovGoods"
    BandedTree *dxDBTreeList1;
    QLabel *lblInfo; // the info line: the report's title
    QToolBar *ToolBar1;
    QToolButton *BitBtn2;      // refresh
    QToolButton *SpeedButton2; // "Поиск"
    QMenu *PopupMenu1;
    QAction *aPreview;
    QAction *aPrint;
    QAction *Action2; // "В Excel"
    QAction *aExpandNode;
    QAction *aCollapseNode;
    QAction *aExpandAll;
    QAction *aCollapseAll;
    QAction *aNodeExp;
    QAction *aRefresh;
    QAction *aSearch;

private:
    void buildDataSet();
    void buildTree();
    void buildActions();
    void buildLayout();
    void wire();
    QString treeKey() const;
    QString heightKey() const;
    void restoreTreeLayout();
    void saveTreeLayout();

    Value m_warehouse = Value::null();
    Value m_business = Value::null();
    bool m_showNull = true;
    QPersistentModelIndex m_focused;
};

} // namespace vl
