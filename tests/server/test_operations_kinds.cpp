// Financial, offset and empty operations, and the extra values of operations, against the real
// server on both databases.
#include "test_operations_support.h"

#include <QThread>

namespace vl::test {
namespace {

// Fixture for the financial (kind 2), offset (kind 4) and empty operation tests. It adds header
// builders and readers of the dsExtData and dsEmptyOper providers to the shared operations
// fixture.
class OperationKindsTest : public OperationsTest {
protected:
    // Resolves an account id by its name within one business, the first business by default,
    // through a parameterised query. An unknown name gives whatever idOf returns for no row.
    qint64 account(const char *name, qint64 business = kVector)
    {
        return idOf(str("SELECT id FROM accounts WHERE name = ? AND business_id = ?"), {str(name), business});
    }
    // Takes the lowest account id of the business. That account is a valid own object for a
    // financial operation, and an own object the server must refuse on an offset.
    qint64 firstAccount(qint64 business = kVector)
    {
        return idOf(str("SELECT MIN(id) FROM accounts WHERE business_id = ?"), {business});
    }
    // Money paid from the first account of the first business to ООО «Стройснаб».
    Header financial()
    {
        Header h;
        // Kind 2 with typeIn false reads back as "Финансовая операция" with the type name
        // "Расход".
        h.kind = 2;
        h.typeIn = false;
        h.price = 1250.5;
        h.acc = firstAccount();
        h.repr = repr("ООО «Стройснаб»");
        return h;
    }
    Header offset()
    {
        Header h;
        // An offset has no own object, only the representative as the other side, and it is
        // incoming. Later cases show that giving it an account, another currency or a cost
        // coefficient is refused.
        h.kind = 4;
        h.typeIn = true;
        h.price = 300;
        h.repr = repr("ООО «Стройснаб»");
        return h;
    }
    // The eight values of LC_OP_EmptyAdd (user, OperTypeIn, id_DocType, Contract, OpComment,
    // business, Imp_PayBasic, AccInv_PayAssignment).
    static QCborArray emptyArgs(const QCborValue &comment, const QCborValue &business = kVector,
                                const QCborValue &contract = kNull)
    {
        // The user is fixed at 1 and Imp_PayBasic at a fixed text. Contract defaults to Null so
        // only the comment and the business vary between cases.
        return {1, true, kNull, contract, comment, business, str("Накладная 1"), kNull};
    }
    Table extData(RawClient &c, const QCborValue &id, const QCborValue &business = kNull)
    {
        // A Null business asks for the slots of the operation's own business. A given business
        // lists that business's slots instead, which is what an editor moving the operation needs.
        // With id -1 it lists them with no values.
        return openTable(c, str("dsExtData"), {{str("@id_LC_Oper"), id}, {str("@id_business"), business}});
    }
    Table empty(RawClient &c, const QCborValue &id)
    {
        // Gives one row for an empty operation, and no rows for an operation of another kind or
        // for an unknown id.
        return openTable(c, str("dsEmptyOper"), {{str("@id_LC_Oper"), id}});
    }
    // The value of one slot in a dsExtData result; Undefined when the business has no such slot.
    static QCborValue slotValue(const Table &t, int type, int slot)
    {
        // Scans every row for the pair (Type, NumPrm). Type 1 reads DigVal, 2 reads StrVal and 3
        // reads DateVal. For example, slotValue(t, 2, 3) returns the StrVal of the row with Type 2
        // and NumPrm 3, which holds h.strs[2], since the header arrays are zero-based and the
        // slots one-based.
        for (int i = 0; i < t.size(); ++i) {
            if (t.at(i, "Type").toInteger() == type && t.at(i, "NumPrm").toInteger() == slot)
                return t.at(i, type == 1 ? "DigVal" : type == 2 ? "StrVal" : "DateVal");
        }
        // A default QCborValue is Undefined, unlike the Null of a named but empty slot. The tests
        // rely on that difference to tell "not named" from "empty".
        return {};
    }
    static const QCborValue &dueDate()
    {
        // A function-local static built once, at midnight UTC, so each comparison after a round
        // trip uses the very same date.
        static const QCborValue d(QDateTime(QDate(2026, 4, 30), QTime(0, 0), Qt::UTC));
        return d;
    }
};

// Each kind is written, read back, changed, copied and corrected as the editors do it.
TEST_P(OperationKindsTest, FinancialAndOffsetRoundTrip)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 other = account("Касса офиса");

