// The operation record and its goods lines against the real server: the client's save sequence,
// reading back, edits, rollback of a failed save, the visa, rights and the rules the server keeps
// whatever the client sends.
#include "test_operations_support.h"

#include <QDateTime>

using namespace vl::test;

namespace {

// An empty subclass of OperationsTest, so that the parameterised tests below get their own suite
// name; they run only through the instantiation at the end of the namespace.
class OperationsRecordTest : public OperationsTest {};

// Saves a new incoming warehouse operation with three lines as the manager, then reads back the
// header, the lines and the stock, checking which values the server fills in itself and which it
// takes from the client.
TEST_P(OperationsRecordTest, NewWarehouseOperationWithThreeLines)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // The manager's id comes straight from the users table, so the creator check below compares
    // against the database and not against anything the session or the client reports.
    const qint64 manager = idOf(str("SELECT id FROM users WHERE login_key = 'manager'"));
    const qint64 central = warehouse("Центральный склад");
    // Each line gets its own goods, so each stock figure below can be traced to exactly one line.
    const qint64 a = freshGoods("Товар А"), b = freshGoods("Товар Б"), d = freshGoods("Товар В");

    // A new operation opens empty: the fields, no row.
    const Table blank = record(*c, -1);
    // Streaming errorMessage puts the server's reason into the failure output if the blank record
    // cannot be opened.
    ASSERT_TRUE(blank.ok) << blank.errorMessage.toStdString();
    EXPECT_EQ(blank.size(), 0);
    // The count of 87 and the first and last names fix the column layout of the record. Adding,
    // removing or reordering a field on the server breaks these three checks.
    EXPECT_EQ(blank.fields.size(), 87);
    EXPECT_EQ(blank.fields.first(), str("id_LC_Oper"));
    EXPECT_EQ(blank.fields.last(), str("ContrAgentName"));
    // Asking for the lines of id -1 must still return the full list of line fields, with no rows.
    const Table noLines = lines(*c, -1);
    EXPECT_EQ(noLines.fields,
              (QStringList{str("id_LC_OperWare"), str("id_LC_Oper"), str("AmountOper"), str("id_Measure"),
                           str("PriceOper"), str("SummSys"), str("id_Goods"), str("MeasureName"), str("RealKoef"),
                           str("AmountOperBaseMS"), str("WareName"), str("WareID_Main")}));
    EXPECT_EQ(noLines.size(), 0);

    Header h = incoming();
    h.user = 999; // the server takes the session's user, whatever the client says
    h.comment = str(" a ");
    h.payBasic = str("   "); // blanks only: stored as nothing
    h.contract = str("Договор № 5");
    // Slot 0 of digs is read back as Dig1, and slot 2 of strs as Str3. Dig2 is left unset and must
    // come back null.
    h.digs[0] = 5.5;
    h.strs[2] = str("Бюджет"); // the slots the business names: Число 1, Строка 3, Дата 1
    // The date is given in UTC. The raw date1 column is later compared with
    // DateTime::fromParts(2026, 3, 15, 10).ms, so the slot is stored as a millisecond value.
    h.dates[0] = QCborValue(QDateTime(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC));
    // The lower bound is taken a minute early, and both sides are later formatted to whole
    // seconds. Small clock differences or sub-second precision therefore cannot fail the DateLocal
    // check. The fixed-width format also makes a string comparison order the same way as time.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    // One line in boxes of 12: the factor comes from the goods, not from the client's RealKoef.
    const qint64 id = save(*c, h, {{a, measure("шт"), 10, 100}, {b, measure("кор"), 2, 240}, {d, kNull, 0, 50}});
    ASSERT_GT(id, 0);

