/*
 * Shows the goods categories as a read-only tree that fills level by level from "dsCtg_Goods".
 * LoadCategories clears the tree and loads the first level, either for one business or, for -13
 * with more than one business of the user, under one node per business. Deeper levels load when a
 * node is expanded or becomes current. SelectCategory gets the chain of category ids from
 * "dsUnGoods" and opens the tree down that chain. Changes of the current item go out as
 * selectionChanged, except while a reload is under way, and switched-off categories are drawn grey
 * and struck out.
 */
#include "frWareCtgTree.h"

#include "common/errorhandler.h"
#include "common/waitcursor.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolBar>
#include <QVBoxLayout>

namespace vl {

namespace {

// Null or empty ids and -13 get a plain icon instead of a folder, and their icon is never swapped
// on expand or collapse.
bool isSpecialCategory(const Value &id)
{
    return id.isNullOrEmpty() || id == Value(-13);
}

// Business nodes and special ids keep the icon they were given; only ordinary category items
// switch between open and closed folders.
void setClosedImage(QTreeWidgetItem *item)
{
    if (item->type() == CategoryTreeItem::Type && !isSpecialCategory(static_cast<CategoryTreeItem *>(item)->obj.id))
        item->setIcon(0, item->isExpanded() ? treeicons::folderOpen() : treeicons::folderClosed());
}

} // namespace

// The expand arrow follows the server's child count, so a node can be expanded before its level
// has been fetched.
CategoryTreeItem::CategoryTreeItem(const TDBObjectParented &category) : QTreeWidgetItem(Type), obj(category)
{
    setText(0, obj.Name);
    setIcon(0, isSpecialCategory(obj.id) ? treeicons::plain() : treeicons::folderClosed());
    setChildIndicatorPolicy(obj.ChildCount > 0 ? QTreeWidgetItem::ShowIndicator
                                               : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

TfWareCtgTree::TfWareCtgTree(QWidget *parent) : QWidget(parent)
{
    // Both data sets take the connection of the current session, so one must exist before the tree
    // is built.
    Q_ASSERT(CurrentSession());
    cdsCtg.setConnection(&CurrentSession()->rsCA());
    cdsCtg.setProviderName(QStringLiteral("dsCtg_Goods"));
    cdsCtg.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsCtg.addParam(QStringLiteral("@id_business"));
    cdsCtg.addParam(QStringLiteral("@id_P"));
    cdsCtg.addParam(QStringLiteral("@Disabled"));
    cdsPath.setConnection(&CurrentSession()->rsCA());
    cdsPath.setProviderName(QStringLiteral("dsUnGoods"));
    cdsPath.addParam(QStringLiteral("@ID"));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TreeView1 = new TreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setBoldSelectionWhenFocused(true);
    TreeView1->setMinimumWidth(10);
    // drawItem is called for each item at paint time, which is where switched-off categories get
    // their grey, struck-out look.
    TreeView1->setDrawHook(
        [this](QStyleOptionViewItem &option, const QTreeWidgetItem &item) { drawItem(option, item); });
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(TreeView1, 1);

    // The category maintenance of the catalogue is not offered: the tree is read-only here.
    aRefresh = new QAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Обновить"), this);
    aRefresh->setObjectName(QStringLiteral("aRefresh"));
    aRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 acts only while focus is inside this tree widget, so it does not clash with other frames
    // that bind the same key.
    aRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(aRefresh);
    connectCommand(aRefresh, [this] { Refresh(); });
    ToolBar1->addAction(aRefresh);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(aRefresh);
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos)); });

    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        // A failed level load is handled by runGuarded instead of leaving the signal handler, and
        // the folder icon is still updated afterwards.
        runGuarded([&] { ensureLoaded(item); });
        setClosedImage(item);
    });
    connect(TreeView1, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *item) { setClosedImage(item); });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { onCurrentChanged(current); });
}

