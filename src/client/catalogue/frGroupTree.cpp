/*
 * Shows a business's groups as a tree next to a linked list grid, with toolbar and context-menu
 * actions to create, rename, delete and refresh groups, and with drops of grid rows onto a group.
 * load is the central path: fillTree rebuilds the items from the provider (one business at the top
 * level, or a node per business for the value -13), locateAfterLoad selects a node, then the
 * actions are updated and groupChanged is emitted once. Virtual hooks for the query, nesting,
 * special nodes, the dialog, the server calls and the drop checks let subclasses change each step.
 * m_loading silences per-item signals during a rebuild, and m_dropTarget is cleared whenever items
 * are deleted, because drawItem compares against it.
 */
#include "frGroupTree.h"

#include "lcdrag.h"

#include "common/errorhandler.h"
#include "common/messageservice.h"
#include "common/uInputQuery_Grp.h"
#include "common/waitcursor.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolBar>
#include <QVBoxLayout>

namespace vl {

namespace {

const QString kNameTaken = QStringLiteral("Группа с таким название уже существует");
const QString kSaveFailed = QStringLiteral("Ошибка при сохранении");
const QString kDeleteFailed = QStringLiteral("Ошибка при удалении");

// True only for a non-empty value that converts to a number above zero: "5" passes, while Null, 0,
// -1 and text that does not convert fail. It decides whether a business is real.
bool isPositive(const Value &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return !v.isNullOrEmpty() && ok && d > 0;
}

QString nodeText(const TNodeObj &node)
{
    // The count is appended only when above zero: a group with Cnt 3 shows as "Name (3)", and with
    // Cnt 0 as "Name".
    return node.Cnt > 0 ? node.Name + QStringLiteral(" (") + QString::number(node.Cnt) + u')' : node.Name;
}

} // namespace

GroupTreeItem::GroupTreeItem(const TNodeObj &node) : QTreeWidgetItem(Type), obj(node)
{
    setText(0, nodeText(obj));
    // Special nodes and real groups get different icons, so the two kinds look different in the
    // tree.
    setIcon(0, obj.isSpecial() ? treeicons::special() : treeicons::group());
}

TfGroupTree::TfGroupTree(Setup setup, QWidget *parent) : QWidget(parent), m_setup(std::move(setup))
{
    Q_ASSERT(CurrentSession());
    // Every query goes through this dataset, with the provider from the setup; subclasses only add
    // parameters in openGroups.
    cdsGroups.setConnection(&CurrentSession()->rsCA());
    cdsGroups.setProviderName(m_setup.provider);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);

    OrgTreeView = new TreeWidget(this);
    OrgTreeView->setObjectName(QStringLiteral("OrgTreeView"));
    // drawItem runs for each painted item, which lets it highlight the node under a drag.
    OrgTreeView->setDrawHook(
        [this](QStyleOptionViewItem &option, const QTreeWidgetItem &item) { drawItem(option, item); });
    OrgTreeView->viewport()->setAcceptDrops(true);
    // The viewport's drag and drop events are handled in eventFilter, which moves the dragged rows
    // on the server rather than moving tree items.
    OrgTreeView->viewport()->installEventFilter(this);
    OrgTreeView->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(OrgTreeView, 1);

    QStyle *st = style();
    const auto makeAction = [this](const char *name, const QString &text, const QIcon &icon, const QKeySequence &key) {
        auto *a = new QAction(icon, text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        // The Insert, F2, Delete and F5 shortcuts work only while focus is inside this frame, so
        // several frames on one form do not compete for them.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    aNew = makeAction("aNew", QStringLiteral("Создать"), st->standardIcon(QStyle::SP_FileDialogNewFolder),
                      QKeySequence(Qt::Key_Insert));
    aEdit = makeAction("aEdit", QStringLiteral("Редактировать"), st->standardIcon(QStyle::SP_FileDialogInfoView),
                       QKeySequence(Qt::Key_F2));
    aDel = makeAction("aDel", QStringLiteral("Удалить"), st->standardIcon(QStyle::SP_TrashIcon),
                      QKeySequence(Qt::Key_Delete));
    aRefresh = makeAction("aRefresh", QStringLiteral("Обновить"), st->standardIcon(QStyle::SP_BrowserReload),
                          QKeySequence(Qt::Key_F5));
    connectCommand(aNew, [this] { NewGroup(); });
    connectCommand(aEdit, [this] { EditGroup(); });
    connectCommand(aDel, [this] { DeleteGroup(); });
    connectCommand(aRefresh, [this] { Refresh(); });

    // The toolbar and the context menu share the same actions, so enabling or disabling an action
    // affects both.
    ToolBar1->addActions({aNew, aEdit, aDel, aRefresh});
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopupMenu2->addActions({aNew, aEdit, aDel});
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(aRefresh);

    connect(OrgTreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(OrgTreeView->viewport()->mapToGlobal(pos)); });
    connect(OrgTreeView, &QTreeWidget::currentItemChanged, this, [this] { onCurrentChanged(); });
    // Virtual dispatch stops at this class here, so a subclass's updateActions is not reached from
    // this call.
    updateActions();
}

