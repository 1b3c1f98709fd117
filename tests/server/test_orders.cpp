// Production orders against the real server: an order saved with its time and raw-material rows
// in one transaction and read back, Getid_Project per session, the list's period, the row version
// refusing a stale save (also while another session holds the order), the visas and the locks they
// bring, deleting, and what the rows refuse.
#include "orders_support.h"

#include <QDateTime>
#include <QThread>
#include <QtEndian>

using namespace vl::test;

namespace {

// A manager first reads the blank detail tables of a new order, then saves the sample order and
// checks its header, time rows and wares, and last opens a transaction whose detail insert fails
// and is rolled back.
TEST_P(OrdersTest, NewOrderWithItsRowsIsSavedInOneTransactionAndReadBack)
{
    startServer();
    auto c = loggedIn(str("manager"));

    // A new order's time rows: every action of the lines, not stored, with the line's price today.
    const Table blank = time(*c, -1);
    ASSERT_TRUE(blank.ok) << blank.errorMessage.toStdString();
    EXPECT_EQ(blank.fields, (QStringList{str("id_TimeItem"), str("Val"), str("id_TimeDict"), str("id_Project"),
                                         str("Name"), str("LName"), str("ValPlan"), str("Val2"), str("ValPlan2"),
                                         str("TimePricePlan"), str("id_Lines"), str("ExtID")}));
    // The blank time table (id -1) has one row per row of line_actions, so every action of every
    // line is offered before anything is stored.
    EXPECT_EQ(blank.size(), count(str("line_actions")));
    const int mounting = blank.find("Name", str("Монтаж клише"));
    ASSERT_GE(mounting, 0);
    // A null id_TimeItem marks a row that is offered but not stored yet.
    EXPECT_TRUE(blank.at(mounting, "id_TimeItem").isNull());
    EXPECT_EQ(blank.at(mounting, "ExtID").toInteger(), 1);
    EXPECT_EQ(blank.at(mounting, "LName").toString(), str("Линия изготовления клише"));
    // The blank print row carries today's hour price of its line, 2600; the oldest demo order at
    // the end of this file shows 2400 because stored rows keep the price of their order's date.
    EXPECT_DOUBLE_EQ(blank.at(blank.find("Name", str("Печать тиража")), "TimePricePlan").toDouble(), 2600);
    // Unlike the time read, the header and wares reads of -1 return no rows.
    EXPECT_EQ(order(*c, -1).size(), 0);
    EXPECT_EQ(wares(*c, -1).size(), 0);

    // sample saves order number 7001 dated day 10 at 12:00, with three time rows and two wares, as
    // the checks below show.
    const qint64 id = sample(*c);
    ASSERT_GT(id, 0);

    const Table h = order(*c, id);
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h.at(0, "PrjNum").toInteger(), 7001);
    // Until another number is given, ID_Main holds the order's own id.
    EXPECT_EQ(h.at(0, "ID_Main").toInteger(), id) << "the list's number until the accounting system gives one";
    EXPECT_EQ(h.at(0, "id_User").toInteger(), idOf(str("SELECT id FROM users WHERE login = 'manager'")));
    EXPECT_EQ(h.at(0, "Name").toString(), str("Пакет для молока 1 л"));
    EXPECT_EQ(h.at(0, "PrjDate"), at(10, 12));
    EXPECT_TRUE(h.at(0, "CheckDate").isNull());
    EXPECT_DOUBLE_EQ(h.at(0, "Amount1").toDouble(), 120000);
    EXPECT_DOUBLE_EQ(hoursOf(h.at(0, "Time_Form_Time")), 3.5);
    // LastUpdated is the 8-byte row version; every later update must send it back, and the
    // stale-save test depends on it.
    EXPECT_EQ(h.at(0, "LastUpdated").toByteArray().size(), 8);
    // Planned and actual time per section, from the rows: the forme line's mounting, the print
    // line's two rows.
    EXPECT_DOUBLE_EQ(hoursOf(h.at(0, "Time_Form1")), 1.5);
    // 7.75 h is the print line's planned rows summed: printing 6.5 h (row 2 below) plus 1.25 h of
    // tuning.
    EXPECT_DOUBLE_EQ(hoursOf(h.at(0, "Time_Print1")), 7.75);
    // No Val was entered in any row, so the actual print time is null rather than zero.
    EXPECT_TRUE(h.at(0, "Time_Print2").isNull());
    EXPECT_TRUE(h.at(0, "Time_Lam1").isNull());

