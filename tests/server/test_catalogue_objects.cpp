// Warehouse, manufacture and account lists, adding and editing the objects, the selector's
// look-ups, and the counteragent and representative lists of the navigator.
#include "catalogue_support.h"

using namespace vl::test;

namespace {

// Empty fixture over CatalogueTest, so these tests are parameterised through TEST_P and
// instantiated by VL_INSTANTIATE_BACKENDS at the end of the file. They use its helpers for
// starting the server, logging in and querying.
class CatalogueObjectsTest : public CatalogueTest {};

TEST_P(CatalogueObjectsTest, ListsByGroup)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // The group id is looked up by kind, business and name rather than hard-coded, so the test
    // keeps working whatever ids the seed data received.
    const qint64 whMain =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 3 AND business_id = 1 AND name = 'Основные склады'"));
    // Opens one of the three list providers with the parameters the navigator sends. Only
    // @id_Group varies between calls, and the business is always kVector.
    auto list = [&](const char *provider, const QCborValue &group) {
        return openTable(
            *c, str(provider),
            {{str("@ID_Business"), kVector}, {str("@id_User"), 0}, {str("@UID"), 0}, {str("@id_Group"), group}});
    };

    // A Null group means no group filter, so every warehouse of the business comes back.
    const Table all = list("dsWHList", kNull);
    ASSERT_TRUE(all.ok) << all.errorMessage.toStdString();
    EXPECT_EQ(all.fields, (QStringList{str("id_Warehouse"), str("id_business"), str("Name"), str("BusinessName"),
                                       str("ID_Main"), str("id_Warehouse_Group"), str("GroupName")}));
    // The expected order is alphabetical by name, so the row indexes used below depend on that
    // order.
    EXPECT_EQ(all.texts("Name"),
              (QStringList{str("Склад в Твери"), str("Склад готовой продукции"), str("Центральный склад")}));
    EXPECT_EQ(all.at(0, "BusinessName").toString(), str("ООО «Вектор»"));
    // ID_Main is Null for objects created in this database. The mirrored warehouse in the
    // invalid-objects test sets it to mark a row taken from another database.
    EXPECT_TRUE(all.at(0, "ID_Main").isNull());
    // Group -2 must behave exactly like Null and return the same three rows.
    EXPECT_EQ(list("dsWHList", -2).size(), 3) << "-2 is the full list too";
    // Filtering by the group keeps two of the three warehouses and joins that group's name into
    // GroupName.
    const Table main = list("dsWHList", whMain);
    EXPECT_EQ(main.size(), 2);
    EXPECT_EQ(main.at(0, "GroupName").toString(), str("Основные склады"));
    // Groups -1 and -13 both yield an empty list here, unlike -2, which is the full list.
    EXPECT_EQ(list("dsWHList", -1).size(), 0);
    EXPECT_EQ(list("dsWHList", -13).size(), 0);

    // Manufactures share the warehouse layout; only the id column (0) and group-id column (5) are
    // renamed.
    const Table mn = list("dsMNList", kNull);
    EXPECT_EQ(mn.fields.at(0), str("id_Manufact"));
    EXPECT_EQ(mn.fields.at(5), str("id_Manufact_Group"));
    EXPECT_EQ(mn.texts("Name"), (QStringList{str("Сборочный цех"), str("Участок ламинации"), str("Участок печати"),
                                             str("Участок резки"), str("Формный участок")}))
        << "the workshop and the four production sections of the orders";
    // The account list has the same seven columns plus an eighth, Disabled. Disabled comes back as
    // false, not Null, for these rows.
    const Table acc = list("dsAccList", kNull);
    EXPECT_EQ(acc.fields, (QStringList{str("id_Acc"), str("id_business"), str("Name"), str("BusinessName"),
                                       str("ID_Main"), str("Id_Acc_Group"), str("GroupName"), str("Disabled")}));
    EXPECT_EQ(acc.size(), 2);
    EXPECT_EQ(acc.at(0, "Disabled"), QCborValue(false));

    // Without a business: every business the user may read.
    EXPECT_EQ(openTable(*c, str("dsWHList"), {{str("@ID_Business"), kNull}}).size(), 6);
    // The restricted user, passing business -13, gets three warehouses.
    auto r = loggedIn(str("restricted"));
    EXPECT_EQ(openTable(*r, str("dsWHList"), {{str("@ID_Business"), -13}}).size(), 3);
}

