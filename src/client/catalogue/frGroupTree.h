#pragma once

#include "lcdrag.h"
#include "common/treewidget.h"

#include "dataset.h"
#include "value.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QMimeData;
class QToolBar;

namespace vl {

// The record of a group node.
struct TNodeObj {
    int id = 0;
    QString Name;
    int Cnt = 0;
    Value business = Value::null();
    bool ShowInRoot = false;
    Value PID = Value::null(); // account groups: the parent group, Null at the top
    bool Marked = false;       // account groups: it or an ancestor is the marked group

    bool isSpecial() const
    {
        return id == GroupNone || id == GroupFullList || id == GroupAllRepr || id == GroupUndefined;
    }
};

class GroupTreeItem : public QTreeWidgetItem {
public:
    enum { Type = QTreeWidgetItem::UserType + 2 };
    explicit GroupTreeItem(const TNodeObj &node);
    TNodeObj obj;
};

// The family of group tree frames: the businesses and their groups of one kind of object, with
// creating, renaming and deleting groups, and moving objects into a group by dropping rows of
// the linked list on it. TfWHGroup, TfMNGroup, TfReprGroup, TfAccGroup and TfCAGroupList add
// their provider, their dialogs and their differences.
//
// Embedding: connect groupChanged() to reload the list of the selected group; pass the list's
// grid as the linked grid; start drags in the grid with makeLCObjectsMime (lcdrag.h). A
// successful drop refreshes the tree (which announces groupChanged() again) and then sends
// objectsMoved().
class TfGroupTree : public QWidget {
    Q_OBJECT

public:
    ~TfGroupTree() override;

    // Loads the groups of the business when it is not the one shown (-13: one node per
    // business of the user in which he holds the function, -1 for the function meaning any;
    // the groups at the top when there is only one), then locates the group. The keep flag has
    // no effect of its own; refreshes pass it on.
    void ShowGroups(QWidget *linkedGrid, const Value &locate, const Value &business, bool keep, bool showToolBar,
                    bool showFullList, bool showNoGroup, int functionCode);
    // Selects the first group node with this id (Null counts as -1) and scrolls to it; nothing
    // when there is none.
    virtual void LocateGroup(const Value &id);

    // The selected group node's id; -2 when the selection is not a group node.
    int SelectedGroupId() const;
    // Its name; empty when the selection is not a group node.
    QString SelectedGroupName() const;
    // The selected group node's business, a selected business node's id, the frame's business
    // when nothing is selected.
    Value SelectedBusinessId() const;
    // The selected group node's record; nullptr when the selection is not a group node.
    const TNodeObj *SelectedGroup() const;
    // The first group node with this id, in display order.
    GroupTreeItem *FindGroup(int id) const;

    const Value &Business() const { return m_business; }
    QWidget *LinkedGrid() const { return m_linkedGrid; }
    void setLinkedGrid(QWidget *grid) { m_linkedGrid = grid; }
    bool keepFlag() const { return m_keep; }
    // The LC kind of the objects the tree groups (2, 3, 4, 5 or 9).
    int lcKind() const { return m_setup.lcKind; }

    // Commands ("Создать", "Редактировать", "Удалить", "Обновить"); errors are thrown.
    virtual void NewGroup();
    void EditGroup();
    void DeleteGroup();
    // Reloads with every special node on and locates the selected group again.
    void Refresh();

    // Whether rows of the linked grid (mime data of makeLCObjectsMime, dragged from `source`)
    // may be dropped on the node.
    bool CanDrop(const QMimeData *mime, const QObject *source, const QTreeWidgetItem *target) const;
    // Moves the rows into the node's group ("Без группы": none) and refreshes the tree when the
    // server moved one. Returns whether it did; refused drops change nothing.
    bool DropObjects(const QMimeData *mime, const QObject *source, QTreeWidgetItem *target);

    TreeWidget *OrgTreeView;
    QToolBar *ToolBar1;
    QMenu *PopupMenu2;
    QAction *aNew;
    QAction *aEdit;
    QAction *aDel;
    QAction *aRefresh;

signals:
    // The selection changed (the actions are up to date), or the tree was loaded again.
    void groupChanged();
    // A drop moved objects; the tree has been refreshed.
    void objectsMoved();

protected:
    struct Setup {
        int lcKind = 0;     // LC kind of the objects
        int groupKind = -1; // kind argument of the xxx_Group_* methods; -1: none
        QString provider;
        QString idField;
        QString fullListText;
    };
    TfGroupTree(Setup setup, QWidget *parent);

    // Loads the tree (with the stored business and flags) when asked, then locates; announces
    // the group once at the end.
    void load(const Value &locate, bool reload);
    void fillTree();
    void loadBusinessGroups(QTreeWidgetItem *parent, const Value &business);
    GroupTreeItem *addGroupNode(QTreeWidgetItem *parent, const TNodeObj &node);
    TNodeObj specialNode(int id, const QString &text, const Value &business) const;
    // The node's business; Null for none.
    static Value businessOf(const QTreeWidgetItem *item);
    void selectItem(QTreeWidgetItem *item);
    bool restrictedKind() const; // the server limits a restricted user's groups of this kind
    void createGroup(const Value &parent);

    // Hooks of the members.
    virtual void openGroups(ClientDataSet &ds, const Value &business);
    // Places the rows under the parent (nullptr: top level), in row order.
    virtual void placeGroups(QTreeWidgetItem *parent, const QList<TNodeObj> &rows);
    virtual void addTrailingSpecials(QTreeWidgetItem *parent, const Value &business);
    virtual void turnSpecialsOn();
    virtual void updateActions();
    // Asks for the name (and show-in-root and parent where offered); groupId Null for a new group.
    virtual bool inputGroup(const Value &groupId, const Value &business, QString &name, bool &showInRoot,
                            Value &parent);
    virtual Value callCheck(const Value &business, QString &name, const Value &group, const Value &parent);
    virtual Value callAdd(const Value &business, QString &name, bool showInRoot, const Value &parent);
    virtual Value callEdit(const Value &group, QString &name, bool showInRoot, const Value &parent);
    virtual Value callDelete(const Value &group);
    // After a successful delete: removes the node.
    virtual void afterDelete(QTreeWidgetItem *node);
    virtual bool dropTargetAllowed(const TNodeObj &target) const;
    virtual bool dropObjectAllowed(const DraggedLCObject &object, const TNodeObj &target) const;
    virtual void locateAfterLoad(const Value &locate, bool reloaded)
    {
        Q_UNUSED(reloaded);
        LocateGroup(locate);
    }
    virtual void drawItem(QStyleOptionViewItem &option, const QTreeWidgetItem &item) const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    Setup m_setup;
    ClientDataSet cdsGroups;
    QList<TBsnObj> m_businesses;
    Value m_business = Value(-1);
    Value m_loadedBusiness; // Empty until a load succeeded
    QPointer<QWidget> m_linkedGrid;
    bool m_keep = false;
    bool m_showToolBar = true;
    bool m_showFullList = true;
    bool m_showNoGroup = true;
    bool m_showAllRepr = false;
    bool m_showCANotDefined = false;
    int m_functionCode = -1;
    bool m_severalBusinesses = false;
    bool m_loading = false;
    const QTreeWidgetItem *m_dropTarget = nullptr; // drawn highlighted during a drag; not owned

private:
    void onCurrentChanged();
};

} // namespace vl