    const Table t = time(*c, id);
    // Rows come in line order, then action order, so index 2 is the printing row checked below.
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t.texts("Name"), (QStringList{str("Монтаж клише"), str("Приладка"), str("Печать тиража")}))
        << "line and action order";
    for (int i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t.at(i, "id_Project").toInteger(), id);
        EXPECT_GT(t.at(i, "id_TimeItem").toInteger(), 0);
    }
    // ValPlan is a duration, while ValPlan2 carries the same 6.5 as a plain number of hours.
    EXPECT_DOUBLE_EQ(hoursOf(t.at(2, "ValPlan")), 6.5);
    EXPECT_DOUBLE_EQ(t.at(2, "ValPlan2").toDouble(), 6.5) << "the hours the user types";
    EXPECT_TRUE(t.at(2, "Val").isNull());
    EXPECT_TRUE(t.at(2, "Val2").isNull());

    const Table w = wares(*c, id);
    ASSERT_EQ(w.size(), 2);
    EXPECT_EQ(w.at(0, "GName").toString(), str("Пленка БОПП прозрачная 20 мкм"));
    EXPECT_EQ(w.at(0, "MSName").toString(), str("кг"));
    EXPECT_EQ(w.at(0, "MNName").toString(), str("Участок печати"));
    EXPECT_TRUE(w.at(0, "PLLid_Goods").isNull());
    // Only the second ware names a goods item in PLLid_Goods; the film row leaves it null.
    EXPECT_EQ(w.at(1, "PLLid_Goods").toInteger(), goods("Клише (комплект форм)")) << "a semi-finished product";
    EXPECT_DOUBLE_EQ(w.at(0, "AmountPlan").toDouble(), 500);
    // One section only.
    const Table print =
        openTable(*c, str("dsInvWare"), {{str("@id_Project"), id}, {str("@id_Manufact"), manufact("Участок печати")}});
    // The @id_Manufact parameter narrows the wares to one section, here the print section's single
    // film row.
    EXPECT_EQ(print.size(), 1);

    // A failed detail save leaves nothing of the order.
    const qint64 before = count(str("orders"));
    // The header insert and the failing detail insert share one transaction, so the rollback must
    // undo both.
    ASSERT_TRUE(callMethod(*c, "BeginTruns").ok);
    ASSERT_EQ(apply(*c, "dsPP", {insert(header(7002, at(10)))}).applied, 1);
    // Getid_Project gives the id of the order this session just inserted, which lets the detail
    // rows refer to it before the commit.
    const qint64 second = callMethod(*c, "Getid_Project").result.toInteger();
    // 999999 names no action, so the time row is refused and the apply reports an error.
    EXPECT_FALSE(apply(*c, "dsTime", {insert({{str("id_Project"), second}, {str("id_TimeDict"), 999999}})}, second)
                     .errors.isEmpty());
    ASSERT_TRUE(callMethod(*c, "RollbackTrans").ok);
    // The header inserted inside the transaction is gone after the rollback.
    EXPECT_EQ(count(str("orders")), before);
    // After the rollback the session is treated as having inserted nothing, so Getid_Project
    // answers -1.
    EXPECT_EQ(callMethod(*c, "Getid_Project").result.toInteger(), -1)
        << "the undone insert is not this session's order";
}

