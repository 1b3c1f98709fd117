// The order list and the order window against the real demo server: the list opened once and
// reloaded onto a saved order, a new order with time and raw rows, a copy, the visas and the locks
// they bring, two windows on one order, deleting, the period's bounds.
#include "lcsupport.h"
#include "xlsxread.h"

#include "catalogue/uLCSelectorUn.h"
#include "common/calcedit.h"
#include "common/datagrid.h"
#include "common/dateedit.h"
#include "costing/frInvRaw.h"
#include "costing/frInvTime.h"
#include "costing/uInvList.h"
#include "costing/uInvMain.h"
#include "gridtools/uEhGridFilter.h"

#include "codes.h"
#include "db.h"
#include "duration.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

// Each test signs in as admin against the demo server; TearDown deletes the open order windows and
// the list, so none carries into the next test.
class Orders : public LCServer {
protected:
    void SetUp() override { signIn(u"admin"_s); }

    void TearDown() override
    {
        for (TInvMain *w : windows())
            delete w;
        if (TInvList *l = TInvList::instance())
            delete l;
        // Processes pending deleteLater calls now, so objects released during the test are
        // destroyed before the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Collects the order windows still shown; close() hides a window at once, so tests can check
    // that it has gone without waiting for its deletion.
    static QList<TInvMain *> windows()
    {
        QList<TInvMain *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<TInvMain *>(w); m && !m->testAttribute(Qt::WA_WState_Hidden))
                out << m;
        return out;
    }
    // The last shown window in the order topLevelWidgets gives, used right after a command opens
    // one; null when none is shown.
    static TInvMain *lastWindow()
    {
        const QList<TInvMain *> all = windows();
        return all.isEmpty() ? nullptr : all.last();
    }
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Opened on first use over the same database url and kept for the test, so setups and checks
    // read and write rows without going through the client.
    vl::server::Db &direct()
    {
        if (!m_direct)
            m_direct = vl::server::Db::open(db->url());
        return *m_direct;
    }
    // Reads a query's single value as an integer, used both for ids and for counts.
    qint64 idOf(const QString &sql, const QList<Value> &params = {}) { return direct().scalar(sql, params).toInt(); }

    // The list over the last half year.
    TInvList *openList()
    {
        // Opens the list or brings the existing one forward; instance() is null when no list came
        // up, and this helper passes that null on.
        ShowOrderList();
        TInvList *l = TInvList::instance();
        if (!l)
            return nullptr;
        // The period starts 200 days back; the refresh reloads the list for it.
        l->dtFrom->setDate(QDate::currentDate().addDays(-200));
        l->Refresh();
        return l;
    }

    // A time row's planned hours, typed as the user does.
    static void typePlan(TInvMain *w, const QString &action, double hours)
    {
        // Sets ValPlan2 in hours; the row's ValPlan then shows the time as hh:mm, so 1.5 shows as
        // "01:30", and 26 hours is stored as "1 02:00".
        ClientDataSet &t = w->fTime->cdsTime;
        ASSERT_TRUE(t.locate(u"Name"_s, action));
        t.edit();
        t.setValue(u"ValPlan2", hours);
        t.post();
    }
    // Adds goods to the raw rows of a section through the page's command.
    void addGoods(TInvMain *w, int sectionItem, const QString &goodsName, double amountPlan, double pricePlan)
    {
        const Value goods = idOf(u"SELECT id FROM goods WHERE name = ?"_s, {goodsName});
        // Replaces the selector with a callback that picks the given goods, so no dialog opens;
        // the goods id is looked up by name beforehand.
        w->fRaw->chooseGoods = [goods, goodsName](TSelectedObj &sel, const Value &) {
            sel.id = goods;
            sel.Name = goodsName;
            sel.Kind = LCGoods;
            return true;
        };
        // The item index picks the section, and the add command must be enabled for it; the row it
        // adds becomes current, which is why the edit below lands on that row.
        w->fRaw->cbMnList->setCurrentIndex(sectionItem);
        ASSERT_TRUE(w->fRaw->aAddWare->isEnabled());
        w->fRaw->aAddWare->trigger();
        ClientDataSet &r = w->fRaw->cdsInvWare;
        r.edit();
        r.setValue(u"AmountPlan", amountPlan);
        r.setValue(u"PricePlan", pricePlan);
        r.post();
    }
    static void fillHeader(TInvMain *w, const QString &number, const QString &name, const QString &amount)
    {
        // Types into the fields as they stand; tests clear a field first when it must hold only
        // the new text.
        typeText(w->edNum, number);
        typeText(w->edName, name);
        typeText(w->edAmount1, amount);
    }

private:
    std::unique_ptr<vl::server::Db> m_direct;
};