    Header fin = financial();
    // Koeff -1 reads back as "Затрата"; currencySys and summSys come back as SummSys.
    fin.koeff = -1;
    fin.formal = idOf(str("SELECT MIN(id) FROM formal_distribs WHERE business_id = 1"));
    fin.currencySys = 2;
    fin.summSys = 14.2;
    // Slot Number 1, Text 3 and Date 1 get values. Text 1 is left unset and must read back as
    // Null.
    fin.digs[0] = 99.5;
    fin.strs[2] = str("Выставка");
    fin.dates[0] = dueDate();
    const qint64 finId = save(*c, fin, {});
    ASSERT_GT(finId, 0);
    Table r = record(*c, finId);
    EXPECT_EQ(r.at(0, "OperVid").toInteger(), 2);
    EXPECT_EQ(r.at(0, "OperVidName").toString(), str("Финансовая операция"));
    EXPECT_DOUBLE_EQ(r.at(0, "PriceOper").toDouble(), 1250.5);
    EXPECT_DOUBLE_EQ(r.at(0, "SummOper").toDouble(), 1250.5);
    EXPECT_DOUBLE_EQ(r.at(0, "SummSys").toDouble(), 14.2);
    EXPECT_EQ(r.at(0, "TypeName").toString(), str("Расход"));
    EXPECT_EQ(r.at(0, "KoeffName").toString(), str("Затрата"));
    EXPECT_EQ(r.at(0, "ContrAgentName").toString(), str("ООО «Стройснаб»"));
    const Table values = extData(*c, finId);
    ASSERT_TRUE(values.ok) << values.errorMessage.toStdString();
    // The whole column list is compared in order, so adding or reordering a dsExtData field breaks
    // this check.
    EXPECT_EQ(values.fields, (QStringList{str("Type"), str("NumPrm"), str("ParName"), str("Visible"), str("DigVal"),
                                          str("StrVal"), str("DateVal"), str("id_Oper_ExtData"), str("id_LC_Oper")}));
    EXPECT_EQ(values.size(), 5) << "one row per slot the business names";
    EXPECT_DOUBLE_EQ(slotValue(values, 1, 1).toDouble(), 99.5);
    EXPECT_EQ(slotValue(values, 2, 3).toString(), str("Выставка"));
    EXPECT_EQ(slotValue(values, 3, 1).toDateTime(), dueDate().toDateTime());
    EXPECT_TRUE(slotValue(values, 2, 1).isNull());

    // An edit between two own accounts with the change of one extra value; the mirror side
    // reads the other account as its own.
    fin.repr = kNull;
    // Clearing repr and naming a second own account makes the operation a transfer between own
    // accounts. The mirror record then shows the other account as its own, with the direction
    // turned to incoming.
    fin.accExt = other;
    fin.price = 2000;
    // QCborValue() is Undefined, meaning "leave as it is". kNull on strs[2] below means "clear",
    // so after the edit Number 1 still holds 99.5 while Text 3 is Null.
    for (QCborValue &v : fin.digs)
        v = QCborValue();
    fin.strs[2] = kNull;
    const Reply changed = edit(*c, finId, fin);
    ASSERT_TRUE(changed.ok) << changed.message.toStdString();
    // The third argument asks for the mirror side of the record.
    r = record(*c, finId, true);
    EXPECT_EQ(r.at(0, "id_Acc").toInteger(), other);
    EXPECT_EQ(r.at(0, "is_Mirr"), QCborValue(true));
    EXPECT_EQ(r.at(0, "OperTypeIn"), QCborValue(true));
    const Table edited = extData(*c, finId);
    EXPECT_DOUBLE_EQ(slotValue(edited, 1, 1).toDouble(), 99.5) << "a slot left Empty keeps its value";
    EXPECT_TRUE(slotValue(edited, 2, 3).isNull());

    Header off = offset();
    off.strs[0] = str("Статья 5");
    const qint64 offId = save(*c, off, {});
    ASSERT_GT(offId, 0);
    r = record(*c, offId);
    EXPECT_EQ(r.at(0, "OperVidName").toString(), str("Взаимозачет"));
    // Kind 4 stores no own account, and the sum 300 comes back as SummOper.
    EXPECT_TRUE(r.at(0, "id_Acc").isNull());
    EXPECT_DOUBLE_EQ(r.at(0, "SummOper").toDouble(), 300);
    EXPECT_EQ(slotValue(extData(*c, offId), 2, 1).toString(), str("Статья 5"));

