/*
 * Drives the catalogue of system objects through a server fixture. It covers the catalogue window
 * opened from the main form, the frame that shows a tree of businesses and object kinds with a
 * page per node, and the selector dialog that returns a chosen object. Users signed in with
 * different rights see different nodes and pages. Modal selector dialogs are driven by handlers
 * registered with msgs.on under the dialog's name, which inspect the dialog and accept or cancel
 * it, and the result comes back in a TSelectedObj. Server reads are counted in link->log, and
 * saved state is read back from reg.store().
 */
#include "lcsupport.h"

#include "app/uMainForm.h"
#include "catalogue/frAccList.h"
#include "catalogue/frGroupTree.h"
#include "catalogue/frLCEntFrame.h"
#include "catalogue/frManufactList.h"
#include "catalogue/frWHList.h"
#include "catalogue/uLCEnt.h"
#include "catalogue/uLCSelectorUn.h"
#include "common/datagrid.h"
#include "goods/frWare.h"
#include "goods/frWareCtgTree.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

using namespace vl;
using namespace vl::test;

namespace {

class Catalogue : public LCServer {
protected:
    void TearDown() override
    {
        // The catalogue window is a single instance reachable after the test body, so it is
        // deleted together with its MDI sub-window, if it has one, before the next test starts.
        if (TLCEnt *w = TLCEnt::instance()) {
            QWidget *outer = w->parentWidget() ? w->parentWidget() : w;
            delete outer;
        }
    }

    void select(TfLCEntFrame *f, const QString &text, QTreeWidgetItem *under = nullptr)
    {
        QTreeWidgetItem *item = nullptr;
        // Kind names repeat under each business, so with a parent only its direct children are
        // searched; without one the whole tree is.
        if (under) {
            for (int i = 0; i < under->childCount() && !item; ++i)
                if (under->child(i)->text(0) == text)
                    item = under->child(i);
        } else {
            item = findItem(f->TreeView1, text);
        }
        ASSERT_NE(item, nullptr) << text.toStdString();
        // Making the item current is what switches the frame's page.
        f->TreeView1->setCurrentItem(item);
    }
};

// A record preselecting an object.
TSelectedObj preselect(quint8 kind, const Value &id)
{
    TSelectedObj s;
    s.Kind = kind;
    s.id = id;
    return s;
}

// The id of a named object as the object lists report it.
Value objectId(TfLCObjList *list, const Value &business, const QString &name)
{
    // ShowObjects loads the business's objects, and choosing the Полный список group lists all of
    // them, so locating by Name can find any object; a name not found gives Null.
    list->ShowObjects(business, Value::null(), true, false, false);
    list->fGroup->OrgTreeView->setCurrentItem(findItem(list->fGroup->OrgTreeView, QStringLiteral("Полный список")));
    return list->cdsList.locate(QStringLiteral("Name"), Value(name)) ? list->CurrentObjectId() : Value::null();
}

} // namespace