    const Table r = record(*c, id);
    // Exactly one row must come back for the saved id; errorMessage is shown if none does.
    ASSERT_EQ(r.size(), 1) << r.errorMessage.toStdString();
    EXPECT_EQ(r.at(0, "id_LC_Oper").toInteger(), id);
    EXPECT_EQ(r.at(0, "OperVid").toInteger(), 1);
    EXPECT_EQ(r.at(0, "OperVidName").toString(), str("Складская операция"));
    EXPECT_EQ(r.at(0, "id_UserCreator").toInteger(), manager);
    EXPECT_EQ(r.at(0, "CreatorFIO").toString(), str("Петров Иван Сергеевич"));
    const QDateTime entered = r.at(0, "DateLocal").toDateTime();
    // Chronological order here relies on the fixed-width string form and the minute of slack taken
    // before the save.
    EXPECT_GE(entered.toString(u"yyyy-MM-ddTHH:mm:ss"), before.toString(u"yyyy-MM-ddTHH:mm:ss"));
    EXPECT_EQ(r.at(0, "id_business").toInteger(), kVector);
    EXPECT_EQ(r.at(0, "BusinessName").toString(), str("ООО «Вектор»"));
    EXPECT_EQ(r.at(0, "BusinessNum").toString(), str("10"));
    EXPECT_EQ(r.at(0, "OperTypeIn"), QCborValue(true));
    EXPECT_EQ(r.at(0, "TypeName").toString(), str("Приход"));
    EXPECT_EQ(r.at(0, "OperTypeSIGN").toInteger(), 1);
    EXPECT_EQ(r.at(0, "Correct"), QCborValue(false));
    EXPECT_EQ(r.at(0, "id_Warehouse").toInteger(), central);
    // No account is expected, because a warehouse operation refuses one (see the header rules
    // test).
    EXPECT_TRUE(r.at(0, "id_Acc").isNull());
    EXPECT_EQ(r.at(0, "SrcName").toString(), str("Центральный склад"));
    EXPECT_EQ(r.at(0, "id_Warehouse_Group").toInteger(),
              idOf(str("SELECT group_id FROM warehouses WHERE id = ?"), {central}));
    EXPECT_EQ(r.at(0, "ReprName").toString(), str("ООО «Стройснаб»"));
    EXPECT_EQ(r.at(0, "ContrAgentName").toString(), str("ООО «Стройснаб»"));
    EXPECT_EQ(r.at(0, "CurrencyOperShortName").toString(), str("руб"));
    EXPECT_EQ(r.at(0, "Id_CurrencyBsn").toInteger(), 1);
    // The header price stays null, while SummOper is the total of the lines: 1000 + 480 + 50 =
    // 1530.
    EXPECT_TRUE(r.at(0, "PriceOper").isNull());
    EXPECT_DOUBLE_EQ(r.at(0, "SummOper").toDouble(), 10 * 100 + 2 * 240 + 50);
    EXPECT_EQ(r.at(0, "HasViza"), QCborValue(false));
    EXPECT_TRUE(r.at(0, "CheckDate").isNull());
    // The spaces around the comment are kept, while the blanks-only basis below comes back null.
    // Only an all-blank text is turned into nothing; other text is not trimmed.
    EXPECT_EQ(r.at(0, "OpComment").toString(), str(" a "));
    EXPECT_TRUE(r.at(0, "Imp_PayBasic").isNull());
    EXPECT_EQ(r.at(0, "Contract").toString(), str("Договор № 5"));
    EXPECT_EQ(r.at(0, "KoeffName").toString(), str("Расчет с контрагентом"));
    EXPECT_DOUBLE_EQ(r.at(0, "Dig1").toDouble(), 5.5);
    EXPECT_EQ(r.at(0, "Str3").toString(), str("Бюджет"));
    EXPECT_TRUE(r.at(0, "Dig2").isNull());
    EXPECT_EQ(r.at(0, "is_Mirr"), QCborValue(false));
    EXPECT_TRUE(r.at(0, "id_LC_Oper_Ext").isNull());
    // idOf is used here to read a raw column value: the stored date1 must equal the millisecond
    // value of 15 March 2026, 10:00.
    EXPECT_EQ(idOf(str("SELECT date1 FROM lc_opers WHERE id = ?"), {id}), vl::DateTime::fromParts(2026, 3, 15, 10).ms);

    const Table l = lines(*c, id);
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l.at(0, "id_LC_Oper").toInteger(), id);
    EXPECT_EQ(l.texts("WareName"), (QStringList{str("Товар А"), str("Товар Б"), str("Товар В")}));
    // The line saved without a measure comes back with an empty MeasureName rather than a name.
    EXPECT_EQ(l.texts("MeasureName"), (QStringList{str("шт"), str("кор"), QString()}));
    // The box line gets factor 12 whatever the client sent. Two boxes give 2 × 12 = 24 base units,
    // while PriceOper stays 240 per box.
    EXPECT_DOUBLE_EQ(l.at(1, "RealKoef").toDouble(), 12);
    EXPECT_DOUBLE_EQ(l.at(1, "AmountOperBaseMS").toDouble(), 24);
    EXPECT_DOUBLE_EQ(l.at(1, "PriceOper").toDouble(), 240);

    // The stock pane shows what came in, in base units.
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 10);
    // Stock is kept in base units: 24 pieces of b, worth 2 × 240 = 480.
    EXPECT_DOUBLE_EQ(stock(central, b).amount, 24);
    EXPECT_DOUBLE_EQ(stock(central, b).sum, 480);
    const Table pane = openTable(*c, str("dsPriceList_G"), {{str("@id_Goods"), b}});
    ASSERT_EQ(pane.size(), 1);
    EXPECT_DOUBLE_EQ(pane.at(0, "TotalAmount").toDouble(), 24);
    // The pane's price is per base unit: 480 / 24 = 20.
    EXPECT_DOUBLE_EQ(pane.at(0, "Price").toDouble(), 20);
    // A line without quantity adds its sum to the value, not to the quantity.
    EXPECT_DOUBLE_EQ(stock(central, d).amount, 0);
    EXPECT_DOUBLE_EQ(stock(central, d).sum, 50);
}