    // A copy and a correction are new operations with the same values.
    off.correct = true;
    const qint64 correction = save(*c, off, {});
    ASSERT_GT(correction, offId);
    EXPECT_EQ(record(*c, correction).at(0, "Correct"), QCborValue(true));
    EXPECT_EQ(slotValue(extData(*c, correction), 2, 1).toString(), str("Статья 5"));
    EXPECT_EQ(record(*c, offId).at(0, "Correct"), QCborValue(false));
}

// Whatever the client sends, each kind keeps its shape; a refusal stores nothing.
TEST_P(OperationKindsTest, InvariantsOfTheKinds)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 central = warehouse("Центральный склад");
    const qint64 opers = count(str("lc_opers"));
    // Each builder starts from a valid header and applies one change, so each case differs from an
    // accepted operation in a single field.
    const auto fin = [&](auto change) {
        Header h = financial();
        change(h);
        return h;
    };
    const auto off = [&](auto change) {
        Header h = offset();
        change(h);
        return h;
    };
    // Each row pairs a label for the failure output with the exact message the server must return.
    // The slot messages number slots from 1, so digs[2] is "Число 3", and a value of the wrong
    // CBOR type is refused rather than converted.
    const struct {
        const char *what;
        Header h;
        const char *message;
    } cases[] = {
        {"financial without its account", fin([](Header &h) { h.acc = kNull; }), "Не введен счет"},
        {"financial without the other side", fin([](Header &h) { h.repr = kNull; }), "Не введен получатель"},
        {"financial with a warehouse as the other side", fin([&](Header &h) {
             // A warehouse does not count as the other side of a financial operation, so the
             // refusal is the same as for a missing payee.
             h.repr = kNull;
             h.warehouseExt = central;
         }),
         "Не введен получатель"},
        {"financial from a warehouse", fin([&](Header &h) {
             // Likewise, a warehouse is not an own object here, so the message is the one for a
             // missing account.
             h.acc = kNull;
             h.warehouse = central;
         }),
         "Не введен счет"},
        {"financial with two other sides", fin([&](Header &h) { h.accExt = account("Касса офиса"); }),
         "У операции может быть только один чужой объект"},
        {"offset with an own object", off([&](Header &h) { h.acc = firstAccount(); }),
         "У взаимозачета нет своего объекта"},
        {"offset without a representative", off([](Header &h) { h.repr = kNull; }), "Не выбран представитель"},
        {"offset with an account as the other side", off([&](Header &h) {
             // An account in the other-side slot does not stand for the representative an offset
             // needs.
             h.repr = kNull;
             h.accExt = firstAccount();
         }),
         "Не выбран представитель"},
        {"offset without a sum", off([](Header &h) { h.price = kNull; }), "Не введена сумма взаимозачета"},
        {"offset without a currency", off([](Header &h) { h.currency = kNull; }), "Не выбрана валюта расчета"},
        {"offset in another currency", off([](Header &h) {
             // Any settlement currency other than the offset's own is refused, even with a sum
             // given.
             h.currencySys = 2;
             h.summSys = 5;
         }),
         "Взаимозачет не засчитывается в другой валюте"},
        {"offset as an expense", off([](Header &h) { h.koeff = -1; }),
         "Суть взаимозачета - только расчет с контрагентом"},
        {"a number in a slot the business does not name", fin([](Header &h) { h.digs[2] = 1; }),
         "Дополнительный параметр \"Число 3\" не определен в бизнесе операции"},
        {"a text in the other business's slot", fin([](Header &h) { h.strs[1] = str("Отдел"); }),
         "Дополнительный параметр \"Строка 2\" не определен в бизнесе операции"},
        {"a text in a number slot", fin([](Header &h) { h.digs[0] = str("12"); }),
         "Неверное число в поле \"Число 1\": 12"},
        {"a number in a text slot", fin([](Header &h) { h.strs[0] = 12; }),
         "Неверное значение в поле \"Строка 1\": 12"},
        {"a number in a date slot", fin([](Header &h) { h.dates[0] = 46000; }),
         "Неверная дата в поле \"Дата 1\": 46000"},
        {"a text of 101 characters", fin([](Header &h) { h.strs[0] = QString(101, u'ж'); }),
         "Поле \"Строка 1\" длиннее 100 символов"},
    };
    // Uses add, which returns the reply instead of asserting an id. Both the error code and the
    // text are checked per case.
    for (const auto &t : cases) {
        const Reply r = add(*c, t.h);
        EXPECT_EQ(r.errorCode, str("failed")) << t.what;
        EXPECT_EQ(r.message, str(t.message)) << t.what;
    }
    // No direction at all: Null, not false.
    QCborArray noDirection = offset().args();
    noDirection[3] = kNull;
    EXPECT_EQ(callMethod(*c, "LC_OP_OperAdd_v2", noDirection).message, str("Не выбран тип операции"));
    EXPECT_EQ(count(str("lc_opers")), opers);