void TfWareCtgTree::LoadCategories(const Value &selectId, const Value &business, const Value &disabled)
{
    m_business = business;
    m_disabled = disabled;
    {
        // While m_loading is set, onCurrentChanged ignores the current-item changes caused by
        // clear() and by adding items. Restore turns painting back on and clears the flag even
        // when a load throws.
        m_loading = true;
        TreeView1->setUpdatesEnabled(false);
        WaitCursor wait;
        struct Restore {
            TfWareCtgTree *self;
            ~Restore()
            {
                self->TreeView1->setUpdatesEnabled(true);
                self->m_loading = false;
            }
        } restore{this};
        TreeView1->clear();
        if (!(business == Value(-13))) {
            levelLoad(nullptr, business, Value::null());
        } else {
            // With exactly one business its categories become the top level with no business node.
            // Otherwise each business gets a node with its first level already loaded under it.
            CurrentSession()->LoadBusinesses(m_businesses, int(CurrentSession()->id_User.toInt()), Value(1));
            if (m_businesses.size() == 1) {
                levelLoad(nullptr, m_businesses.first().id, Value::null());
            } else {
                for (const TBsnObj &b : std::as_const(m_businesses)) {
                    auto *node = new BusinessTreeItem(b);
                    node->setIcon(0, treeicons::business());
                    TreeView1->addTopLevelItem(node);
                    levelLoad(node, b.id, Value::null());
                }
            }
        }
    }
    // When the category cannot be selected and nothing is current, listeners still hear
    // selectionChanged(nullptr) so they can clear. A successful selection has already announced
    // itself through onCurrentChanged, because m_loading is false again here.
    if (!SelectCategory(selectId) && !TreeView1->currentItem())
        emit selectionChanged(nullptr);
}

// Copies the rows of one level into plain objects first; CloseAtEnd closes the data set even if
// reading throws, and only then are tree items built.
void TfWareCtgTree::levelLoad(QTreeWidgetItem *node, const Value &business, const Value &parentId)
{
    QList<TDBObjectParented> rows;
    {
        // Closing first makes the open below run the query again with the new parameters.
        cdsCtg.close();
        struct CloseAtEnd {
            ClientDataSet &ds;
            ~CloseAtEnd() { ds.close(); }
        } closeAtEnd{cdsCtg};
        cdsCtg.setParamValue(QStringLiteral("@id_P"), parentId);
        cdsCtg.setParamValue(QStringLiteral("@id_business"), business);
        cdsCtg.setParamValue(QStringLiteral("@Disabled"), m_disabled);
        cdsCtg.open();
        const Field &id = cdsCtg.fieldByName(u"id_Ctg_Goods");
        const Field &parent = cdsCtg.fieldByName(u"id_BaseCtg_Goods");
        const Field &name = cdsCtg.fieldByName(u"Name");
        const Field &disabled = cdsCtg.fieldByName(u"Disabled");
        const Field &cnt = cdsCtg.fieldByName(u"Cnt");
        const Field &children = cdsCtg.fieldByName(u"CldCnt");
        for (cdsCtg.first(); !cdsCtg.eof(); cdsCtg.next()) {
            TDBObjectParented o;
            o.BusinessID = business;
            o.Cnt = int(cnt.asInteger());
            o.Name = name.asString();
            o.Disabled = disabled.asBoolean();
            o.ChildCount = int(children.asInteger());
            o.id = id.value();
            o.ParentID = parent.value();
            rows.append(o);
        }
    }

    // Rows under the given parent in row order, each followed by the rows under it; rows that
    // never meet a placed parent are not shown.
    QHash<qint64, QList<int>> byParent;
    QList<int> top;
    // Rows whose parent equals parentId become roots, and the rest are grouped by parent id.
    // Example: parentId null, rows A (parent null), B (parent A), C (parent 99): A is placed at
    // the top, B under A, and C never appears.
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].ParentID == parentId)
            top.append(i);
        else if (!rows[i].ParentID.isNullOrEmpty())
            byParent[rows[i].ParentID.toInt()].append(i);
    }
    QList<bool> placed(rows.size(), false);
    QList<std::pair<QTreeWidgetItem *, int>> pending;
    for (int i : std::as_const(top))
        pending.append({node, i});
    // pending grows while it is walked, so the items are placed breadth-first. placed stops a row
    // from being added twice when several rows share an id.
    for (qsizetype k = 0; k < pending.size(); ++k) {
        const auto [under, row] = pending[k];
        if (placed[row])
            continue;
        placed[row] = true;
        auto *item = new CategoryTreeItem(rows[row]);
        if (under)
            under->addChild(item);
        else
            TreeView1->addTopLevelItem(item);
        if (!rows[row].id.isNullOrEmpty())
            for (int child : byParent.value(rows[row].id.toInt()))
                pending.append({item, child});
    }
}

