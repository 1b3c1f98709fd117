#include "lcsupport.h"

#include "common/datagrid.h"
#include "common/foMyFunc.h"
#include "common/frTreeChItem.h"
#include "goods/frWare.h"
#include "goods/frWareCtgTree.h"
#include "goods/uFormApi_Ware.h"
#include "goods/uWareFinder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

using namespace vl;
using namespace vl::test;

namespace {

class Goods : public LCServer {
protected:
    TfWare *makeFrame()
    {
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("Host"));
        host->resize(1000, 600);
        auto *frame = new TfWare(host.get());
        frame->resize(1000, 600);
        host->show();
        return frame;
    }

    // Opens the category path "top / middle / leaf" in the frame's tree.
    void selectCategory(TfWare *w, const QStringList &path)
    {
        QTreeWidgetItem *item = nullptr;
        for (const QString &name : path) {
            QTreeWidgetItem *next = nullptr;
            const int n = item ? item->childCount() : w->fCtgTree->TreeView1->topLevelItemCount();
            for (int i = 0; i < n && !next; ++i) {
                QTreeWidgetItem *c = item ? item->child(i) : w->fCtgTree->TreeView1->topLevelItem(i);
                if (c->text(0) == name)
                    next = c;
            }
            ASSERT_NE(next, nullptr) << name.toStdString();
            w->fCtgTree->TreeView1->setCurrentItem(next); // loads its level
            item = next;
        }
    }

    // Waits out the stock pane's delay.
    static void waitForStock() { QTest::qWait(260); }

    void TearDown() override { SetWareEditor({}); }

    std::unique_ptr<QWidget> host;
};

const QStringList kDrills{QStringLiteral("Инструмент"), QStringLiteral("Электроинструмент"), QStringLiteral("Дрели")};

} // namespace

// A category with subcategories shows them as a list; a category without shows its goods, and
// the stock of the goods item the cursor rests on follows 200 ms later, once.
TEST_F(Goods, CategoriesGoodsAndTheDelayedStockPane)
{
    signIn(QStringLiteral("admin"));
    TfWare *w = makeFrame();
    w->LoadGoodsCatalogue(Value::null(), business(0), Value(0));
    QApplication::processEvents();
    selectCategory(w, kDrills.mid(0, 2));
    EXPECT_EQ(w->PageControl1->currentWidget(), w->tsChild);
    EXPECT_EQ(w->fChild->tvChild->topLevelItemCount(), 3);
    EXPECT_FALSE(w->aNewWare->isEnabled());
    EXPECT_TRUE(w->GetGoodsID().isNull());

    selectCategory(w, kDrills);
    EXPECT_EQ(w->PageControl1->currentWidget(), w->tsGoods);
    const NamedValues p = link->lastParams(QStringLiteral("dsGoods"));
    EXPECT_EQ(paramOf(p, QStringLiteral("@Disabled")), Value(false));
    EXPECT_EQ(paramOf(p, QStringLiteral("@id_business")), business(0));
    EXPECT_EQ(paramOf(p, QStringLiteral("@id_Ctg_Goods")), w->GetCategoryID());
    const int rows = w->cdsGoods.recordCount();
    ASSERT_GE(rows, 8);
    EXPECT_TRUE(w->GetGoodsName().startsWith(QStringLiteral("Дрель")));
    EXPECT_EQ(w->lbCount->text(), QStringLiteral("Всего товаров: %1").arg(rows));
    // "Код" shows the bar code.
    EXPECT_EQ(w->cdsGoods.value(u"BC"), w->cdsGoods.value(u"BarCode"));

    // Scrolling through the list loads nothing; resting on a row loads its stock once.
    waitForStock();
    link->log.clear();
    for (int i = 0; i < rows; ++i)
        w->cdsGoods.next();
    for (int i = 0; i < rows; ++i)
        w->cdsGoods.prior();
    EXPECT_EQ(link->count(QStringLiteral("open dsPriceList_G")), 0);
    EXPECT_TRUE(w->StockTimer.isActive());
    waitForStock();
    EXPECT_EQ(link->count(QStringLiteral("open dsPriceList_G")), 1);
    EXPECT_EQ(paramOf(link->lastParams(QStringLiteral("dsPriceList_G")), QStringLiteral("@id_Goods")), w->GetGoodsID());

    // Somewhere a goods item has stock in two warehouses; reserves show what is still reserved.
    bool twoWarehouses = false;
    for (int i = 0; i < rows; ++i) {
        w->cdsGoods.setRecNo(i + 1);
        w->LoadStock();
        const ClientDataSet &s = w->cdsPriceList;
        twoWarehouses = twoWarehouses || s.recordCount() == 2;
        for (int r = 0; r < s.recordCount(); ++r) {
            const RowView row = s.rowAt(r);
            if (row.value(u"TotalAmountRez").toDouble() != 0) {
                // Still reserved shows as "Резерв"; "Разница" is what is free.
                EXPECT_EQ(row.value(u"DeltaRez").toDouble(), -row.value(u"TotalAmountRez").toDouble());
                EXPECT_DOUBLE_EQ(row.value(u"Delta").toDouble(),
                                 row.value(u"TotalAmount").toDouble() + row.value(u"TotalAmountRez").toDouble());
            }
            EXPECT_EQ(row.value(u"Flag"), Value(1));
        }
    }
    EXPECT_TRUE(twoWarehouses);
    EXPECT_EQ(w->RxDBGrid1->column(8).title(), QStringLiteral("Резерв"));
    EXPECT_FALSE(w->RxDBGrid1->findColumnByField(u"TotalAmountSend")->isVisible());

    // Without the properties dialog the frame does not offer new goods or properties.
    EXPECT_FALSE(w->aNewWare->isVisible());
    EXPECT_FALSE(w->aPropWare->isVisible());
}

