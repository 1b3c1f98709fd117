// The goods category tree, its child-items pane and the category chooser against the real
// server with its demo data (four top categories, three levels deep, per business).
#include "catalogue_fixture.h"

#include "common/frTreeChItem.h"
#include "goods/frWareCtgTree.h"
#include "goods/uWareCtgSelector.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

// The first business also holds the raw materials of its production orders.
const QStringList kTop{u"Инструмент"_s, u"Строительные материалы"_s, u"Сырье и материалы производства"_s,
                       u"Хозяйственные товары"_s, u"Электротовары"_s};
// The second business has no production raw materials, so its top level holds four categories.
const QStringList kTopMeridian{u"Инструмент"_s, u"Строительные материалы"_s, u"Хозяйственные товары"_s,
                               u"Электротовары"_s};

// Fixture for the category tree tests. Its helpers reach the category data behind tree items and
// find category ids by their path of names.
class CategoryTree : public CatalogueServer {
protected:
    static CategoryTreeItem *category(QTreeWidgetItem *item)
    {
        // Only items of CategoryTreeItem's type carry category data; any other item type, and
        // null, gives nullptr.
        return item && item->type() == CategoryTreeItem::Type ? static_cast<CategoryTreeItem *>(item) : nullptr;
    }
    // The id of a category of the first business, by its path of names.
    Value categoryId(const QStringList &path)
    {
        // Uses a throwaway tree of its own, so the lookup does not touch the tree under test.
        TfWareCtgTree probe;
        probe.LoadCategories(Value::null(), business(0), Value::null());
        QTreeWidgetItem *node = nullptr;
        for (const QString &name : path) {
            // Expanding a node loads its next level on demand; the top level is already loaded by
            // LoadCategories.
            if (node)
                probe.TreeView1->expandItem(node);
            const int n = node ? node->childCount() : probe.TreeView1->topLevelItemCount();
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; i < n && !next; ++i) {
                QTreeWidgetItem *c = node ? node->child(i) : probe.TreeView1->topLevelItem(i);
                if (c->text(0) == name)
                    next = c;
            }
            // This is an EXPECT and not an ASSERT, because the helper returns a Value. A missing
            // name fails the test and yields null.
            EXPECT_NE(next, nullptr) << name.toStdString();
            if (!next)
                return Value::null();
            node = next;
        }
        // Wipes the lookup's own opens from the link log, so tests count only their own calls.
        link->clear();
        return category(node)->obj.id;
    }
};

} // namespace