// "Каталоги" opens one maximised child window with a node per business and kind; opening it
// again brings the same window forward.
TEST_F(Catalogue, TheCatalogueWindowShowsEveryBusinessWithItsKinds)
{
    signIn(QStringLiteral("admin"));
    TMainForm main;
    // The aCat command is bound to ShowCatalogue, so triggering it opens the window the way the
    // main form's command would.
    main.bindCommand(QStringLiteral("aCat"), [] { ShowCatalogue(Value(-13), Value(0)); });
    main.show();
    main.command(QStringLiteral("aCat"))->trigger();
    TLCEnt *w = TLCEnt::instance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Объекты системы"));
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
    QMdiSubWindow *sub = main.mdiArea()->subWindowList().first();
    // The catalogue opens as the only child of the MDI area, maximised.
    EXPECT_TRUE(sub->isMaximized());

    TfLCEntFrame *f = w->fLCEnt;
    EXPECT_TRUE(f->TreeShown());
    // Before any node is chosen, the frame shows the empty page.
    EXPECT_EQ(f->CurrentPage(), f->tsEmpty);
    const QStringList businesses = itemTexts(f->TreeView1);
    EXPECT_EQ(businesses,
              (QStringList{QStringLiteral("Бизнес: ООО «Вектор»"), QStringLiteral("Бизнес: ООО «Меридиан»")}));
    const QStringList kinds{QStringLiteral("Счета"), QStringLiteral("Склады"), QStringLiteral("Производство"),
                            QStringLiteral("Контрагенты"), QStringLiteral("Товар")};
    // Both businesses carry the same five kinds in the same order.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(itemTexts(f->TreeView1, f->TreeView1->topLevelItem(i)), kinds);

    // A business node shows its caption and kinds; a kind node its page, editable.
    f->TreeView1->setCurrentItem(f->TreeView1->topLevelItem(1));
    EXPECT_EQ(f->CurrentPage(), f->tsBsn);
    EXPECT_EQ(f->lbBsn->text(), QStringLiteral("Бизнес: ООО «Меридиан»"));
    select(f, QStringLiteral("Склады"), f->TreeView1->topLevelItem(1));
    EXPECT_EQ(f->CurrentPage(), f->tsWH);
    EXPECT_EQ(f->fWHList->Business(), business(1));
    // For a user with full rights, the warehouse list is editable, its toolbar is shown and the
    // business column is hidden.
    EXPECT_FALSE(f->fWHList->IsReadOnly());
    EXPECT_FALSE(f->fWHList->ToolBar1->isHidden());
    EXPECT_FALSE(f->fWHList->RxDBGrid1->findColumnByField(u"BusinessName")->isVisible());
    // The counteragent page (the counteragent windows, not installed here, fill it).
    select(f, QStringLiteral("Контрагенты"), f->TreeView1->topLevelItem(1));
    EXPECT_EQ(f->CurrentPage(), f->tsCA);
    select(f, QStringLiteral("Товар"), f->TreeView1->topLevelItem(0));
    EXPECT_EQ(f->CurrentPage(), f->tsGoods);
    EXPECT_EQ(f->fWare->fCtgTree->Business(), business(0));

    // The page of a kind is read again only for another business.
    link->log.clear();
    // With the log cleared, the counts below cover only these selections: the same kind under the
    // same business opens dsWHGroup zero times, and the other business opens it once.
    select(f, QStringLiteral("Склады"), f->TreeView1->topLevelItem(1));
    EXPECT_EQ(link->count(QStringLiteral("open dsWHGroup")), 0);
    select(f, QStringLiteral("Склады"), f->TreeView1->topLevelItem(0));
    EXPECT_EQ(link->count(QStringLiteral("open dsWHGroup")), 1);
    EXPECT_EQ(f->fWHList->Business(), business(0));

    // Triggering the command again reuses the open window and keeps its page.
    main.command(QStringLiteral("aCat"))->trigger();
    EXPECT_EQ(TLCEnt::instance(), w);
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(f->CurrentPage(), f->tsWH);

    // Closing frees the window; the next "Каталоги" builds a new one.
    QPointer<TLCEnt> gone = w;
    sub->close();
    // Closing schedules a deferred delete. Sending the posted DeferredDelete events runs it, so
    // the QPointer becomes null and the instance is cleared.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    EXPECT_EQ(TLCEnt::instance(), nullptr);
    // Yes is queued for a message box that closing the main form may show.
    msgs.answer(QMessageBox::Yes);
    main.close();
}

// Pages the user may not read show "Нет прав!!!"; with one business its kinds are at the top.
TEST_F(Catalogue, PagesWithoutTheRightSayNoRights)
{
    signIn(QStringLiteral("viewer"));
    TfLCEntFrame f;
    f.resize(900, 500);
    // This user has a single business, so the kinds are top-level nodes instead of sitting under a
    // business node.
    f.LoadFrame(Value(-13), LCCatalogueKinds, false, Value::null(), TSelectedObj{}, Value(0));
    EXPECT_EQ(itemTexts(f.TreeView1),
              (QStringList{QStringLiteral("Счета"), QStringLiteral("Склады"), QStringLiteral("Производство"),
                           QStringLiteral("Контрагенты"), QStringLiteral("Товар")}));
    EXPECT_TRUE(f.TreeShown());
    const std::pair<QString, bool> pages[] = {
        {QStringLiteral("Счета"), false},        {QStringLiteral("Склады"), true},
        {QStringLiteral("Производство"), false}, {QStringLiteral("Контрагенты"), false},
        {QStringLiteral("Товар"), true},
    };
    // Of the five kinds, only warehouses and goods may be read by this user; each other kind shows
    // the no-rights page.
    for (const auto &[text, readable] : pages) {
        select(&f, text);
        EXPECT_EQ(f.CurrentPage() != f.tsNoRights, readable) << text.toStdString();
    }
    EXPECT_EQ(f.tsNoRights->findChild<QLabel *>(QStringLiteral("lbNoRights"))->text(), QStringLiteral("Нет прав!!!"));
    EXPECT_EQ(f.tsNoRights->findChild<QLabel *>(QStringLiteral("lbNoRightsText"))->text(),
              QStringLiteral("У вас нет прав на просмотр данного раздела"));
}