// Getid_Project answers with the order of the asking session, also while another session inserts.
TEST_P(OrdersTest, GetidProjectAnswersForTheSessionThatInserted)
{
    // Two sessions insert orders in turn, and each Getid_Project answer must name its own
    // session's order, not the last insert on the server.
    startServer();
    auto a = loggedIn(str("manager"));
    auto b = loggedIn(str("admin"));
    // Before any insert in this session the answer is -1.
    EXPECT_EQ(callMethod(*a, "Getid_Project").result.toInteger(), -1);

    ASSERT_EQ(apply(*a, "dsPP", {insert(header(8001, at(11)))}).applied, 1);
    // b inserts after a and before a asks, so an answer taken from the latest insert anywhere
    // would give a b's order.
    ASSERT_EQ(apply(*b, "dsPP", {insert(header(8002, at(11)))}).applied, 1);
    const qint64 idA = callMethod(*a, "Getid_Project").result.toInteger();
    const qint64 idB = callMethod(*b, "Getid_Project").result.toInteger();
    EXPECT_EQ(idA, idOf(str("SELECT id FROM orders WHERE prj_num = 8001")));
    EXPECT_EQ(idB, idOf(str("SELECT id FROM orders WHERE prj_num = 8002")));

    // A fresh session has inserted nothing, whatever others did.
    auto fresh = loggedIn(str("manager"));
    // A new session answers -1 even though others inserted orders just before.
    EXPECT_EQ(callMethod(*fresh, "Getid_Project").result.toInteger(), -1);

    // A copy: the client sends the source's values, the visas and server dates among them; the
    // new order takes none of those.
    Table source = order(*a, idA);
    // The plan visa is set and the order reloaded, so the copied row carries CheckDate and the
    // other server-set values.
    ASSERT_TRUE(planVisa(*a, idA, true).ok);
    source = order(*a, idA);
    QCborMap copy = rowMap(source, 0);
    // The id and the version are dropped so the apply treats the map as a new row; the number is
    // changed to 8003.
    copy.remove(str("id_Project"));
    copy.remove(str("LastUpdated"));
    copy.insert(str("PrjNum"), 8003);
    ASSERT_EQ(apply(*a, "dsPP", {insert(copy)}).applied, 1);
    const Table c = order(*a, callMethod(*a, "Getid_Project").result);
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c.at(0, "PrjNum").toInteger(), 8003);
    // The copy gets no visa and a new ID_Main, while ordinary fields such as Komposit are taken
    // from the source.
    EXPECT_TRUE(c.at(0, "CheckDate").isNull());
    EXPECT_NE(c.at(0, "ID_Main").toInteger(), idA);
    EXPECT_EQ(c.at(0, "Komposit").toString(), source.at(0, "Komposit").toString());
}

// Three orders lie around the period's end, and a plan and fact visa on one shows the visa columns
// in the list.
TEST_P(OrdersTest, ListShowsOrdersOfThePeriodWithTheirVisas)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // The orders fall on the start of day 10, the last millisecond of day 12 and the start of day
    // 13, so only the first two lie within the period.
    const qint64 inside = sample(*c, 7101, at(10, 0));
    const qint64 last = sample(*c, 7102, at(12, 23, 59, 59, 999));
    const qint64 next = sample(*c, 7103, at(13, 0));
    ASSERT_GT(next, 0);
    // Both visas go on the order at the period's last millisecond, so row 1 below must show both
    // dates.
    ASSERT_TRUE(planVisa(*c, last, true).ok);
    ASSERT_TRUE(factVisa(*c, last, true).ok);

    const Table t = list(*c, at(10), at(12, 23, 59, 59, 999));
    ASSERT_TRUE(t.ok) << t.errorMessage.toStdString();
    EXPECT_EQ(t.fields,
              (QStringList{str("id_Project"), str("Name"), str("id_User"), str("PrjNum"), str("PrjDate"),
                           str("DateCreate"), str("id_Inv"), str("Disabled"), str("CalcDate"), str("CheckDate"),
                           str("ID_Main"), str("Komposit"), str("OwnName"), str("CheckDateFact"), str("SendFact")}));
    // Two rows, in date order; the day-13 order is not listed.
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t.at(0, "id_Project").toInteger(), inside);
    EXPECT_EQ(t.at(1, "id_Project").toInteger(), last);
    EXPECT_TRUE(t.at(0, "CheckDate").isNull());
    EXPECT_FALSE(t.at(1, "CheckDate").isNull());
    EXPECT_FALSE(t.at(1, "CheckDateFact").isNull());
    EXPECT_EQ(t.at(0, "OwnName").toString(), str("ООО «Молочный двор»"));

    // The list and every change need order costing; reading an order any order right.
    auto restricted = loggedIn(str("restricted"));
    // A user without order rights is refused the list, a single order's read, deletion and setting
    // a visa.
    EXPECT_EQ(list(*restricted, at(1), at(30)).errorCode, str("access-denied"));
    EXPECT_EQ(order(*restricted, inside).errorCode, str("access-denied"));
    EXPECT_EQ(callMethod(*restricted, "Inv_ProjectDel", {inside}).errorCode, str("access-denied"));
    EXPECT_EQ(callMethod(*restricted, "Inv_ProjectSetCheckDate", {inside, at(1)}).errorCode, str("access-denied"));
    // A user with right 1000 alone may read an order and its time rows, but not the list or a
    // header change.
    addUser(str("reports"), {1000});
    auto reports = loggedIn(str("reports"));
    EXPECT_EQ(order(*reports, inside).size(), 1);
    EXPECT_EQ(time(*reports, inside).size(), 3);
    EXPECT_EQ(list(*reports, at(1), at(30)).errorCode, str("access-denied"));
    const Table h = order(*reports, inside);
    // The raw apply is used here so the refusal code of the whole reply can be read.
    EXPECT_EQ(RawClient::errorCode(
                  reports->apply(str("dsPP"), {}, {update(rowMap(h, 0), {{str("Name"), str("Другое")}})}, 0)),
              str("access-denied"));
}

