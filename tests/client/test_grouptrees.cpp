// The group trees, the group dialog and the business selector against the real server with its
// demo data; the results the server never gives (-1 from add, edit and delete) with a stand-in.
#include "catalogue_fixture.h"

#include "catalogue/frAccGroup.h"
#include "catalogue/frBsnSelector.h"
#include "catalogue/frCAGroupList.h"
#include "catalogue/frMNGroup.h"
#include "catalogue/frReprGroup.h"
#include "catalogue/frWHGroup.h"
#include "catalogue/lcdrag.h"
#include "catalogue/uBsnSelector.h"
#include "common/uInputBoxStr.h"
#include "common/uInputQuery_Grp.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

// The helpers find items by their shown text, so a group with members is named with its count, for
// example "Основные склады (2)".
class GroupTrees : public CatalogueServer {
protected:
    static GroupTreeItem *node(TfGroupTree &f, const QString &text)
    {
        QTreeWidgetItem *item = findText(f.OrgTreeView, text);
        // Items of other types, such as business nodes, give null, just as a missing group does.
        return item && item->type() == GroupTreeItem::Type ? static_cast<GroupTreeItem *>(item) : nullptr;
    }
    // An ASSERT in a void helper returns only from the helper, so the calling test goes on with
    // the old current item.
    static void select(TfGroupTree &f, const QString &text)
    {
        QTreeWidgetItem *item = findText(f.OrgTreeView, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        f.OrgTreeView->setCurrentItem(item);
    }
    static Value idOf(TfGroupTree &f, const QString &text)
    {
        GroupTreeItem *n = node(f, text);
        // EXPECT is used rather than ASSERT so that the helper can return a value; a missing item
        // gives a null Value.
        EXPECT_NE(n, nullptr) << text.toStdString();
        return n ? Value(n->obj.id) : Value::null();
    }

    // The id and group of an object of a list provider, found by name.
    std::pair<Value, Value> object(const QString &provider, const QString &idField, const QString &groupField,
                                   const Value &bsn, const QString &name)
    {
        // A fresh dataset on each call reads what the server stores now, so after a drop it shows
        // the saved group rather than what the tree shows.
        ClientDataSet ds;
        ds.setConnection(&dm->rsCA());
        ds.setProviderName(provider);
        ds.setParamValue(QStringLiteral("@ID_Business"), bsn);
        ds.setParamValue(QStringLiteral("@id_Group"), Value::null());
        ds.open();
        EXPECT_TRUE(ds.locate(QStringLiteral("Name"), Value(name))) << name.toStdString();
        return {ds.value(idField), ds.value(groupField)};
    }
    std::pair<Value, Value> warehouse(const QString &name, int bsn = 0)
    {
        return object(QStringLiteral("dsWHList"), QStringLiteral("id_Warehouse"), QStringLiteral("id_Warehouse_Group"),
                      business(bsn), name);
    }

    // Answers the group name dialog with a name.
    void nameGroup(const QString &name, const QString &expectedPreset = QString())
    {
        // The handler runs when the dialog opens, after this function has returned, so it captures
        // name and preset by value. A new group's dialog is expected empty and a rename's to hold
        // the current name.
        msgs.on<TFrmuInputQuery_Grp>(QStringLiteral("FrmuInputQuery_Grp"), [=](TFrmuInputQuery_Grp &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Группа"));
            EXPECT_EQ(d.edName()->text(), expectedPreset);
            d.edName()->setText(name);
            click(d, "btnOK");
        });
    }
    // The dialog shows the name again after a taken one; the user gives up.
    void giveUpName(const QString &expectedPreset)
    {
        // Handlers registered for the same dialog answer its openings in turn. After a taken name,
        // the second opening gets this handler, which checks the name shown again and cancels.
        msgs.on<TFrmuInputQuery_Grp>(QStringLiteral("FrmuInputQuery_Grp"), [=](TFrmuInputQuery_Grp &d) {
            EXPECT_EQ(d.edName()->text(), expectedPreset);
            d.reject();
        });
    }
};

} // namespace

TEST_F(GroupTrees, TreesOfOneBusinessListTheGroupsBetweenTheSpecialNodes)
{
    login(QStringLiteral("admin"));
    TfWHGroup wh;
    TfMNGroup mn;
    TfReprGroup repr;
    // The counts in brackets are member counts; a group with none, such as "Участки", shows its
    // bare name.
    const std::pair<TfGroupTree *, QStringList> cases[] = {
        {&wh, {u"Без группы"_s, u"Основные склады (2)"_s, u"Удаленные склады (1)"_s, u"Полный список"_s}},
        {&mn, {u"Без группы"_s, u"Участки"_s, u"Участки производства (4)"_s, u"Цеха (1)"_s, u"Полный список"_s}},
        {&repr, {u"Без группы"_s, u"Физические лица (39)"_s, u"Юридические лица (148)"_s, u"Полный список"_s}},
    };
    for (const auto &[tree, expected] : cases) {
        SCOPED_TRACE(tree->metaObject()->className());
        QSignalSpy changed(tree, &TfGroupTree::groupChanged);
        // A null group locates "Без группы", and the load sends groupChanged once.
        tree->ShowGroups(nullptr, Value::null(), business(0), false, true, true, true, -1);
        EXPECT_EQ(texts(tree->OrgTreeView), expected);
        EXPECT_EQ(changed.count(), 1);
        // Null locates "Без группы": special, so neither renamed nor deleted.
        EXPECT_EQ(tree->SelectedGroupId(), GroupNone);
        EXPECT_EQ(tree->SelectedBusinessId(), business(0));
        EXPECT_FALSE(tree->aEdit->isEnabled());
        EXPECT_FALSE(tree->aDel->isEnabled());
        EXPECT_TRUE(tree->aNew->isEnabled());
        // A group with members may be renamed, not deleted; an empty one both.
        tree->OrgTreeView->setCurrentItem(tree->OrgTreeView->topLevelItem(1));
        EXPECT_EQ(changed.count(), 2);
        EXPECT_TRUE(tree->aEdit->isEnabled());
        EXPECT_EQ(tree->aDel->isEnabled(), !expected[1].contains(u'('));
        // section(" (", 0, 0) cuts off the count, so "Основные склады (2)" gives "Основные
        // склады".
        EXPECT_EQ(tree->SelectedGroupName(), expected[1].section(u" ("_s, 0, 0));
    }

    // The same business again only locates.
    link->clear();
    // After the log was cleared, the count below sees only this second call, which must locate the
    // group without reloading. With these flags the toolbar is hidden.
    wh.ShowGroups(nullptr, idOf(wh, u"Удаленные склады (1)"_s), business(0), false, false, true, true, -1);
    EXPECT_EQ(link->count(u"open dsWHGroup"_s), 0);
    EXPECT_EQ(wh.SelectedGroupName(), u"Удаленные склады"_s);
    EXPECT_FALSE(wh.ToolBar1->isVisibleTo(&wh));
    EXPECT_EQ(wh.SelectedGroupId(), idOf(wh, u"Удаленные склады (1)"_s).toInt());
}