// Runs the same cycle for each object kind: add, look up, edit, then read back through the list.
// SCOPED_TRACE names the kind in any failure message.
TEST_P(CatalogueObjectsTest, AddEditAndLookUp)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 whRemote =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 3 AND business_id = 2 AND name = 'Удаленные склады'"));
    // Each entry holds the method prefix (with _Add and _Edit appended below), the selector
    // look-up method, the list provider, and the provider's id column.
    struct Kind {
        const char *prefix, *lookup, *provider, *idField;
    } kinds[] = {{"LC_WH", "UNSel_WHBsn", "dsWHList", "id_Warehouse"},
                 {"LC_MN", "UNSel_ManufBsn", "dsMNList", "id_Manufact"},
                 {"LC_Acc", "UNSel_AccBsn", "dsAccList", "id_Acc"}};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.prefix);
        const QByteArray add = QByteArray(k.prefix) + "_Add", edit = QByteArray(k.prefix) + "_Edit";
        // "Добавить" with "Полный список" selected sends -2: the object gets no group.
        const Reply added = callMethod(*c, add.constData(), {str(" Новый объект "), kMeridian, -2});
        // The add call's result is the new id. It also echoes its arguments: argument 0 comes back
        // trimmed, and argument 2 comes back Null because -2 stores no group.
        ASSERT_TRUE(added.ok) << added.message.toStdString();
        const qint64 id = added.result.toInteger();
        EXPECT_EQ(added.args.at(0).toString(), str("Новый объект"));
        EXPECT_TRUE(added.args.at(2).isNull());

        // The look-up takes the id and two slots it fills in: argument 1 with the business and
        // argument 2 with the group. Its result is 1 when found and 0 for an unknown id such as
        // 999999.
        const Reply found = callMethod(*c, k.lookup, {id, kNull, kNull});
        EXPECT_EQ(found.result.toInteger(), 1);
        EXPECT_EQ(found.args.at(1).toInteger(), kMeridian);
        EXPECT_TRUE(found.args.at(2).isNull());
        EXPECT_EQ(callMethod(*c, k.lookup, {999999, kNull, kNull}).result.toInteger(), 0);

        // Only the warehouse edit moves the object into whRemote, a group of business 2 that
        // matches the object's business kMeridian. The other kinds pass a Null group, so their
        // group stays empty.
        const bool warehouse = QByteArray(k.prefix) == "LC_WH";
        const Reply edited =
            callMethod(*c, edit.constData(), {id, str(" Переименован "), warehouse ? QCborValue(whRemote) : kNull});
        EXPECT_EQ(edited.result.toInteger(), 1) << edited.message.toStdString();
        EXPECT_EQ(edited.args.at(1).toString(), str("Переименован"));
        if (warehouse) {
            EXPECT_EQ(callMethod(*c, k.lookup, {id, kNull, kNull}).args.at(2).toInteger(), whRemote);
        }
        // The renamed object is found by id, not by row position, because the list is ordered by
        // name and the rename moves it.
        const Table t = openTable(*c, str(k.provider), {{str("@ID_Business"), kMeridian}});
        const int row = t.findInt(k.idField, id);
        ASSERT_GE(row, 0);
        EXPECT_EQ(t.at(row, "Name").toString(), str("Переименован"));
    }
}

