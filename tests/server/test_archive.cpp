// The operations archive against the real server: the list of operations and goods lines of a
// period with both sides of transfers, the rights on the list, the extra value names of two
// businesses, deleting with its refusals and the stock after it, and the report keys.
#include "test_operations_support.h"

#include <QDateTime>

using namespace vl::test;

namespace {

// Gives January 2030 moments in UTC, matching dateOf; at(12, 23, 59, 59, 999) is the last
// millisecond of 12 January.
QCborValue at(int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QCborValue(QDateTime(QDate(2030, 1, day), QTime(hour, minute, second, ms), Qt::UTC));
}

class ArchiveTest : public OperationsTest {
protected:
    // Moves an operation to a day of January 2030, away from the demo operations.
    void dateOf(qint64 id, int day, int hour = 12)
    {
        // Writes the date straight into the table in milliseconds, so operations land on chosen
        // days whenever they were saved.
        direct().exec(str("UPDATE lc_opers SET date_local = ? WHERE id = ?"),
                      {vl::DateTime::fromParts(2030, 1, day, hour).ms, id});
    }
    Table list(RawClient &c, const QCborValue &business, const QCborValue &from, const QCborValue &to)
    {
        // @id_user is always 999, yet the results differ by the logged-in client, as the rights
        // test shows.
        return openTable(c, str("dsLcList"),
                         {{str("@RETURN_VALUE"), 0},
                          {str("@id_business"), business},
                          {str("@DateFrom"), from},
                          {str("@DateTo"), to},
                          {str("@id_user"), 999}});
    }
    // Rows of one operation, in the list's order.
    static QList<int> rowsOf(const Table &t, qint64 id)
    {
        // Indices come in ascending order, so an operation's rows keep the list's order; the list
        // is empty when the id is absent.
        QList<int> out;
        for (int i = 0; i < t.size(); ++i)
            if (t.at(i, "id_LC_Oper").toInteger() == id)
                out << i;
        return out;
    }
    Reply del(RawClient &c, const QCborValue &id) { return callMethod(c, "LC_OP_DEL", {id}); }
    // Accounts are looked up by name within business 1 only.
    qint64 account(const char *name)
    {
        return idOf(str("SELECT id FROM accounts WHERE name = ? AND business_id = 1"), {str(name)});
    }
};

TEST_P(ArchiveTest, ListsOperationsAndGoodsLinesOfThePeriod)
{
    // Each test starts the server itself after SetUp, with the default options.
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад"), tver = warehouse("Склад в Твери");
    const qint64 a = freshGoods("Товар А"), b = freshGoods("Товар Б");

    Header in = incoming();
    in.contract = str("Договор 7");
    in.strs[2] = str("Проект");
    // Two lines: Товар А, 2 boxes at 240, and Товар Б with a null measure, which the list shows in
    // the base measure.
    const qint64 purchase = save(*c, in, {{a, measure("кор"), 2, 240}, {b, kNull, 3, 10}});
    Header move;
    move.typeIn = false;
    move.warehouse = central;
    move.warehouseExt = tver;
    // A transfer out of the central warehouse with Tver as the other side; the list shows it from
    // both sides.
    const qint64 transfer = save(*c, move, {{a, measure("шт"), 5, 20}});
    Header fin;
    fin.kind = 2;
    fin.typeIn = false;
    fin.price = 150;
    // Kind 2 with Koeff -1 is the payment the list names Затрата.
    fin.koeff = -1;
    fin.acc = account("Касса офиса");
    fin.repr = repr("ООО «Торговый дом Волга»");
    const qint64 payment = save(*c, fin, {});
    const qint64 noLines = save(*c, incoming(), {});
    const qint64 later = save(*c, incoming(), {});
    ASSERT_GT(purchase, 0);
    ASSERT_GT(later, 0);
    dateOf(purchase, 10, 0); // exactly on the start of the period
    dateOf(transfer, 11);
    dateOf(payment, 12);
    direct().exec(str("UPDATE lc_opers SET date_local = ? WHERE id = ?"),
                  {vl::DateTime::fromParts(2030, 1, 12, 23, 59, 59, 999).ms, noLines}); // its last moment
    // A day after the period, so it must be left out.
    dateOf(later, 13, 0);

    // The period runs from 10 January 00:00 to the last millisecond of 12 January. Both ends are
    // included, as the purchase row and the noLines row show.
    const Table t = list(*c, kVector, at(10), at(12, 23, 59, 59, 999));
    ASSERT_TRUE(t.ok) << t.errorMessage.toStdString();
    QStringList expected{str("id_LC_Oper"),
                         str("OperVid"),
                         str("id_UserCreator"),
                         str("CreatorFIO"),
                         str("id_business"),
                         str("BusinessName"),
                         str("BusinessNum"),
                         str("DateLocal"),
                         str("Correct"),
                         str("OperTypeIn"),
                         str("Id_CurrencyOper"),
                         str("CurrencyOperName"),
                         str("CurrencyOperShortName"),
                         str("Id_CurrencySys"),
                         str("CurrencySysName"),
                         str("CurrencySysShortName"),
                         str("PriceOper"),
                         str("SummSys"),
                         str("id_Acc"),
                         str("id_Warehouse"),
                         str("id_Manufact"),
                         str("SrcName"),
                         str("id_Repr"),
                         str("id_Acc_Ext"),
                         str("id_Warehouse_Ext"),
                         str("id_Manufact_Ext"),
                         str("ReprName"),
                         str("id_DocType"),
                         str("Imp_PayBasic"),
                         str("AccInv_PayAssignment"),
                         str("Contract"),
                         str("CheckDate"),
                         str("OpComment")};
    // Dig1 to Dig15, then Str1 to Str15: 30 fields in that order between OpComment and Koeff.
    for (const char *prefix : {"Dig", "Str"})
        for (int i = 1; i <= 15; ++i)
            expected << str(prefix) + QString::number(i);
    expected << str("Koeff") << str("KoeffName") << str("is_Mirr") << str("id_FormalDistrib")
             << str("FormalDistribName") << str("id_FuncDistrib") << str("FuncDistribName") << str("SummOper")
             << str("TypeName") << str("id_ContrAgent") << str("ContrAgentName") << str("AmountOper")
             << str("AmountOper2") << str("id_Measure") << str("MeasureName") << str("ReprWHName") << str("id_Goods")
             << str("WareName") << str("ID_Main") << str("DateVized") << str("Vized") << str("Sended")
             << str("id_CAGroup");
    // Checks the names and the order of all fields at once.
    EXPECT_EQ(t.fields, expected);

    // Two goods lines, two sides of the transfer, one row each for the payment and the
    // operation without lines; nothing of the next day.
    EXPECT_EQ(t.size(), 6);
    // Rows follow the operation dates (10th, 11th, 12th, 12th 23:59), and the lines of one
    // operation stay together.
    QList<qint64> numbers;
    for (int i = 0; i < t.size(); ++i)
        numbers << t.at(i, "id_LC_Oper").toInteger();
    EXPECT_EQ(numbers, (QList<qint64>{purchase, purchase, transfer, transfer, payment, noLines}));

    const QList<int> p = rowsOf(t, purchase);
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(t.at(p[0], "WareName").toString(), str("Товар А"));
    EXPECT_EQ(t.at(p[0], "id_Goods").toInteger(), a);
    EXPECT_EQ(t.at(p[0], "MeasureName").toString(), str("кор"));
    EXPECT_DOUBLE_EQ(t.at(p[0], "AmountOper").toDouble(), 2);
    // AmountOper2 is in base units: 2 boxes show as 24, a factor of 12. SummOper is 2 × 240 = 480.
    EXPECT_DOUBLE_EQ(t.at(p[0], "AmountOper2").toDouble(), 24);
    EXPECT_DOUBLE_EQ(t.at(p[0], "PriceOper").toDouble(), 240);
    EXPECT_DOUBLE_EQ(t.at(p[0], "SummOper").toDouble(), 480);
    EXPECT_EQ(t.at(p[1], "MeasureName").toString(), str("шт")) << "a line without measure is in the base measure";
    EXPECT_EQ(t.at(p[1], "id_Measure").toInteger(), measure("шт"));
    // Header values repeat on each goods line of the operation.
    for (int row : p) {
        EXPECT_EQ(t.at(row, "OperVid").toInteger(), 1);
        EXPECT_EQ(t.at(row, "SrcName").toString(), str("Центральный склад"));
        EXPECT_EQ(t.at(row, "ReprName").toString(), str("ООО «Стройснаб»"));
        EXPECT_EQ(t.at(row, "ContrAgentName").toString(), str("ООО «Стройснаб»"));
        EXPECT_FALSE(t.at(row, "id_CAGroup").isUndefined());
        EXPECT_EQ(t.at(row, "TypeName").toString(), str("Приход"));
        EXPECT_EQ(t.at(row, "CreatorFIO").toString(), str("Петров Иван Сергеевич"));
        // BusinessNum comes as text.
        EXPECT_EQ(t.at(row, "BusinessNum").toString(), str("10"));
        EXPECT_EQ(t.at(row, "Contract").toString(), str("Договор 7"));
        EXPECT_EQ(t.at(row, "Str3").toString(), str("Проект"));
        EXPECT_EQ(t.at(row, "CurrencyOperShortName").toString(), str("руб"));
        EXPECT_EQ(t.at(row, "is_Mirr"), QCborValue(false));
        EXPECT_EQ(t.at(row, "Sended"), QCborValue(false));
        EXPECT_EQ(t.at(row, "Vized"), QCborValue(false));
        EXPECT_TRUE(t.at(row, "CheckDate").isNull());
        EXPECT_TRUE(t.at(row, "ID_Main").isNull());
        EXPECT_TRUE(t.at(row, "ReprWHName").isNull());
        // DateLocal is exactly the moment dateOf set, to the millisecond.
        EXPECT_EQ(t.at(row, "DateLocal").toDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"),
                  str("2030-01-10 00:00:00.000"));
    }

    // The transfer from its own side and from the other warehouse's.
    const QList<int> m = rowsOf(t, transfer);
    ASSERT_EQ(m.size(), 2);
    // The first row is the operation's own side. The second is its mirror, with the warehouses
    // swapped and the direction turned to incoming.
    EXPECT_EQ(t.at(m[0], "is_Mirr"), QCborValue(false));
    EXPECT_EQ(t.at(m[0], "TypeName").toString(), str("Расход"));
    EXPECT_EQ(t.at(m[0], "SrcName").toString(), str("Центральный склад"));
    EXPECT_EQ(t.at(m[0], "ReprName").toString(), str("Склад в Твери"));
    EXPECT_EQ(t.at(m[1], "is_Mirr"), QCborValue(true));
    EXPECT_EQ(t.at(m[1], "OperTypeIn"), QCborValue(true));
    EXPECT_EQ(t.at(m[1], "TypeName").toString(), str("Приход"));
    EXPECT_EQ(t.at(m[1], "id_Warehouse").toInteger(), tver);
    EXPECT_EQ(t.at(m[1], "id_Warehouse_Ext").toInteger(), central);
    EXPECT_EQ(t.at(m[1], "SrcName").toString(), str("Склад в Твери"));
    EXPECT_EQ(t.at(m[1], "ReprName").toString(), str("Центральный склад"));
    EXPECT_EQ(t.at(m[1], "WareName").toString(), str("Товар А"));
    // The mirror row has no counterparty.
    EXPECT_TRUE(t.at(m[1], "id_ContrAgent").isNull());

    // A payment: its own sum, no goods.
    const int f = rowsOf(t, payment).value(0, -1);
    ASSERT_GE(f, 0);
    // OperVid 2 marks the financial operation; its sum equals its price of 150, with no amount.
    EXPECT_EQ(t.at(f, "OperVid").toInteger(), 2);
    EXPECT_DOUBLE_EQ(t.at(f, "PriceOper").toDouble(), 150);
    EXPECT_DOUBLE_EQ(t.at(f, "SummOper").toDouble(), 150);
    EXPECT_EQ(t.at(f, "KoeffName").toString(), str("Затрата"));
    EXPECT_EQ(t.at(f, "SrcName").toString(), str("Касса офиса"));
    for (const char *name : {"id_Goods", "WareName", "AmountOper", "AmountOper2", "id_Measure", "MeasureName"})
        EXPECT_TRUE(t.at(f, name).isNull()) << name;
    // A warehouse operation without lines has no sum yet.
    const int e = rowsOf(t, noLines).value(0, -1);
    ASSERT_GE(e, 0);
    // With no line, SummOper stays null rather than 0.
    EXPECT_TRUE(t.at(e, "SummOper").isNull());
    EXPECT_TRUE(t.at(e, "WareName").isNull());

    // Open ends, an empty period, no business.
    EXPECT_EQ(list(*c, kVector, at(13), kNull).size(), 1);
    // A start after the end gives an empty result, not an error.
    EXPECT_EQ(list(*c, kVector, at(12), at(11)).size(), 0);
    // A null business gives no rows and no error.
    const Table none = list(*c, kNull, at(1), at(31));
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.size(), 0);
    // A text that is no date makes the open fail with code failed.
    EXPECT_EQ(list(*c, kVector, str("вчера"), at(31)).errorCode, str("failed"));
    // The demo operations of the last months are there too.
    EXPECT_GT(list(*c, kVector, kNull, kNull).size(), 100);
}