TEST_F(CategoryTree, TheRootLevelComesFirstAndDeeperLevelsWhenOpened)
{
    login(QStringLiteral("admin"));
    TfWareCtgTree f;
    // The spy is attached before the load, so the emission made while loading is counted.
    QSignalSpy changed(&f, &TfWareCtgTree::selectionChanged);
    f.LoadCategories(Value::null(), business(0), Value(false));
    QTreeWidget *tree = f.TreeView1;
    EXPECT_EQ(texts(tree), kTop);
    // Loading fetches only the root level, which takes one open.
    EXPECT_EQ(link->count(u"open dsCtg_Goods"_s), 1);
    EXPECT_EQ(changed.count(), 1); // nothing selected: hosts hear of it
    EXPECT_TRUE(f.GetCategoryID().isNull());
    EXPECT_EQ(f.GetBusinessID(), business(0));

    QTreeWidgetItem *tools = tree->topLevelItem(0);
    // The children are not loaded yet, but the indicator is shown so the item can still be
    // expanded.
    EXPECT_EQ(tools->childCount(), 0);
    EXPECT_EQ(tools->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    tree->expandItem(tools);
    EXPECT_EQ(texts(tree, tools),
              (QStringList{u"Измерительный инструмент"_s, u"Ручной инструмент"_s, u"Электроинструмент"_s}));
    // Expanding fetches the level once. Collapsing and expanding again reuses the loaded children,
    // so the count stays at 2.
    EXPECT_EQ(link->count(u"open dsCtg_Goods"_s), 2);
    tree->collapseItem(tools);
    tree->expandItem(tools);
    EXPECT_EQ(link->count(u"open dsCtg_Goods"_s), 2);

    // Selecting loads the level too; a category without subcategories asks nothing.
    QTreeWidgetItem *hand = tools->child(1);
    // Selecting an item whose children are not loaded fetches them, which is the third open.
    tree->setCurrentItem(hand);
    EXPECT_EQ(link->count(u"open dsCtg_Goods"_s), 3);
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(hand->childCount(), 3);
    QTreeWidgetItem *keys = hand->child(0);
    EXPECT_EQ(keys->text(0), u"Ключи"_s);
    // Loaded children without subcategories hide their indicator, and expanding one asks nothing,
    // as the unchanged count shows.
    EXPECT_EQ(keys->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    EXPECT_EQ(category(keys)->obj.Cnt, 9);
    EXPECT_EQ(category(keys)->obj.ChildCount, 0);
    EXPECT_EQ(category(keys)->obj.ParentID, category(hand)->obj.id);
    tree->setCurrentItem(keys);
    tree->expandItem(keys);
    EXPECT_EQ(link->count(u"open dsCtg_Goods"_s), 3);
    EXPECT_EQ(f.GetCategoryID(), category(keys)->obj.id);
    EXPECT_EQ(f.GetCategoryName(), Value(u"Ключи"_s));
    EXPECT_EQ(f.GetBusinessID(), business(0));
    // Every level fetch carries the filter passed to LoadCategories as its fourth parameter, here
    // false.
    for (const auto &open : link->openParams) {
        if (open.size() == 4) { // "@RETURN_VALUE", "@id_business", "@id_P", "@Disabled"
            EXPECT_EQ(open.at(3).second, Value(false));
        }
    }
}

TEST_F(CategoryTree, AllBusinessesGetANodeEachUnlessThereIsOnlyOne)
{
    login(QStringLiteral("admin"));
    {
        TfWareCtgTree f;
        // With the business argument -13, the admin gets one top node per business, each holding
        // that business's categories.
        f.LoadCategories(Value::null(), Value(-13), Value::null());
        QTreeWidget *tree = f.TreeView1;
        ASSERT_EQ(texts(tree), (QStringList{u"ООО «Вектор»"_s, u"ООО «Меридиан»"_s}));
        EXPECT_EQ(texts(tree, tree->topLevelItem(1)), kTopMeridian);
        tree->setCurrentItem(tree->topLevelItem(1));
        EXPECT_EQ(f.GetBusinessID(), business(1));
        EXPECT_TRUE(f.GetCategoryID().isNull());
        EXPECT_EQ(f.GetCategoryName(), Value(QString()));
        // With no current item, the business id falls back to the value passed to LoadCategories.
        tree->setCurrentItem(nullptr);
        EXPECT_EQ(f.GetBusinessID(), Value(-13));
    }
    // A user with a single business gets that business's categories at the top level, with no
    // business node.
    login(QStringLiteral("restricted"));
    TfWareCtgTree f;
    f.LoadCategories(Value::null(), Value(-13), Value::null());
    EXPECT_EQ(texts(f.TreeView1), kTop);
    EXPECT_EQ(category(f.TreeView1->topLevelItem(0))->obj.BusinessID, business(0));
}

TEST_F(CategoryTree, FindingACategoryLoadsOnlyTheLevelsOnItsPath)
{
    login(QStringLiteral("admin"));
    // Found by walking a separate tree, whose opens are cleared, so the log below shows only this
    // load.
    const Value screwdrivers = categoryId({u"Инструмент"_s, u"Ручной инструмент"_s, u"Отвертки"_s});
    TfWareCtgTree f;
    f.LoadCategories(screwdrivers, business(0), Value::null());
    // The load makes one open for the root, one path lookup, then one open for each level down to
    // the category's parent: two levels for a category at depth three.
    EXPECT_EQ(link->log,
              (QStringList{u"open dsCtg_Goods"_s, u"open dsUnGoods"_s, u"open dsCtg_Goods"_s, u"open dsCtg_Goods"_s}));
    EXPECT_EQ(f.GetCategoryName(), Value(u"Отвертки"_s));
    QTreeWidgetItem *selected = f.TreeView1->currentItem();
    EXPECT_TRUE(selected->parent()->isExpanded());
    // The selection's grandparent shows the open folder icon, while an unexpanded top category
    // does not.
    EXPECT_EQ(selected->parent()->parent()->icon(0).pixmap(16).toImage(), treeicons::folderOpen().pixmap(16).toImage());
    EXPECT_NE(f.TreeView1->topLevelItem(1)->icon(0).pixmap(16).toImage(), treeicons::folderOpen().pixmap(16).toImage());
    // The other top categories stay unloaded.
    EXPECT_EQ(f.TreeView1->topLevelItem(1)->childCount(), 0);

    // A category the path query does not know: False, the selection stays.
    link->clear();
    // Only the unknown id reaches the path query, since the log holds a single open. Null and -13
    // are refused before any query, and none of the three moves the selection.
    EXPECT_FALSE(f.SelectCategory(Value(999999)));
    EXPECT_EQ(f.TreeView1->currentItem(), selected);
    EXPECT_FALSE(f.SelectCategory(Value::null()));
    EXPECT_FALSE(f.SelectCategory(Value(-13)));
    EXPECT_EQ(link->log, QStringList{u"open dsUnGoods"_s});

    // Found again after a refresh, from the current category.
    link->clear();
    // Refresh reloads the root and reselects the current category, fetching the same three levels
    // again.
    f.aRefresh->trigger();
    EXPECT_EQ(f.GetCategoryName(), Value(u"Отвертки"_s));
    EXPECT_EQ(link->count(u"open dsCtg_Goods"_s), 3);
}

TEST_F(CategoryTree, SwitchedOffCategoriesAreGreyAndStruckOutEvenWhenSelected)
{
    login(QStringLiteral("admin"));
    TfWareCtgTree f;
    // In the demo data the second business has its household category switched off.
    f.LoadCategories(Value::null(), business(1), Value::null());
    QTreeWidget *tree = f.TreeView1;
    QTreeWidgetItem *household = tree->topLevelItem(2);
    ASSERT_EQ(household->text(0), u"Хозяйственные товары"_s);
    ASSERT_TRUE(category(household)->obj.Disabled);
    tree->setCurrentItem(household);
    // Calls the tree's draw hook directly with a selected option and returns the option as the
    // hook left it.
    const auto draw = [&](QTreeWidgetItem *item) {
        QStyleOptionViewItem option;
        option.state |= QStyle::State_Selected;
        f.TreeView1->drawHook()(option, *item);
        return option;
    };
    QStyleOptionViewItem off = draw(household);
    EXPECT_TRUE(off.font.strikeOut());
    EXPECT_EQ(off.palette.color(QPalette::Text), QColor(128, 128, 128));
    // Being selected does not lift the grey: the highlighted text is not white either.
    EXPECT_NE(off.palette.color(QPalette::HighlightedText), QColor(Qt::white));
    QStyleOptionViewItem on = draw(tree->topLevelItem(0));
    EXPECT_FALSE(on.font.strikeOut());

    // Hidden when the filter says so.
    f.LoadCategories(Value::null(), business(1), Value(false));
    EXPECT_EQ(texts(tree), (QStringList{u"Инструмент"_s, u"Строительные материалы"_s, u"Электротовары"_s}));
}

TEST_F(CategoryTree, TheChildPaneListsTheChildrenAndSelectsThemInTheTree)
{
    login(QStringLiteral("admin"));
    TfWareCtgTree f;
    f.LoadCategories(Value::null(), Value(-13), Value::null());
    QTreeWidget *tree = f.TreeView1;
    QTreeWidgetItem *vector = tree->topLevelItem(0);
    tree->setCurrentItem(vector);

    TfTreeChItem pane;
    // The pane lists the children of the given node with their icons, but without expand
    // indicators.
    pane.ShowChildren(vector);
    EXPECT_EQ(texts(pane.tvChild), kTop);
    EXPECT_EQ(pane.tvChild->topLevelItem(0)->icon(0).cacheKey(), vector->child(0)->icon(0).cacheKey());
    EXPECT_EQ(pane.tvChild->topLevelItem(0)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    QSignalSpy changed(&f, &TfWareCtgTree::selectionChanged);
    QSignalSpy activated(&pane, &TfTreeChItem::childActivated);
    // Double-clicking a pane row selects the matching child in the tree. This emits each signal
    // once and loads that child's level.
    emit pane.tvChild->itemDoubleClicked(pane.tvChild->topLevelItem(1), 0);
    EXPECT_EQ(tree->currentItem(), vector->child(1));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(vector->child(1)->childCount(), 3); // the tree's own handler ran

    // The pane follows the tree's drawing: a switched-off child is struck out there too.
    QTreeWidgetItem *meridian = tree->topLevelItem(1);
    pane.ShowChildren(meridian);
    QStyleOptionViewItem option;
    // Row 2 is the switched-off household category of the second business.
    pane.tvChild->drawHook()(option, *pane.tvChild->topLevelItem(2));
    EXPECT_TRUE(option.font.strikeOut());

    // Reloading the tree empties the pane; nil clears it.
    f.LoadCategories(Value::null(), Value(-13), Value::null());
    EXPECT_EQ(pane.tvChild->topLevelItemCount(), 0);
    EXPECT_EQ(pane.SourceNode(), nullptr);
    // With no source node, activating a row changes nothing.
    pane.ActivateRow(0); // nothing to do
    pane.ShowChildren(tree->topLevelItem(0));
    pane.ShowChildren(nullptr);
    EXPECT_EQ(pane.tvChild->topLevelItemCount(), 0);
}

TEST_F(CategoryTree, TheChooserTakesOnlyOtherCategoriesWithoutSubcategories)
{
    login(QStringLiteral("admin"));
    // The keys category has no subcategories and is passed in as the caller's current category.
    const Value keys = categoryId({u"Инструмент"_s, u"Ручной инструмент"_s, u"Ключи"_s});
    Value id = keys;
    QString name = u"Ключи"_s;
    msgs.on<TWareCtgSelector>(u"WareCtgSelector"_s, [](TWareCtgSelector &d) {
        EXPECT_EQ(d.windowTitle(), u"Выбор категории"_s);
        QTreeWidget *tree = d.fTree->TreeView1;
        QTreeWidgetItem *current = tree->currentItem();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->text(0), u"Ключи"_s);
        EXPECT_FALSE(d.btnOK->isEnabled()); // the current category
        EXPECT_FALSE(d.acceptable(current->parent()));
        EXPECT_FALSE(d.acceptable(nullptr));
        // Grey where it cannot be chosen.
        QStyleOptionViewItem option;
        // The text colour is set to black first, so a grey left by the hook shows up as a change.
        option.palette.setColor(QPalette::Text, Qt::black);
        d.fTree->TreeView1->drawHook()(option, *current->parent());
        EXPECT_EQ(option.palette.color(QPalette::Text), QColor(128, 128, 128));
        tree->setCurrentItem(current->parent()); // "Ручной инструмент": has subcategories
        EXPECT_FALSE(d.btnOK->isEnabled());
        // A click on the disabled button leaves the dialog open, with result -1.
        click(d, "btnOK");
        EXPECT_EQ(d.result(), -1);
        emit tree->itemDoubleClicked(current->parent()->child(1), 0); // no choice by double click
        EXPECT_EQ(d.result(), -1);
        // This child of the hand tools category has no subcategories and is not the current
        // category, so it is accepted.
        tree->setCurrentItem(current->parent()->child(1));
        EXPECT_TRUE(d.btnOK->isEnabled());
        option.palette.setColor(QPalette::Text, Qt::black);
        d.fTree->TreeView1->drawHook()(option, *current->parent()->child(1));
        EXPECT_EQ(option.palette.color(QPalette::Text), QColor(Qt::black));
        click(d, "btnOK");
    });
    ASSERT_TRUE(SelectGoodsCategory(int(business(0).toInt()), id, name));
    // The choice comes back through the reference arguments.
    EXPECT_EQ(name, u"Молотки"_s);
    EXPECT_NE(id, keys);

    // Detach empties the category, leaving the id null and the name empty, and the call still
    // returns true.
    msgs.on<TWareCtgSelector>(u"WareCtgSelector"_s, [](TWareCtgSelector &d) { click(d, "btnDetach"); });
    ASSERT_TRUE(SelectGoodsCategory(int(business(0).toInt()), id, name));
    EXPECT_TRUE(id.isNull());
    EXPECT_EQ(name, QString());

    id = keys;
    name = u"Ключи"_s;
    // Cancel returns false and leaves both arguments as they were.
    msgs.on<TWareCtgSelector>(u"WareCtgSelector"_s, [](TWareCtgSelector &d) { click(d, "btnCancel"); });
    EXPECT_FALSE(SelectGoodsCategory(int(business(0).toInt()), id, name));
    EXPECT_EQ(id, keys);
    EXPECT_EQ(name, u"Ключи"_s);
}