TEST_F(GroupTrees, RefreshBringsTheSpecialNodesAndKeepsTheSelection)
{
    login(QStringLiteral("admin"));
    TfWHGroup wh;
    // With these flags the special nodes are left out, so only the two groups show and nothing is
    // current.
    wh.ShowGroups(nullptr, Value::null(), business(1), false, true, false, false, -1);
    EXPECT_EQ(texts(wh.OrgTreeView), (QStringList{u"Основные склады (2)"_s, u"Удаленные склады (1)"_s}));
    EXPECT_EQ(wh.OrgTreeView->currentItem(), nullptr); // no "Без группы" to locate
    // With no current item the selection reads as GroupFullList with an empty name.
    EXPECT_EQ(wh.SelectedGroupId(), GroupFullList);
    EXPECT_EQ(wh.SelectedBusinessId(), business(1));
    EXPECT_EQ(wh.SelectedGroupName(), QString());

    select(wh, u"Удаленные склады (1)"_s);
    // Refresh rebuilds the tree with the special nodes and puts the cursor back on the group that
    // was selected before.
    wh.aRefresh->trigger();
    EXPECT_EQ(texts(wh.OrgTreeView),
              (QStringList{u"Без группы"_s, u"Основные склады (2)"_s, u"Удаленные склады (1)"_s, u"Полный список"_s}));
    EXPECT_EQ(wh.SelectedGroupName(), u"Удаленные склады"_s);
}

TEST_F(GroupTrees, AllBusinessesGetANodeEachUnlessThereIsOnlyOne)
{
    login(QStringLiteral("admin"));
    {
        TfWHGroup wh;
        // With -13 the tree has one top node per business the user has. Each node holds that
        // business's special nodes and groups, four for the second business.
        wh.ShowGroups(nullptr, Value::null(), Value(-13), false, true, true, true, -1);
        QTreeWidget *tree = wh.OrgTreeView;
        ASSERT_EQ(texts(tree), (QStringList{u"ООО «Вектор»"_s, u"ООО «Меридиан»"_s}));
        EXPECT_EQ(texts(tree, tree->topLevelItem(1)).size(), 4);
        // Null locates the first "Без группы", of the first business.
        EXPECT_EQ(wh.SelectedBusinessId(), business(0));
        tree->setCurrentItem(tree->topLevelItem(1));
        EXPECT_EQ(wh.SelectedBusinessId(), business(1));
        EXPECT_EQ(wh.SelectedGroupId(), GroupFullList);
        EXPECT_FALSE(wh.aEdit->isEnabled());
        EXPECT_TRUE(wh.aNew->isEnabled()); // in the selected business
        tree->setCurrentItem(tree->topLevelItem(1)->child(2));
        EXPECT_EQ(wh.SelectedBusinessId(), business(1));
        // With no current item the business reads back as the -13 given to ShowGroups, and nothing
        // can be created.
        tree->setCurrentItem(nullptr);
        EXPECT_EQ(wh.SelectedBusinessId(), Value(-13));
        EXPECT_FALSE(wh.aNew->isEnabled()); // no business to create in
    }

    // The restricted user has one business: its groups are at the top.
    login(QStringLiteral("restricted"));
    TfWHGroup wh;
    // For a single business the business node is left out and its groups sit at the top.
    wh.ShowGroups(nullptr, Value::null(), Value(-13), false, true, true, true, -1);
    EXPECT_EQ(texts(wh.OrgTreeView),
              (QStringList{u"Без группы"_s, u"Основные склады (2)"_s, u"Удаленные склады (1)"_s, u"Полный список"_s}));
    EXPECT_EQ(wh.SelectedBusinessId(), business(0));

    // A function he holds nowhere leaves the tree empty.
    TfWHGroup none;
    // The function here is one the user holds nowhere.
    none.ShowGroups(nullptr, Value::null(), Value(-13), false, true, true, true, 2010);
    EXPECT_EQ(none.OrgTreeView->topLevelItemCount(), 0);
    // The second tree looks up businesses for that function, finds none and never opens dsWHGroup.
    EXPECT_EQ(link->log, (QStringList{u"open dsBsnByFunc"_s, u"open dsWHGroup"_s, u"open dsBsnByFunc"_s}));
}

TEST_F(GroupTrees, CreateRenameAndDeleteAWarehouseGroup)
{
    login(QStringLiteral("admin"));
    TfWHGroup wh;
    wh.ShowGroups(nullptr, Value::null(), business(0), false, true, true, true, -1);

    // The leading and trailing spaces are sent as typed.
    nameGroup(u"  Склады на выезде "_s);
    wh.aNew->trigger();
    ASSERT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(wh.SelectedGroupName(), u"Склады на выезде"_s); // trimmed by the server
    const int id = wh.SelectedGroupId();
    EXPECT_GT(id, 0);
    // Between the special nodes the groups are in name order: "Основные", "Склады на выезде",
    // "Удаленные". After the rename below, "Выездные" comes first, at index 1.
    EXPECT_EQ(wh.OrgTreeView->topLevelItem(2)->text(0), u"Склады на выезде"_s);

    // A name that is taken (whatever its case) is said so and the dialog opens again with it;
    // giving up leaves the group as it was.
    nameGroup(u"удаленные склады"_s, u"Склады на выезде"_s);
    // There are two handlers for two openings: the rename to a taken name, then the reopened
    // dialog, which must show that name and is cancelled.
    giveUpName(u"удаленные склады"_s);
    wh.aEdit->trigger();
    EXPECT_FALSE(msgs.pendingDialogs());
    // Names are compared without case, so "удаленные склады" clashes with "Удаленные склады".
    EXPECT_EQ(msgs.texts(), QStringList{u"Группа с таким название уже существует"_s});
    EXPECT_EQ(wh.SelectedGroupName(), u"Склады на выезде"_s);

    // The messages are cleared so the check below sees only what the second rename shows.
    msgs.shown.clear();
    nameGroup(u"Выездные склады"_s, u"Склады на выезде"_s);
    wh.aEdit->trigger();
    EXPECT_TRUE(msgs.texts().isEmpty());
    EXPECT_EQ(wh.SelectedGroupId(), id);
    EXPECT_EQ(texts(wh.OrgTreeView).at(1), u"Выездные склады"_s);

    // Deleting asks first; No keeps the group.
    msgs.answer(QMessageBox::No);
    // The answer is set before the action because the confirmation is asked during it.
    wh.aDel->trigger();
    ASSERT_EQ(msgs.shown.size(), 1);
    const MessageRequest &q = msgs.shown[0];
    EXPECT_EQ(q.text, u"Удалить группу \"Выездные склады\"?"_s);
    EXPECT_EQ(q.caption, u"Подтвердите удаление"_s);
    EXPECT_EQ(q.icon, QMessageBox::Warning);
    EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(q.defaultButton, QMessageBox::No);
    // After No, the group is still in the tree under its id.
    EXPECT_NE(wh.FindGroup(id), nullptr);

    msgs.answer(QMessageBox::Yes);
    wh.aDel->trigger();
    EXPECT_EQ(wh.FindGroup(id), nullptr);
    // Reloading from the server shows that the delete was stored and not only taken out of the
    // tree; the tree is back to its four starting nodes.
    wh.Refresh();
    EXPECT_EQ(wh.FindGroup(id), nullptr);
    EXPECT_EQ(texts(wh.OrgTreeView).size(), 4);
}