TEST_P(ArchiveTest, ListNeedsTheArchiveRightAndShowsOnlyKindsWithARight)
{
    startServer();
    // stock holds rights 7 and 1, clerk holds 1 and 2. The clerk is refused below, so right 7 is
    // what opens the list.
    addUser(str("stock"), {7, 1});
    addUser(str("clerk"), {1, 2});
    // 200 days back from now, to take in the demo operations of recent months.
    const QCborValue from = QCborValue(QDateTime::currentDateTimeUtc().addDays(-200));
    auto s = loggedIn(str("stock"));
    const Table t = list(*s, kVector, from, kNull);
    ASSERT_TRUE(t.ok) << t.errorMessage.toStdString();
    ASSERT_GT(t.size(), 0);
    QSet<qint64> kinds;
    for (int i = 0; i < t.size(); ++i)
        kinds.insert(t.at(i, "OperVid").toInteger());
    EXPECT_TRUE(kinds.contains(1));
    // Under right 1, both kind 1 and kind 201 are listed; kinds 2 and 4 are not.
    EXPECT_TRUE(kinds.contains(201));
    EXPECT_FALSE(kinds.contains(2)) << "financial operations need right 2";
    EXPECT_FALSE(kinds.contains(4));
    auto m = loggedIn(str("manager"));
    QSet<qint64> all;
    const Table full = list(*m, kVector, from, kNull);
    for (int i = 0; i < full.size(); ++i)
        all.insert(full.at(i, "OperVid").toInteger());
    EXPECT_TRUE(all.contains(2));

    auto k = loggedIn(str("clerk"));
    EXPECT_EQ(list(*k, kVector, from, kNull).errorCode, str("access-denied"));
    auto r = loggedIn(str("restricted"));
    // The restricted user sees Vector and is refused for Meridian.
    EXPECT_TRUE(list(*r, kVector, from, kNull).ok);
    EXPECT_EQ(list(*r, kMeridian, from, kNull).errorCode, str("access-denied"));
}