// The list opens on the period's orders, a second command only raises it, and a one-day period
// takes in the whole of that day.
TEST_F(Orders, ListOpensOnceAndShowsTheOrdersOfThePeriod)
{
    TInvList *l = openList();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->windowTitle(), u"Список заказов"_s);
    EXPECT_EQ(l->aSetCheckDate->text(), u"Завизировать план"_s);
    EXPECT_EQ(l->aUnSetCheckDate->text(), u"Развизировать план"_s);
    // With the period starting 200 days back, every order in the table falls inside it.
    EXPECT_EQ(l->cdsPrjList.recordCount(), idOf(u"SELECT COUNT(*) FROM orders"_s));
    // Counts the list provider's logged opens before the second command, so a reload would show as
    // one more.
    const int opens = link->count(u"open dsPrjList"_s);
    ShowOrderList();
    EXPECT_EQ(TInvList::instance(), l);
    EXPECT_EQ(link->count(u"open dsPrjList"_s), opens) << "the second command only brings the list forward";

    // "№№" shows the accounting number, "№ заказа" the order's number.
    ASSERT_TRUE(l->cdsPrjList.locate(u"PrjNum"_s, Value(2613)));
    EXPECT_EQ(l->cdsPrjList.displayText(u"SPrjNum"), u"2613"_s);
    // Column 0 of the grid shows ID_Main, not PrjNum.
    EXPECT_EQ(l->RxDBGrid1->cellText(l->cdsPrjList.currentRow(), 0), l->cdsPrjList.value(u"ID_Main").toString());

    // The day bounds: an order at 23:59 of the last day is in, one at 00:00 of the next is not.
    const QDate day = QDate::currentDate().addDays(-3);
    // Set through the direct connection: 2601 at the last millisecond of the day, 2602 at midnight
    // of the next day.
    direct().exec(u"UPDATE orders SET prj_date = ? WHERE prj_num = 2601"_s,
                  {DateTime::fromParts(day.year(), day.month(), day.day(), 23, 59, 59, 999)});
    direct().exec(u"UPDATE orders SET prj_date = ? WHERE prj_num = 2602"_s, {DateTime::fromDate(day.addDays(1))});
    l->dtFrom->setDate(day);
    l->dtTo->setDate(day);
    l->Refresh();
    QList<qint64> numbers;
    for (int r = 0; r < l->cdsPrjList.recordCount(); ++r)
        numbers << l->cdsPrjList.valueAt(r, l->cdsPrjList.fieldIndex(u"PrjNum")).toInt();
    EXPECT_TRUE(numbers.contains(2601));
    EXPECT_FALSE(numbers.contains(2602));
}