TEST_P(OperationsRecordTest, EditChangesHeaderAndLines)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад");
    const qint64 a = freshGoods("Товар А"), b = freshGoods("Товар Б"), d = freshGoods("Товар В");
    Header h = incoming();
    h.digs[0] = 1;
    h.strs[0] = str("было");
    const qint64 id = save(*c, h, {{a, measure("шт"), 10, 100}, {b, measure("шт"), 5, 10}});
    ASSERT_GT(id, 0);
    const Table loaded = lines(*c, id);
    ASSERT_EQ(loaded.size(), 2);
    // row(i) rebuilds a loaded line as a map from field name to value, the form the change list
    // takes as the original row. row(1) is reused after its line is deleted, to provoke a
    // stale-row refusal.
    const auto row = [&](int i) {
        QCborMap m;
        for (int k = 0; k < loaded.fields.size(); ++k)
            m.insert(loaded.fields[k], loaded.rows[i].at(k));
        return m;
    };

    // BeginTruns and CommitTrans bracket the header edit and the line changes, as in the client's
    // save sequence. The spelling is that of the server method.
    ASSERT_TRUE(callMethod(*c, "BeginTruns").ok);
    h.comment = str("исправлено");
    h.strs[0] = kNull; // cleared; Dig1 left Empty keeps its value
    // A successful edit answers result 1.
    const Reply e = edit(*c, id, h);
    ASSERT_TRUE(e.ok) << e.message.toStdString();
    EXPECT_EQ(e.result.toInteger(), 1);
    // One batch holds three changes: row 0's quantity becomes 7, row 1 is deleted, and a new line
    // of d with one box at 120 is inserted. All three must be reported as applied.
    const QCborMap applied =
        applyLines(*c,
                   {RawClient::change(str("update"), row(0), {{str("AmountOper"), 7}}),
                    RawClient::change(str("delete"), row(1), {}), insertLine(id, d, measure("кор"), 1, 120)},
                   0, id);
    // On failure, the whole reply is printed in diagnostic notation so that the per-change errors
    // are visible.
    EXPECT_EQ(applied.value(str("applied")).toInteger(), 3) << QCborValue(applied).toDiagnosticNotation().toStdString();
    ASSERT_TRUE(callMethod(*c, "CommitTrans").ok);

    const Table r = record(*c, id);
    EXPECT_EQ(r.at(0, "OpComment").toString(), str("исправлено"));
    EXPECT_DOUBLE_EQ(r.at(0, "Dig1").toDouble(), 1);
    EXPECT_TRUE(r.at(0, "Str1").isNull());
    const Table after = lines(*c, id);
    EXPECT_EQ(after.texts("WareName"), (QStringList{str("Товар А"), str("Товар В")}));
    EXPECT_DOUBLE_EQ(after.at(0, "AmountOper").toDouble(), 7);
    // Seven pieces at price 100 leave stock of 7 worth 700.
    EXPECT_DOUBLE_EQ(stock(central, a).amount, 7);
    EXPECT_DOUBLE_EQ(stock(central, a).sum, 700);
    EXPECT_DOUBLE_EQ(stock(central, b).amount, 0) << "the deleted line takes its stock along";
    // Beyond a zero amount, no ware_stock row at all may remain for the deleted goods.
    EXPECT_EQ(count(str("ware_stock WHERE goods_id = ") + QString::number(b)), 0);
    // One box of d counts as 12 base units, as with the boxes in the first test.
    EXPECT_DOUBLE_EQ(stock(central, d).amount, 12);

    // Turned round to outgoing, the same lines leave the warehouse.
    h.typeIn = false;
    // Only the header is edited here, yet the existing lines are re-signed: a's 7 pieces turn into
    // −7.
    ASSERT_TRUE(edit(*c, id, h).ok);
    EXPECT_DOUBLE_EQ(stock(central, a).amount, -7);

    // An update of a line that is not there any more, or that names another operation, is refused.
    const QCborMap gone = applyLines(*c, {RawClient::change(str("update"), row(1), {{str("AmountOper"), 1}})}, -1, id);
    EXPECT_EQ(gone.value(str("errors")).toArray().at(0).toMap().value(str("message")).toString(),
              str("Запись была изменена или удалена другим пользователем"));
    // A copy of a real line that claims another operation's id: the delete against this operation
    // applies nothing.
    QCborMap moved = row(0);
    moved.insert(str("id_LC_Oper"), id + 1000);
    EXPECT_EQ(applyLines(*c, {RawClient::change(str("delete"), moved, {})}, -1, id).value(str("applied")).toInteger(),
              0);
}