TEST_P(ArchiveTest, ExtraValueNamesOfTwoBusinesses)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // Opens the extra value names of one business as the given client.
    const auto dict = [&](RawClient &client, const QCborValue &business) {
        return openTable(client, str("dsExtDataDict"), {{str("@id_business"), business}});
    };
    const Table first = dict(*c, kVector);
    ASSERT_TRUE(first.ok) << first.errorMessage.toStdString();
    EXPECT_EQ(first.fields, (QStringList{str("id_Oper_ExtDataNames"), str("id_business"), str("Type"), str("NumPrm"),
                                         str("ParName"), str("Visible")}));
    const Table second = dict(*c, kMeridian);
    const auto slot = [](const Table &t, int type, int num) {
        for (int i = 0; i < t.size(); ++i)
            if (t.at(i, "Type").toInteger() == type && t.at(i, "NumPrm").toInteger() == num)
                return i;
        return -1;
    };
    // Slot type 2, number 3 is looked up in each business separately; in Vector it is named
    // Проект.
    const int project = slot(first, 2, 3), customer = slot(second, 2, 3);
    ASSERT_GE(project, 0);
    ASSERT_GE(customer, 0);
    EXPECT_EQ(first.at(project, "ParName").toString(), str("Проект"));
    EXPECT_EQ(first.at(project, "Visible"), QCborValue(true));
    EXPECT_EQ(first.at(project, "id_business").toInteger(), kVector);
    EXPECT_EQ(second.at(customer, "Visible"), QCborValue(false)) << "the other business hides the same slot";
    EXPECT_EQ(second.at(customer, "id_business").toInteger(), kMeridian);
    // If slot returns -1, the row read is empty and the comparison fails.
    EXPECT_EQ(first.at(slot(first, 1, 2), "Visible"), QCborValue(false));

    // A null business gives no names.
    EXPECT_EQ(dict(*c, kNull).size(), 0);
    auto r = loggedIn(str("restricted"));
    // The restricted user gets the same count of names for Vector.
    EXPECT_EQ(dict(*r, kVector).size(), first.size());
    EXPECT_EQ(dict(*r, kMeridian).errorCode, str("access-denied"));
}