TfGroupTree::~TfGroupTree() = default;

void TfGroupTree::ShowGroups(QWidget *linkedGrid, const Value &locate, const Value &business, bool keep,
                             bool showToolBar, bool showFullList, bool showNoGroup, int functionCode)
{
    m_linkedGrid = linkedGrid;
    // A reload happens on the first call or when the business differs from the last loaded one.
    // Otherwise the stored options stay as they were and only the locate, the linked grid and the
    // toolbar visibility take effect; e.g. a second call for the same business with showFullList
    // switched on adds no full-list node.
    const bool changed = m_loadedBusiness.isEmpty() || !(business == m_loadedBusiness);
    if (changed) {
        m_business = business;
        m_keep = keep;
        m_showToolBar = showToolBar;
        m_showFullList = showFullList;
        m_showNoGroup = showNoGroup;
        m_functionCode = functionCode;
    }
    ToolBar1->setVisible(showToolBar);
    load(locate, changed);
}

void TfGroupTree::load(const Value &locate, bool reload)
{
    // The current item is remembered so that a locate without a reload emits groupChanged only if
    // it moved the selection.
    QTreeWidgetItem *before = OrgTreeView->currentItem();
    {
        // While set, onCurrentChanged ignores the many current-item changes of clear and rebuild;
        // the Reset guard clears the flag even if fillTree or locateAfterLoad throws.
        m_loading = true;
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{m_loading};
        if (reload) {
            // Emptied first, so that if fillTree throws, the next ShowGroups sees nothing loaded
            // and reloads.
            m_loadedBusiness = Value();
            fillTree();
            m_loadedBusiness = m_business;
        }
        locateAfterLoad(locate, reload);
    }
    updateActions();
    // One groupChanged per load: always after a reload, and otherwise only when the selection
    // moved.
    if (reload || OrgTreeView->currentItem() != before)
        emit groupChanged();
}

void TfGroupTree::fillTree()
{
    WaitCursor wait;
    m_severalBusinesses = false;
    // Cleared before clear() deletes the items, since drawItem compares items against this
    // pointer.
    m_dropTarget = nullptr;
    // Painting is paused during the rebuild; the Restore guard turns it on again on every exit,
    // including exceptions.
    OrgTreeView->setUpdatesEnabled(false);
    struct Restore {
        QWidget *w;
        ~Restore() { w->setUpdatesEnabled(true); }
    } restore{OrgTreeView};
    OrgTreeView->clear();

    // Any business other than -13 fills the top level with that business's groups. For -13 the
    // user's businesses are loaded first, filtered by m_functionCode.
    if (!(m_business == Value(-13))) {
        loadBusinessGroups(nullptr, m_business);
    } else {
        CurrentSession()->LoadBusinesses(m_businesses, int(CurrentSession()->id_User.toInt()),
                                         m_functionCode == -1 ? Value::null() : Value(m_functionCode));
        // With one business the tree looks as if that business had been given directly, without a
        // business node, and m_severalBusinesses stays false; with none the loop adds nothing and
        // the tree stays empty.
        if (m_businesses.size() == 1) {
            loadBusinessGroups(nullptr, m_businesses.first().id);
        } else {
            // The frame's own list: only the businesses in which the user holds the function.
            m_severalBusinesses = true;
            for (const TBsnObj &b : std::as_const(m_businesses)) {
                auto *node = new BusinessTreeItem(b);
                node->setIcon(0, treeicons::business());
                OrgTreeView->addTopLevelItem(node);
                loadBusinessGroups(node, b.id);
            }
        }
    }
    OrgTreeView->expandAll();
}