// The editor drops the goods when the own object moves to another business; so does the server.
TEST_P(OperationsRecordTest, MovingToAnotherBusinessDropsTheLines)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 a = freshGoods("Товар А");
    const qint64 id = save(*c, incoming(), {{a, measure("шт"), 3, 1}});
    ASSERT_GT(id, 0);
    // A header built from scratch names only Meridian's business, warehouse and representative.
    // The edit must drop the Vector goods line and return its stock at Vector's central warehouse
    // to 0.
    Header h;
    h.business = kMeridian;
    h.warehouse = warehouse("Центральный склад", kMeridian);
    h.repr = repr("ООО «Уралкабель»", kMeridian);
    const Reply e = edit(*c, id, h);
    ASSERT_TRUE(e.ok) << e.message.toStdString();
    EXPECT_EQ(lines(*c, id).size(), 0);
    EXPECT_DOUBLE_EQ(stock(warehouse("Центральный склад"), a).amount, 0);
    EXPECT_EQ(record(*c, id).at(0, "BusinessName").toString(), str("ООО «Меридиан»"));
}

// A new operation and its lines are saved inside one transaction. One bad line makes the batch
// fail, and after RollbackTrans neither the operation, its stock nor any movement is left.
TEST_P(OperationsRecordTest, FailedLineSaveRollsBackTheNewOperation)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад");
    const qint64 a = freshGoods("Товар А");
    const qint64 foreign = freshGoods("Чужой товар", kMeridian);
    // The operation count before the save, compared again after the rollback to show that the
    // added row is gone.
    const qint64 opers = count(str("lc_opers"));

    ASSERT_TRUE(callMethod(*c, "BeginTruns").ok);
    const Reply r = add(*c, incoming());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QCborMap applied = applyLines(
        *c, {insertLine(r.result, a, measure("шт"), 5, 1), insertLine(r.result, foreign, measure("шт"), 1, 1)});
    // applied is 0 although the first line alone is valid. Only the foreign line is reported, with
    // its position 1 in the batch as index.
    EXPECT_EQ(applied.value(str("applied")).toInteger(), 0);
    const QCborArray errors = applied.value(str("errors")).toArray();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).toMap().value(str("index")).toInteger(), 1);
    EXPECT_EQ(errors.at(0).toMap().value(str("message")).toString(), str("Товар относится к другому бизнесу"));
    ASSERT_TRUE(callMethod(*c, "RollbackTrans").ok);

    EXPECT_EQ(count(str("lc_opers")), opers);
    EXPECT_EQ(record(*c, r.result).size(), 0);
    EXPECT_EQ(stock(central, a).amount, 0);
    EXPECT_EQ(count(str("ware_moves WHERE goods_id = ") + QString::number(a)), 0);
}

// Lines that break a rule are refused one by one, with nothing of them stored.
TEST_P(OperationsRecordTest, LineRulesWhateverTheClientSends)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 a = freshGoods("Товар А");
    const qint64 foreign = freshGoods("Чужой товар", kMeridian);
    const qint64 id = save(*c, incoming(), {});
    ASSERT_GT(id, 0);
    // The lowest id of a kind-2 operation in business 1, used to show that lines are refused on an
    // operation kind without goods.
    const qint64 fin = idOf(str("SELECT MIN(id) FROM lc_opers WHERE oper_vid = 2 AND business_id = 1"));

    const struct {
        const char *what;
        QCborMap change;
        const char *message;
    } cases[] = {
        {"goods of another business", insertLine(id, foreign, measure("шт"), 1, 1),
         "Товар относится к другому бизнесу"},
        {"measure the goods do not have", insertLine(id, a, measure("кг"), 1, 1),
         "Единица измерения не относится к товару"},
        {"no goods", insertLine(id, -1, kNull, 1, 1), "Не выбран товар"},
        {"unknown goods", insertLine(id, 99999999, kNull, 1, 1), "Товар не найден (99999999)"},
        {"quantity as text", insertLine(id, a, kNull, str("12"), 1), "Неверное число в поле \"Кол-во\": 12"},
        {"price not a number", insertLine(id, a, kNull, 1, qQNaN()), "Неверное число в поле \"Цена\": nan"},
        {"quantity out of range", insertLine(id, a, kNull, 1e300, 1), "Неверное число в поле \"Кол-во\": 1e+300"},
        {"a Boolean quantity", insertLine(id, a, kNull, true, 1), "Неверное число в поле \"Кол-во\": True"},
        {"a financial operation", insertLine(fin, a, kNull, 1, 1), "У операции этого вида нет списка товаров"},
        {"no such operation", insertLine(99999999, a, kNull, 1, 1), "Операция 99999999 не найдена"},
    };
    // Each case is sent alone and must report no applied change and its exact message. The counts
    // afterwards show that no line and no movement of a was stored.
    for (const auto &t : cases) {
        const QCborMap applied = applyLines(*c, {t.change}, -1, id);
        EXPECT_EQ(applied.value(str("applied")).toInteger(), 0) << t.what;
        EXPECT_EQ(applied.value(str("errors")).toArray().at(0).toMap().value(str("message")).toString(), str(t.message))
            << t.what;
    }
    EXPECT_EQ(count(str("lc_oper_wares WHERE oper_id = ") + QString::number(id)), 0);
    EXPECT_EQ(count(str("ware_moves WHERE goods_id = ") + QString::number(a)), 0);
}