TEST_F(GroupTrees, KeysOfTheTree)
{
    login(QStringLiteral("admin"));
    TfMNGroup mn;
    mn.ShowGroups(nullptr, Value::null(), business(1), false, true, true, true, -1);
    mn.resize(300, 400);
    mn.show();
    mn.activateWindow();
    // Key clicks reach the tree only in an active window with focus on the tree.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mn));
    mn.OrgTreeView->setFocus();

    nameGroup(u"Линии"_s);
    // Insert creates a group, F2 renames the current one and Delete deletes it after Yes, each
    // through the same dialogs as the actions.
    QTest::keyClick(mn.OrgTreeView, Qt::Key_Insert);
    EXPECT_EQ(mn.SelectedGroupName(), u"Линии"_s);
    nameGroup(u"Линии сборки"_s, u"Линии"_s);
    QTest::keyClick(mn.OrgTreeView, Qt::Key_F2);
    EXPECT_EQ(mn.SelectedGroupName(), u"Линии сборки"_s);
    msgs.answer(QMessageBox::Yes);
    QTest::keyClick(mn.OrgTreeView, Qt::Key_Delete);
    EXPECT_EQ(node(mn, u"Линии сборки"_s), nullptr);
    EXPECT_FALSE(msgs.pendingDialogs());
}

TEST_F(GroupTrees, WithoutTheRightCreatingAndRenamingAreRefusedBeforeTheDialog)
{
    login(QStringLiteral("viewer"));
    TfWHGroup wh;
    // The viewer has neither right. Both actions refuse with a critical message before any dialog
    // opens, and the tree keeps its four nodes.
    wh.ShowGroups(nullptr, Value::null(), business(0), false, true, true, true, -1);
    select(wh, u"Удаленные склады (1)"_s);
    wh.aNew->trigger();
    wh.aEdit->trigger();
    ASSERT_EQ(msgs.shown.size(), 2);
    for (const MessageRequest &m : std::as_const(msgs.shown)) {
        EXPECT_TRUE(m.text.startsWith(u"У вас нет прав на операцию \""_s)) << m.text.toStdString();
        EXPECT_EQ(m.icon, QMessageBox::Critical);
    }
    EXPECT_TRUE(msgs.dialogsRun.isEmpty());
    EXPECT_EQ(texts(wh.OrgTreeView).size(), 4);
}

TEST_F(GroupTrees, DroppingWarehousesMovesThemIntoTheGroup)
{
    login(QStringLiteral("admin"));
    QWidget grid;
    QWidget other;
    TfWHGroup wh;
    // grid is the source widget given to ShowGroups, and drops are taken only from it; other is
    // any other widget.
    wh.ShowGroups(&grid, Value::null(), business(0), false, true, true, true, -1);
    const auto [tver, remote] = warehouse(u"Склад в Твери"_s);
    const auto [central, mainGroup] = warehouse(u"Центральный склад"_s);
    ASSERT_EQ(remote, idOf(wh, u"Удаленные склады (1)"_s));

    // A payload carries a kind, then the id, business and current group of each object. This tree
    // takes kind 3 and refuses kind 4.
    const auto mime = makeLCObjectsMime({3, {{tver, business(0), remote}}});
    GroupTreeItem *mainNode = node(wh, u"Основные склады (2)"_s);
    EXPECT_TRUE(wh.CanDrop(mime.get(), &grid, mainNode));
    // Refused: another source, no source, no node, "Полный список", another kind, another business.
    EXPECT_FALSE(wh.CanDrop(mime.get(), &other, mainNode));
    EXPECT_FALSE(wh.CanDrop(mime.get(), nullptr, mainNode));
    EXPECT_FALSE(wh.CanDrop(mime.get(), &grid, nullptr));
    EXPECT_FALSE(wh.CanDrop(mime.get(), &grid, node(wh, u"Полный список"_s)));
    EXPECT_FALSE(wh.CanDrop(makeLCObjectsMime({4, {{tver, business(0), remote}}}).get(), &grid, mainNode));
    EXPECT_FALSE(wh.CanDrop(makeLCObjectsMime({3, {{tver, business(1), remote}}}).get(), &grid, mainNode));
    QMimeData text;
    text.setText(u"Склад в Твери"_s);
    EXPECT_FALSE(wh.CanDrop(&text, &grid, mainNode));

    // Onto "Без группы": the warehouse loses its group, and the tree shows it.
    QSignalSpy moved(&wh, &TfGroupTree::objectsMoved);
    // Tver leaves "Удаленные склады", whose count falls from 1 to none, so the node loses its
    // "(1)".
    QSignalSpy changed(&wh, &TfGroupTree::groupChanged);
    ASSERT_TRUE(wh.DropObjects(mime.get(), &grid, node(wh, u"Без группы"_s)));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(warehouse(u"Склад в Твери"_s).second.isNull());
    EXPECT_EQ(texts(wh.OrgTreeView).at(2), u"Удаленные склады"_s);

    // Two rows at once, into the emptied group.
    const auto both = makeLCObjectsMime({3, {{tver, business(0), Value::null()}, {central, business(0), mainGroup}}});
    // Tver has no group now and Центральный is in the main group, so the main count goes from 2 to
    // 1 and the remote count from 0 to 2.
    ASSERT_TRUE(wh.DropObjects(both.get(), &grid, node(wh, u"Удаленные склады"_s)));
    EXPECT_EQ(texts(wh.OrgTreeView).mid(1, 2), (QStringList{u"Основные склады (1)"_s, u"Удаленные склады (2)"_s}));
    EXPECT_EQ(warehouse(u"Центральный склад"_s).second, remote);

    // The row names the remote group as its current one, where the previous drop put it.
    const auto back = makeLCObjectsMime({3, {{central, business(0), remote}}});
    ASSERT_TRUE(wh.DropObjects(back.get(), &grid, node(wh, u"Основные склады (1)"_s)));
    EXPECT_EQ(warehouse(u"Центральный склад"_s).second, mainGroup);

    // With every business shown, a group of the other business refuses the row.
    TfWHGroup all;
    // With every business shown, a group accepts the row only under the row's own business; top
    // node 0 is business(0).
    all.ShowGroups(&grid, Value::null(), Value(-13), false, true, true, true, -1);
    QTreeWidgetItem *otherBusiness = all.OrgTreeView->topLevelItem(1);
    EXPECT_FALSE(all.CanDrop(back.get(), &grid, otherBusiness->child(1)));
    EXPECT_FALSE(all.CanDrop(back.get(), &grid, otherBusiness)); // a business node
    EXPECT_TRUE(all.CanDrop(back.get(), &grid, all.OrgTreeView->topLevelItem(0)->child(1)));
}