    // An edit keeps the shape too.
    const qint64 id = save(*c, offset(), {});
    ASSERT_GT(id, 0);
    // The edit is refused with the same message as the add, and the stored price stays 300.
    EXPECT_EQ(edit(*c, id, off([](Header &h) { h.price = kNull; })).message, str("Не введена сумма взаимозачета"));
    EXPECT_DOUBLE_EQ(record(*c, id).at(0, "PriceOper").toDouble(), 300);
}

// Moving an operation to another business drops the values of slots that business does not name.
TEST_P(OperationKindsTest, ExtraValuesFollowTheBusiness)
{
    startServer();
    auto c = loggedIn(str("manager"));
    Header h = offset();
    h.strs[0] = str("Статья");   // named only by the first business
    h.strs[2] = str("Проект А"); // named by both
    const qint64 id = save(*c, h, {});
    ASSERT_GT(id, 0);
    // Moving to the second business needs a representative of that business. Both texts are set to
    // Undefined so the client changes neither; dropping Text 1 is left to the server.
    h.business = kMeridian;
    h.repr = repr("ООО «Уралкабель»", kMeridian);
    h.strs[0] = QCborValue();
    h.strs[2] = QCborValue();
    const Reply moved = edit(*c, id, h);
    ASSERT_TRUE(moved.ok) << moved.message.toStdString();
    // Read directly from the table, not through the server, so the stored str1 column itself must
    // be cleared, not just hidden by the provider.
    EXPECT_TRUE(direct().scalar(str("SELECT str1 FROM lc_opers WHERE id = ?"), {id}).isNull());
    const Table values = extData(*c, id);
    EXPECT_EQ(slotValue(values, 2, 3).toString(), str("Проект А"));
    EXPECT_TRUE(slotValue(values, 2, 1).isUndefined()) << "the second business has no such slot";
    EXPECT_EQ(values.at(0, "id_LC_Oper").toInteger(), id);
    // An editor moving it back asks for the first business's slots with the values held.
    const Table back = extData(*c, id, kVector);
    EXPECT_EQ(back.size(), 5);
    EXPECT_EQ(slotValue(back, 2, 3).toString(), str("Проект А"));
    EXPECT_TRUE(slotValue(back, 2, 1).isNull());

    // A new operation gets the business's list with no values; an unknown one gets nothing.
    const Table fresh = extData(*c, -1, kMeridian);
    ASSERT_EQ(fresh.size(), 4);
    for (int i = 0; i < fresh.size(); ++i) {
        EXPECT_TRUE(fresh.at(i, "DigVal").isNull() && fresh.at(i, "StrVal").isNull()
                    && fresh.at(i, "DateVal").isNull());
        EXPECT_EQ(fresh.at(i, "id_LC_Oper").toInteger(), -1);
    }
    // An unknown id and a new operation without a business both give an empty list.
    EXPECT_EQ(extData(*c, 99999999).size(), 0);
    EXPECT_EQ(extData(*c, -1, kNull).size(), 0);
}