// A line whose goods have no measure to offer is kept without one, counted in the base measure.
TEST_P(OperationsRecordTest, ALineWithoutAMeasureIsStored)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 a = freshGoods("Товар без единицы");
    const qint64 id = save(*c, incoming(), {});
    ASSERT_GT(id, 0);
    // An omitted measure is unassigned: the same as an explicit Null.
    QCborMap omitted = lineValues(id, a, kNull, 1, 2.5);
    omitted.remove(str("id_Measure"));
    const QCborMap applied =
        applyLines(*c, {insertLine(id, a, kNull, 4, 2.5), RawClient::change(str("insert"), {}, omitted)}, 0, id);
    EXPECT_EQ(applied.value(str("applied")).toInteger(), 2);
    EXPECT_TRUE(applied.value(str("errors")).toArray().isEmpty());
    // Both lines are stored with no measure and a factor of 1, that is, counted in the base
    // measure.
    EXPECT_EQ(
        count(str("lc_oper_wares WHERE measure_id IS NULL AND real_koef = 1 AND oper_id = ") + QString::number(id)), 2);
}

// Header rules: each refused with its message, nothing stored.
TEST_P(OperationsRecordTest, HeaderRulesWhateverTheClientSends)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад"), tver = warehouse("Склад в Твери");
    const qint64 meridianWh = warehouse("Центральный склад", kMeridian);
    const qint64 opers = count(str("lc_opers"));
    // The lowest formal distribution id of business 2, used to show that a distribution of another
    // business is refused.
    const qint64 formalOfMeridian = idOf(str("SELECT MIN(id) FROM formal_distribs WHERE business_id = 2"));

    // with() starts from the valid incoming() header and applies one change, so each case breaks
    // exactly the rule it names.
    const auto with = [&](auto change) {
        Header h = incoming();
        change(h);
        return h;
    };
    const struct {
        const char *what;
        Header h;
        const char *message;
    } cases[] = {
        {"two own objects",
         with([&](Header &h) { h.manufact = idOf(str("SELECT MIN(id) FROM manufactures WHERE business_id = 1")); }),
         "У операции может быть только один свой объект"},
        {"two other objects", with([&](Header &h) { h.warehouseExt = tver; }),
         "У операции может быть только один чужой объект"},
        {"the same warehouse twice", with([&](Header &h) {
             // The representative is cleared so that the own warehouse, named again, is the only
             // other object.
             h.repr = kNull;
             h.warehouseExt = central;
         }),
         "Свой и чужой объект операции совпадают"},
        {"a warehouse of another business", with([&](Header &h) { h.warehouse = meridianWh; }),
         "Объект \"Склад\" относится к другому бизнесу"},
        {"no own object", with([&](Header &h) { h.warehouse = kNull; }), "Не введен склад"},
        {"no other object", with([&](Header &h) { h.repr = kNull; }), "Не введен получатель"},
        {"an account in a warehouse operation", with([&](Header &h) {
             // The representative is cleared so that the account is the only other object.
             h.repr = kNull;
             h.accExt = idOf(str("SELECT MIN(id) FROM accounts WHERE business_id = 1"));
         }),
         "В складской операции не может быть счета"},
        {"unknown currency", with([&](Header &h) { h.currency = 999; }), "Не найдена валюта \"Валюта\""},
        {"a sum as text", with([&](Header &h) {
             // The kind is switched to 1 so that the set-off sum and its currency are checked,
             // with the sum given as text.
             h.kind = 1;
             h.summSys = str("5");
             h.currencySys = 2;
         }),
         "Неверное число в поле \"Зачетная сумма\": 5"},
        {"an unknown essence", with([&](Header &h) { h.koeff = 5; }), "Неверное значение \"Суть операции\": 5"},
        {"a distribution of another business", with([&](Header &h) {
             // koeff -1 is used so that a formal distribution is accepted at all; the one given
             // belongs to Meridian.
             h.koeff = -1;
             h.formal = formalOfMeridian;
         }),
         "Значение \"Формальное распределение\" не найдено в списке бизнеса"},
        {"an unknown kind", with([&](Header &h) { h.kind = 7; }), "Неверный вид операции: 7"},
        {"no business", with([&](Header &h) { h.business = kNull; }), "Не выбран бизнес"},
        {"an id that is not a number", with([&](Header &h) { h.repr = str("first"); }),
         "Неверное значение \"Представитель\": first"},
        {"a link to something not a reserve",
         with([&](Header &h) { h.operExt = idOf(str("SELECT MIN(id) FROM lc_opers WHERE oper_vid = 1")); }),
         "Резерв для отгрузки не найден"},
        {"a text of 1001 characters", with([&](Header &h) { h.comment = QString(1001, u'я'); }),
         "Поле \"Комментарий\" длиннее 1000 символов"},
        {"a date slot that is no date", with([&](Header &h) { h.dates[0] = str("2026-01-01"); }),
         "Неверная дата в поле \"Дата 1\": 2026-01-01"},
    };
    // Each header must be refused with code "failed" and its exact message. The unchanged
    // operation count below shows that none of them was stored.
    for (const auto &t : cases) {
        const Reply r = add(*c, t.h);
        EXPECT_EQ(r.errorCode, str("failed")) << t.what;
        EXPECT_EQ(r.message, str(t.message)) << t.what;
    }
    EXPECT_EQ(count(str("lc_opers")), opers);

    // An edit keeps the kind, and a shipment cannot link to itself.
    const qint64 id = save(*c, incoming(), {});
    Header reserve = incoming();
    reserve.kind = 201;
    // Editing an incoming operation with kind 201 is refused: the kind is fixed once saved.
    EXPECT_EQ(edit(*c, id, reserve).message, str("Вид операции изменить нельзя"));
    // held is a saved outgoing kind-201 operation. Linking it to itself as its reserve is refused
    // as an unknown reserve.
    const qint64 held = save(*c, with([](Header &h) {
        h.kind = 201;
        h.typeIn = false;
    }),
                             {});
    Header self = incoming();
    self.kind = 201;
    self.typeIn = false;
    self.operExt = held;
    EXPECT_EQ(edit(*c, held, self).message, str("Резерв для отгрузки не найден"));
    EXPECT_EQ(edit(*c, 99999999, incoming()).message, str("Операция 99999999 не найдена"));
}