// A new order from the list: OK without a number is refused, rows are added, and saving closes the
// window and moves the list onto the new order.
TEST_F(Orders, NewOrderIsSavedWithItsRowsAndTheListMovesOntoIt)
{
    TInvList *l = openList();
    ASSERT_NE(l, nullptr);
    l->aNew->trigger();
    TInvMain *w = lastWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u"Новый заказ"_s);
    // An unsaved order reports -1 as its id.
    EXPECT_EQ(w->orderId(), -1);
    // One time row per line action.
    EXPECT_EQ(w->fTime->cdsTime.recordCount(), idOf(u"SELECT COUNT(*) FROM line_actions"_s));

    // OK without a number: the first missing entry, the window stays.
    w->btnOk->click();
    // Only the first missing entry is reported, and the window stays open.
    ASSERT_FALSE(msgs.shown.isEmpty());
    EXPECT_EQ(msgs.shown.last().text, u"Не введен номер заказа"_s);
    EXPECT_EQ(msgs.shown.last().caption, u"Не введены данные"_s);
    EXPECT_EQ(lastWindow(), w);

    fillHeader(w, u"9001"_s, u"Пакет для сока 0,5 л"_s, u"50000"_s);
    typePlan(w, u"Печать тиража"_s, 26);
    typePlan(w, u"Монтаж клише"_s, 1.5);
    EXPECT_EQ(w->fTime->cdsTime.displayText(u"ValPlan"), u"01:30"_s);
    // Section item 2; its rows are stored under the section with code 19, as checked at the end.
    addGoods(w, 2, u"Пленка БОПП прозрачная 20 мкм"_s, 210, 265);
    EXPECT_EQ(w->fRaw->cdsInvWare.value(u"MSName"), Value(u"кг"_s)) << "the goods' measure from the server";
    // 210 × 265 = 55650, shown with a non-breaking space between thousands and a comma before the
    // decimals.
    EXPECT_EQ(w->fRaw->cdsInvWare.displayText(u"SummOper2"), u"55 650,00"_s.replace(u' ', QChar(0x00A0)));

    // Adding it again asks first; No leaves the rows as they were.
    msgs.answer(QMessageBox::No);
    w->fRaw->aAddWare->trigger();
    EXPECT_EQ(msgs.shown.last().caption, u"Этот товар уже выбран"_s);
    EXPECT_EQ(w->fRaw->cdsInvWare.recordCount(), 1);

    // Cleared so the failure text below shows only messages from the save.
    msgs.shown.clear();
    w->btnOk->click();
    settle();
    ASSERT_TRUE(windows().isEmpty()) << msgs.texts().join(u'|').toStdString();
    const qint64 id = idOf(u"SELECT id FROM orders WHERE prj_num = 9001"_s);
    ASSERT_GT(id, 0);
    EXPECT_EQ(l->currentId(), id) << "the list reloaded onto the saved order";

    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM order_times WHERE order_id = ?"_s, {id}),
              idOf(u"SELECT COUNT(*) FROM line_actions"_s));
    const Value plan =
        direct().scalar(u"SELECT t.val_plan FROM order_times t JOIN line_actions a ON a.id = t.action_id "
                        "WHERE t.order_id = ? AND a.name = 'Печать тиража'"_s,
                        {id}, FieldType::DateTime);
    // 26 planned hours are stored as one day and two hours.
    EXPECT_EQ(duration::text(plan), u"1 02:00"_s);
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM order_times WHERE order_id = ? AND val_plan IS NOT NULL"_s, {id}), 2)
        << "untouched rows stay without time";
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM order_wares WHERE order_id = ? AND amount_plan = 210"_s, {id}), 1);
    // The section picked by item 2 is the one whose code is 19.
    EXPECT_EQ(idOf(u"SELECT manufact_id FROM order_wares WHERE order_id = ?"_s, {id}),
              idOf(u"SELECT manufact_id FROM order_sections WHERE code = 19"_s));
}