// With exactly one node the tree is hidden and the node selected at once.
TEST_F(Catalogue, ASingleNodeIsSelectedAndTheTreeHidden)
{
    signIn(QStringLiteral("restricted"));
    TfLCEntFrame f;
    // Asking for the warehouse kind alone gives a single node, so the tree is hidden and the
    // warehouse page opens at once; in this call the list is read-only with its toolbar hidden.
    f.LoadFrame(Value(-13), lcKindBit(LCWarehouse), true, Value(1), TSelectedObj{}, Value(0));
    EXPECT_FALSE(f.TreeShown());
    EXPECT_EQ(f.SelectedKind(), LCWarehouse);
    EXPECT_EQ(f.CurrentPage(), f.tsWH);
    EXPECT_TRUE(f.fWHList->IsReadOnly());
    EXPECT_TRUE(f.fWHList->ToolBar1->isHidden());
    // Toggling brings the hidden tree back.
    f.ToggleTree();
    EXPECT_TRUE(f.TreeShown());

    // No business for the function: nothing to show.
    TfLCEntFrame none;
    // For Value(4) no business is available, and LoadFrame throws an Error instead of showing an
    // empty tree; returning normally counts as a failure.
    try {
        none.LoadFrame(Value(-13), LCCatalogueKinds, true, Value(4), TSelectedObj{}, Value(0));
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Нет прав на работу ни с одним бизнесом"));
    }
}