TEST_P(OperationsRecordTest, VisaAndItsRefusals)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 a = freshGoods("Товар А");
    const qint64 id = save(*c, incoming(), {{a, measure("шт"), 1, 1}});
    ASSERT_GT(id, 0);

    // Setting the visa answers true, and the record then shows HasViza and a valid CheckDate.
    const Reply set = callMethod(*c, "LC_OP_OperSetCheckDate", {id});
    ASSERT_TRUE(set.ok) << set.message.toStdString();
    EXPECT_EQ(set.result, QCborValue(true));
    const Table r = record(*c, id);
    EXPECT_EQ(r.at(0, "HasViza"), QCborValue(true));
    const QDateTime visa = r.at(0, "CheckDate").toDateTime();
    EXPECT_TRUE(visa.isValid());
    // A second visa also answers true but must leave the earlier CheckDate unchanged.
    EXPECT_EQ(callMethod(*c, "LC_OP_OperSetCheckDate", {id}).result, QCborValue(true))
        << "a second visa changes nothing";
    EXPECT_EQ(record(*c, id).at(0, "CheckDate").toDateTime(), visa);

    // With a visa the operation and its lines stay as they are.
    const QString visaed =
        QStringLiteral("Операция %1 завизирована: изменить ее нельзя. Сначала снимите визу.").arg(id);
    EXPECT_EQ(edit(*c, id, incoming()).message, visaed);
    const QCborMap refused = applyLines(*c, {insertLine(id, a, kNull, 1, 1)}, -1, id);
    EXPECT_EQ(refused.value(str("errors")).toArray().at(0).toMap().value(str("message")).toString(), visaed);
    // A copy of it is a new operation and needs no visa of its own.
    EXPECT_GT(save(*c, incoming(), {{a, measure("шт"), 1, 1}}), id);

    // Removing the visa nulls CheckDate and makes the operation editable again.
    EXPECT_EQ(callMethod(*c, "LC_OP_OperDelCheckDate", {id}).result, QCborValue(true));
    EXPECT_TRUE(record(*c, id).at(0, "CheckDate").isNull());
    EXPECT_TRUE(edit(*c, id, incoming()).ok);

    // Once sent, the visa stays as it is: neither set nor removed.
    direct().exec(str("UPDATE lc_opers SET sended = 1 WHERE id = ?"), {id});
    const QString sent = QStringLiteral("Операция %1 уже передана: визу изменить нельзя").arg(id);
    EXPECT_EQ(callMethod(*c, "LC_OP_OperSetCheckDate", {id}).message, sent);
    // check_date is set directly so that there is a visa to remove. Its removal is refused, and
    // CheckDate stays non-null.
    direct().exec(str("UPDATE lc_opers SET check_date = 1 WHERE id = ?"), {id});
    EXPECT_EQ(callMethod(*c, "LC_OP_OperDelCheckDate", {id}).message, sent);
    EXPECT_FALSE(record(*c, id).at(0, "CheckDate").isNull());
    EXPECT_EQ(callMethod(*c, "LC_OP_OperSetCheckDate", {99999999}).message, str("Операция 99999999 не найдена"));
}