TEST_F(GroupTrees, MimeRowsSurviveTheTripAndBadOnesAreRefused)
{
    // Kind 9 and two objects, the first with a null group, so the test can check that null
    // survives the round trip.
    const DraggedLCObjects rows{9, {{Value(7), Value(1), Value::null()}, {Value(8), Value(2), Value(33)}}};
    const auto mime = makeLCObjectsMime(rows);
    const auto read = readLCObjectsMime(mime.get());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->kind, 9);
    ASSERT_EQ(read->objects.size(), 2);
    EXPECT_EQ(read->objects[1].id, Value(8));
    EXPECT_EQ(read->objects[1].business, Value(2));
    EXPECT_EQ(read->objects[1].group, Value(33));
    EXPECT_TRUE(read->objects[0].group.isNull());

    const QByteArray good = mime->data(lcObjectsMimeType());
    // Empty data, the payload cut by 3 bytes, one byte too many and 64 bytes of 0xff must all be
    // refused rather than read in part. The hex dump names the failing case.
    for (const QByteArray &bad : {QByteArray(), good.left(good.size() - 3), good + "x", QByteArray(64, '\xff')}) {
        QMimeData m;
        m.setData(lcObjectsMimeType(), bad);
        EXPECT_FALSE(readLCObjectsMime(&m).has_value()) << bad.toHex().toStdString();
    }
    // No mime data at all is refused as well; this test needs no server.
    EXPECT_FALSE(readLCObjectsMime(nullptr).has_value());
}

TEST_F(GroupTrees, AccountGroupsNestAndAMarkedGroupGreysItsSubtree)
{
    login(QStringLiteral("admin"));
    TfAccGroup acc;
    // With Value(-555) as the last argument, no group selected in this test reads as marked.
    acc.ShowGroups(nullptr, Value::null(), business(0), false, true, true, true, -1, Value(-555));
    QTreeWidget *tree = acc.OrgTreeView;
    EXPECT_EQ(texts(tree), (QStringList{u"Без группы"_s, u"Банковские счета"_s, u"Кассы (1)"_s, u"Полный список"_s}));
    QTreeWidgetItem *banks = tree->topLevelItem(1);
    EXPECT_EQ(texts(tree, banks), (QStringList{u"Валютные счета"_s, u"Рублевые счета (1)"_s}));

    // A group with a member may be deleted here.
    select(acc, u"Кассы (1)"_s);
    // Unlike in the warehouse tree, delete is offered here for a group with a member, and so is a
    // subgroup.
    EXPECT_TRUE(acc.aDel->isEnabled());
    EXPECT_TRUE(acc.aNewCh->isEnabled());
    EXPECT_FALSE(acc.SelectionMarked());

    const Value banksId = idOf(acc, u"Банковские счета"_s);
    // Passing the banks id as the last argument marks that group, and the selection reads as
    // marked on it and on every group under it.
    acc.ShowGroups(nullptr, banksId, business(0), false, true, true, true, -1, banksId);
    EXPECT_TRUE(acc.SelectionMarked());
    select(acc, u"Рублевые счета (1)"_s);
    EXPECT_TRUE(acc.SelectionMarked());
    EXPECT_EQ(acc.SelectedParentGroupId(), banksId);
    select(acc, u"Кассы (1)"_s);
    EXPECT_FALSE(acc.SelectionMarked());
    EXPECT_TRUE(acc.SelectedParentGroupId().isNull());
    tree->setCurrentItem(nullptr);
    // With no current item, SelectionMarked reads true.
    EXPECT_TRUE(acc.SelectionMarked());

    // Marked groups are drawn grey, the others not.
    const auto colour = [&](const QString &text) {
        // The draw hook is called directly on an option whose text is black. It turns the marked
        // group and its subtree grey (128, 128, 128) and leaves the rest black.
        QStyleOptionViewItem option;
        option.palette.setColor(QPalette::Text, Qt::black);
        acc.OrgTreeView->drawHook()(option, *findText(tree, text));
        return option.palette.color(QPalette::Text);
    };
    EXPECT_EQ(colour(u"Валютные счета"_s), QColor(128, 128, 128));
    EXPECT_EQ(colour(u"Банковские счета"_s), QColor(128, 128, 128));
    EXPECT_EQ(colour(u"Кассы (1)"_s), QColor(Qt::black));
}