// The selector returns a record for each kind of object: preselected, it opens on the object's
// node and row with OK ready.
TEST_F(Catalogue, TheSelectorReturnsTheChosenObjectOfEachKind)
{
    signIn(QStringLiteral("admin"));
    // Ids of one object of each kind in the second business.
    Value wh, mn, acc, goods;
    {
        // The lists live in a scoped host, so they are gone before the selector opens.
        QWidget host;
        auto *whList = new TfWHList(&host);
        wh = objectId(whList, business(1), QStringLiteral("Склад в Казани"));
        auto *mnList = new TfManufactList(&host);
        mn = objectId(mnList, business(1), QStringLiteral("Сборочный цех"));
        auto *accList = new TfAccList(&host);
        acc = objectId(accList, business(1), QStringLiteral("Касса офиса"));
        // Goods are found through the dsFindGoods provider, with the business and name as
        // parameters and no category.
        ClientDataSet find;
        find.setConnection(&dm->rsCA());
        find.setProviderName(QStringLiteral("dsFindGoods"));
        find.setParamValue(QStringLiteral("@id_business"), business(1));
        find.setParamValue(QStringLiteral("@id_Ctg"), Value::null());
        find.setParamValue(QStringLiteral("@Name"), Value(QStringLiteral("Дрель Профи")));
        find.open();
        goods = find.value(u"ID");
    }
    // Without every id, the preselected cases below would check nothing, so the test stops here.
    ASSERT_FALSE(wh.isNullOrEmpty() || mn.isNullOrEmpty() || acc.isNullOrEmpty() || goods.isNullOrEmpty());

    struct Case {
        quint8 kind;
        Value id;
        QString chosen;
    };
    const Case cases[] = {
        {LCAccount, acc, QStringLiteral("Выбран счет Касса офиса")},
        {LCWarehouse, wh, QStringLiteral("Выбран склад Склад в Казани")},
        {LCManufacture, mn, QStringLiteral("Выбрано производство Сборочный цех")},
        {LCGoods, goods, QStringLiteral("Выбран товар Дрель Профи")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        TSelectedObj sel = preselect(c.kind, c.id);
        // The handler runs when the selector shows. It checks that the preselection opened the
        // right kind and business with the object named in lbChosen, then accepts with OK.
        msgs.on<TLCSelectorUn>(QStringLiteral("LCSelectorUn"), [&](TLCSelectorUn &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Объекты системы"));
            EXPECT_EQ(d.lbPrompt->text(), QStringLiteral("Выберите счет, склад, производство или товар"));
            EXPECT_EQ(d.fLCEnt->SelectedKind(), c.kind);
            EXPECT_EQ(d.fLCEnt->SelectedNode()->business, business(1));
            EXPECT_EQ(d.lbChosen->text(), c.chosen);
            EXPECT_TRUE(d.btnOK->isEnabled());
            d.btnOK->click();
        });
        const quint16 kinds =
            lcKindBit(LCAccount) | lcKindBit(LCWarehouse) | lcKindBit(LCManufacture) | lcKindBit(LCGoods);
        // SelectLCObject returns true on OK and fills sel with the chosen object and its business.
        ASSERT_TRUE(SelectLCObject(Value::null(), sel, Value(0), true, Value(), kinds));
        EXPECT_EQ(sel.Kind, c.kind);
        EXPECT_EQ(sel.id, c.id);
        // The name is the label's text from its third word on, so Выбран счет Касса офиса gives
        // Касса офиса.
        EXPECT_EQ(sel.Name, c.chosen.section(u' ', 2));
        EXPECT_EQ(sel.id_business, business(1));
        EXPECT_EQ(sel.BsnName, QStringLiteral("ООО «Меридиан»"));
        EXPECT_TRUE(sel.CAName.isNull());
    }
}

// Within one business: the warehouses-only selector has a single node, OK only with a row, a
// double click or Enter chooses, and Esc gives up.
TEST_F(Catalogue, TheSelectorWithinOneBusinessByKeyboardAndMouse)
{
    signIn(QStringLiteral("admin"));
    // SelectLCObjectInBsn takes the business as an int.
    const int b = int(business(0).toInt());
    TSelectedObj sel;
    msgs.on<TLCSelectorUn>(QStringLiteral("LCSelectorUn"), [&](TLCSelectorUn &d) {
        TfLCEntFrame *f = d.fLCEnt;
        EXPECT_EQ(d.lbPrompt->text(), QStringLiteral("Выберите склад"));
        EXPECT_FALSE(f->TreeShown());
        // The first start opens on the full list, so a row is chosen at once.
        EXPECT_TRUE(d.btnOK->isEnabled());
        // Choosing a group keeps OK enabled while a row is current.
        f->fWHList->fGroup->OrgTreeView->setCurrentItem(
            findItem(f->fWHList->fGroup->OrgTreeView, QStringLiteral("Основные склады")));
        EXPECT_TRUE(d.btnOK->isEnabled());
        // Moving to the last row updates the chosen label; Enter in the grid then accepts the
        // dialog.
        f->fWHList->cdsList.last();
        EXPECT_EQ(d.lbChosen->text(), QStringLiteral("Выбран склад Центральный склад"));
        f->fWHList->RxDBGrid1->view()->setFocus();
        QTest::keyClick(f->fWHList->RxDBGrid1->view(), Qt::Key_Return);
    });
    // Enter makes the call return true with the warehouse filled in.
    ASSERT_TRUE(SelectLCObjectInBsn(b, sel, Value(0), true, -1, lcKindBit(LCWarehouse)));
    EXPECT_EQ(sel.Name, QStringLiteral("Центральный склад"));
    EXPECT_EQ(sel.Kind, LCWarehouse);
    EXPECT_EQ(sel.id_business, business(0));
    // The selector keeps its placement under its name.
    EXPECT_TRUE(reg.store().valueExists(regKey(QStringLiteral("LCSelectorUn")), QStringLiteral("WindowState")));

    // Preselected: a double click on the row chooses it.
    msgs.on<TLCSelectorUn>(QStringLiteral("LCSelectorUn"), [&](TLCSelectorUn &d) {
        TfWHList *list = d.fLCEnt->fWHList;
        EXPECT_EQ(list->CurrentObjectName(), QStringLiteral("Центральный склад"));
        QTableView *view = list->RxDBGrid1->view();
        const QRect cell = view->visualRect(view->model()->index(list->cdsList.currentRow(), 0));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    });
    // sel still holds the warehouse chosen above, so the selector opens on its row. A double click
    // at the centre of that row's first cell accepts it, and the id stays the same.
    const Value kept = sel.id;
    ASSERT_TRUE(SelectLCObjectInBsn(b, sel, Value(0), true, -1, lcKindBit(LCWarehouse)));
    EXPECT_EQ(sel.id, kept);

    msgs.on<TLCSelectorUn>(QStringLiteral("LCSelectorUn"),
                           [&](TLCSelectorUn &d) { QTest::keyClick(&d, Qt::Key_Escape); });
    // Clearing the name first shows that Esc leaves sel unfilled while the call returns false.
    sel.Name.clear();
    EXPECT_FALSE(SelectLCObjectInBsn(b, sel, Value(0), true, -1, lcKindBit(LCWarehouse)));
    EXPECT_TRUE(sel.Name.isEmpty());
}

// OK stays off on a node of a kind the caller did not ask for.
TEST_F(Catalogue, OkStaysOffForAKindNotAsked)
{
    signIn(QStringLiteral("admin"));
    TLCSelectorUn d;
    // Asking for warehouses and representatives shows two nodes, and the one for representatives
    // is titled Контрагенты.
    d.load(business(0), lcKindBit(LCWarehouse) | lcKindBit(LCRepresentative), true, Value::null(), TSelectedObj{},
           Value(0), Value::null());
    EXPECT_EQ(itemTexts(d.fLCEnt->TreeView1), (QStringList{QStringLiteral("Склады"), QStringLiteral("Контрагенты")}));
    EXPECT_EQ(d.lbPrompt->text(), QStringLiteral("Выберите склад или представителя"));
    select(d.fLCEnt, QStringLiteral("Склады"));
    d.fLCEnt->fWHList->fGroup->OrgTreeView->setCurrentItem(
        findItem(d.fLCEnt->fWHList->fGroup->OrgTreeView, QStringLiteral("Полный список")));
    // On the warehouse node with the full list loaded, a row is current, so accepting is allowed.
    EXPECT_TRUE(d.canAccept());
    // Selecting the Контрагенты node alone leaves OK off, and the label reports that nothing is
    // chosen.
    select(d.fLCEnt, QStringLiteral("Контрагенты"));
    EXPECT_FALSE(d.canAccept());
    EXPECT_FALSE(d.btnOK->isEnabled());
    EXPECT_EQ(d.lbChosen->text(), QStringLiteral("Ничего не выбрано"));
}

TEST(SelectorPrompt, NamesTheKindsInOrder)
{
    // The prompt names the kinds in a fixed order whatever the order of their bits, so warehouse
    // with account reads счет или склад. Two kinds are joined with или; longer lists use commas,
    // with или before the last.
    const std::pair<quint16, QString> cases[] = {
        {lcKindBit(LCGoods), QStringLiteral("Выберите товар")},
        {quint16(lcKindBit(LCWarehouse) | lcKindBit(LCAccount)), QStringLiteral("Выберите счет или склад")},
        {LCCatalogueKinds, QStringLiteral("Выберите счет, склад, производство, представителя или товар")},
        {quint16(lcKindBit(LCCounteragent) | lcKindBit(LCListedRepr)),
         QStringLiteral("Выберите конитрагента или представителя")},
    };
    for (const auto &[kinds, text] : cases)
        EXPECT_EQ(SelectorPrompt(kinds), text);
}

// The frame keeps its tree's width and visibility and the node it was on.
TEST_F(Catalogue, TheFrameKeepsItsTreeAndLastNode)
{
    signIn(QStringLiteral("admin"));
    {
        // The frame is destroyed at the end of this block, and what it keeps is then read from the
        // store.
        QWidget host;
        host.resize(900, 500);
        auto *f = new TfLCEntFrame(&host);
        f->resize(900, 500);
        host.show();
        f->LoadFrame(business(1), LCCatalogueKinds, false, Value::null(), TSelectedObj{}, Value(0));
        // Lets the shown frame be laid out before the splitter is given its sizes.
        QApplication::processEvents();
        f->Splitter1->setSizes({240, 660});
        select(f, QStringLiteral("Производство"));
    }
    const QString key = regKey(QStringLiteral("TfLCEntFrame"));
    const RegistryStore &r = reg.store();
    // The first pane's 240 is stored as the tree's width, along with the tree's visibility and the
    // business of the selected node. The kind of the selected Производство node is stored as
    // ObjType, which reads 4.
    EXPECT_EQ(r.readInteger(key, QStringLiteral("TreeView1Width")), 240);
    EXPECT_EQ(r.readBool(key, QStringLiteral("TreeView1Visible")), true);
    EXPECT_EQ(r.readValue(key, QStringLiteral("ID_Bsn")), business(1));
    EXPECT_EQ(r.readInteger(key, QStringLiteral("ObjType")), 4);
}