// The stock of a warehouse the host names comes first and in bold.
TEST_F(Goods, TheHighlightedWarehouseComesFirst)
{
    signIn(QStringLiteral("admin"));
    TfWare *w = makeFrame();
    w->LoadGoodsCatalogue(Value::null(), business(0), Value(false));
    selectCategory(w, kDrills);
    // A goods item kept in two warehouses; the second of them becomes the highlighted one.
    Value goods, second;
    for (int i = 0; i < w->cdsGoods.recordCount() && second.isNullOrEmpty(); ++i) {
        w->cdsGoods.setRecNo(i + 1);
        w->LoadStock();
        if (w->cdsPriceList.recordCount() == 2) {
            goods = w->GetGoodsID();
            second = w->cdsPriceList.rowAt(1).value(u"ID_Warehouse");
        }
    }
    ASSERT_FALSE(second.isNullOrEmpty());

    TfWare *v = makeFrame();
    v->LoadGoodsForWarehouse(goods, business(0), Value(false), second);
    EXPECT_EQ(v->GetGoodsID(), goods);
    v->LoadStock();
    ASSERT_EQ(v->cdsPriceList.recordCount(), 2);
    EXPECT_EQ(v->cdsPriceList.rowAt(0).value(u"ID_Warehouse"), second);
    EXPECT_EQ(v->cdsPriceList.rowAt(0).value(u"Flag"), Value(0));
    EXPECT_EQ(v->cdsPriceList.rowAt(1).value(u"Flag"), Value(1));
}