TEST_P(ArchiveTest, DeleteRefusalsAndTheStockAfterwards)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад");
    const qint64 buyer = repr("ООО «Торговый дом Волга»");
    const qint64 a = freshGoods("Товар А");
    // After these saves: 30 in, 4 sold and 6 shipped against the reserve of 10. So amount is 30 -
    // 4 - 6 = 20, and 10 - 6 = 4 of the reserve is left.
    const qint64 purchase = save(*c, incoming(), {{a, measure("шт"), 30, 10}});
    Header out = incoming();
    out.typeIn = false;
    out.repr = buyer;
    const qint64 sale = save(*c, out, {{a, measure("шт"), 4, 15}});
    Header reserve = out;
    reserve.kind = 201;
    const qint64 held = save(*c, reserve, {{a, measure("шт"), 10, 15}});
    Header ship = out;
    ship.operExt = held;
    const qint64 shipment = save(*c, ship, {{a, measure("шт"), 6, 15}});
    ASSERT_GT(shipment, 0);
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 20);
    EXPECT_DOUBLE_EQ(stock(central, a).left, 4);

    // Two more sales of 1 each. One gets a visa, and one is marked sent directly in the table.
    const qint64 approved = save(*c, out, {{a, measure("шт"), 1, 15}});
    ASSERT_TRUE(callMethod(*c, "LC_OP_OperSetCheckDate", {approved}).ok);
    const qint64 sent = save(*c, out, {{a, measure("шт"), 1, 15}});
    direct().exec(str("UPDATE lc_opers SET sended = 1 WHERE id = ?"), {sent});
    // cashier holds rights 7 and 2 but not 1, so deleting the purchase is denied.
    addUser(str("cashier"), {7, 2});
    auto k = loggedIn(str("cashier"));

    struct Refusal {
        const char *what;
        RawClient *client;
        QCborValue id;
        const char *code;
        QString message;
    };
    // Each case gives the client, the id, the expected code and, where set, the exact message; an
    // empty message skips the text check.
    const Refusal refusals[] = {
        {"with a visa", c.get(), approved, "failed",
         str("Операция %1 завизирована: удалить ее нельзя. Сначала снимите визу.").arg(approved)},
        {"sent", c.get(), sent, "failed", str("Операция %1 уже передана: удалить ее нельзя").arg(sent)},
        {"a reserve with a shipment", c.get(), held, "failed",
         str("Операцию %1 удалить нельзя: на нее ссылаются операции %2").arg(held).arg(shipment)},
        {"without the kind's right", k.get(), purchase, "access-denied", QString()},
        {"unknown", c.get(), 999999, "failed", str("Операция 999999 не найдена")},
        {"not a number", c.get(), str("x"), "failed", QString()},
    };
    for (const Refusal &r : refusals) {
        const Reply reply = del(*r.client, r.id);
        EXPECT_EQ(reply.errorCode, str(r.code)) << r.what;
        if (!r.message.isEmpty()) {
            EXPECT_EQ(reply.message, r.message) << r.what;
        }
    }
    // Nor does the visa of a sent operation move, whatever the client asks.
    EXPECT_EQ(callMethod(*c, "LC_OP_OperSetCheckDate", {sent}).errorCode, str("failed"));
    // All four refused operations still exist.
    EXPECT_EQ(count(str("lc_opers WHERE id IN (")
                    + QStringList{QString::number(approved), QString::number(sent), QString::number(held),
                                  QString::number(purchase)}
                          .join(u',')
                    + str(")")),
              4);
    // 30 - 4 - 6 - 1 - 1 = 18; both later sales still count.
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 18);

    // Deleting the shipment gives the reserve its quantity back, the sale its goods.
    const Reply ok = del(*c, shipment);
    ASSERT_TRUE(ok.ok) << ok.message.toStdString();
    EXPECT_EQ(ok.result, QCborValue(true));
    // Without the shipment of 6, amount is 18 + 6 = 24, and the reserve's left goes back to its
    // full 10.
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 24);
    EXPECT_DOUBLE_EQ(stock(central, a).left, 10);
    ASSERT_TRUE(del(*c, held).ok);
    ASSERT_TRUE(del(*c, sale).ok);
    // Deleting the reserve leaves the amount alone; deleting the sale of 4 gives 24 + 4 = 28, with
    // nothing reserved.
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 28);
    EXPECT_DOUBLE_EQ(stock(central, a).reserved, 0);
    // The sale's lines and goods moves go with it, and its record no longer opens.
    EXPECT_EQ(count(str("lc_oper_wares WHERE oper_id = ") + QString::number(sale)), 0);
    EXPECT_EQ(count(str("ware_moves WHERE oper_id = ") + QString::number(sale)), 0);
    EXPECT_EQ(record(*c, sale).size(), 0);

    // Inside the client's transaction a delete is undone with it.
    ASSERT_TRUE(callMethod(*c, "BeginTruns").ok);
    ASSERT_TRUE(del(*c, purchase).ok);
    ASSERT_TRUE(callMethod(*c, "RollbackTrans").ok);
    // After the rollback the purchase exists again, and the stock stays 28.
    EXPECT_EQ(record(*c, purchase).size(), 1);
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 28);
}