// Every case must fail with errorCode "failed" and the dialog's exact message. The row count and
// the stored name are checked afterwards to prove that no refused call wrote anything.
TEST_P(CatalogueObjectsTest, InvalidObjectsAreRefusedAndStoreNothing)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 whOther =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 3 AND business_id = 2 AND name = 'Основные склады'"));
    const qint64 mnShops = idOf(str("SELECT id FROM lc_groups WHERE kind = 2 AND business_id = 1 AND name = 'Цеха'"));
    // Target of the edit cases. Its name is re-read at the end to show that refused edits left it
    // untouched.
    const qint64 warehouse =
        idOf(str("SELECT id FROM warehouses WHERE business_id = 1 AND name = 'Центральный склад'"));
    // An object that came from another database.
    const qint64 mirrored = direct().insertId(
        str("INSERT INTO warehouses (business_id, name, id_main) VALUES (1, 'Склад филиала', 77) RETURNING id"));
    // Counted after the mirrored row is inserted, so only rows added by the cases would change the
    // count.
    const qint64 before = count(str("warehouses"));

    // A case is a trace label, the method to call, its positional arguments, and the expected
    // message.
    struct Case {
        const char *what;
        const char *method;
        QCborArray args;
        const char *message;
    } cases[] = {
        {"empty name", "LC_WH_Add", {str(" "), kVector, kNull}, "Не введено название"},
        {"long name", "LC_WH_Add", {QString(51, u'с'), kVector, kNull}, "Название длиннее 50 символов"},
        {"no business", "LC_WH_Add", {str("Склад"), kNull, kNull}, "Не указан бизнес"},
        {"unknown business", "LC_WH_Add", {str("Склад"), 999, kNull}, "Бизнес не найден"},
        {"group of another business",
         "LC_WH_Add",
         {str("Склад"), kVector, whOther},
         "Группа относится к другому бизнесу"},
        {"group of another kind", "LC_WH_Add", {str("Склад"), kVector, mnShops}, "Группа не найдена"},
        {"edit to an empty name", "LC_WH_Edit", {warehouse, str(""), kNull}, "Не введено название"},
        {"edit into another business's group",
         "LC_WH_Edit",
         {warehouse, str("Склад"), whOther},
         "Группа относится к другому бизнесу"},
        {"edit of a missing object", "LC_WH_Edit", {999999, str("Склад"), kNull}, "Склад не найден"},
        {"edit of a mirrored object",
         "LC_WH_Edit",
         {mirrored, str("Склад"), kNull},
         "Объект получен из другой базы: изменять его нельзя"},
    };
    // All cases run in one session in a fixed order. Each one is refused independently, so the
    // order does not matter.
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        const Reply r = callMethod(*c, tc.method, tc.args);
        EXPECT_EQ(r.errorCode, str("failed"));
        EXPECT_EQ(r.message, str(tc.message));
    }
    // The table holds the same number of rows as before, so no case stored a row.
    EXPECT_EQ(count(str("warehouses")), before);
    EXPECT_EQ(
        direct().scalar(str("SELECT name FROM warehouses WHERE id = ?"), {warehouse}, vl::FieldType::String).toString(),
        str("Центральный склад"));
}

// The restricted user may read only the first business and, for accounts, only his own groups.
// Warehouses are not limited by group for him.
TEST_P(CatalogueObjectsTest, RightsAndTheRestrictedUser)
{
    startServer();
    auto r = loggedIn(str("restricted"));
    // Nothing of the second business.
    EXPECT_EQ(openTable(*r, str("dsWHList"), {{str("@ID_Business"), kMeridian}}).errorCode, str("access-denied"));
    // Adding into kMeridian is refused with access-denied before any field check.
    EXPECT_EQ(callMethod(*r, "LC_WH_Add", {str("Склад"), kMeridian, kNull}).errorCode, str("access-denied"));
    // MIN(id) picks some warehouse of business 2. Its look-up is refused outright instead of
    // returning 0.
    const qint64 foreign = idOf(str("SELECT MIN(id) FROM warehouses WHERE business_id = 2"));
    EXPECT_EQ(callMethod(*r, "UNSel_WHBsn", {foreign, kNull, kNull}).errorCode, str("access-denied"));

    // Accounts only in his groups: "Банковские счета" and below.
    const qint64 banks =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 0 AND business_id = 1 AND name = 'Банковские счета'"));
    // Kassy is a group outside the restricted user's groups, and cashAccount is the account in it.
    // The look-up by group_id assumes that group holds a single account.
    const qint64 cash = idOf(str("SELECT id FROM lc_groups WHERE kind = 0 AND business_id = 1 AND name = 'Кассы'"));
    const qint64 cashAccount = idOf(str("SELECT id FROM accounts WHERE group_id = ?"), {cash});
    auto accounts = [&](const QCborValue &group) {
        return openTable(*r, str("dsAccList"),
                         {{str("@ID_Business"), kVector}, {str("@id_User"), 3}, {str("@id_Group"), group}})
            .texts("Name");
    };
    // With no group filter he sees only the single account in the group he may read.
    EXPECT_EQ(accounts(kNull), QStringList{str("Р/с в ПАО «Северный банк»")});
    // Group -1 and the foreign cash group both give empty lists rather than errors.
    EXPECT_TRUE(accounts(-1).isEmpty());
    EXPECT_TRUE(accounts(cash).isEmpty());
    // A look-up of an account outside his groups returns 0, the same as an unknown id. The
    // warehouse look-up above instead answered access-denied.
    EXPECT_EQ(callMethod(*r, "UNSel_AccBsn", {cashAccount, kNull, kNull}).result.toInteger(), 0);

    // Group -2, meaning no group, and the foreign cash group are refused with the same message.
    const QString onlyAvailable = str("Вы можете создавать счета только в доступных вам группах.");
    EXPECT_EQ(callMethod(*r, "LC_Acc_Add", {str("Счет"), kVector, -2}).message, onlyAvailable);
    EXPECT_EQ(callMethod(*r, "LC_Acc_Add", {str("Счет"), kVector, cash}).message, onlyAvailable);
    // Moving the foreign account into his own banks group still fails, because the account's
    // current group is not his.
    EXPECT_EQ(callMethod(*r, "LC_Acc_Edit", {cashAccount, str("Моя касса"), banks}).errorCode, str("failed"));
    // Adding into his own group succeeds and then shows up in that group's list.
    const Reply added = callMethod(*r, "LC_Acc_Add", {str("Депозитный счет"), kVector, banks});
    ASSERT_TRUE(added.ok) << added.message.toStdString();
    EXPECT_EQ(accounts(banks), QStringList{str("Депозитный счет")});
    // Warehouses are not limited by groups: he adds one without a group.
    EXPECT_TRUE(callMethod(*r, "LC_WH_Add", {str("Склад сырья"), kVector, kNull}).ok);
}