// A copy of an approved order starts with no visas and keeps the planned figures without the
// actual ones; rows without a plan are dropped, and saving the copy leaves the source's rows
// alone.
TEST_F(Orders, CopyKeepsThePlanAndLeavesTheSourceAlone)
{
    // The oldest demo order: both visas and its fact sent on; one raw row without a plan.
    const qint64 source = idOf(u"SELECT id FROM orders WHERE prj_num = 2601"_s);
    const qint64 noPlan = idOf(u"SELECT MIN(id) FROM order_wares WHERE order_id = ?"_s, {source});
    // A planned quantity of 0 makes this a row the copy leaves out, so the copy has one row fewer.
    direct().exec(u"UPDATE order_wares SET amount_plan = 0 WHERE id = ?"_s, {noPlan});
    const qint64 rawRows = idOf(u"SELECT COUNT(*) FROM order_wares WHERE order_id = ?"_s, {source});

    TInvList *l = openList();
    ASSERT_TRUE(l->cdsPrjList.locate(u"id_Project"_s, Value(source)));
    l->aCopy->trigger();
    TInvMain *w = lastWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u"Новый заказ"_s);
    EXPECT_EQ(w->orderId(), -1);
    EXPECT_TRUE(w->cdsInv_Rep.value(u"CheckDate").isNull());
    EXPECT_TRUE(w->cdsInv_Rep.value(u"CheckDateFact").isNull()) << "a copy is open to changes";
    // Not locked, with the plan visa available, as for a new order.
    EXPECT_FALSE(w->look().locked);
    EXPECT_TRUE(w->aVisa->isEnabled());
    ClientDataSet &t = w->fTime->cdsTime;
    // No actual time is copied, while row 0 keeps its plan.
    for (int r = 0; r < t.recordCount(); ++r)
        EXPECT_TRUE(t.valueAt(r, t.fieldIndex(u"Val")).isNullOrEmpty());
    EXPECT_FALSE(t.valueAt(0, t.fieldIndex(u"ValPlan")).isNullOrEmpty());
    ClientDataSet &r = w->fRaw->cdsInvWare;
    // The zero-plan row is missing, and the other rows have no actual amount or sum.
    EXPECT_EQ(r.recordCount(), rawRows - 1);
    for (int i = 0; i < r.recordCount(); ++i) {
        EXPECT_TRUE(r.valueAt(i, r.fieldIndex(u"Amount")).isNullOrEmpty());
        EXPECT_TRUE(r.valueAt(i, r.fieldIndex(u"Summ")).isNullOrEmpty());
    }

    // Cleared first, since typing adds to what the field already holds.
    w->edNum->clear();
    typeText(w->edNum, u"9101"_s);
    w->btnOk->click();
    settle();
    ASSERT_TRUE(windows().isEmpty()) << msgs.texts().join(u'|').toStdString();
    const qint64 copy = idOf(u"SELECT id FROM orders WHERE prj_num = 9101"_s);
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM order_wares WHERE order_id = ?"_s, {copy}), rawRows - 1);
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM order_times WHERE order_id = ? AND val IS NOT NULL"_s, {copy}), 0);
    EXPECT_EQ(
        idOf(u"SELECT COUNT(*) FROM orders WHERE id = ? AND check_date IS NULL AND check_date_fact IS NULL"_s, {copy}),
        1);
    // The source still has all its rows, the zero-plan one included.
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM order_wares WHERE order_id = ?"_s, {source}), rawRows);
    EXPECT_EQ(l->currentId(), copy);
}