// Two sessions load the same order; the first saves, and the second's save with the old version is
// refused and changes nothing.
TEST_P(OrdersTest, StaleSaveIsRefusedAndOverwritesNothing)
{
    startServer();
    auto first = loggedIn(str("manager"));
    auto second = loggedIn(str("admin"));
    const qint64 id = sample(*first);
    ASSERT_GT(id, 0);
    // Both windows load the order.
    const Table h1 = order(*first, id), h2 = order(*second, id);
    const Table t1 = time(*first, id), t2 = time(*second, id);

    // The first saves its header and a time row.
    ASSERT_TRUE(callMethod(*first, "BeginTruns").ok);
    EXPECT_EQ(apply(*first, "dsPP", {update(rowMap(h1, 0), {{str("Name"), str("Первое окно")}})}).applied, 1);
    // The extra id argument of apply is the order the time rows belong to.
    EXPECT_EQ(apply(*first, "dsTime", {update(rowMap(t1, 2), {{str("Val"), dur(7)}})}, id).applied, 1);
    ASSERT_TRUE(callMethod(*first, "CommitTrans").ok);

    // The second is refused on its header with a clear message; nothing of it is stored.
    ASSERT_TRUE(callMethod(*second, "BeginTruns").ok);
    // The second's header still carries the version loaded before the first's commit, so it is
    // refused with a message naming order 7001.
    const Applied refused = apply(*second, "dsPP", {update(rowMap(h2, 0), {{str("Name"), str("Второе окно")}})});
    EXPECT_EQ(refused.applied, 0);
    ASSERT_EQ(refused.errors.size(), 1);
    EXPECT_TRUE(refused.errors[0].contains(str("Заказ № 7001 изменен другим пользователем")))
        << refused.errors[0].toStdString();
    // A window that saves its rows anyway finds them changed too.
    const Applied rows = apply(*second, "dsTime", {update(rowMap(t2, 2), {{str("Val"), dur(9)}})}, id);
    EXPECT_EQ(rows.applied, 0);
    EXPECT_EQ(rows.errors.value(0), str("Запись была изменена или удалена другим пользователем"));
    // The first session's name and its 7 h on the printing row survive the rollback.
    ASSERT_TRUE(callMethod(*second, "RollbackTrans").ok);
    EXPECT_EQ(order(*first, id).at(0, "Name").toString(), str("Первое окно"));
    EXPECT_DOUBLE_EQ(hoursOf(time(*first, id).at(2, "Val")), 7);

    // A visa set after loading makes the loaded version stale as well.
    const Table fresh = order(*second, id);
    ASSERT_TRUE(planVisa(*first, id, true).ok);
    EXPECT_EQ(apply(*second, "dsPP", {update(rowMap(fresh, 0), {{str("Komposit"), str("ПЭТ 12")}})}).applied, 0);

    // Without its version an update is refused.
    QCborMap old = rowMap(order(*second, id), 0);
    old.remove(str("LastUpdated"));
    EXPECT_TRUE(apply(*second, "dsPP", {update(old, {{str("Komposit"), str("ПЭТ 12")}})})
                    .errors.value(0)
                    .contains(str("версия")));
}

