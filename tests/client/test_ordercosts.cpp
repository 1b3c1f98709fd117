// The order costs against the real demo server: the preliminary sheet and the fact model of the
// order window agree with the comparison list for the demo orders, the loss-making rows are red
// and filtered, the report page reads the books, the rights hide or refuse, the fact visa comes
// off from the list, and the column settings reach the grid.
#include "lcsupport.h"
#include "xlsxread.h"

#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/dateedit.h"
#include "common/uArcProp.h"
#include "costing/uInvMain.h"
#include "costing/uInvRepList.h"

#include "admin.h"
#include "codes.h"
#include "convert.h"
#include "db.h"
#include "ordercost.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

class OrderCosts : public LCServer {
protected:
    void SetUp() override { signIn(u"admin"_s); }
    void TearDown() override
    {
        // Deleting a window deletes its menus, which are top-level widgets of their own.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TInvMain *>(w) || qobject_cast<TInvRepList *>(w))
                windows << w;
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    vl::server::Db &direct()
    {
        if (!m_direct)
            m_direct = vl::server::Db::open(db->url());
        return *m_direct;
    }
    qint64 idOf(const QString &sql, const QList<Value> &params = {}) { return direct().scalar(sql, params).toInt(); }

    // Every demo order (the demo spans 150 days).
    static TInvRepList *openReport()
    {
        const QDate today = QDate::currentDate();
        return ShowOrderReport(-1, today.addDays(-200), today);
    }

private:
    std::unique_ptr<vl::server::Db> m_direct;
};

// For demo orders with and without a fact: the window's preliminary unit cost is the list's Inv1,
// its fact model's unit cost the list's Inv2, and the cliché figures those it writes back.
TEST_F(OrderCosts, WindowAndListAgreeOnTheDemoOrders)
{
    TInvRepList *list = nullptr;
    runGuarded([&list] { list = openReport(); });
    ASSERT_NE(list, nullptr) << msgs.texts().join(u'|').toStdString();
    ClientDataSet &rep = list->cdsInv_Rep;
    ASSERT_GE(rep.recordCount(), 30);
    const qint64 withFact =
        idOf(u"SELECT id FROM orders WHERE check_date_fact IS NOT NULL ORDER BY prj_date LIMIT 1"_s);
    const qint64 withoutFact = idOf(u"SELECT id FROM orders WHERE amount2 IS NULL ORDER BY prj_date DESC LIMIT 1"_s);
    for (const qint64 id : {withFact, withoutFact}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(rep.locate(u"id_Project"_s, Value(id)));
        const Value inv1 = rep.value(u"Inv1"), inv2 = rep.value(u"Inv2");
        TInvMain *w = nullptr;
        runGuarded([&w, id] { w = OpenOrder(nullptr, int(id), false); });
        ASSERT_NE(w, nullptr) << msgs.texts().join(u'|').toStdString();
        w->pcMain->setCurrentWidget(w->tsPrev); // builds the sheet
        ASSERT_EQ(w->asgPrev->rowCount(), 11);
        EXPECT_EQ(w->asgPrev->item(9, 6)->text(), sheetText(inv1));
        EXPECT_FALSE(w->asgPrev->item(9, 6)->text().isEmpty());
        EXPECT_EQ(w->asgPrev->item(0, 2)->text(), u"№ 1 Формный уч."_s);
        const Value unit = w->factModel()->Rez().UnitCost();
        EXPECT_EQ(unit.isNull(), inv2.isNull());
        if (!unit.isNull()) {
            EXPECT_NEAR(unit.toDouble(), inv2.toDouble(), 1e-6);
        }
        ClientDataSet header;
        header.createDataSet({{u"Klishe_Inv1"_s, FieldType::Float}, {u"Klishe_Inv2"_s, FieldType::Float}});
        header.append();
        w->writeBack(header);
        EXPECT_EQ(sheetText(header.value(u"Klishe_Inv1")), sheetText(rep.value(u"Klishe_Inv1")));
        EXPECT_EQ(sheetText(header.value(u"Klishe_Inv2")), sheetText(rep.value(u"Klishe_Inv2")));
        header.cancel();
        delete w;
    }
}

// Loss-making orders are bold red in the list and alone under "Убыточные по пленке".
TEST_F(OrderCosts, LossesAreRedAndFiltered)
{
    TInvRepList *list = nullptr;
    runGuarded([&list] { list = openReport(); });
    ASSERT_NE(list, nullptr);
    ClientDataSet &rep = list->cdsInv_Rep;
    const int all = rep.recordCount();
    int losses = 0;
    for (int i = 0; i < all; ++i)
        if (rep.rowAt(i).value(u"INV_DeltaVal").toDouble() <= -0.005)
            ++losses;
    ASSERT_GT(losses, 0) << "the demo has orders that cost more than planned";
    ASSERT_LT(losses, all);

    DataGrid *grid = list->RxDBGrid1;
    const DataGridColumn *column = grid->findColumnByField(u"INV_DeltaVal");
    ASSERT_NE(column, nullptr);
    list->cbFilter->setCurrentIndex(1);
    EXPECT_EQ(rep.recordCount(), losses);
    EXPECT_EQ(grid->cellText(0, column->index()).left(1), u"-"_s);
    list->cbFilter->setCurrentIndex(2);
    for (int i = 0; i < rep.recordCount(); ++i)
        EXPECT_LE(rep.rowAt(i).value(u"KL_Delta").toDouble(), -0.005);
    list->cbFilter->setCurrentIndex(0);
    EXPECT_EQ(rep.recordCount(), all);

    // The durations show as hours, the footer sums the column.
    const DataGridColumn *hours = grid->findColumnByField(u"Time_Print1_v");
    ASSERT_NE(hours, nullptr);
    EXPECT_FALSE(grid->footerText(0, hours->index()).isEmpty());
}

// The report page: the cliché and film from the books, the materials and the produced goods.
TEST_F(OrderCosts, ReportPageReadsTheBooks)
{
    const qint64 id = idOf(u"SELECT id FROM orders WHERE check_date_fact IS NOT NULL ORDER BY prj_date LIMIT 1"_s);
    TInvMain *w = nullptr;
    runGuarded([&w, id] { w = OpenOrder(nullptr, int(id), false); });
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->pcMain->isTabVisible(w->pcMain->indexOf(w->tsReport)));
    w->Button5->click();
    EXPECT_EQ(w->ceKlishe_Inv->text(), formatFloat(w->factModel()->Form().TotalCost(), u",0.00;-,0.00"));
    EXPECT_EQ(w->cePlenka_Inv->text(), formatFloat(w->factModel()->Rez().UnitCost().toDouble(), u",0.00;-,0.00"));
    const QString semi = u" FROM order_wares w JOIN semi_goods s ON s.goods_id = w.goods_id WHERE w.order_id = ?"_s;
    const double cliche = direct().scalar(u"SELECT SUM(w.summ)"_s + semi, {id}, FieldType::Float).toDouble()
                          / direct().scalar(u"SELECT SUM(w.amount)"_s + semi, {id}, FieldType::Float).toDouble();
    EXPECT_EQ(w->ceKlishe_price->text(), formatFloat(cliche, u",0.00;-,0.00"));
    EXPECT_NE(w->cePlenka_price->text(), formatFloat(0, u",0.00;-,0.00"));
    EXPECT_EQ(w->cdsBuh.recordCount(), idOf(u"SELECT COUNT(*) FROM order_wares WHERE order_id = ?"_s, {id}));
    EXPECT_GE(w->cdsBuh_GP.recordCount(), 1);