// Plan visa: planned columns are read-only, actual ones editable, and no goods commands are
// offered. Fact visa: all is locked but the texts, and OK applies the texts alone.
TEST_F(Orders, VisasLockTheWindow)
{
    // Plan approved: the planned columns are fixed, the actual ones open, no goods commands.
    const qint64 planned =
        idOf(u"SELECT MIN(id) FROM orders WHERE check_date IS NOT NULL AND check_date_fact IS NULL"_s);
    // Opened directly, without a list as parent.
    TInvMain *w = OpenOrder(nullptr, int(planned), false);
    EXPECT_FALSE(w->aVisa->isEnabled());
    EXPECT_TRUE(w->aVisaFact->isEnabled());
    EXPECT_TRUE(w->fTime->grdTime->findColumnByField(u"ValPlan2")->isReadOnly());
    EXPECT_FALSE(w->fTime->grdTime->findColumnByField(u"Val2")->isReadOnly());
    EXPECT_TRUE(w->fRaw->grdRaw->findColumnByField(u"AmountPlan")->isReadOnly());
    EXPECT_FALSE(w->fRaw->grdRaw->findColumnByField(u"Amount")->isReadOnly());
    // Even with a section chosen, adding and deleting goods stay disabled.
    w->fRaw->cbMnList->setCurrentIndex(1);
    EXPECT_FALSE(w->fRaw->aAddWare->isEnabled());
    EXPECT_FALSE(w->fRaw->aDelWare->isEnabled());
    // Actual hours entered after the plan visa are saved.
    ClientDataSet &t = w->fTime->cdsTime;
    ASSERT_TRUE(t.locate(u"Name"_s, u"Резка"_s));
    t.edit();
    // 3.25 hours typed, stored as 03:15.
    t.setValue(u"Val2", 3.25);
    t.post();
    w->btnOk->click();
    settle();
    ASSERT_TRUE(windows().isEmpty()) << msgs.texts().join(u'|').toStdString();
    const Value val = direct().scalar(u"SELECT t.val FROM order_times t JOIN line_actions a ON a.id = t.action_id "
                                      "WHERE t.order_id = ? AND a.name = 'Резка'"_s,
                                      {planned}, FieldType::DateTime);
    EXPECT_EQ(duration::text(val), u"03:15"_s);

    // Fact approved: everything but the texts is locked; OK stores the texts alone.
    const qint64 fact = idOf(u"SELECT MIN(id) FROM orders WHERE check_date_fact IS NOT NULL AND send_fact IS NULL"_s);
    w = OpenOrder(nullptr, int(fact), false);
    EXPECT_TRUE(w->look().locked);
    EXPECT_FALSE(w->sbViza->isEnabled());
    EXPECT_TRUE(w->edNum->isReadOnly());
    EXPECT_FALSE(w->DateEdit1->isEnabled());
    EXPECT_TRUE(w->fTime->grdTime->findColumnByField(u"Val2")->isReadOnly());
    typeText(w->edOwnName, u" (опт)"_s);
    // Cleared so the counts below cover this save only.
    link->log.clear();
    w->btnOk->click();
    settle();
    ASSERT_TRUE(windows().isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_TRUE(direct()
                    .scalar(u"SELECT own_name FROM orders WHERE id = ?"_s, {fact}, FieldType::String)
                    .toString()
                    .endsWith(u" (опт)"_s));
    // The texts go through dsPP alone; the time and raw rows are not sent.
    EXPECT_EQ(link->count(u"apply dsPP"_s), 1);
    EXPECT_EQ(link->count(u"apply dsTime"_s), 0);
    EXPECT_EQ(link->count(u"apply dsInvWare"_s), 0);
}

// The plan visa from the window saves the typed change first, then approves and closes the window;
// the list is left on the order with its visa commands updated.
TEST_F(Orders, VisaPlanFromTheWindowSavesApprovesAndTellsTheList)
{
    TInvList *l = openList();
    const qint64 id = idOf(u"SELECT MIN(id) FROM orders WHERE check_date IS NULL"_s);
    ASSERT_TRUE(l->cdsPrjList.locate(u"id_Project"_s, Value(id)));
    l->aEdit->trigger();
    TInvMain *w = lastWindow();
    ASSERT_NE(w, nullptr);
    typeText(w->edKomposit, u" *"_s);
    // One command both saves the change and sets the visa.
    w->aVisa->trigger();
    settle();
    ASSERT_TRUE(windows().isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM orders WHERE id = ? AND check_date IS NOT NULL"_s, {id}), 1);
    EXPECT_EQ(l->currentId(), id);
    EXPECT_FALSE(l->cdsPrjList.value(u"CheckDate").isNullOrEmpty());
    EXPECT_TRUE(l->aUnSetCheckDate->isEnabled());
    EXPECT_TRUE(l->aSetCheckDateFact->isEnabled());
    // A plan-approved order can no longer be deleted from the list.
    EXPECT_FALSE(l->aDel->isEnabled());
}

TEST_F(Orders, FactVisaAsksAboutEveryRowWithoutAPlannedPrice)
{
    const qint64 id = idOf(u"SELECT MIN(id) FROM orders WHERE check_date IS NOT NULL AND check_date_fact IS NULL"_s);
    // Two rows lose their planned price, so the fact visa has two rows to ask about.
    direct().exec(
        u"UPDATE order_wares SET price_plan = NULL WHERE id IN (SELECT id FROM order_wares WHERE order_id = ? "
        "ORDER BY id LIMIT 2)"_s,
        {id});
    // Yes: the user corrects the price; nothing is saved.
    TInvMain *w = OpenOrder(nullptr, int(id), false);
    // Yes means the user will correct the price: the visa stops at the first such row, nothing is
    // saved and the window stays open.
    msgs.answer(QMessageBox::Yes);
    w->aVisaFact->trigger();
    EXPECT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown.last().caption, u"Не введена цена"_s);
    EXPECT_EQ(w->pcMain->currentIndex(), 1) << "on the raw page, at the row";
    EXPECT_EQ(lastWindow(), w);
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM orders WHERE id = ? AND check_date_fact IS NULL"_s, {id}), 1);
    // Closed without saving; settle destroys it before the next window opens on the same order.
    w->close();
    settle();

    // No to both: asked twice, then saved and approved.
    msgs.shown.clear();
    w = OpenOrder(nullptr, int(id), false);
    // Two No answers are queued, one for each row without a price.
    msgs.answer(QMessageBox::No);
    msgs.answer(QMessageBox::No);
    w->aVisaFact->trigger();
    settle();
    // Asked once per row; after the second No the order is saved and approved, and the window
    // closes.
    EXPECT_EQ(msgs.shown.size(), 2);
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM orders WHERE id = ? AND check_date_fact IS NOT NULL"_s, {id}), 1);
}

// Two windows on one order: the second save is refused with the server's message and the window
// keeps what was typed; nothing of it reaches the order.
TEST_F(Orders, SecondWindowOnTheSameOrderIsRefused)
{
    // An order without a plan visa, so both windows can edit it.
    const qint64 id = idOf(u"SELECT MIN(id) FROM orders WHERE check_date IS NULL"_s);
    TInvMain *first = OpenOrder(nullptr, int(id), false);
    TInvMain *second = OpenOrder(nullptr, int(id), false);
    first->edName->clear();
    typeText(first->edName, u"Первое окно"_s);
    second->edName->clear();
    typeText(second->edName, u"Второе окно"_s);
    // Only the second window gets a planned time, so its absence afterwards shows the refused save
    // stored nothing.
    typePlan(second, u"Резка"_s, 5);

    first->btnOk->click();
    settle();
    // After the first save only the second window is still shown.
    ASSERT_EQ(windows(), QList<TInvMain *>{second}) << msgs.texts().join(u'|').toStdString();
    msgs.shown.clear();
    second->btnOk->click();
    settle();
    EXPECT_EQ(windows(), QList<TInvMain *>{second});
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.contains(u"изменен другим пользователем"_s)) << msgs.shown[0].text.toStdString();
    EXPECT_EQ(second->edName->text(), u"Второе окно"_s);
    EXPECT_EQ(direct().scalar(u"SELECT name FROM orders WHERE id = ?"_s, {id}, FieldType::String),
              Value(u"Первое окно"_s));
    const Value cut = direct().scalar(u"SELECT t.val_plan FROM order_times t JOIN line_actions a ON a.id = t.action_id "
                                      "WHERE t.order_id = ? AND a.name = 'Резка'"_s,
                                      {id}, FieldType::DateTime);
    // The 5 hours typed in the refused window did not reach the order.
    EXPECT_NE(duration::text(cut), u"05:00"_s);
}