// The values go with their operation: a failure later in the same transaction takes both back.
TEST_P(OperationKindsTest, ExtraValuesRollBackWithTheirOperation)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // Goods of the second business, so the apply below refuses the line (applied 0) after the
    // operation and its values were added in the open transaction.
    const qint64 foreign = freshGoods("Чужой товар", kMeridian);
    const qint64 opers = count(str("lc_opers"));
    Header h = incoming();
    h.digs[0] = 7;
    h.strs[0] = str("Статья");
    h.dates[0] = dueDate();
    ASSERT_TRUE(callMethod(*c, "BeginTruns").ok);
    const Reply added = add(*c, h);
    ASSERT_TRUE(added.ok) << added.message.toStdString();
    // Before any commit, the same session already reads the date it wrote.
    EXPECT_EQ(slotValue(extData(*c, added.result), 3, 1).toDateTime(), dueDate().toDateTime())
        << "the session sees its own values";
    const QCborMap applied = applyLines(*c, {insertLine(added.result, foreign, measure("шт"), 1, 1)});
    EXPECT_EQ(applied.value(str("applied")).toInteger(), 0);
    ASSERT_TRUE(callMethod(*c, "RollbackTrans").ok);
    EXPECT_EQ(count(str("lc_opers")), opers);
    EXPECT_EQ(extData(*c, added.result).size(), 0);
    // The extra values live in the operation row's own columns, such as str1. Once the row is
    // rolled back, no trace of 'Статья' may remain.
    EXPECT_EQ(count(str("lc_opers WHERE str1 = 'Статья'")), 0);
}

TEST_P(OperationKindsTest, EmptyOperations)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // The creator is looked up directly, to compare with id_UserCreator.
    const qint64 manager = idOf(str("SELECT id FROM users WHERE login = 'manager'"));
    // The description keeps its surrounding blanks, while a contract of blanks only is stored as
    // Null.
    const Reply added = callMethod(*c, "LC_OP_EmptyAdd", emptyArgs(str(" Инвентаризация "), kVector, str("   ")));
    ASSERT_TRUE(added.ok) << added.message.toStdString();
    const qint64 id = added.result.toInteger();
    Table r = empty(*c, id);
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    EXPECT_EQ(r.fields, (QStringList{str("id_LC_Oper"), str("OperVid"), str("id_UserCreator"), str("CreatorFIO"),
                                     str("DateLocal"), str("OperTypeIn"), str("id_DocType"), str("DocTypeName"),
                                     str("Contract"), str("OpComment"), str("id_business"), str("BusinessName"),
                                     str("Imp_PayBasic"), str("AccInv_PayAssignment")}));
    ASSERT_EQ(r.size(), 1);
    // OperVid 0 marks an empty operation, read back as "Пустая операция".
    EXPECT_EQ(r.at(0, "OperVid").toInteger(), 0);
    EXPECT_EQ(r.at(0, "id_UserCreator").toInteger(), manager);
    EXPECT_EQ(r.at(0, "OperTypeIn"), QCborValue(true));
    EXPECT_EQ(r.at(0, "OpComment").toString(), str(" Инвентаризация ")) << "texts as typed";
    EXPECT_TRUE(r.at(0, "Contract").isNull()) << "blanks only are nothing";
    EXPECT_EQ(r.at(0, "BusinessName").toString(), str("ООО «Вектор»"));
    EXPECT_TRUE(r.at(0, "DateLocal").isDateTime());
    EXPECT_EQ(record(*c, id).at(0, "OperVidName").toString(), str("Пустая операция"));

    // Edited into the other business; the date and creator stay.
    const Reply edited = callMethod(
        *c, "LC_OP_EmptyEdit", {id, 999, kNull, str("Приказ 3"), str("Пересчет"), kMeridian, kNull, str("Счет 5")});
    ASSERT_TRUE(edited.ok) << edited.message.toStdString();
    // The edit reports 1 as its result. DateLocal is compared with the row read before the edit to
    // show it is not reset.
    EXPECT_EQ(edited.result.toInteger(), 1);
    const Table e = empty(*c, id);
    EXPECT_EQ(e.at(0, "BusinessName").toString(), str("ООО «Меридиан»"));
    EXPECT_EQ(e.at(0, "Contract").toString(), str("Приказ 3"));
    EXPECT_EQ(e.at(0, "AccInv_PayAssignment").toString(), str("Счет 5"));
    EXPECT_TRUE(e.at(0, "Imp_PayBasic").isNull());
    EXPECT_EQ(e.at(0, "DateLocal"), r.at(0, "DateLocal"));
    EXPECT_EQ(e.at(0, "id_UserCreator").toInteger(), manager);

    // Refusals, nothing stored.
    const qint64 opers = count(str("lc_opers"));
    // An existing financial operation, used to check that LC_OP_EmptyEdit refuses other kinds.
    const qint64 fin = idOf(str("SELECT MIN(id) FROM lc_opers WHERE oper_vid = 2"));
    // A blank-only description is refused like a missing one, the limit is 1000 characters, and a
    // business id unknown to the server gets its own message. A null message marks the case whose
    // text contains the operation id and is built in the loop.
    const struct {
        const char *what, *method;
        QCborArray args;
        const char *message;
    } cases[] = {
        {"no description", "LC_OP_EmptyAdd", emptyArgs(str("  ")), "Не введено описание"},
        {"no business", "LC_OP_EmptyAdd", emptyArgs(str("Описание"), kNull), "Не выбран бизнес"},
        {"an unknown business", "LC_OP_EmptyAdd", emptyArgs(str("Описание"), 999), "Бизнес не найден"},
        {"a description too long", "LC_OP_EmptyAdd", emptyArgs(QString(1001, u'я')),
         "Поле \"Описание операции\" длиннее 1000 символов"},
        {"another kind edited as empty",
         "LC_OP_EmptyEdit",
         {fin, 1, kNull, kNull, str("Описание"), kVector, kNull, kNull},
         nullptr},
        {"an edit without description",
         "LC_OP_EmptyEdit",
         {id, 1, kNull, kNull, kNull, kVector, kNull, kNull},
         "Не введено описание"},
    };
    for (const auto &t : cases) {
        const Reply rr = callMethod(*c, t.method, t.args);
        EXPECT_EQ(rr.errorCode, str("failed")) << t.what;
        if (t.message)
            EXPECT_EQ(rr.message, str(t.message)) << t.what;
        else
            EXPECT_EQ(rr.message, QStringLiteral("Операция %1 не является пустой операцией").arg(fin)) << t.what;
    }
    EXPECT_EQ(count(str("lc_opers")), opers);
    EXPECT_EQ(empty(*c, fin).size(), 0) << "another kind is not an empty operation";
    EXPECT_EQ(empty(*c, -1).size(), 0);

    // With a visa it stays as it is; the archive's commands work on it as on any other.
    ASSERT_TRUE(callMethod(*c, "LC_OP_OperSetCheckDate", {id}).ok);
    EXPECT_EQ(callMethod(*c, "LC_OP_EmptyEdit", {id, 1, kNull, kNull, str("Снова"), kMeridian, kNull, kNull}).message,
              QStringLiteral("Операция %1 завизирована: изменить ее нельзя. Сначала снимите визу.").arg(id));
    ASSERT_TRUE(callMethod(*c, "LC_OP_OperDelCheckDate", {id}).ok);
    EXPECT_EQ(callMethod(*c, "LC_OP_DEL", {id}).result, QCborValue(true));
    EXPECT_EQ(empty(*c, id).size(), 0);
}