// Two sessions saving the same order at once: the second waits for the first's transaction and is
// then refused; on rows of the same order it waits and goes on, without a deadlock.
TEST_P(OrdersTest, ConcurrentSavesOfOneOrderWaitAndTheStaleOneIsRefused)
{
    // While a holds an open transaction on the order, b's change to another row of it must wait
    // and then succeed, and b's stale header is still refused.
    startServer();
    auto a = loggedIn(str("manager"));
    auto b = loggedIn(str("admin"));
    const qint64 id = sample(*a);
    ASSERT_GT(id, 0);
    const Table ha = order(*a, id), hb = order(*b, id);
    const Table ta = time(*a, id), tb = time(*b, id);

    // a saves as the window does: the header, then its rows.
    ASSERT_TRUE(callMethod(*a, "BeginTruns").ok);
    ASSERT_EQ(apply(*a, "dsPP", {update(rowMap(ha, 0), {{str("Name"), str("Сохранил первым")}})}).applied, 1);
    ASSERT_EQ(apply(*a, "dsTime", {update(rowMap(ta, 0), {{str("Val"), dur(1)}})}, id).applied, 1);
    // b changes another row of the same order: it waits for a's transaction.
    ASSERT_TRUE(b->sendMap({{str("id"), qint64(b->nextId())},
                            {str("op"), str("apply")},
                            {str("provider"), str("dsTime")},
                            {str("params"), QCborMap{{str("@id_Project"), id}}},
                            {str("changes"), QCborArray{update(rowMap(tb, 1), {{str("Val"), dur(2)}})}},
                            {str("maxErrors"), 0}}));
    // b's apply was sent without reading the reply; the 300 ms pause lets it reach the server and
    // wait before a commits, and its reply is read only after the commit.
    QThread::msleep(300);
    ASSERT_TRUE(callMethod(*a, "CommitTrans").ok);
    const Applied rows = applied(b->readMap());
    // Row 1 was not touched by a, so once a commits b's change applies instead of ending in a
    // deadlock or a refusal.
    EXPECT_EQ(rows.applied, 1) << rows.errors.join(u"; ").toStdString();

    // b's header, loaded before a's save, is refused.
    const Applied head = apply(*b, "dsPP", {update(rowMap(hb, 0), {{str("Name"), str("Сохранил вторым")}})});
    // b's header was loaded before a's save, so its version is stale and the name stays a's.
    EXPECT_EQ(head.applied, 0);
    EXPECT_EQ(order(*a, id).at(0, "Name").toString(), str("Сохранил первым"));
    const Table after = time(*a, id);
    // Both sessions' time changes are kept: 1 h from a on row 0 and 2 h from b on row 1.
    EXPECT_DOUBLE_EQ(hoursOf(after.at(0, "Val")), 1);
    EXPECT_DOUBLE_EQ(hoursOf(after.at(1, "Val")), 2);
}