void TfGroupTree::loadBusinessGroups(QTreeWidgetItem *parent, const Value &business)
{
    // The node order for a business is fixed: "Без группы" first, then the provider's groups
    // through placeGroups, then the trailing special nodes.
    if (m_showNoGroup)
        addGroupNode(parent, specialNode(GroupNone, QStringLiteral("Без группы"), business));

    QList<TNodeObj> rows;
    // Closed before opening so that new parameters take effect; the CloseAtEnd guard closes it
    // again on every exit, so no dataset stays open between loads.
    cdsGroups.close();
    struct CloseAtEnd {
        ClientDataSet &ds;
        ~CloseAtEnd() { ds.close(); }
    } closeAtEnd{cdsGroups};
    openGroups(cdsGroups, business);
    const Field &id = cdsGroups.fieldByName(m_setup.idField);
    const Field &name = cdsGroups.fieldByName(u"Name");
    const Field &cnt = cdsGroups.fieldByName(u"Cnt");
    // ShowInRoot and PID are looked up with findField, so a provider may lack them: ShowInRoot
    // then reads false and PID stays unset.
    const Field *showInRoot = cdsGroups.findField(u"ShowInRoot");
    const Field *pid = cdsGroups.findField(u"PID");
    for (cdsGroups.first(); !cdsGroups.eof(); cdsGroups.next()) {
        TNodeObj node;
        node.id = int(id.asInteger());
        node.Name = name.asString();
        node.Cnt = int(cnt.asInteger());
        node.business = business;
        node.ShowInRoot = showInRoot && showInRoot->asBoolean();
        if (pid && !pid->isNull())
            node.PID = pid->value();
        rows.append(node);
    }
    // All rows are collected first, so an override of placeGroups sees the whole set, e.g. to nest
    // by PID; the base adds them flat in provider order.
    placeGroups(parent, rows);
    addTrailingSpecials(parent, business);
}

void TfGroupTree::openGroups(ClientDataSet &ds, const Value &business)
{
    ds.setParamValue(QStringLiteral("@id_business"), business);
    ds.open();
}

void TfGroupTree::placeGroups(QTreeWidgetItem *parent, const QList<TNodeObj> &rows)
{
    for (const TNodeObj &row : rows)
        addGroupNode(parent, row);
}

void TfGroupTree::addTrailingSpecials(QTreeWidgetItem *parent, const Value &business)
{
    if (m_showFullList)
        addGroupNode(parent, specialNode(GroupFullList, m_setup.fullListText, business));
}

void TfGroupTree::turnSpecialsOn()
{
    // Refresh calls this, so a refreshed tree shows the full-list and no-group nodes even when
    // ShowGroups turned them off.
    m_showFullList = true;
    m_showNoGroup = true;
}

GroupTreeItem *TfGroupTree::addGroupNode(QTreeWidgetItem *parent, const TNodeObj &node)
{
    auto *item = new GroupTreeItem(node);
    if (parent)
        parent->addChild(item);
    else
        OrgTreeView->addTopLevelItem(item);
    return item;
}

TNodeObj TfGroupTree::specialNode(int id, const QString &text, const Value &business) const
{
    TNodeObj node;
    node.id = id;
    node.Name = text;
    node.business = business;
    return node;
}

void TfGroupTree::LocateGroup(const Value &id)
{
    // A Null id becomes GroupNone. When no node has the id, the current item stays as it is.
    const int wanted = id.isNullOrEmpty() ? GroupNone : int(id.toInt());
    if (GroupTreeItem *item = FindGroup(wanted))
        selectItem(item);
}

GroupTreeItem *TfGroupTree::FindGroup(int id) const
{
    GroupTreeItem *found = nullptr;
    OrgTreeView->forEachItem([&](QTreeWidgetItem *item) {
        // Only the item type is tested, so special nodes match as well; FindGroup(GroupNone) finds
        // the "Без группы" node when it is shown.
        if (item->type() == GroupTreeItem::Type && static_cast<GroupTreeItem *>(item)->obj.id == id) {
            found = static_cast<GroupTreeItem *>(item);
            return false;
        }
        return true;
    });
    return found;
}

void TfGroupTree::selectItem(QTreeWidgetItem *item)
{
    OrgTreeView->setCurrentItem(item);
    if (item)
        OrgTreeView->scrollToItem(item);
}

const TNodeObj *TfGroupTree::SelectedGroup() const
{
    QTreeWidgetItem *item = OrgTreeView->currentItem();
    if (!item || item->type() != GroupTreeItem::Type)
        return nullptr;
    return &static_cast<GroupTreeItem *>(item)->obj;
}