// Each kind under its own right on the server; reading with the archive's right alone.
TEST_P(OperationKindsTest, RightsOfTheKinds)
{
    startServer();
    auto m = loggedIn(str("manager"));
    // The manager creates one operation of each kind so the other users below can try to read and
    // edit them.
    const qint64 finId = save(*m, financial(), {});
    const qint64 offId = save(*m, offset(), {});
    const Reply emptyAdded = callMethod(*m, "LC_OP_EmptyAdd", emptyArgs(str("Событие")));
    ASSERT_TRUE(emptyAdded.ok);
    const qint64 emptyId = emptyAdded.result.toInteger();

    // The cashier may add financial operations but is denied offsets, with the named message. It
    // is also denied reading an offset or its extra values, and adding empty operations.
    addUser(str("cashier"), {2});
    auto f = loggedIn(str("cashier"));
    EXPECT_TRUE(add(*f, financial()).ok);
    EXPECT_EQ(add(*f, offset()).errorCode, str("access-denied"));
    EXPECT_EQ(add(*f, offset()).message, str("У вас нет прав на операцию \"Взаимозачеты\""));
    EXPECT_EQ(record(*f, offId).errorCode, str("access-denied"));
    EXPECT_EQ(extData(*f, offId).errorCode, str("access-denied"));
    EXPECT_EQ(callMethod(*f, "LC_OP_EmptyAdd", emptyArgs(str("Событие"))).errorCode, str("access-denied"))
        << "empty operations go with the archive's right";

    // The reader can read both kinds, the five extra values and the empty operation, and may add
    // empty operations. Editing either kind is denied.
    addUser(str("reader"), {7});
    auto r = loggedIn(str("reader"));
    for (qint64 id : {finId, offId})
        EXPECT_EQ(record(*r, id).size(), 1);
    EXPECT_EQ(extData(*r, finId).size(), 5);
    EXPECT_EQ(empty(*r, emptyId).size(), 1);
    EXPECT_EQ(edit(*r, finId, financial()).errorCode, str("access-denied"));
    EXPECT_EQ(edit(*r, offId, offset()).errorCode, str("access-denied"));
    EXPECT_TRUE(callMethod(*r, "LC_OP_EmptyAdd", emptyArgs(str("Событие"))).ok);

    // A right in the other business only.
    const qint64 other = addUser(str("other"), {});
    // Rights are granted straight into the database for the second business only. Adding in the
    // first business, moving an operation of the first business, and listing its slots are all
    // denied, while an offset in the second business is accepted.
    vl::server::grantRight(direct(), other, 4, kMeridian);
    vl::server::grantRight(direct(), other, 7, kMeridian);
    auto o = loggedIn(str("other"));
    EXPECT_EQ(add(*o, offset()).errorCode, str("access-denied"));
    EXPECT_EQ(
        callMethod(*o, "LC_OP_EmptyEdit", {emptyId, 1, kNull, kNull, str("Чужое"), kMeridian, kNull, kNull}).errorCode,
        str("access-denied"));
    EXPECT_EQ(extData(*o, -1, kVector).errorCode, str("access-denied"));
    Header theirs = offset();
    theirs.business = kMeridian;
    theirs.repr = repr("ООО «Уралкабель»", kMeridian);
    EXPECT_TRUE(add(*o, theirs).ok);
}