// Each visa's limits are tried against the rows and the header; the client's values cannot get
// around them.
TEST_P(OrdersTest, VisasLockWhatTheyApproveWhateverTheClientSends)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 id = sample(*c);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(planVisa(*c, id, true).ok);
    const Table listed = list(*c, at(1), at(30));
    // findInt finds the order's row in the list, whose CheckDate now shows the plan visa.
    EXPECT_FALSE(listed.at(listed.findInt("id_Project", id), "CheckDate").isNull());

    // Plan visa: planned columns and the set of rows are fixed; actual values may be entered.
    Table t = time(*c, id), w = wares(*c, id);
    const auto firstError = [](const Applied &a) { return a.errors.value(0); };
    // Under the plan visa a planned time is refused with a message about the approved plan, while
    // the actual Val on the same row is accepted.
    EXPECT_TRUE(firstError(apply(*c, "dsTime", {update(rowMap(t, 0), {{str("ValPlan"), dur(2)}})}, id))
                    .startsWith(str("План заказа завизирован")));
    EXPECT_EQ(apply(*c, "dsTime", {update(rowMap(t, 0), {{str("Val"), dur(2)}})}, id).applied, 1);
    // Neither removing nor adding a time row is allowed: the set of rows is fixed.
    EXPECT_EQ(apply(*c, "dsTime", {remove(rowMap(t, 1))}, id).applied, 0);
    EXPECT_EQ(
        apply(*c, "dsTime", {insert({{str("id_Project"), id}, {str("id_TimeDict"), action("Резка")}})}, id).applied, 0);
    // A ware's planned quantity and its goods item are fixed; the actual Amount and Summ below may
    // change.
    EXPECT_EQ(apply(*c, "dsInvWare", {update(rowMap(w, 0), {{str("AmountPlan"), 900.0}})}, id).applied, 0);
    EXPECT_EQ(
        apply(*c, "dsInvWare", {update(rowMap(w, 0), {{str("id_Goods"), goods("Краска белая кроющая")}})}, id).applied,
        0);
    EXPECT_EQ(
        apply(*c, "dsInvWare", {update(rowMap(w, 0), {{str("Amount"), 480.0}, {str("Summ"), 127200.0}})}, id).applied,
        1);
    EXPECT_EQ(apply(*c, "dsInvWare", {remove(rowMap(w, 1))}, id).applied, 0);
    QCborMap added = ware("Краска белая кроющая", "кг", "Участок печати", 10, 640);
    added.insert(str("id_Project"), id);
    EXPECT_EQ(apply(*c, "dsInvWare", {insert(added)}, id).applied, 0);
    // A planned value sent unchanged is no change.
    w = wares(*c, id);
    // AmountPlan 500 equals the stored value, so it counts as no change, and the update of the
    // actual amount passes.
    EXPECT_EQ(apply(*c, "dsInvWare", {update(rowMap(w, 0), {{str("AmountPlan"), 500.0}, {str("Amount"), 481.0}})}, id)
                  .applied,
              1);
    // A plan visa also blocks deleting the order.
    EXPECT_FALSE(callMethod(*c, "Inv_ProjectDel", {id}).ok);

    // Fact visa: the rows are fixed; of the header only the texts may change.
    ASSERT_TRUE(factVisa(*c, id, true).ok);
    t = time(*c, id);
    w = wares(*c, id);
    Table h = order(*c, id);
    EXPECT_TRUE(firstError(apply(*c, "dsTime", {update(rowMap(t, 0), {{str("Val"), dur(3)}})}, id))
                    .startsWith(str("Фактические данные заказа завизированы")));
    EXPECT_EQ(apply(*c, "dsInvWare", {update(rowMap(w, 0), {{str("Amount"), 1.0}})}, id).applied, 0);
    // Numeric header fields, the planned quantity and a time alike, are refused under the fact
    // visa.
    EXPECT_EQ(apply(*c, "dsPP", {update(rowMap(h, 0), {{str("Amount1"), 5.0}})}).applied, 0);
    EXPECT_EQ(apply(*c, "dsPP", {update(rowMap(h, 0), {{str("Time_Print_Time"), dur(1)}})}).applied, 0);
    EXPECT_EQ(apply(*c, "dsPP",
                    {update(rowMap(h, 0), {{str("Comment"), str("Отгружен")}, {str("OwnName"), str("АО «Молоко»")}})})
                  .applied,
              1);
    h = order(*c, id);
    EXPECT_EQ(h.at(0, "Comment").toString(), str("Отгружен"));
    // Clearing CheckDateFact through the header provider is refused; visas go only through their
    // own calls.
    EXPECT_EQ(apply(*c, "dsPP", {update(rowMap(h, 0), {{str("CheckDateFact"), kNull}})}).applied, 0)
        << "visas change only through their calls";

    // A fact sent on keeps its visa; before that it can be taken off, and the rows open again.
    direct().exec(str("UPDATE orders SET send_fact = ? WHERE id = ?"), {vl::DateTime::fromParts(2030, 4, 1).ms, id});
    const Reply sent = factVisa(*c, id, false);
    EXPECT_EQ(sent.errorCode, str("failed"));
    EXPECT_TRUE(sent.message.contains(str("уже переданы")));
    // Once send_fact is cleared, the fact visa and then the plan visa are taken off.
    direct().exec(str("UPDATE orders SET send_fact = NULL WHERE id = ?"), {id});
    ASSERT_TRUE(factVisa(*c, id, false).ok);
    ASSERT_TRUE(planVisa(*c, id, false).ok);
    t = time(*c, id);
    // With both visas off, planned values can be edited again and CheckDate is null.
    EXPECT_EQ(apply(*c, "dsTime", {update(rowMap(t, 0), {{str("ValPlan"), dur(2)}})}, id).applied, 1);
    EXPECT_TRUE(order(*c, id).at(0, "CheckDate").isNull());
}