// Codes: a known code, a long unknown code whose last five digits are a goods id, a short
// unknown code, and no code at all.
TEST_F(Goods, FindingByCode)
{
    signIn(QStringLiteral("admin"));
    TfWare *w = makeFrame();
    w->LoadGoodsCatalogue(Value::null(), business(0), Value(false));
    selectCategory(w, kDrills);
    w->cdsGoods.last();
    const Value target = w->GetGoodsID();
    const QString known = w->cdsGoods.value(u"BarCode").toString();
    w->cdsGoods.first();
    ASSERT_FALSE(known.isEmpty());

    // The name filter would hide the row: finding clears it.
    w->edFilter->setText(QStringLiteral("нет такого"));
    w->cbCode->setEditText(known);
    w->btnFindCode->click();
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(w->GetGoodsID(), target);
    EXPECT_TRUE(w->edFilter->text().isEmpty());
    EXPECT_EQ(w->cbCode->itemText(0), known);

    // In another category, by Enter: a 13-character code nobody has that ends with the id.
    selectCategory(w, {QStringLiteral("Инструмент"), QStringLiteral("Ручной инструмент"), QStringLiteral("Молотки")});
    const QString longCode = QStringLiteral("99999999") + QStringLiteral("%1").arg(target.toInt(), 5, 10, QChar(u'0'));
    w->cbCode->setEditText(longCode);
    QTest::keyClick(w->cbCode, Qt::Key_Return);
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(w->GetGoodsID(), target);
    EXPECT_EQ(w->PageControl1->currentWidget(), w->tsGoods);

    // Eight characters are not read as an id.
    w->cbCode->setEditText(QStringLiteral("999") + QStringLiteral("%1").arg(target.toInt(), 5, 10, QChar(u'0')));
    w->btnFindCode->click();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Ничего не найдено"));
    EXPECT_TRUE(msgs.shown[0].caption.isEmpty());
    EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Warning);

    msgs.shown.clear();
    w->cbCode->setEditText(QStringLiteral("   "));
    link->log.clear();
    w->btnFindCode->click();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Не введен код"));
    EXPECT_EQ(link->count(QStringLiteral("call CheckGoods")), 0);
    EXPECT_EQ(w->cbCode->count(), 3);
}

// The finder searches goods and categories by a part of the name and hands the choice to the
// frame, which opens the category and moves to the goods item.
TEST_F(Goods, TheFinderSearchesByNameAndHandsTheChoiceBack)
{
    signIn(QStringLiteral("admin"));
    TfWare *w = makeFrame();
    w->LoadGoodsCatalogue(Value::null(), business(1), Value(false));
    w->btnFindName->click();
    QPointer<TWareFinder> f = TWareFinder::instance();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Поиск товара"));
    EXPECT_TRUE(f->isWindow());
    EXPECT_EQ(f->PageControl1->currentWidget(), f->tsGoods);

    // Nothing typed: refused, nothing asked.
    link->log.clear();
    f->btnFind->click();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Не задано название"));
    EXPECT_EQ(link->count(QStringLiteral("open dsFindGoods")), 0);

    f->cbName->setEditText(QStringLiteral("шуруповерт пр"));
    QTest::keyClick(f->cbName, Qt::Key_Return);
    const NamedValues p = link->lastParams(QStringLiteral("dsFindGoods"));
    EXPECT_EQ(paramOf(p, QStringLiteral("@id_business")), business(1));
    EXPECT_EQ(paramOf(p, QStringLiteral("@Name")), Value(QStringLiteral("шуруповерт пр")));
    ASSERT_EQ(f->cdsFindGoods.recordCount(), 2); // "Профи" and "Про"
    EXPECT_EQ(f->StatusPanel0->text(), QStringLiteral("Всего найдено 2"));
    EXPECT_TRUE(f->btnChoose->isEnabled());
    f->cdsFindGoods.last();
    const Value chosen = f->cdsFindGoods.value(u"ID");
    f->btnChoose->click();
    EXPECT_TRUE(f); // the frame's finder stays open
    EXPECT_EQ(w->GetGoodsID(), chosen);
    EXPECT_EQ(w->PageControl1->currentWidget(), w->tsGoods);

    // Categories: the choice selects the category in the tree.
    f->PageControl1->setCurrentWidget(f->tsCtg);
    f->btnFindCtg->click();
    EXPECT_EQ(msgs.shown.value(1).text, QStringLiteral("Не задано название категории"));
    f->cbCtgName->setEditText(QStringLiteral("крепеж"));
    f->btnFindCtg->click();
    EXPECT_EQ(paramOf(link->lastParams(QStringLiteral("dsFind_Ctg_Ware")), QStringLiteral("@isGoods")), Value(true));
    ASSERT_EQ(f->cdsFindCtg.recordCount(), 1);
    f->btnChoose->click();
    EXPECT_EQ(w->fCtgTree->GetCategoryID(), f->cdsFindCtg.value(u"ID"));
    EXPECT_EQ(w->PageControl1->currentWidget(), w->tsChild);
}