// Two sessions entering operations at once: the second waits for the first transaction, and a
// rolled-back one leaves nothing of itself behind.
TEST_P(OperationKindsTest, ConcurrentSessions)
{
    startServer();
    auto c1 = loggedIn(str("manager"));
    auto c2 = loggedIn(str("manager"));
    const qint64 opers = count(str("lc_opers"));
    // The first session holds an open transaction with a financial and an empty operation when the
    // second session sends its add.
    ASSERT_TRUE(callMethod(*c1, "BeginTruns").ok);
    ASSERT_TRUE(add(*c1, financial()).ok);
    ASSERT_TRUE(callMethod(*c1, "LC_OP_EmptyAdd", emptyArgs(str("Первая сессия"))).ok);
    // Sent without waiting, so the second session's call can wait on the server while the first
    // transaction is open. The pause gives the request time to arrive before the rollback, and
    // readMap then collects the reply.
    ASSERT_TRUE(c2->sendMap({{str("id"), qint64(c2->nextId())},
                             {str("op"), str("call")},
                             {str("method"), str("LC_OP_OperAdd_v2")},
                             {str("args"), offset().args()}}));
    QThread::msleep(300);
    ASSERT_TRUE(callMethod(*c1, "RollbackTrans").ok);
    const QCborMap reply = c2->readMap();
    ASSERT_TRUE(reply.value(str("ok")).toBool()) << QCborValue(reply).toDiagnosticNotation().toStdString();
    // Only the second session's offset remains: one more row, none of the first session's empty
    // operation, and the returned id reads back as kind 4.
    EXPECT_EQ(count(str("lc_opers")), opers + 1);
    EXPECT_EQ(count(str("lc_opers WHERE op_comment = 'Первая сессия'")), 0);
    EXPECT_EQ(record(*c1, reply.value(str("result"))).at(0, "OperVid").toInteger(), 4);
}

// The demo shows every kind with extra values over its months.
TEST_P(OperationKindsTest, DemoHasEveryKind)
{
    startServer();
    // Each listed kind must have at least four operations in business 1.
    for (int kind : {0, 1, 2, 4, 201})
        EXPECT_GT(count(QStringLiteral("lc_opers WHERE business_id = 1 AND oper_vid = %1").arg(kind)), 3) << kind;
    // Extra values are stored in columns such as date1 and str3, so this counts demo operations
    // whose Date 1 and Text 3 are both filled.
    EXPECT_GT(count(str("lc_opers WHERE oper_vid IN (2, 4) AND date1 IS NOT NULL AND str3 IS NOT NULL")), 10);
    // Some of these operations must be without a visa, so they can still be edited.
    EXPECT_GT(count(str("lc_opers WHERE oper_vid IN (0, 2, 4) AND check_date IS NULL")), 0);
}

// Runs every test of the fixture once per database backend.
VL_INSTANTIATE_BACKENDS(OperationKindsTest);

} // namespace
} // namespace vl::test