    // An order without a fact has no cliché in the books: its price shows 0.
    const qint64 planned = idOf(u"SELECT id FROM orders WHERE amount2 IS NULL ORDER BY prj_date DESC LIMIT 1"_s);
    delete w;
    runGuarded([&w, planned] { w = OpenOrder(nullptr, int(planned), false); });
    ASSERT_NE(w, nullptr);
    w->Button5->click();
    EXPECT_EQ(w->ceKlishe_price->text(), formatFloat(0, u",0.00;-,0.00"));
    EXPECT_EQ(w->cePlenka_Inv->text(), formatFloat(0, u",0.00;-,0.00")) << "no unit cost without output";
}

// Without right 1002 no list; without 1001 the list has no commands on its orders.
TEST_F(OrderCosts, RightsOfTheList)
{
    const qint64 comparisonOnly =
        vl::server::addUser(direct(), u"costviewer"_s, u"Смотрит себестоимость"_s, false, u"costviewer"_s);
    vl::server::grantRight(direct(), comparisonOnly, RightOrderComparison, Value::null());

    signIn(u"manager"_s); // order costing without the comparison
    runGuarded([] { openReport(); });
    ASSERT_EQ(msgs.texts().size(), 1);
    EXPECT_TRUE(msgs.texts().first().startsWith(u"У вас нет прав на операцию "_s));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TInvRepList *>(w), nullptr);

    signIn(u"costviewer"_s);
    TInvRepList *list = nullptr;
    runGuarded([&list] { list = openReport(); });
    ASSERT_NE(list, nullptr) << msgs.texts().join(u'|').toStdString();
    EXPECT_GT(list->cdsInv_Rep.recordCount(), 0);
    EXPECT_FALSE(list->aEdit->isVisible());
    EXPECT_FALSE(list->aUnSetCheckDate->isVisible());
    EXPECT_FALSE(list->aEdit->isEnabled());
}