// Deletion is refused under either visa and otherwise takes the order with its time rows and
// wares.
TEST_P(OrdersTest, DeleteTakesTheRowsAndRefusesWhatItMayNot)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 id = sample(*c);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(planVisa(*c, id, true).ok);
    const Reply refused = callMethod(*c, "Inv_ProjectDel", {id});
    EXPECT_EQ(refused.errorCode, str("failed"));
    // The refusal names order 7001 and tells the user to take the visa off first.
    EXPECT_EQ(refused.message, str("Заказ № 7001 завизирован: удалить его нельзя. Сначала снимите визу."));
    ASSERT_TRUE(planVisa(*c, id, false).ok);
    ASSERT_TRUE(factVisa(*c, id, true).ok);
    // The fact visa alone also blocks deletion.
    EXPECT_FALSE(callMethod(*c, "Inv_ProjectDel", {id}).ok);
    ASSERT_TRUE(factVisa(*c, id, false).ok);

    // A successful delete leaves no order, time or ware rows for the id.
    EXPECT_TRUE(callMethod(*c, "Inv_ProjectDel", {id}).ok);
    EXPECT_EQ(count(str("orders WHERE id = ") + QString::number(id)), 0);
    EXPECT_EQ(count(str("order_times WHERE order_id = ") + QString::number(id)), 0);
    EXPECT_EQ(count(str("order_wares WHERE order_id = ") + QString::number(id)), 0);
    // Deleting the same id again, or passing a non-numeric id, fails with code failed.
    EXPECT_EQ(callMethod(*c, "Inv_ProjectDel", {id}).errorCode, str("failed"));
    EXPECT_EQ(callMethod(*c, "Inv_ProjectDel", {str("x")}).errorCode, str("failed"));
    // The header provider does not delete.
    const qint64 other = sample(*c, 7002);
    // Removing a header row through dsPP is not applied; only Inv_ProjectDel deletes.
    EXPECT_EQ(apply(*c, "dsPP", {remove(rowMap(order(*c, other), 0))}).applied, 0);
}