TEST_P(OperationsRecordTest, RightsOnTheServer)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 a = freshGoods("Товар А");
    const qint64 id = save(*c, incoming(), {{a, measure("шт"), 1, 1}});
    ASSERT_GT(id, 0);
    // The single saved line as a field-name map, used as the original row of a delete.
    const QCborMap line = [&] {
        const Table l = lines(*c, id);
        QCborMap m;
        for (int k = 0; k < l.fields.size(); ++k)
            m.insert(l.fields[k], l.rows[0].at(k));
        return m;
    }();

    // The archive right reads, but does not write.
    addUser(str("reader"), {7});
    auto r = loggedIn(str("reader"));
    EXPECT_EQ(record(*r, id).size(), 1);
    EXPECT_EQ(lines(*r, id).size(), 1);
    EXPECT_EQ(add(*r, incoming()).errorCode, str("access-denied"));
    EXPECT_EQ(add(*r, incoming()).message, str("У вас нет прав на операцию \"Складские операции\""));
    EXPECT_EQ(edit(*r, id, incoming()).errorCode, str("access-denied"));
    EXPECT_EQ(callMethod(*r, "LC_OP_OperSetCheckDate", {id}).errorCode, str("access-denied"));
    EXPECT_EQ(RawClient::errorCode(applyLines(*r, {RawClient::change(str("delete"), line, {})}, -1, id)),
              str("access-denied"));

    // Another kind's right neither reads nor writes warehouse operations.
    addUser(str("accountant"), {2});
    auto f = loggedIn(str("accountant"));
    EXPECT_EQ(record(*f, id).errorCode, str("access-denied"));
    EXPECT_EQ(lines(*f, id).errorCode, str("access-denied"));
    EXPECT_EQ(add(*f, incoming()).errorCode, str("access-denied"));

    // A right in one business only.
    const qint64 other = addUser(str("other"), {});
    vl::server::grantRight(direct(), other, 1, kMeridian);
    auto o = loggedIn(str("other"));
    EXPECT_EQ(record(*o, id).errorCode, str("access-denied"));
    EXPECT_EQ(add(*o, incoming()).errorCode, str("access-denied"));
    EXPECT_EQ(lines(*o, id).errorCode, str("access-denied"));

    // A restricted user posts only to the accounts of his groups.
    auto p = loggedIn(str("restricted"));
    // A kind-2 outgoing header with price 100. The restricted user is refused the office cash
    // account but may post to the bank account, and SummOper reads back as 100.
    Header fin;
    fin.kind = 2;
    fin.typeIn = false;
    fin.price = 100;
    fin.repr = repr("ООО «Торговый дом Волга»");
    fin.acc = idOf(str("SELECT id FROM accounts WHERE name = 'Касса офиса' AND business_id = 1"));
    EXPECT_EQ(add(*p, fin).message, str("Объект \"Счет\" вам недоступен"));
    fin.acc = idOf(str("SELECT id FROM accounts WHERE name = 'Р/с в ПАО «Северный банк»' AND business_id = 1"));
    const Reply ok = add(*p, fin);
    EXPECT_TRUE(ok.ok) << ok.message.toStdString();
    EXPECT_EQ(record(*p, ok.result).at(0, "SummOper").toDouble(), 100);
}