// Covers the counteragent list, its filters, the representative list, the selector look-ups for
// both, and what the restricted user sees.
TEST_P(CatalogueObjectsTest, CounteragentsAndRepresentatives)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 suppliers =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 5 AND business_id = 1 AND name = 'Поставщики'"));
    // cas fixes @id_User at 2 and varies business, group, Disabled and isOwn. A Null in any filter
    // means that filter is not applied.
    auto cas = [&](const QCborValue &business, const QCborValue &group, const QCborValue &disabled,
                   const QCborValue &own) {
        return openTable(*c, str("dsCAgent"),
                         {{str("@id_business"), business},
                          {str("@Disabled"), disabled},
                          {str("@isOwn"), own},
                          {str("@id_CAGroup"), group},
                          {str("@id_User"), 2}});
    };
    const Table all = cas(kVector, kNull, kNull, kNull);
    ASSERT_TRUE(all.ok) << all.errorMessage.toStdString();
    EXPECT_EQ(all.fields, (QStringList{str("id_ContrAgent"), str("Name"), str("id_business"), str("id_CAGroup"),
                                       str("isOwn"), str("Disabled"), str("BusinessName"), str("CAGroupName")}));
    // All 148 counteragents of kVector come back when every filter is Null.
    EXPECT_EQ(all.size(), 148) << "eight named counteragents and the crowd of two groups";
    // Of three suppliers, one is switched off: Disabled false drops it and leaves two.
    EXPECT_EQ(cas(kVector, suppliers, kNull, kNull).size(), 3);
    EXPECT_EQ(cas(kVector, suppliers, false, kNull).size(), 2) << "Disabled false hides switched-off rows";
    // Group -1 yields exactly one counteragent, and isOwn true yields exactly one other.
    EXPECT_EQ(cas(kVector, -1, kNull, kNull).texts("Name"), QStringList{str("ООО «Новые технологии»")});
    EXPECT_EQ(cas(kVector, kNull, kNull, true).texts("Name"), QStringList{str("ООО «Вектор-Логистик»")});
    // Business -5 gives nothing, while -13 gives 296 rows.
    EXPECT_EQ(cas(-5, kNull, kNull, kNull).size(), 0) << "a business node lists nothing";
    EXPECT_EQ(cas(-13, kNull, kNull, kNull).size(), 296);

    // Representatives of a counteragent, of a business, and without counteragent.
    const qint64 supplier = idOf(str("SELECT id FROM contr_agents WHERE name = 'ООО «Стройснаб»'"));
    // reprs varies the counteragent and the business and passes a Null Disabled filter.
    auto reprs = [&](const QCborValue &ca, const QCborValue &business) {
        return openTable(
            *c, str("dsPepr"),
            {{str("@id_ContrAgent"), ca}, {str("@Disabled"), kNull}, {str("@id_Bsn"), business}, {str("@id_User"), 2}});
    };
    // The supplier has two representatives: a natural person, whose Name is composed, and a legal
    // one named like the counteragent. They come back in that order.
    const Table own = reprs(supplier, kNull);
    EXPECT_EQ(own.fields, (QStringList{str("id_Repr"), str("id_ContrAgent"), str("isJur"), str("Name"), str("CAName"),
                                       str("Disabled"), str("Id_Currency"), str("CurrencyName"), str("id_business"),
                                       str("ID_Main"), str("NeedSend")}));
    // The natural person's name is put together from its parts.
    EXPECT_EQ(own.texts("Name"), (QStringList{str("Иванов Сергей Петрович"), str("ООО «Стройснаб»")}));
    EXPECT_EQ(own.at(0, "CAName").toString(), str("ООО «Стройснаб»"));
    EXPECT_EQ(own.at(0, "CurrencyName").toString(), str("Российский рубль"));
    // Counteragent -13 with a business lists the representatives that belong to no counteragent,
    // and their id_ContrAgent is Null.
    const Table undefined = reprs(-13, kVector);
    EXPECT_EQ(undefined.texts("Name"), (QStringList{str("Орлов Дмитрий Петрович"), str("Филиал «Запад»")}));
    EXPECT_TRUE(undefined.at(0, "id_ContrAgent").isNull());
    // A Null counteragent lists all 189 representatives of the business; -1 lists none.
    EXPECT_EQ(reprs(kNull, kVector).size(), 189);
    EXPECT_EQ(reprs(-1, kNull).size(), 0);

    // The selector's look-ups.
    const Reply ca = callMethod(*c, "UNSel_CABsn", {supplier, false, kNull});
    EXPECT_EQ(ca.result.toInteger(), kVector);
    EXPECT_EQ(ca.args.at(2).toInteger(), suppliers);
    EXPECT_EQ(callMethod(*c, "UNSel_CABsn", {999999, false, kNull}).result.toInteger(), -1);
    const qint64 person = idOf(str("SELECT id FROM representatives WHERE last_name = 'Иванов'"));
    // The representative look-up adds argument 3, the counteragent, besides the business result
    // and the group.
    const Reply repr = callMethod(*c, "UNSel_ReprBsn", {person, false, kNull, kNull});
    EXPECT_EQ(repr.result.toInteger(), kVector);
    EXPECT_EQ(repr.args.at(2).toInteger(), suppliers);
    EXPECT_EQ(repr.args.at(3).toInteger(), supplier);
    const qint64 orphan = idOf(str("SELECT id FROM representatives WHERE last_name = 'Орлов' AND business_id = 1"));
    // For a representative without a counteragent, both the group and the counteragent slots come
    // back as -13.
    const Reply lone = callMethod(*c, "UNSel_ReprBsn", {orphan, false, kNull, kNull});
    EXPECT_EQ(lone.result.toInteger(), kVector);
    EXPECT_EQ(lone.args.at(2).toInteger(), -13);
    EXPECT_EQ(lone.args.at(3).toInteger(), -13);

    // The restricted user sees the buyers and their representatives only.
    auto r = loggedIn(str("restricted"));
    // The restricted user sees three counteragents. Group -1 gives him none, the supplier's
    // representatives are hidden, and the supplier's look-up answers -1 as if unknown.
    const Table his = openTable(*r, str("dsCAgent"), {{str("@id_business"), kVector}, {str("@id_CAGroup"), kNull}});
    EXPECT_EQ(his.size(), 3);
    EXPECT_EQ(openTable(*r, str("dsCAgent"), {{str("@id_business"), kVector}, {str("@id_CAGroup"), -1}}).size(), 0);
    EXPECT_EQ(openTable(*r, str("dsPepr"), {{str("@id_ContrAgent"), supplier}}).size(), 0);
    EXPECT_EQ(callMethod(*r, "UNSel_CABsn", {supplier, false, kNull}).result.toInteger(), -1);
    EXPECT_EQ(openTable(*r, str("dsCAgent"), {{str("@id_business"), kMeridian}}).errorCode, str("access-denied"));
}

VL_INSTANTIATE_BACKENDS(CatalogueObjectsTest);

} // namespace