TEST_F(GroupTrees, AccountSubgroupsAreCreatedUnderTheSelectedGroupAndOutliveTheirParent)
{
    login(QStringLiteral("admin"));
    TfAccGroup acc;
    acc.ShowGroups(nullptr, Value::null(), business(1), false, true, true, true, -1, Value(-555));

    // A base group, then a subgroup of it.
    msgs.on<TAccGrp>(u"AccGrp"_s, [](TAccGrp &d) {
        EXPECT_EQ(d.edParent()->text(), QString());
        d.edName()->setText(u"Депозиты"_s);
        click(d, "btnOK");
    });
    // A new base group opens the dialog with an empty parent, while aNewCh below opens it with the
    // selected group as parent.
    acc.aNew->trigger();
    ASSERT_EQ(acc.SelectedGroupName(), u"Депозиты"_s) << msgs.texts().join(u'|').toStdString();
    const Value deposits(acc.SelectedGroupId());
    msgs.on<TAccGrp>(u"AccGrp"_s, [](TAccGrp &d) {
        EXPECT_EQ(d.edParent()->text(), u"Депозиты"_s);
        d.edName()->setText(u"Срочные"_s);
        click(d, "btnOK");
    });
    acc.aNewCh->trigger();
    ASSERT_EQ(acc.SelectedGroupName(), u"Срочные"_s) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(acc.SelectedParentGroupId(), deposits);

    // Deleting the parent moves the subgroup to the top.
    select(acc, u"Депозиты"_s);
    // Deleting "Депозиты" keeps "Срочные", which moves to the top level.
    msgs.answer(QMessageBox::Yes);
    acc.aDel->trigger();
    EXPECT_EQ(node(acc, u"Депозиты"_s), nullptr);
    QTreeWidgetItem *urgent = findText(acc.OrgTreeView, u"Срочные"_s);
    ASSERT_NE(urgent, nullptr);
    EXPECT_EQ(urgent->parent(), nullptr);
    acc.OrgTreeView->setCurrentItem(urgent);
    msgs.answer(QMessageBox::Yes);
    acc.aDel->trigger();
    EXPECT_EQ(node(acc, u"Срочные"_s), nullptr);
    // The two delete confirmations are the only messages shown.
    EXPECT_TRUE(msgs.texts().size() == 2) << msgs.texts().join(u'|').toStdString();
}

TEST_F(GroupTrees, TheRestrictedUserIsOfferedOnlyWhatHeMayDo)
{
    login(QStringLiteral("restricted"));
    QWidget grid;
    TfAccGroup acc;
    acc.ShowGroups(&grid, Value::null(), Value(-13), false, true, true, true, -1, Value(-555));
    QTreeWidget *tree = acc.OrgTreeView;
    // "Кассы" is missing, because this user sees only his own groups of the business.
    ASSERT_EQ(texts(tree), (QStringList{u"Без группы"_s, u"Банковские счета"_s, u"Полный список"_s}));
    EXPECT_EQ(texts(tree, tree->topLevelItem(1)), (QStringList{u"Валютные счета"_s, u"Рублевые счета (1)"_s}));

    // His own group: filled, not changed; no base groups.
    select(acc, u"Банковские счета"_s);
    // On his top group he may add a subgroup, but may not add a base group, rename or delete. On
    // the subgroup under it he may rename and delete.
    EXPECT_FALSE(acc.aNew->isEnabled());
    EXPECT_TRUE(acc.aNewCh->isEnabled());
    EXPECT_FALSE(acc.aEdit->isEnabled());
    EXPECT_FALSE(acc.aDel->isEnabled());
    select(acc, u"Валютные счета"_s);
    EXPECT_TRUE(acc.aEdit->isEnabled());
    EXPECT_TRUE(acc.aDel->isEnabled());

    // What he is offered works.
    select(acc, u"Банковские счета"_s);
    msgs.on<TAccGrp>(u"AccGrp"_s, [](TAccGrp &d) {
        d.edName()->setText(u"Депозитные счета"_s);
        click(d, "btnOK");
    });
    acc.aNewCh->trigger();
    ASSERT_EQ(acc.SelectedGroupName(), u"Депозитные счета"_s) << msgs.texts().join(u'|').toStdString();
    msgs.answer(QMessageBox::Yes);
    acc.aDel->trigger();
    EXPECT_EQ(node(acc, u"Депозитные счета"_s), nullptr);
    // The delete confirmation is the only message shown.
    EXPECT_EQ(msgs.texts().size(), 1) << msgs.texts().join(u'|').toStdString();

    // Accounts move only into his groups.
    const auto account =
        object(u"dsAccList"_s, u"id_Acc"_s, u"Id_Acc_Group"_s, business(0), u"Р/с в ПАО «Северный банк»"_s);
    // The account is read from business(0) with its current group; this tree takes kind 2.
    const auto mime = makeLCObjectsMime({2, {{account.first, business(0), account.second}}});
    // "Без группы" is refused to him, while his subgroup accepts the account.
    EXPECT_FALSE(acc.CanDrop(mime.get(), &grid, node(acc, u"Без группы"_s)));
    EXPECT_TRUE(acc.CanDrop(mime.get(), &grid, node(acc, u"Валютные счета"_s)));

    // Counteragent groups: only his, and none to create.
    TfCAGroupList ca;
    // The counteragent tree takes its arguments in another order. With -13 the single business's
    // groups sit at the top, and only his group shows.
    ca.ShowGroups(Value::null(), Value(-13), true, -1, true, true, true, true, false, Value::null());
    EXPECT_EQ(texts(ca.OrgTreeView), (QStringList{u"Без группы"_s, u"Покупатели (3)"_s, u"Полный список контрагентов"_s,
                                                  u"Все представители"_s, u"Контрагент не определен"_s}));
    EXPECT_FALSE(ca.aNew->isEnabled());

    // Warehouse groups are not limited.
    TfWHGroup wh;
    // The same user sees all four warehouse nodes and may create a warehouse group.
    wh.ShowGroups(nullptr, Value::null(), Value(-13), false, true, true, true, -1);
    EXPECT_TRUE(wh.aNew->isEnabled());
    EXPECT_EQ(texts(wh.OrgTreeView).size(), 4);
}