// One finder at a time: a second opener gets the same window with its own callback, and the
// window goes when its opener goes.
TEST_F(Goods, OneFinderWhoseCallbackFollowsTheLastOpener)
{
    signIn(QStringLiteral("admin"));
    auto owner1 = std::make_unique<QWidget>();
    auto owner2 = std::make_unique<QWidget>();
    QList<std::pair<int, int>> first, second;
    ShowGoodsFinder(
        Value::null(), business(0), owner1.get(),
        [&](int g, int c) {
            first.append({g, c});
        },
        false);
    TWareFinder *f = TWareFinder::instance();
    ShowGoodsFinder(
        Value::null(), business(0), owner2.get(),
        [&](int g, int c) {
            second.append({g, c});
        },
        true);
    EXPECT_EQ(TWareFinder::instance(), f);
    f->cbName->setEditText(QStringLiteral("Дрель Мини"));
    f->Search();
    ASSERT_EQ(f->cdsFindGoods.recordCount(), 1);
    QPointer<TWareFinder> alive = f;
    f->Choose();
    EXPECT_TRUE(first.isEmpty());
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].first, f->cdsFindGoods.value(u"ID").toInt());
    EXPECT_EQ(second[0].second, -13);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive); // closed on choosing, and freed
    EXPECT_EQ(TWareFinder::instance(), nullptr);

    ShowGoodsFinder(
        Value::null(), business(0), owner1.get(), [](int, int) { throw Error(QStringLiteral("x")); }, false);
    alive = TWareFinder::instance();
    alive->cbName->setEditText(QStringLiteral("Дрель Мини"));
    alive->Search();
    alive->Choose(); // an error of the opener is not the finder's
    EXPECT_TRUE(msgs.shown.isEmpty());
    owner1.reset();
    EXPECT_FALSE(alive);
    // Its placement and the names searched for are kept.
    const QString key = regKey(QStringLiteral("TWareFinder"));
    EXPECT_TRUE(reg.store().valueExists(key, QStringLiteral("Width")));
    EXPECT_EQ(reg.store().readString(key, QStringLiteral("WarezNames0")), QStringLiteral("Дрель Мини"));
}

// Opened from a modal dialog (the goods selector's "Поиск по названию"), the finder is not blocked
// by it: it becomes the modal window that takes the input, and a window of its own again when
// opened from a plain window.
TEST_F(Goods, TheFinderTakesInputOverAModalDialog)
{
    signIn(QStringLiteral("admin"));
    QDialog selector;
    selector.setModal(true);
    selector.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &selector);
    ShowGoodsFinder(
        Value::null(), business(0), &selector, [](int, int) {}, true);
    QPointer<TWareFinder> f = TWareFinder::instance();
    ASSERT_TRUE(f);
    EXPECT_EQ(QApplication::activeModalWidget(), f.data());
    f->close();
    selector.close();

    auto owner = std::make_unique<QWidget>();
    ShowGoodsFinder(
        Value::null(), business(0), owner.get(), [](int, int) {}, true);
    ASSERT_TRUE(TWareFinder::instance());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// With the properties dialog present, "Новый товар" and "Свойства товара" open it and move to
// the saved item.
TEST_F(Goods, NewAndPropertiesGoThroughTheGoodsDialog)
{
    signIn(QStringLiteral("admin"));
    QList<std::tuple<int, int, int>> asked;
    int answer = 0;
    SetWareEditor([&](int ctg, int &goods, int business) {
        asked.append({ctg, goods, business});
        goods = answer;
        return true;
    });
    TfWare *w = makeFrame();
    w->LoadGoodsCatalogue(Value::null(), business(0), Value(false));
    selectCategory(w, kDrills);
    ASSERT_TRUE(w->aNewWare->isVisible());
    ASSERT_TRUE(w->aNewWare->isEnabled());
    w->cdsGoods.last();
    answer = int(w->GetGoodsID().toInt());
    w->cdsGoods.first();
    w->aNewWare->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(std::get<0>(asked[0]), w->GetCategoryID().toInt());
    EXPECT_EQ(std::get<1>(asked[0]), -1);
    EXPECT_EQ(std::get<2>(asked[0]), business(0).toInt());
    EXPECT_EQ(w->GetGoodsID(), Value(answer));

    w->cdsGoods.first();
    answer = int(w->GetGoodsID().toInt());
    w->aPropWare->trigger();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(std::get<1>(asked[1]), answer);

    // In selection mode neither is offered, and a double click chooses.
    w->setSelectionMode(true);
    EXPECT_FALSE(w->aNewWare->isVisible());
    EXPECT_TRUE(w->ToolBar1->isHidden());
}