int TfGroupTree::SelectedGroupId() const
{
    const TNodeObj *g = SelectedGroup();
    // When no group is selected (nothing, or a business node), GroupFullList is reported.
    return g ? g->id : GroupFullList;
}

QString TfGroupTree::SelectedGroupName() const
{
    const TNodeObj *g = SelectedGroup();
    return g ? g->Name : QString();
}

Value TfGroupTree::businessOf(const QTreeWidgetItem *item)
{
    if (!item)
        return Value::null();
    if (item->type() == GroupTreeItem::Type)
        return static_cast<const GroupTreeItem *>(item)->obj.business;
    if (item->type() == BusinessTreeItem::Type)
        return static_cast<const BusinessTreeItem *>(item)->obj.id;
    // An item of any other type gives 0, which isPositive rejects, so aNew is disabled on such a
    // node.
    return Value(0);
}

Value TfGroupTree::SelectedBusinessId() const
{
    QTreeWidgetItem *item = OrgTreeView->currentItem();
    // With no current item, e.g. after an empty tree was loaded, the frame's own business is used.
    return item ? businessOf(item) : m_business;
}

bool TfGroupTree::restrictedKind() const
{
    // The restriction applies only to account and counteragent lists, and only for a restricted
    // session.
    return CurrentSession()->isPPP && (m_setup.lcKind == LCAccount || m_setup.lcKind == LCCounteragent);
}

void TfGroupTree::onCurrentChanged()
{
    // Changes during a load are covered by load's single emit.
    if (m_loading)
        return;
    updateActions();
    emit groupChanged();
}

void TfGroupTree::updateActions()
{
    const TNodeObj *g = SelectedGroup();
    const bool real = g && !g->isSpecial();
    aEdit->setEnabled(real);
    // Rename is enabled for any real group and delete only for one whose count is 0; create
    // depends only on the node's business, so it is also on for special and business nodes of a
    // positive business.
    aDel->setEnabled(real && g->Cnt == 0);
    aNew->setEnabled(isPositive(SelectedBusinessId()));
    aRefresh->setEnabled(true);
}

void TfGroupTree::NewGroup()
{
    createGroup(Value::null());
}

void TfGroupTree::createGroup(const Value &parent)
{
    const Value business = SelectedBusinessId();
    // Without a positive business the dialog is not opened.
    if (!isPositive(business))
        return;
    QString name;
    bool showInRoot = false;
    Value parentGroup = parent;
    // A taken name opens the dialog again with the name typed, for the user to change it.
    for (;;) {
        if (!inputGroup(Value::null(), business, name, showInRoot, parentGroup))
            return;
        if (callCheck(business, name, Value::null(), parentGroup) != Value(-1))
            break;
        showMessage(kNameTaken);
    }
    const Value id = callAdd(business, name, showInRoot, parentGroup);
    // Any result other than -1 is taken as the new group's id; after the reload it is located, so
    // the new group ends up selected.
    if (id == Value(-1))
        throw Error(kSaveFailed);
    Refresh();
    LocateGroup(id);
}

void TfGroupTree::EditGroup()
{
    const TNodeObj *selected = SelectedGroup();
    if (!selected || selected->isSpecial())
        return;
    const TNodeObj g = *selected; // the dialog may outlive the node
    QString name = g.Name;
    bool showInRoot = g.ShowInRoot;
    Value parent = Value::null();
    // The parent offered to the dialog is the node's parent group, or Null when the node sits at
    // the top or under a business node.
    if (QTreeWidgetItem *up = OrgTreeView->currentItem()->parent(); up && up->type() == GroupTreeItem::Type)
        parent = Value(static_cast<GroupTreeItem *>(up)->obj.id);
    for (;;) {
        if (!inputGroup(Value(g.id), g.business, name, showInRoot, parent))
            return;
        if (callCheck(g.business, name, Value(g.id), parent) != Value(-1))
            break;
        showMessage(kNameTaken);
    }
    // Refresh reselects the edited group by the id it remembers.
    if (callEdit(Value(g.id), name, showInRoot, parent) == Value(-1))
        throw Error(kSaveFailed);
    Refresh();
}