TEST_F(GroupTrees, RepresentativeGroupsUseThePlainQueryAndRefuseTheRowsOwnGroup)
{
    login(QStringLiteral("admin"));
    QWidget grid;
    TfReprGroup repr;
    repr.ShowGroups(&grid, Value::null(), business(1), false, true, true, true, -1);

    link->clear();
    // This tree names a group through the plain string input dialog rather than the group query
    // dialog.
    msgs.on<TFrmInputBoxStr>(u"FrmInputBoxStr"_s, [](TFrmInputBoxStr &d) {
        EXPECT_EQ(d.windowTitle(), u"Группа"_s);
        d.edit()->setText(u"Партнеры"_s);
        click(d, "btnOK");
    });
    repr.aNew->trigger();
    EXPECT_EQ(repr.SelectedGroupName(), u"Партнеры"_s) << msgs.texts().join(u'|').toStdString();
    // No rights lookup is made before creating a group here.
    EXPECT_EQ(link->count(u"call Rights_GetUserRights"_s), 0);

    const Value legal = idOf(repr, u"Юридические лица (148)"_s);
    const auto row = makeLCObjectsMime({9, {{Value(1), business(1), legal}}});
    // A row is refused onto the group it is already in, and a row with no group is refused onto
    // "Без группы". Either row is accepted onto another group, whatever its kind (9 or 7).
    EXPECT_FALSE(repr.CanDrop(row.get(), &grid, node(repr, u"Юридические лица (148)"_s)));
    EXPECT_TRUE(repr.CanDrop(row.get(), &grid, node(repr, u"Партнеры"_s)));
    const auto noGroup = makeLCObjectsMime({7, {{Value(1), business(1), Value::null()}}});
    EXPECT_FALSE(repr.CanDrop(noGroup.get(), &grid, node(repr, u"Без группы"_s)));
    EXPECT_TRUE(repr.CanDrop(noGroup.get(), &grid, node(repr, u"Партнеры"_s)));

    // "Партнеры" is still selected from its creation, so it is the group deleted.
    msgs.answer(QMessageBox::Yes);
    repr.aDel->trigger();
    EXPECT_EQ(node(repr, u"Партнеры"_s), nullptr);
}

TEST_F(GroupTrees, CounteragentGroupsReloadEveryTimeAndMoveCounteragents)
{
    login(QStringLiteral("admin"));
    QWidget grid;
    TfCAGroupList ca;
    // The linked grid is set through setLinkedGrid rather than as a ShowGroups argument, and drops
    // must come from it.
    ca.setLinkedGrid(&grid);
    ca.ShowGroups(Value::null(), business(0), true, -1, true, true, true, true, false, Value::null());
    const QStringList all{u"Без группы"_s,
                          u"Оптовые клиенты (94)"_s,
                          u"Покупатели (3)"_s,
                          u"Поставщики (3)"_s,
                          u"Прочие (1)"_s,
                          u"Транспорт и услуги (46)"_s,
                          u"Полный список контрагентов"_s,
                          u"Все представители"_s,
                          u"Контрагент не определен"_s};
    EXPECT_EQ(texts(ca.OrgTreeView), all);
    EXPECT_EQ(ca.OrgTreeView->currentItem(), ca.OrgTreeView->topLevelItem(0));
    EXPECT_FALSE(ca.aEdit->isVisible());
    EXPECT_FALSE(ca.aDel->isVisible());

    link->clear();
    // For the same business the groups are opened again. With these flags, only "Полный список
    // контрагентов" is left of the special nodes, only "Прочие" keeps its count, and nothing is
    // current.
    ca.ShowGroups(Value(-13), business(0), false, -1, false, false, true, true, false, Value(true));
    EXPECT_EQ(link->count(u"open dsCAGroup"_s), 1);
    EXPECT_EQ(texts(ca.OrgTreeView),
              (QStringList{u"Оптовые клиенты"_s, u"Покупатели"_s, u"Поставщики"_s, u"Прочие (1)"_s,
                           u"Транспорт и услуги"_s, u"Полный список контрагентов"_s}));
    EXPECT_EQ(ca.OrgTreeView->currentItem(), nullptr);

    // Several businesses: located only for a real group.
    ca.ShowGroups(Value::null(), Value(-13), true, -1, true, true, true, true, false, Value::null());
    // With several businesses a null group locates nothing, so no item is current.
    EXPECT_EQ(ca.OrgTreeView->topLevelItemCount(), 2);
    EXPECT_EQ(ca.OrgTreeView->currentItem(), nullptr);

    ca.ShowGroups(Value::null(), business(0), true, -1, true, true, true, true, false, Value::null());
    nameGroup(u"Дилеры"_s);
    ca.aNew->trigger();
    EXPECT_EQ(ca.SelectedGroupName(), u"Дилеры"_s) << msgs.texts().join(u'|').toStdString();
    // Creating calls both the name check and CAGroup_Add, the latter exactly once.
    EXPECT_GE(link->count(u"call UN_Check_CAGroup"_s), 1);
    EXPECT_EQ(link->count(u"call CAGroup_Add"_s), 1);
    // A taken name asks again with the name typed; changing it creates the group.
    nameGroup(u"покупатели"_s);
    // There are two handlers: the taken name, then the reopened dialog, which must show
    // "покупатели" and gets a free name.
    nameGroup(u"Покупатели опт"_s, u"покупатели"_s);
    ca.aNew->trigger();
    EXPECT_FALSE(msgs.pendingDialogs());
    EXPECT_EQ(msgs.texts(), QStringList{u"Группа с таким название уже существует"_s});
    EXPECT_EQ(ca.SelectedGroupName(), u"Покупатели опт"_s);

    const auto [agent, group] =
        object(u"dsCAgent"_s, u"id_ContrAgent"_s, u"id_CAGroup"_s, business(0), u"ООО «Новые технологии»"_s);
    // The counteragent starts with no group, so the drop onto "Дилеры" below gives it one.
    ASSERT_TRUE(group.isNull());
    const auto row = makeLCObjectsMime({5, {{agent, business(0), group}}});
    // The two list nodes refuse the drop. "Все представители" accepts it and takes the group away
    // again.
    EXPECT_FALSE(ca.CanDrop(row.get(), &grid, node(ca, u"Полный список контрагентов"_s)));
    EXPECT_FALSE(ca.CanDrop(row.get(), &grid, node(ca, u"Контрагент не определен"_s)));
    ASSERT_TRUE(ca.DropObjects(row.get(), &grid, node(ca, u"Дилеры"_s)));
    // The count appears on the node, so the group is now found as "Дилеры (1)".
    EXPECT_NE(node(ca, u"Дилеры (1)"_s), nullptr);
    ASSERT_TRUE(ca.DropObjects(row.get(), &grid, node(ca, u"Все представители"_s)));
    EXPECT_TRUE(object(u"dsCAgent"_s, u"id_ContrAgent"_s, u"id_CAGroup"_s, business(0), u"ООО «Новые технологии»"_s)
                    .second.isNull());
}