TEST_P(ArchiveTest, ReportKeysAndCategoryPaths)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 first = save(*c, incoming(), {});
    const qint64 second = save(*c, incoming(), {});
    ASSERT_GT(second, 0);
    // second is marked sent directly, to show that a sent operation still takes a report key.
    direct().exec(str("UPDATE lc_opers SET sended = 1 WHERE id = ?"), {second});
    dateOf(first, 20);
    dateOf(second, 20);

    // Rows of a report file, as "Загрузить отчет" sends them: (id_Oper, id_LC_Oper).
    EXPECT_EQ(callMethod(*c, "ExpSetID", {5001, first}).result, QCborValue(true));
    EXPECT_TRUE(callMethod(*c, "ExpSetID", {5002, second}).ok) << "a sent operation takes its key";
    EXPECT_TRUE(callMethod(*c, "ExpSetID", {5002, second}).ok) << "the same report again";
    // 20 to 21 January holds only these two, both moved to the 20th.
    const Table t = list(*c, kVector, at(20), at(21));
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t.at(rowsOf(t, first).value(0), "ID_Main").toInteger(), 5001);
    EXPECT_EQ(t.at(rowsOf(t, second).value(0), "ID_Main").toInteger(), 5002);

    // A null key, an unknown operation or a key that is no number fails.
    EXPECT_EQ(callMethod(*c, "ExpSetID", {kNull, first}).errorCode, str("failed"));
    EXPECT_EQ(callMethod(*c, "ExpSetID", {5003, 999999}).errorCode, str("failed"));
    EXPECT_EQ(callMethod(*c, "ExpSetID", {str("ключ"), first}).errorCode, str("failed"));
    addUser(str("cashier"), {7, 2});
    auto k = loggedIn(str("cashier"));
    // Without right 1 the key cannot be set, and the stored key stays 5001.
    EXPECT_EQ(callMethod(*k, "ExpSetID", {5009, first}).errorCode, str("access-denied"));
    EXPECT_EQ(idOf(str("SELECT id_main FROM lc_opers WHERE id = ?"), {first}), 5001);

    // The category text that the export writes for goods: the path, outermost first.
    const QString insertCategory = str("INSERT INTO goods_categories (business_id, parent_id, name, name_key) "
                                       "VALUES (1, ?, ?, ?) RETURNING id");
    // root first, then leaf under it, both in business 1, each with its lower-case name as key.
    const qint64 root =
        direct().insertId(insertCategory, {vl::Value::null(), str("Стройматериалы"), str("стройматериалы")});
    const qint64 leaf = direct().insertId(insertCategory, {root, str("Цемент"), str("цемент")});
    const qint64 goods = freshGoods("Цемент М500"), loose = freshGoods("Без категории");
    direct().exec(str("UPDATE goods SET category_id = ? WHERE id = ?"), {leaf, goods});
    // The path joins names outermost first with a backslash. Goods without a category give an
    // empty text, and an unknown id fails.
    EXPECT_EQ(callMethod(*c, "GetWateCtg", {goods}).result.toString(), str("Стройматериалы\\Цемент"));
    EXPECT_EQ(callMethod(*c, "GetWateCtg", {loose}).result.toString(), QString());
    EXPECT_EQ(callMethod(*c, "GetWateCtg", {999999}).errorCode, str("failed"));
    // The restricted user is refused the goods of the other business.
    EXPECT_EQ(callMethod(*loggedIn(str("restricted")), "GetWateCtg", {freshGoods("Чужой", kMeridian)}).errorCode,
              str("access-denied"));
}

} // namespace

// Runs every ArchiveTest once per backend.
VL_INSTANTIATE_BACKENDS(ArchiveTest);