// "Развизировать" asks, defaults to "Нет", and on "Да" takes the fact visa off and reloads.
TEST_F(OrderCosts, FactVisaComesOffFromTheList)
{
    const qint64 id = idOf(
        u"SELECT id FROM orders WHERE check_date_fact IS NOT NULL AND send_fact IS NULL ORDER BY prj_date DESC LIMIT 1"_s);
    ASSERT_GT(id, 0);
    TInvRepList *list = nullptr;
    runGuarded([&list] { list = openReport(); });
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->cdsInv_Rep.locate(u"id_Project"_s, Value(id)));
    ASSERT_TRUE(list->aUnSetCheckDate->isEnabled());
    msgs.answer(QMessageBox::No);
    list->aUnSetCheckDate->trigger();
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM orders WHERE id = ? AND check_date_fact IS NOT NULL"_s, {id}), 1);
    msgs.answer(QMessageBox::Yes);
    list->aUnSetCheckDate->trigger();
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM orders WHERE id = ? AND check_date_fact IS NOT NULL"_s, {id}), 0);
    EXPECT_EQ(list->currentId(), id) << "the list stays on the order";
}

// The column settings: a column moved up and hidden reaches the grid on OK; one frozen column
// again afterwards.
TEST_F(OrderCosts, ColumnSettingsReachTheGrid)
{
    TInvRepList *list = nullptr;
    runGuarded([&list] { list = openReport(); });
    ASSERT_NE(list, nullptr);
    DataGrid *grid = list->RxDBGrid1;
    msgs.on<TArcProp>(u"ArcProp"_s, [](TArcProp &d) {
        EXPECT_EQ(d.windowTitle(), u"Настройка"_s);
        EXPECT_FALSE(d.pnlBottom->isVisibleTo(&d));
        EXPECT_TRUE(d.ListBox1->item(0)->font().bold()) << "the frozen column";
        d.ListBox1->item(2)->setSelected(true); // "Композиция"
        d.btnUp->click();
        d.ListBox1->item(1)->setCheckState(Qt::Unchecked);
        d.btnOk->click();
    });
    list->btnColumns->click();
    EXPECT_FALSE(msgs.pendingDialogs());
    EXPECT_EQ(grid->column(grid->logicalIndex(1)).fieldName(), u"Komposit"_s);
    EXPECT_FALSE(grid->findColumnByField(u"Komposit")->isVisible());
    EXPECT_EQ(grid->frozenColumns(), 1);

    // "Отмена" leaves the grid alone.
    msgs.on<TArcProp>(u"ArcProp"_s, [](TArcProp &d) {
        d.btnCheckAll->click();
        d.btnCancel->click();
    });
    list->btnColumns->click();
    EXPECT_FALSE(grid->findColumnByField(u"Komposit")->isVisible());
}

// "В Excel" of the list (its period in the title, the section titles merged over their columns)
// and of the preliminary sheet (the sheet's rows as numbers), read back by openpyxl.
TEST_F(OrderCosts, ExportsOfTheListAndTheSheet)
{
    RecordingShell shell;
    TInvRepList *list = nullptr;
    runGuarded([&list] { list = openReport(); });
    ASSERT_NE(list, nullptr);
    list->btnExcel->click();
    const qint64 id = idOf(u"SELECT id FROM orders WHERE check_date_fact IS NOT NULL ORDER BY prj_date LIMIT 1"_s);
    TInvMain *w = nullptr;
    runGuarded([&w, id] { w = OpenOrder(nullptr, int(id), false); });
    ASSERT_NE(w, nullptr);
    w->pcMain->setCurrentWidget(w->tsPrev);
    w->btnPrevExcel->click();
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    ASSERT_EQ(shell.opened.size(), 2);

    const SheetData rep = SheetData::read(shell.opened[0]);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(rep.value(u"A1"_s), u"Сравнительная таблица по себестоимости "_s
                                      + today.addDays(-200).toString(u"dd-MM-yyyy"_s) + u'-'
                                      + today.toString(u"dd-MM-yyyy"_s));
    EXPECT_EQ(rep.value(u"A3"_s), u"№ заказа"_s);
    EXPECT_EQ(rep.value(u"E3"_s), u"Количество"_s);
    EXPECT_TRUE(rep.merges.contains(u"E3:F3"_s)) << rep.merges.join(u' ').toStdString();
    EXPECT_EQ(rep.maxRow, 5 + list->cdsInv_Rep.recordCount());

    const SheetData sheet = SheetData::read(shell.opened[1]);
    const QString number = w->edNum->text();
    EXPECT_EQ(sheet.value(u"A2"_s), QJsonValue(u"Заказ №"_s + number));
    EXPECT_EQ(sheet.value(u"B3"_s), u"Параметр"_s);
    EXPECT_EQ(sheet.value(u"G3"_s), u"ИТОГО"_s);
    EXPECT_EQ(sheet.cell(u"G12"_s).type, u"n"_s) << "the unit cost as a number";
}

} // namespace