TEST_F(GroupTrees, TheGroupDialogReturnsTheChosenGroup)
{
    login(QStringLiteral("admin"));
    Value group = Value::null();
    QString name;
    {
        // Warehouse groups, located on the group given.
        TfWHGroup probe;
        // This tree only supplies the group's id, and it is destroyed with the block.
        probe.ShowGroups(nullptr, Value::null(), business(0), false, true, true, true, -1);
        group = idOf(probe, u"Удаленные склады (1)"_s);
    }
    msgs.on<TUnGroupSelect>(u"UnGroupSelect"_s, [](TUnGroupSelect &d) {
        EXPECT_EQ(d.windowTitle(), u"Выбор группы"_s);
        EXPECT_TRUE(d.fGroup->ToolBar1->isVisibleTo(&d));
        EXPECT_EQ(d.fGroup->SelectedGroupName(), u"Удаленные склады"_s);
        EXPECT_TRUE(d.btnOK->isEnabled());
        select(*d.fGroup, u"Основные склады (2)"_s);
        // Return presses the dialog's default button, OK.
        QTest::keyClick(d.fGroup->OrgTreeView, Qt::Key_Return); // the default button
    });
    // group goes in as the group to locate and comes back as the chosen one, and name receives its
    // name.
    ASSERT_TRUE(SelectLCGroup(11, business(0), group, Value::null(), true, true, name));
    EXPECT_EQ(name, u"Основные склады"_s);
    EXPECT_GT(group.toInt(), 0);

    // Accounts: a marked group and its subtree cannot be chosen.
    TfAccGroup probe;
    probe.ShowGroups(nullptr, Value::null(), business(0), false, true, true, true, -1, Value(-555));
    const Value banks = idOf(probe, u"Банковские счета"_s);
    msgs.on<TUnGroupSelect>(u"UnGroupSelect"_s, [](TUnGroupSelect &d) {
        // Here the tree has no "Полный список", leaving three top nodes.
        EXPECT_EQ(texts(d.fGroup->OrgTreeView).size(), 3); // no "Полный список"
        select(*d.fGroup, u"Рублевые счета (1)"_s);
        // "Рублевые счета" lies under the marked banks group, so OK is off and clicking it leaves
        // the dialog open.
        EXPECT_FALSE(d.btnOK->isEnabled());
        click(d, "btnOK");
        EXPECT_EQ(d.result(), -1); // still open
        select(*d.fGroup, u"Кассы (1)"_s);
        EXPECT_TRUE(d.btnOK->isEnabled());
        click(d, "btnOK");
    });
    group = Value(-1);
    ASSERT_TRUE(SelectLCGroup(10, business(0), group, banks, true, false, name));
    EXPECT_EQ(name, u"Кассы"_s);

    // A business node gives -2; cancel changes nothing.
    msgs.on<TUnGroupSelect>(u"UnGroupSelect"_s, [](TUnGroupSelect &d) {
        d.fGroup->OrgTreeView->setCurrentItem(d.fGroup->OrgTreeView->topLevelItem(1));
        click(d, "btnOK");
    });
    // With -13, top item 1 is a business node. Choosing it gives GroupFullList and an empty name.
    ASSERT_TRUE(SelectLCGroup(12, Value(-13), group, Value::null(), true, true, name));
    EXPECT_EQ(group, Value(GroupFullList));
    EXPECT_EQ(name, QString());
    msgs.on<TUnGroupSelect>(u"UnGroupSelect"_s,
                            [](TUnGroupSelect &d) { QTest::keyClick(d.fGroup->OrgTreeView, Qt::Key_Escape); });
    // Escape cancels, so the call returns false and group keeps the value from the previous call.
    EXPECT_FALSE(SelectLCGroup(13, business(0), group, Value::null(), true, true, name));
    EXPECT_EQ(group, Value(GroupFullList));

    // The account group dialog's "..." runs it.
    msgs.on<TAccGrp>(u"AccGrp"_s, [](TAccGrp &d) {
        // "..." opens the group selection dialog, which the next handler answers; its choice
        // "Кассы" fills the parent field.
        click(d, "btnParent");
        EXPECT_EQ(d.edParent()->text(), u"Кассы"_s);
        click(d, "btnCancel");
    });
    msgs.on<TUnGroupSelect>(u"UnGroupSelect"_s, [](TUnGroupSelect &d) {
        select(*d.fGroup, u"Кассы (1)"_s);
        click(d, "btnOK");
    });
    Value parent = Value::null();
    bool root = false;
    QString groupName;
    // The account group dialog is cancelled, so InputAccGroup returns false even though a parent
    // was chosen; no handler is left unused.
    EXPECT_FALSE(InputAccGroup(Value::null(), u"Группа"_s, business(0), parent, root, groupName));
    EXPECT_FALSE(msgs.pendingDialogs());
}