// Currencies of the editors and the distribution lists.
TEST_P(OperationsRecordTest, CurrenciesAndDistributions)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // EUR is changed directly: it is taken out of fast access and given unit 100 and rate 250. So
    // the fast list must leave it out, and the full list must report these values.
    direct().exec(str("UPDATE currencies SET fast_access = 0, unit_value = 100, rate = 250 WHERE iso_code = 'EUR'"));
    const Table fast =
        openTable(*c, str("dsCur2"), {{str("@FastAccess"), true}, {str("@AvForPay"), true}, {str("@id_Bsn"), kVector}});
    ASSERT_TRUE(fast.ok) << fast.errorMessage.toStdString();
    EXPECT_EQ(fast.fields, (QStringList{str("Id_Currency"), str("Name"), str("ShortName"), str("ISOCode"),
                                        str("NumberCode"), str("FastAccess"), str("Value"), str("Rate"),
                                        str("AvForPay"), str("Base"), str("LastUpdated")}));
    // Only the rouble and USD remain in fast access. The rouble is the base currency, and
    // LastUpdated comes back as 8 bytes.
    EXPECT_EQ(fast.texts("ShortName"), (QStringList{str("руб"), str("USD")}));
    EXPECT_EQ(fast.at(0, "Base"), QCborValue(true));
    EXPECT_EQ(fast.at(0, "LastUpdated").toByteArray().size(), 8);
    const Table all = openTable(*c, str("dsCur2"),
                                {{str("@FastAccess"), kNull}, {str("@AvForPay"), true}, {str("@id_Bsn"), kVector}});
    // With FastAccess null the filter is dropped and all three currencies are listed.
    ASSERT_EQ(all.size(), 3);
    const int eur = all.find("ShortName", str("EUR"));
    EXPECT_EQ(all.at(eur, "Value").toInteger(), 100);
    EXPECT_DOUBLE_EQ(all.at(eur, "Rate").toDouble(), 250);

    // CurByID takes an id and three slots. On success it answers 1, with the name in slot 1 and
    // the ISO code in slot 2. An unknown or null id answers 0.
    const Reply byId = callMethod(*c, "CurByID", {all.at(eur, "Id_Currency"), kNull, kNull, kNull});
    EXPECT_EQ(byId.result.toInteger(), 1);
    EXPECT_EQ(byId.args.at(1).toString(), str("Евро"));
    EXPECT_EQ(byId.args.at(2).toString(), str("EUR"));
    EXPECT_EQ(callMethod(*c, "CurByID", {999, kNull, kNull, kNull}).result.toInteger(), 0);
    EXPECT_EQ(callMethod(*c, "CurByID", {kNull, kNull, kNull, kNull}).result.toInteger(), 0);

    const Table formal = openTable(*c, str("dsFormal"), {{str("@id_Bsn"), kVector}});
    EXPECT_EQ(formal.fields, (QStringList{str("id_FormalDistrib"), str("Name")}));
    EXPECT_EQ(formal.size(), 3);
    // Vector has four entries in dsFunc; an id of -1 gives none.
    EXPECT_EQ(openTable(*c, str("dsFunc"), {{str("@id_Bsn"), kVector}}).size(), 4);
    EXPECT_EQ(openTable(*c, str("dsFunc"), {{str("@id_Bsn"), -1}}).size(), 0);

    // A distribution chosen with an essence other than settlement is kept, and read back with its name.
    Header h;
    h.kind = 2;
    h.acc = idOf(str("SELECT MIN(id) FROM accounts WHERE business_id = 1"));
    h.repr = repr("ООО «Стройснаб»");
    h.price = 50;
    h.koeff = -1;
    h.formal = formal.at(0, "id_FormalDistrib");
    const Reply saved = add(*c, h);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    const Table r = record(*c, saved.result);
    // koeff -1 reads back as the essence Затрата, with the chosen distribution's name.
    EXPECT_EQ(r.at(0, "KoeffName").toString(), str("Затрата"));
    EXPECT_EQ(r.at(0, "FormalDistribName").toString(), formal.at(0, "Name").toString());
    // With settlement both distributions are dropped.
    h.koeff = 0;
    ASSERT_TRUE(edit(*c, saved.result.toInteger(), h).ok);
    EXPECT_TRUE(record(*c, saved.result).at(0, "id_FormalDistrib").isNull());
}

// The TEST_P bodies above run only for the parameter values this macro supplies.
VL_INSTANTIATE_BACKENDS(OperationsRecordTest);

} // namespace
