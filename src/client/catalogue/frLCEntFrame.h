#pragma once

#include "uLCSelectorUn.h"

#include "common/session.h"
#include "codes.h"

#include <QTreeWidgetItem>
#include <QWidget>

#include <map>

class QAction;
class QLabel;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace vl {

class TfAccList;
class CaPage;
class TfLCObjList;
class TfManufactList;
class TfTreeChItem;
class TfWHList;
class TfWare;
class TreeWidget;

// A node of the catalogue tree: a business, or a kind of object of a business.
struct TEObj {
    quint8 kind = 0;
    Value business = Value::null();
    QString caption;
};

class LCEntTreeItem : public QTreeWidgetItem {
public:
    enum { Type = QTreeWidgetItem::UserType + 10 };
    explicit LCEntTreeItem(const TEObj &node) : QTreeWidgetItem(Type), obj(node) { setText(0, node.caption); }
    TEObj obj;
};

// The catalogue: for each business a node per kind of object, and beside the tree the page of
// the selected node: the account, warehouse and manufacture lists, the goods, the counteragents
// (the navigator with their representatives), a business's own page, or "Нет прав!!!" when the user may
// not see the kind. Pages load when their node is selected, and again only for another business.
// The catalogue window and the universal selector are built on it.
class TfLCEntFrame : public QWidget {
    Q_OBJECT

public:
    explicit TfLCEntFrame(QWidget *parent = nullptr);
    ~TfLCEntFrame() override;

    // Builds the tree (business -13: the businesses in which the user holds the function) with
    // the kinds of the set, locates the preselected object, and with a single node selects it
    // and hides the tree. Throws "Нет прав на работу ни с одним бизнесом" when there is no
    // business.
    void LoadFrame(const Value &business, quint16 kinds, bool selectionMode, const Value &functionCode,
                   const TSelectedObj &preselected, const Value &pageValue,
                   const Value &warehouseFilter = Value::null());
    // Selects the object's node and moves its page to the object. False when the server does
    // not know it.
    bool LocateObject(quint8 kind, const Value &id);

    // The selected node; nullptr when none.
    const TEObj *SelectedNode() const;
    // The kind of the selected node (0 when none).
    quint8 SelectedKind() const;
    // The current object of the selected node's page and its name; Null and empty when the page
    // has none (no rows, no rights, a business node).
    Value CurrentObjectId() const;
    QString CurrentObjectName() const;
    // On the counteragent page: whether the object is the representative the user picked (the
    // representatives list was worked in last, or is the only list shown), and its counteragent.
    bool RepresentativeChosen() const;
    Value CurrentReprCA() const;
    QString CurrentReprCAName() const;
    // The kind set in use (listed representatives turned into representatives).
    quint16 Kinds() const { return m_kinds; }
    const QList<TBsnObj> &FrameBusinesses() const { return m_businesses; }
    // The page shown.
    QWidget *CurrentPage() const;
    // The kind node of a business; nullptr when the tree has none.
    LCEntTreeItem *FindNode(quint8 kind, const Value &business) const;
    // "Скрыть/показать дерево объектов".
    void ToggleTree();
    bool TreeShown() const;

    QToolBar *ToolBar1;
    QAction *aShowTree;
    QSplitter *Splitter1;
    TreeWidget *TreeView1;
    QStackedWidget *PageControl1;
    QWidget *tsEmpty;
    QWidget *tsNoRights;
    QWidget *tsBsn;
    QLabel *lbBsn;
    TfTreeChItem *fBsnChildren;
    QWidget *tsFin;
    TfAccList *fAccList;
    QWidget *tsWH;
    TfWHList *fWHList;
    QWidget *tsManuf;
    TfManufactList *fMNList;
    QWidget *tsGoods;
    TfWare *fWare;
    QWidget *tsCA;
    CaPage *fCaNavigator; // nullptr without the counteragent windows

signals:
    // Another node, another row of its page, or another page.
    void chosenChanged();
    // A row of a page was double-clicked (selection mode).
    void objectActivated();

private:
    void addKindNodes(QTreeWidgetItem *parent, const Value &business);
    void onNodeChanged();
    void showPage(const TEObj &node, const Value &locate);
    bool hasRightFor(quint8 kind, const Value &business) const;
    TfLCObjList *listFor(quint8 kind) const;
    // Asks the server for the business of an object; Null when it is not found.
    Value objectBusiness(quint8 kind, const Value &id) const;

    quint16 m_kinds = 0;
    bool m_selectionMode = false;
    Value m_functionCode = Value::null();
    Value m_pageValue = Value(0);
    Value m_warehouseFilter = Value::null();
    QList<TBsnObj> m_businesses;
    std::map<quint8, Value> m_pageBusiness; // per kind, the business its page shows
    Value m_pendingLocate = Value::null();  // the object the next page load moves to
    quint8 m_pendingKind = 0;               // and its kind
    bool m_loading = false;
};

} // namespace vl
