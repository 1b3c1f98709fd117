/*
 * Account-group tree built on TfGroupTree. It adds child-group creation, greys a marked group
 * together with the groups below it, and sends the check, create and edit calls to server methods
 * through rsCA. ShowGroups stores the group to mark before the base load, and locateAfterLoad
 * applies the marks before the base locates. placeGroups turns the flat rows into a tree level by
 * level. updateActions narrows the base's enabled states for restricted users.
 */
#include "frAccGroup.h"

#include "common/errorhandler.h"
#include "common/uInputQuery_AccGrp.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QSet>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <QToolBar>
#include <QToolButton>

namespace vl {

TfAccGroup::TfAccGroup(QWidget *parent)
    : TfGroupTree(
        {LCAccount, 0, QStringLiteral("dsAccGroup"), QStringLiteral("id_Group"), QStringLiteral("Полный список")},
        parent)
{
    OrgTreeView->setBoldSelectionWhenFocused(true);
    aNew->setText(QStringLiteral("Создать базовую группу"));
    aNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    aNewCh = new QAction(aNew->icon(), QStringLiteral("Создать группу"), this);
    aNewCh->setObjectName(QStringLiteral("aNewCh"));
    aNewCh->setShortcut(QKeySequence(Qt::Key_Insert));
    // Plain Insert creates a child group and Ctrl+Insert a base group; the shortcut works only
    // while focus is inside this frame.
    aNewCh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(aNewCh);
    connectCommand(aNewCh, [this] { NewChildGroup(); });

    // The first button drops down the create and delete commands.
    auto *menu = new QMenu(this);
    menu->addActions({aNew, aNewCh});
    menu->addSeparator();
    menu->addAction(aDel);
    auto *create = new QToolButton(ToolBar1);
    create->setObjectName(QStringLiteral("btnCreate"));
    create->setIcon(aNew->icon());
    create->setText(QStringLiteral("Создать..."));
    create->setToolTip(QStringLiteral("Создать..."));
    create->setMenu(menu);
    create->setPopupMode(QToolButton::InstantPopup);
    // The base toolbar's contents are replaced by the drop-down button followed by Edit and
    // Refresh.
    ToolBar1->clear();
    ToolBar1->addWidget(create);
    ToolBar1->addActions({aEdit, aRefresh});

    PopupMenu2->clear();
    PopupMenu2->addActions({aNew, aNewCh, aEdit, aDel});
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(aRefresh);
    // Runs again here because the call made from the base constructor returned early, before
    // aNewCh existed.
    updateActions();
}

void TfAccGroup::ShowGroups(QWidget *linkedGrid, const Value &locate, const Value &business, bool keep,
                            bool showToolBar, bool showFullList, bool showNoGroup, int functionCode,
                            const Value &markedGroup)
{
    // Stored before the base call so that applyMarks, which runs from locateAfterLoad, reads the
    // new group.
    m_marked = markedGroup;
    TfGroupTree::ShowGroups(linkedGrid, locate, business, keep, showToolBar, showFullList, showNoGroup, functionCode);
}

void TfAccGroup::openGroups(ClientDataSet &ds, const Value &business)
{
    // The user id parameter must be set before the base opens the dataset.
    ds.setParamValue(QStringLiteral("@id_User"), CurrentSession()->id_User);
    TfGroupTree::openGroups(ds, business);
}

void TfAccGroup::placeGroups(QTreeWidgetItem *parent, const QList<TNodeObj> &rows)
{
    // Children by parent id, each level in row order; a group whose parent is not among the
    // rows is not shown.
    QHash<qint64, QList<int>> children;
    QList<int> top;
    for (int i = 0; i < rows.size(); ++i) {
        // A null or empty PID makes a top-level row; otherwise the row is listed under its PID's
        // integer value.
        if (rows[i].PID.isNullOrEmpty())
            top.append(i);
        else
            children[rows[i].PID.toInt()].append(i);
    }
    QSet<int> placed; // guards against a parent loop in bad data
    QList<std::pair<QTreeWidgetItem *, int>> pending;
    for (int i : std::as_const(top))
        pending.append({parent, i});
    // The pending list grows while it is walked, so each level is placed before the next. For
    // example, with A at the top, B under A and C under B, the order is A, then B under A's node,
    // then C under B's node. `placed` skips any row reached a second time.
    for (qsizetype k = 0; k < pending.size(); ++k) {
        const auto [under, row] = pending[k];
        if (placed.contains(row))
            continue;
        placed.insert(row);
        GroupTreeItem *node = addGroupNode(under, rows[row]);
        for (int child : children.value(rows[row].id))
            pending.append({node, child});
    }
}

void TfAccGroup::locateAfterLoad(const Value &locate, bool reloaded)
{
    applyMarks();
    TfGroupTree::locateAfterLoad(locate, reloaded);
}

void TfAccGroup::applyMarks()
{
    bool ok = false;
    // Only a positive number selects a group to mark; null, empty, non-numeric or non-positive
    // values select none.
    const qint64 marked = m_marked.toInt(&ok);
    const bool any = !m_marked.isNullOrEmpty() && ok && marked > 0;
    OrgTreeView->forEachItem([&](QTreeWidgetItem *item) {
        if (item->type() != GroupTreeItem::Type)
            return true;
        auto *node = static_cast<GroupTreeItem *>(item);
        const QTreeWidgetItem *up = item->parent();
        const bool parentMarked =
            up && up->type() == GroupTreeItem::Type && static_cast<const GroupTreeItem *>(up)->obj.Marked;
        // A group is marked when it is the chosen group (special nodes never are) or when its
        // parent group node is already marked.
        node->obj.Marked = (any && !node->obj.isSpecial() && node->obj.id == marked) || parentMarked;
        return true;
    });
    // Repaints so that drawItem shows the new marks.
    OrgTreeView->viewport()->update();
}

bool TfAccGroup::SelectionMarked() const
{
    QTreeWidgetItem *item = OrgTreeView->currentItem();
    // With no current item the result is true; otherwise it is the selected group's mark, or false
    // when no group is selected.
    if (!item)
        return true;
    const TNodeObj *g = SelectedGroup();
    return g && g->Marked;
}

Value TfAccGroup::SelectedParentGroupId() const
{
    QTreeWidgetItem *item = OrgTreeView->currentItem();
    QTreeWidgetItem *up = item ? item->parent() : nullptr;
    // Only a group node counts as a parent; a top-level group returns null.
    if (up && up->type() == GroupTreeItem::Type)
        return Value(static_cast<GroupTreeItem *>(up)->obj.id);
    return Value::null();
}

void TfAccGroup::updateActions()
{
    TfGroupTree::updateActions();
    if (!aNewCh)
        return; // the base constructor runs before this frame's actions exist
    const TNodeObj *g = SelectedGroup();
    const bool real = g && !g->isSpecial();
    // A restricted user's tree starts at the groups given to him: those he may fill but not
    // change, and he creates no base groups.
    const bool mayChange = real && (!CurrentSession()->isPPP || !SelectedParentGroupId().isNull());
    // Keeps the base's decision and also requires a current item and an unrestricted user.
    aNew->setEnabled(aNew->isEnabled() && OrgTreeView->currentItem() && !CurrentSession()->isPPP);
    aNewCh->setEnabled(real);
    aEdit->setEnabled(mayChange);
    aDel->setEnabled(mayChange);
}

void TfAccGroup::NewGroup()
{
    // A base group is passed -1, where a child group is passed its parent's id.
    createGroup(Value(-1));
}

void TfAccGroup::NewChildGroup()
{
    const TNodeObj *g = SelectedGroup();
    if (!g || g->isSpecial())
        return;
    createGroup(Value(g->id));
}

bool TfAccGroup::inputGroup(const Value &groupId, const Value &business, QString &name, bool &showInRoot, Value &parent)
{
    CurrentSession()->DemandRight(RightCatalogueEdit);
    return InputAccGroup(groupId, QStringLiteral("Группа"), business, parent, showInRoot, name);
}

Value TfAccGroup::callCheck(const Value &business, QString &name, const Value &group, const Value &parent)
{
    // The name goes in at position 2 and is read back from there after the call, so any change the
    // call makes to it reaches the caller.
    QList<Value> args{Value(0), business, Value(name), group, parent};
    const Value r = CurrentSession()->rsCA().call(QStringLiteral("xxx_Group_Check_v2"), args);
    name = args.value(2).toString();
    return r;
}

Value TfAccGroup::callAdd(const Value &business, QString &name, bool showInRoot, const Value &parent)
{
    QList<Value> args{Value(0), business, Value(name), Value(showInRoot), parent};
    const Value r = CurrentSession()->rsCA().call(QStringLiteral("xxx_Group_Add_v2"), args);
    name = args.value(2).toString();
    return r;
}

Value TfAccGroup::callEdit(const Value &group, QString &name, bool showInRoot, const Value &parent)
{
    QList<Value> args{Value(0), group, Value(name), Value(showInRoot), parent};
    const Value r = CurrentSession()->rsCA().call(QStringLiteral("xxx_Group_Edit_v2"), args);
    name = args.value(2).toString();
    return r;
}

void TfAccGroup::afterDelete(QTreeWidgetItem *node)
{
    // The server moved the subgroups one level up and freed the members: show that, with the
    // parent (or the node above) selected in place of the deleted group.
    QTreeWidgetItem *next = node->parent() ? node->parent() : OrgTreeView->itemAbove(node);
    {
        // Signals are blocked so that moving the selection starts no handlers before Refresh
        // reloads the tree.
        const QSignalBlocker quiet(OrgTreeView);
        OrgTreeView->setCurrentItem(next);
    }
    Refresh();
}

void TfAccGroup::drawItem(QStyleOptionViewItem &option, const QTreeWidgetItem &item) const
{
    // Marked groups are greyed first, and the base then draws the item.
    if (item.type() == GroupTreeItem::Type && static_cast<const GroupTreeItem &>(item).obj.Marked)
        greyItem(option);
    TfGroupTree::drawItem(option, item);
}

} // namespace vl