void TfWareCtgTree::ensureLoaded(QTreeWidgetItem *item)
{
    if (!item || item->type() != CategoryTreeItem::Type)
        return;
    auto *node = static_cast<CategoryTreeItem *>(item);
    // Nothing is fetched when children are already present, when the server reported none, or when
    // this level was already loaded.
    if (node->childCount() > 0 || node->obj.ChildCount <= 0 || node->levelLoaded)
        return;
    // The flag is set before loading so that a nested expand does not fetch the level again. It is
    // cleared on failure so that the next expand tries again.
    node->levelLoaded = true;
    try {
        levelLoad(node, node->obj.BusinessID, node->obj.id);
    } catch (...) {
        node->levelLoaded = false; // asked again next time
        throw;
    }
    // The level came back empty, so the expand arrow is hidden.
    if (node->childCount() == 0)
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TfWareCtgTree::openNode(QTreeWidgetItem *item)
{
    ensureLoaded(item);
    item->setExpanded(true);
}

void TfWareCtgTree::onCurrentChanged(QTreeWidgetItem *current)
{
    // During a reload, current-item changes are neither loaded nor announced.
    if (m_loading)
        return;
    runGuarded([&] { ensureLoaded(current); });
    emit selectionChanged(current);
}

CategoryTreeItem *TfWareCtgTree::findCategory(const Value &id) const
{
    CategoryTreeItem *found = nullptr;
    // Walks only the items already created, so categories in levels that were never opened cannot
    // be found. found keeps the first match.
    TreeView1->forEachItem([&](QTreeWidgetItem *item) {
        if (item->type() == CategoryTreeItem::Type && static_cast<CategoryTreeItem *>(item)->obj.id == id) {
            found = static_cast<CategoryTreeItem *>(item);
            return false;
        }
        return true;
    });
    return found;
}

bool TfWareCtgTree::SelectCategory(const Value &id)
{
    if (id.isNullOrEmpty())
        return false;
    // -13 is not looked up in "dsUnGoods"; it can only be matched among the loaded items.
    if (id == Value(-13)) {
        CategoryTreeItem *node = findCategory(id);
        if (!node)
            return false;
        TreeView1->setCurrentItem(node);
        TreeView1->scrollToItem(node);
        return true;
    }

    // The ids run from the outermost category down to the requested one. Example: path [10, 25,
    // 31]: 10 is found in the tree and opened, which loads its children; 25 is looked for among
    // them and opened, then 31, and 31 becomes current.
    QList<Value> path;
    {
        cdsPath.close();
        struct CloseAtEnd {
            ClientDataSet &ds;
            ~CloseAtEnd() { ds.close(); }
        } closeAtEnd{cdsPath};
        cdsPath.setParamValue(QStringLiteral("@ID"), id);
        cdsPath.open();
        const Field &ctg = cdsPath.fieldByName(u"id_Ctg");
        for (cdsPath.first(); !cdsPath.eof(); cdsPath.next())
            path.append(ctg.value());
    }
    if (path.isEmpty())
        return false;

    // The first id of the path has to be already loaded, which in practice means the top level or
    // a business's first level.
    QTreeWidgetItem *node = findCategory(path.first());
    if (!node)
        return false;
    openNode(node);
    for (qsizetype i = 1; i < path.size(); ++i) {
        QTreeWidgetItem *next = nullptr;
        for (int c = 0; c < node->childCount(); ++c) {
            QTreeWidgetItem *child = node->child(c);
            if (child->type() == CategoryTreeItem::Type && static_cast<CategoryTreeItem *>(child)->obj.id == path[i]) {
                next = child;
                break;
            }
        }
        if (!next)
            return false;
        node = next;
        openNode(node);
    }
    // Making the node current goes through onCurrentChanged, which emits selectionChanged.
    TreeView1->setCurrentItem(node);
    TreeView1->scrollToItem(node);
    return true;
}

const TDBObjectParented *TfWareCtgTree::SelectedCategory() const
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item || item->type() != CategoryTreeItem::Type)
        return nullptr;
    return &static_cast<CategoryTreeItem *>(item)->obj;
}

Value TfWareCtgTree::GetCategoryID() const
{
    const TDBObjectParented *c = SelectedCategory();
    return c ? c->id : Value::null();
}

Value TfWareCtgTree::GetCategoryName() const
{
    const TDBObjectParented *c = SelectedCategory();
    return Value(c ? c->Name : QString());
}

Value TfWareCtgTree::GetBusinessID() const
{
    // With no current item, or one that is neither a category nor a business node, the business
    // given to the last load is returned.
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item)
        return m_business;
    if (item->type() == CategoryTreeItem::Type)
        return static_cast<CategoryTreeItem *>(item)->obj.BusinessID;
    if (item->type() == BusinessTreeItem::Type)
        return static_cast<BusinessTreeItem *>(item)->obj.id;
    return m_business;
}

void TfWareCtgTree::Refresh()
{
    // Reloads with the same business and switched-off filter and tries to select the category that
    // was current before.
    LoadCategories(GetCategoryID(), m_business, m_disabled);
}

void TfWareCtgTree::drawItem(QStyleOptionViewItem &option, const QTreeWidgetItem &item) const
{
    // Only the option is changed here; the tree widget paints the item with it afterwards.
    if (item.type() == CategoryTreeItem::Type && static_cast<const CategoryTreeItem &>(item).obj.Disabled) {
        greyItem(option);
        option.font.setStrikeOut(true);
    }
}

} // namespace vl