// Deleting asks and honours No, and a deleted order leaves the list; the plan visa asks and keeps
// the order current; an order whose fact was sent on keeps its fact visa.
TEST_F(Orders, DeleteAndVisasFromTheList)
{
    TInvList *l = openList();
    // The newest order without a plan visa, which the list lets the user delete.
    const qint64 free = idOf(u"SELECT MAX(id) FROM orders WHERE check_date IS NULL"_s);
    ASSERT_TRUE(l->cdsPrjList.locate(u"id_Project"_s, Value(free)));
    ASSERT_TRUE(l->aDel->isEnabled());
    msgs.answer(QMessageBox::No);
    l->aDel->trigger();
    EXPECT_EQ(msgs.shown.last().text, u"Удалить заказ?"_s);
    // No leaves the order in the table.
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM orders WHERE id = ?"_s, {free}), 1);
    msgs.answer(QMessageBox::Yes);
    l->aDel->trigger();
    EXPECT_EQ(idOf(u"SELECT COUNT(*) FROM orders WHERE id = ?"_s, {free}), 0);
    // Yes deletes it, and the list no longer has the row.
    EXPECT_FALSE(l->cdsPrjList.locate(u"id_Project"_s, Value(free)));

    // The plan visa: asked, set, and the same order stays current.
    const qint64 other = idOf(u"SELECT MAX(id) FROM orders WHERE check_date IS NULL"_s);
    ASSERT_TRUE(l->cdsPrjList.locate(u"id_Project"_s, Value(other)));
    msgs.answer(QMessageBox::Yes);
    l->aSetCheckDate->trigger();
    EXPECT_EQ(msgs.shown.last().text, u"Завизировать?"_s);
    EXPECT_EQ(l->currentId(), other);
    EXPECT_FALSE(l->cdsPrjList.value(u"CheckDate").isNullOrEmpty());
    // Once approved, the order cannot be deleted.
    EXPECT_FALSE(l->aDel->isEnabled());

    // A fact sent on keeps its visa here.
    const qint64 sent = idOf(u"SELECT MIN(id) FROM orders WHERE send_fact IS NOT NULL"_s);
    ASSERT_TRUE(l->cdsPrjList.locate(u"id_Project"_s, Value(sent)));
    EXPECT_FALSE(l->aUnSetCheckDateFact->isEnabled());
    // Only the plan visa can still be taken off.
    EXPECT_TRUE(l->aUnSetCheckDate->isEnabled());
}