// Rows with impossible values are refused, each case with a message whose start identifies the
// rule.
TEST_P(OrdersTest, RowsRefuseWhatNoOrderMayHold)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 id = sample(*c);
    ASSERT_GT(id, 0);
    struct Case {
        const char *what;
        const char *provider;
        QCborMap values;
        const char *message; // start of the refusal
    };
    // The film is given the measure "шт", which is not one of its measures.
    QCborMap wrongMeasure = ware("Пленка БОПП прозрачная 20 мкм", "шт", "Участок печати", 1, 1);
    QCborMap noGoods = ware("Пленка БОПП прозрачная 20 мкм", "кг", "Участок печати", 1, 1);
    noGoods.insert(str("id_Goods"), kNull);
    QCborMap textAmount = ware("Пленка БОПП прозрачная 20 мкм", "кг", "Участок печати", 1, 1);
    textAmount.insert(str("AmountPlan"), str("много"));
    const QList<Case> cases = {
        {"duration of 35 days", "dsTime", {{str("id_TimeDict"), action("Резка")}, {str("ValPlan"), dur(840)}}, "Время"},
        {"negative duration", "dsTime", {{str("id_TimeDict"), action("Резка")}, {str("Val"), dur(-1)}}, "Время"},
        {"unknown action", "dsTime", {{str("id_TimeDict"), 999999}}, "Не найдено действие"},
        {"measure of other goods", "dsInvWare", wrongMeasure, "Единица измерения"},
        {"no goods", "dsInvWare", noGoods, "Не выбран товар"},
        {"text as a quantity", "dsInvWare", textAmount, "Неверное число"},
    };
    // Each case is inserted alone into the sample order, and only the start of its first error is
    // compared.
    for (const Case &k : cases) {
        QCborMap values = k.values;
        values.insert(str("id_Project"), id);
        const Applied a = apply(*c, k.provider, {insert(values)}, id);
        EXPECT_EQ(a.applied, 0) << k.what;
        EXPECT_TRUE(a.errors.value(0).startsWith(str(k.message))) << k.what << ": " << a.errors.value(0).toStdString();
    }
    // A row of another order.
    const qint64 other = sample(*c, 7002);
    // Moving an existing time row to another order by changing its id_Project is refused.
    QCborMap moved = rowMap(time(*c, id), 0);
    EXPECT_EQ(apply(*c, "dsTime", {update(moved, {{str("id_Project"), other}})}, id).errors.value(0),
              str("Строку нельзя перенести в другой заказ"));
    // A header without number, date or name.
    QCborMap noNumber = header(7003, at(1));
    noNumber.remove(str("PrjNum"));
    EXPECT_EQ(apply(*c, "dsPP", {insert(noNumber)}).errors.value(0), str("Не введен номер заказа"));
    QCborMap blankName = header(7003, at(1));
    blankName.insert(str("Name"), str("   "));
    EXPECT_EQ(apply(*c, "dsPP", {insert(blankName)}).errors.value(0), str("Не введено название заказа"));
    QCborMap noDate = header(7003, kNull);
    EXPECT_EQ(apply(*c, "dsPP", {insert(noDate)}).errors.value(0), str("Не введена дата"));
}

// Section lookups, line prices and the shape of the demo data.
TEST_P(OrdersTest, SectionsLinesAndDemoOrders)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // Inv_GetMN maps a section number to its manufacturing site: 23 to the forme section, 21 to
    // cutting, and an unknown 99 to null.
    EXPECT_EQ(callMethod(*c, "Inv_GetMN", {23}).result.toInteger(), manufact("Формный участок"));
    EXPECT_EQ(callMethod(*c, "Inv_GetMN", {21}).result.toInteger(), manufact("Участок резки"));
    EXPECT_TRUE(callMethod(*c, "Inv_GetMN", {99}).result.isNull());
    // INV_LinesPrice takes a section number and two slots that come back in args: 1 holds the line
    // of that section, 2 its hour price.
    const Reply price = callMethod(*c, "INV_LinesPrice", {2, kNull, kNull});
    ASSERT_TRUE(price.ok) << price.message.toStdString();
    EXPECT_EQ(price.args.at(1).toInteger(), idOf(str("SELECT id FROM production_lines WHERE section_no = 2")));
    EXPECT_DOUBLE_EQ(price.args.at(2).toDouble(), 2600);
    // For an unknown section the returned line is null.
    EXPECT_TRUE(callMethod(*c, "INV_LinesPrice", {9, kNull, kNull}).args.at(1).isNull());

    // Demo orders over five months, some approved, some with their fact sent on; an order's time
    // row prices are those of its date.
    EXPECT_GE(count(str("orders")), 30);
    EXPECT_GT(count(str("orders WHERE check_date IS NULL")), 0);
    EXPECT_GT(count(str("orders WHERE check_date_fact IS NOT NULL AND send_fact IS NULL")), 0);
    EXPECT_GT(count(str("orders WHERE send_fact IS NOT NULL")), 0);
    const qint64 oldest = idOf(str("SELECT id FROM orders ORDER BY prj_date LIMIT 1"));
    const Table t = time(*c, oldest);
    // The oldest order's printing row is priced at 2400, its date's price, not today's 2600.
    EXPECT_DOUBLE_EQ(t.at(t.find("Name", str("Печать тиража")), "TimePricePlan").toDouble(), 2400);
    EXPECT_GT(wares(*c, oldest).size(), 0);
    EXPECT_FALSE(wares(*c, oldest).at(0, "Amount").isNull());
}

VL_INSTANTIATE_BACKENDS(OrdersTest);

} // namespace