void TfGroupTree::DeleteGroup()
{
    const TNodeObj *selected = SelectedGroup();
    if (!selected || selected->isSpecial())
        return;
    const int id = selected->id;
    // The group's name for the question is read before the dialog opens.
    if (!ask(removalQuestion(QStringLiteral("Удалить группу \"") + selected->Name + QStringLiteral("\"?"),
                             QStringLiteral("Подтвердите удаление"), QMessageBox::Warning)))
        return;
    // On -1 nothing is removed from the tree and the error goes to the caller.
    if (callDelete(Value(id)) == Value(-1))
        throw Error(kDeleteFailed);
    // Find the node again: the question ran an event loop.
    if (GroupTreeItem *node = FindGroup(id))
        afterDelete(node);
}

void TfGroupTree::afterDelete(QTreeWidgetItem *node)
{
    // Subclasses may replace this to rearrange the tree instead of reloading it.
    delete node; // the tree selects a neighbour and announces it
}

void TfGroupTree::Refresh()
{
    const TNodeObj *g = SelectedGroup();
    // With no group selected GroupUndefined is remembered, so the reload locates that special node
    // if the tree has one.
    const int remembered = g ? g->id : GroupUndefined;
    Value business = Value::null();
    if (QTreeWidgetItem *item = OrgTreeView->currentItem(); item && item->type() == BusinessTreeItem::Type)
        business = static_cast<BusinessTreeItem *>(item)->obj.id;

    turnSpecialsOn();
    // Resetting to -1 makes a multi-business reload ask for businesses with a Null function code.
    m_functionCode = -1;
    load(Value(remembered), true);
    // A business node that was selected is selected again.
    if (!OrgTreeView->currentItem() && !business.isNull()) {
        OrgTreeView->forEachItem([&](QTreeWidgetItem *item) {
            if (item->type() == BusinessTreeItem::Type && static_cast<BusinessTreeItem *>(item)->obj.id == business) {
                selectItem(item);
                return false;
            }
            return true;
        });
    }
}

bool TfGroupTree::inputGroup(const Value &groupId, const Value &business, QString &name, bool &showInRoot,
                             Value &parent)
{
    Q_UNUSED(groupId);
    Q_UNUSED(business);
    Q_UNUSED(parent);
    // The edit right is demanded before the dialog opens, for creating and for renaming.
    CurrentSession()->DemandRight(RightCatalogueEdit);
    return InputGroupName(QStringLiteral("Группа"), name, showInRoot);
}

Value TfGroupTree::callCheck(const Value &business, QString &name, const Value &group, const Value &parent)
{
    Q_UNUSED(parent);
    // The base calls send the setup's group kind first, then the business or group, then the name;
    // argument 2 is read back so a name the call altered reaches the dialog loop.
    QList<Value> args{Value(m_setup.groupKind), business, Value(name), group};
    const Value r = CurrentSession()->rsCA().call(QStringLiteral("xxx_Group_Check_v2"), args);
    name = args.value(2).toString();
    return r;
}

Value TfGroupTree::callAdd(const Value &business, QString &name, bool showInRoot, const Value &parent)
{
    Q_UNUSED(parent);
    QList<Value> args{Value(m_setup.groupKind), business, Value(name), Value(showInRoot)};
    const Value r = CurrentSession()->rsCA().call(QStringLiteral("xxx_Group_Add_v2"), args);
    name = args.value(2).toString();
    return r;
}

Value TfGroupTree::callEdit(const Value &group, QString &name, bool showInRoot, const Value &parent)
{
    Q_UNUSED(parent);
    QList<Value> args{Value(m_setup.groupKind), group, Value(name), Value(showInRoot)};
    const Value r = CurrentSession()->rsCA().call(QStringLiteral("xxx_Group_Edit_v2"), args);
    name = args.value(2).toString();
    return r;
}

Value TfGroupTree::callDelete(const Value &group)
{
    QList<Value> args{Value(m_setup.groupKind), group};
    return CurrentSession()->rsCA().call(QStringLiteral("xxx_Group_Del_v2"), args);
}

bool TfGroupTree::dropTargetAllowed(const TNodeObj &target) const
{
    // The full-list and undefined nodes never take a drop, whatever is dragged.
    if (target.id == GroupFullList || target.id == GroupUndefined)
        return false;
    // A restricted user moves objects of these kinds only into the groups given to him.
    if (restrictedKind() && target.id <= 0)
        return false;
    return true;
}

bool TfGroupTree::dropObjectAllowed(const DraggedLCObject &object, const TNodeObj &target) const
{
    // A row may only go to a group of its own business; with several businesses, dropping a row on
    // another business's group is refused.
    return object.business == target.business;
}