// The list's filter panel starts on "№ заказа"; the pages export their grids under the order's
// number as typed.
TEST_F(Orders, ListFilterAndThePagesExports)
{
    TInvList *l = openList();
    ASSERT_NE(l, nullptr);
    TEhGridFilter *panel = l->EhGridFilter1;
    ASSERT_NE(panel->TextEditor(), nullptr);
    // The filter starts on the SPrjNum column.
    EXPECT_EQ(panel->ChosenColumn(), l->RxDBGrid1->findColumnByField(u"SPrjNum")->index());
    typeText(panel->TextEditor(), u"261"_s);
    EXPECT_EQ(l->cdsPrjList.recordCount(), 10) << "2610 ... 2619";
    panel->TextEditor()->clear();
    // Clearing the text brings back every order.
    EXPECT_EQ(l->cdsPrjList.recordCount(), idOf(u"SELECT COUNT(*) FROM orders"_s));

    // Collects the files the exports open in shell.opened.
    RecordingShell shell;
    const qint64 id = idOf(u"SELECT id FROM orders WHERE prj_num = 2613"_s);
    // Opened with the list as parent.
    TInvMain *w = OpenOrder(l, int(id), false);
    w->fTime->btnExcel->click();
    w->fRaw->cbFFF->setCurrentIndex(1); // the planned sums shown
    w->fRaw->btnExcel->click();
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    ASSERT_EQ(shell.opened.size(), 2);
    // The first opened file is the time export and the second the raw one, in the order the
    // buttons were clicked.
    const SheetData time = SheetData::read(shell.opened[0]);
    EXPECT_EQ(time.value(u"A1"_s), u"Временные затраты, заказ №2613"_s);
    EXPECT_EQ(time.value(u"A3"_s), u"Линия"_s);
    EXPECT_EQ(time.value(u"C3"_s), u"План"_s);
    EXPECT_EQ(time.value(u"C4"_s), u"Время (доли часов)"_s);
    EXPECT_EQ(time.value(u"B5"_s), w->fTime->cdsTime.rowAt(0)[u"Name"].toString());
    // Four heading rows, then one row per time record.
    EXPECT_EQ(time.maxRow, 4 + w->fTime->cdsTime.recordCount());
    const SheetData raw = SheetData::read(shell.opened[1]);
    EXPECT_EQ(raw.value(u"A1"_s), u"Сырьевые затраты, заказ №2613"_s);
    // The raw export has the same layout: four heading rows, then one row per raw record.
    EXPECT_EQ(raw.maxRow, 4 + w->fRaw->cdsInvWare.recordCount());
    EXPECT_TRUE(raw.merges.contains(u"C3:F3"_s)) << raw.merges.join(u' ').toStdString(); // "План" over four columns
}

} // namespace