TEST_F(GroupTrees, TheBusinessDialogAndField)
{
    login(QStringLiteral("admin"));
    Value bsn = business(1);
    QString name;
    msgs.on<TBsnSelector>(u"BsnSelector"_s, [&](TBsnSelector &d) {
        EXPECT_EQ(d.windowTitle(), u"Выберите бизнес"_s);
        EXPECT_EQ(d.grdBsn->model()->rowCount(), 2);
        EXPECT_EQ(d.grdBsn->model()->headerData(0, Qt::Horizontal).toString(), u"Бизнес"_s);
        // The selector opens on the current business, row 1, and Return on row 0 takes that
        // business.
        EXPECT_EQ(d.grdBsn->currentIndex().row(), 1);
        EXPECT_TRUE(d.btnDetach->isVisibleTo(&d));
        d.grdBsn->setCurrentIndex(d.grdBsn->model()->index(0, 0));
        QTest::keyClick(d.grdBsn, Qt::Key_Return);
    });
    ASSERT_TRUE(SelectBusiness(bsn, name, Value::null(), true, true, nullptr));
    EXPECT_EQ(bsn, business(0));
    EXPECT_EQ(name, u"ООО «Вектор»"_s);

    msgs.on<TBsnSelector>(u"BsnSelector"_s, [](TBsnSelector &d) { click(d, "btnDetach"); });
    // Detach gives a null business and an empty name.
    ASSERT_TRUE(SelectBusiness(bsn, name, Value::null(), false, true, nullptr));
    EXPECT_TRUE(bsn.isNull());
    EXPECT_EQ(name, QString());
    msgs.on<TBsnSelector>(u"BsnSelector"_s, [](TBsnSelector &d) {
        EXPECT_FALSE(d.btnDetach->isVisibleTo(&d));
        click(d, "btnCancel");
    });
    bsn = business(0);
    // With these arguments the detach button is hidden, and cancelling leaves bsn as it was.
    EXPECT_FALSE(SelectBusiness(bsn, name, Value(1), false, false, nullptr));
    EXPECT_EQ(bsn, business(0));
    // A function held nowhere: an empty list, OK off.
    msgs.on<TBsnSelector>(u"BsnSelector"_s, [](TBsnSelector &d) {
        EXPECT_FALSE(d.btnOK->isEnabled());
        click(d, "btnCancel");
    });
    EXPECT_FALSE(SelectBusiness(bsn, name, Value(999), true, false, nullptr));

    TfBsnSelector field;
    // With two businesses the field starts at -1 with empty text, and an unknown id such as 9999
    // resets it to that.
    EXPECT_EQ(field.businessId(), Value(-1)); // two businesses: none at first
    EXPECT_EQ(field.Label1->text(), u"Бизнес:"_s);
    field.setBusinessId(business(1));
    EXPECT_EQ(field.edBsn->text(), u"ООО «Меридиан»"_s);
    field.setBusinessId(Value(9999));
    EXPECT_EQ(field.businessId(), Value(-1));
    EXPECT_EQ(field.edBsn->text(), QString());
    msgs.on<TBsnSelector>(u"BsnSelector"_s, [](TBsnSelector &d) {
        d.grdBsn->setCurrentIndex(d.grdBsn->model()->index(1, 0));
        click(d, "btnOK");
    });
    // The select button opens the selector, and its choice sets the field.
    field.btnSelect->click();
    EXPECT_EQ(field.businessId(), business(1));

    // One business: taken at once, and the field starts with it.
    login(QStringLiteral("restricted"));
    bsn = Value::null();
    // With one business, SelectBusiness takes it without opening a dialog, and a new field starts
    // with it.
    ASSERT_TRUE(SelectBusiness(bsn, name, Value::null(), true, true, nullptr));
    EXPECT_EQ(bsn, business(0));
    EXPECT_TRUE(msgs.dialogsRun.isEmpty());
    TfBsnSelector his;
    EXPECT_EQ(his.businessId(), business(0));
    EXPECT_EQ(his.edBsn->text(), u"ООО «Вектор»"_s);
}

namespace {

// The failures the real server reports with its own messages: -1 results.
class GroupTreeFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data module takes ownership of the link, and link keeps a plain pointer to it for
        // setting results and reading the call log.
        auto l = std::make_unique<StandInLink>();
        link = l.get();
        addDemoServer(*link);
        dm = std::make_unique<TDM>(std::move(l), QString());
        dm->id_User = Value(1);
        link->connectToServer();
        QList<Value> credentials{Value(u"admin"_s), Value(u"admin"_s)};
        link->call(u"DoLogin"_s, credentials);
        // dsWHGroup returns a single group with id 5, "Склады", which has no members, so it can be
        // renamed and deleted.
        link->setProvider(u"dsWHGroup"_s, [](const NamedValues &) {
            ProviderData d;
            d.fields = {{u"id_Group"_s, FieldType::Integer, 0, true, false},
                        {u"Name"_s, FieldType::String, 255, false, false},
                        {u"Cnt"_s, FieldType::Integer, 0, true, false},
                        {u"ShowInRoot"_s, FieldType::Boolean, 0, false, false}};
            d.rows = {{Value(5), Value(u"Склады"_s), Value(0), Value(false)}};
            return d;
        });
        // The name check passes; add, edit and delete return -1; the move returns 0.
        link->setResult(u"xxx_Group_Check_v2"_s, Value(1));
        link->setResult(u"xxx_Group_Add_v2"_s, Value(-1));
        link->setResult(u"xxx_Group_Edit_v2"_s, Value(-1));
        link->setResult(u"xxx_Group_Del_v2"_s, Value(-1));
        link->setResult(u"xxx_SetGrp"_s, Value(0));
    }

    TempRegistry reg;
    ScriptedMessages msgs;
    StandInLink *link = nullptr;
    std::unique_ptr<TDM> dm;
};

} // namespace

TEST_F(GroupTreeFailures, MinusOneFromTheServerIsReportedAndChangesNothing)
{
    QWidget grid;
    TfWHGroup wh;
    // The tree locates group 5, the only one the provider returns.
    wh.ShowGroups(&grid, Value(5), Value(1), false, true, true, true, -1);
    ASSERT_EQ(wh.SelectedGroupId(), 5);
    msgs.on<TFrmuInputQuery_Grp>(u"FrmuInputQuery_Grp"_s, [](TFrmuInputQuery_Grp &d) {
        d.edName()->setText(u"Новые"_s);
        click(d, "btnOK");
    });
    wh.aNew->trigger();
    msgs.on<TFrmuInputQuery_Grp>(u"FrmuInputQuery_Grp"_s, [](TFrmuInputQuery_Grp &d) {
        d.edName()->setText(u"Другие"_s);
        click(d, "btnOK");
    });
    wh.aEdit->trigger();
    msgs.answer(QMessageBox::Yes);
    wh.aDel->trigger();
    // Each -1 brings its own error message, and delete still asks first. The group stays selected
    // and the list is never reloaded.
    EXPECT_EQ(msgs.texts(), (QStringList{u"Ошибка при сохранении"_s, u"Ошибка при сохранении"_s,
                                         u"Удалить группу \"Склады\"?"_s, u"Ошибка при удалении"_s}));
    EXPECT_EQ(wh.SelectedGroupId(), 5);
    EXPECT_EQ(link->count(u"open dsWHGroup"_s), 1);

    // A move the server does not make leaves the tree alone, silently.
    const auto row = makeLCObjectsMime({3, {{Value(40), Value(1), Value::null()}}});
    // The move below is sent once, and returning 0 makes DropObjects fail without the objectsMoved
    // signal.
    QSignalSpy moved(&wh, &TfGroupTree::objectsMoved);
    EXPECT_FALSE(wh.DropObjects(row.get(), &grid, wh.FindGroup(5)));
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(link->count(u"call xxx_SetGrp"_s), 1);
    // The arguments are the kind, the object's id and the target group.
    EXPECT_EQ(link->callArgs.last(), (QList<Value>{Value(3), Value(40), Value(5)}));
    EXPECT_EQ(link->count(u"open dsWHGroup"_s), 1);
    // The failed move adds no message to the four shown before.
    EXPECT_EQ(msgs.texts().size(), 4);
}