// Tree width, stock height and the code history stay under the window's class + "TfWare"; the
// grids under fixed keys.
TEST_F(Goods, LayoutAndCodeHistoryAreKept)
{
    signIn(QStringLiteral("admin"));
    {
        TfWare *w = makeFrame();
        QApplication::processEvents();
        w->Splitter1->setSizes({260, 740});
        w->grdList->column(0).setWidth(333);
        AddToHistory(w->cbCode, QStringLiteral("111"));
        AddToHistory(w->cbCode, QStringLiteral("222"));
        host.reset();
    }
    const QString key = regKey(QStringLiteral("QWidgetTfWare"));
    const RegistryStore &r = reg.store();
    EXPECT_EQ(r.readInteger(key, QStringLiteral("TreeView1Width")), 260);
    EXPECT_TRUE(r.readInteger(key, QStringLiteral("RxDBGrid1Height")).has_value());
    EXPECT_EQ(r.readString(key, QStringLiteral("WareValue0")), QStringLiteral("222"));
    EXPECT_EQ(r.readInteger(regKey(QStringLiteral("grdList")), QStringLiteral("Column_Name")), 333);
    EXPECT_TRUE(r.keyExists(regKey(QStringLiteral("RxDBGrid1"))));

    TfWare *w = makeFrame();
    QApplication::processEvents();
    EXPECT_EQ(w->cbCode->count(), 2);
    EXPECT_EQ(w->cbCode->itemText(1), QStringLiteral("111"));
    EXPECT_EQ(w->fCtgTree->width(), 260);
    EXPECT_EQ(w->grdList->column(0).width(), 333);
}

// Enter and a double click on a found goods item choose it as "Выбрать" does; a switched-off item
// is found too but refused with the reason.
TEST_F(Goods, TheFinderChoosesOnEnterAndRefusesSwitchedOffGoods)
{
    signIn(QStringLiteral("admin"));
    TfWare *w = makeFrame();
    w->LoadGoodsCatalogue(Value::null(), business(1), Value(false));
    w->btnFindName->click();
    QPointer<TWareFinder> f = TWareFinder::instance();
    ASSERT_TRUE(f);
    f->show();
    f->cbName->setEditText(QStringLiteral("а"));
    f->btnFind->click();
    ClientDataSet &ds = f->cdsFindGoods;
    QList<int> enabled;
    int disabled = -1;
    for (int row = 0; row < ds.recordCount(); ++row) {
        if (ds.rowAt(row).value(u"Disabled").toBool())
            disabled = row;
        else
            enabled.append(row);
    }
    ASSERT_GE(enabled.size(), 2);
    ASSERT_GE(disabled, 0);
    QTableView *view = f->grdList->view();

    ds.setRecNo(enabled[0] + 1);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(w->GetGoodsID(), ds.rowAt(enabled[0]).value(u"ID"));

    ds.setRecNo(enabled[1] + 1);
    const QModelIndex cell = view->model()->index(enabled[1], 0);
    view->scrollTo(cell);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    EXPECT_EQ(w->GetGoodsID(), ds.rowAt(enabled[1]).value(u"ID"));

    msgs.shown.clear();
    ds.setRecNo(disabled + 1);
    f->btnChoose->click();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Товар \"") + ds.value(u"Name").toString()
                                      + QStringLiteral("\" заблокирован, его нельзя выбрать"));
    EXPECT_EQ(w->GetGoodsID(), ds.rowAt(enabled[1]).value(u"ID"));
    EXPECT_TRUE(f);
}