bool TfGroupTree::CanDrop(const QMimeData *mime, const QObject *source, const QTreeWidgetItem *target) const
{
    QWidget *grid = m_linkedGrid;
    const auto *sourceWidget = qobject_cast<const QWidget *>(source);
    // Only rows dragged from the linked grid or a widget inside it count; before ShowGroups has
    // set a grid, nothing can be dropped.
    if (!grid || !sourceWidget || !(sourceWidget == grid || grid->isAncestorOf(sourceWidget)))
        return false;
    // Business nodes and other item types are never targets.
    if (!target || target->type() != GroupTreeItem::Type)
        return false;
    const std::optional<DraggedLCObjects> rows = readLCObjectsMime(mime);
    if (!rows || rows->objects.isEmpty())
        return false;
    const bool sameKind =
        rows->kind == m_setup.lcKind
        || (m_setup.lcKind == LCListedRepr && rows->kind == LCRepresentative); // representatives come as either kind
    if (!sameKind)
        return false;
    const TNodeObj &node = static_cast<const GroupTreeItem *>(target)->obj;
    if (!dropTargetAllowed(node))
        return false;
    // Every row must pass, so one row of another business blocks the whole drop.
    for (const DraggedLCObject &o : rows->objects)
        if (!dropObjectAllowed(o, node))
            return false;
    return true;
}

bool TfGroupTree::DropObjects(const QMimeData *mime, const QObject *source, QTreeWidgetItem *target)
{
    if (!CanDrop(mime, source, target))
        return false;
    // CanDrop has just parsed the same data successfully, so it is present here.
    const DraggedLCObjects rows = *readLCObjectsMime(mime);
    const TNodeObj node = static_cast<GroupTreeItem *>(target)->obj;
    // A node with a negative id sends Null; a group node sends its own id, e.g. 12 sends 12.
    const Value group = node.id < 0 ? Value::null() : Value(node.id);
    bool moved = false;
    try {
        for (const DraggedLCObject &o : rows.objects)
            if (SetObjectGroup(rows.kind, o.id, group) == Value(1))
                moved = true;
    } catch (...) {
        // Those moved before the failure stay moved: show them.
        if (moved)
            Refresh();
        throw;
    }
    // When nothing moved, there is no reload and no signal, and false makes the drop be ignored.
    if (!moved)
        return false;
    Refresh();
    emit objectsMoved();
    return true;
}

void TfGroupTree::drawItem(QStyleOptionViewItem &option, const QTreeWidgetItem &item) const
{
    if (&item == m_dropTarget) {
        // The node under the drag is painted in the palette's highlight colours; no other node
        // changes.
        option.backgroundBrush = option.palette.brush(QPalette::Highlight);
        option.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
    }
}

bool TfGroupTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != OrgTreeView->viewport())
        return QWidget::eventFilter(watched, event);
    const auto setDropTarget = [this](const QTreeWidgetItem *item) {
        // Repaints only when the target changes, not on every mouse move.
        if (item == m_dropTarget)
            return;
        m_dropTarget = item;
        OrgTreeView->viewport()->update();
    };
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *e = static_cast<QDragEnterEvent *>(event);
        // Any payload in the list-object format is accepted here; whether a node takes it is
        // decided per position in DragMove.
        if (e->mimeData()->hasFormat(lcObjectsMimeType()))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        QTreeWidgetItem *item = OrgTreeView->itemAt(e->position().toPoint());
        if (CanDrop(e->mimeData(), e->source(), item)) {
            setDropTarget(item);
            e->setDropAction(Qt::MoveAction);
            // The acceptance covers the item's whole rectangle, matching the highlighted node.
            e->accept(OrgTreeView->visualItemRect(item));
        } else {
            setDropTarget(nullptr);
            e->ignore();
        }
        return true;
    }
    case QEvent::DragLeave: setDropTarget(nullptr); return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        // Cleared before DropObjects, whose Refresh deletes the items the pointer could refer to.
        setDropTarget(nullptr);
        QTreeWidgetItem *item = OrgTreeView->itemAt(e->position().toPoint());
        const QMimeData *mime = e->mimeData();
        QObject *source = e->source();
        bool done = false;
        // If DropObjects does not finish, done stays false and the drop is ignored.
        runGuarded([&] { done = DropObjects(mime, source, item); });
        if (done) {
            e->setDropAction(Qt::MoveAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}

} // namespace vl
