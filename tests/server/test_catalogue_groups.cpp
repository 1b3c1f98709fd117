// Group trees of the five kinds on the demo database: providers, create / rename / delete, moving
// objects into groups, the invariants the server keeps, rights and the restricted user's groups.
#include "catalogue_support.h"

using namespace vl::test;

namespace {

// Uses only the shared helpers of CatalogueTest. No extra members are needed.
class CatalogueGroupsTest : public CatalogueTest {};

TEST_P(CatalogueGroupsTest, TreeProvidersCarryTheirFields)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // A reused parameter map that selects the first business.
    const QCborMap vector{{str("@id_business"), kVector}};

    // Cnt counts the warehouses in each group, so "Основные склады" shows 2.
    const Table wh = openTable(*c, str("dsWHGroup"), vector);
    ASSERT_TRUE(wh.ok) << wh.errorMessage.toStdString();
    EXPECT_EQ(wh.fields, (QStringList{str("id_Group"), str("Name"), str("Cnt"), str("ShowInRoot")}));
    EXPECT_EQ(wh.texts("Name"), (QStringList{str("Основные склады"), str("Удаленные склады")}));
    EXPECT_EQ(wh.at(0, "Cnt").toInteger(), 2);
    EXPECT_EQ(wh.at(0, "ShowInRoot"), QCborValue(true));

    EXPECT_EQ(openTable(*c, str("dsMNGroup"), vector).texts("Name"),
              (QStringList{str("Участки"), str("Участки производства"), str("Цеха")}));
    // Representative groups carry neither ShowInRoot nor PID.
    const Table repr = openTable(*c, str("dsReprGroup"), vector);
    EXPECT_EQ(repr.fields, (QStringList{str("id_Group"), str("Name"), str("Cnt")}));

    // Account groups nest by PID.
    const Table acc = openTable(*c, str("dsAccGroup"), {{str("@id_business"), kVector}, {str("@id_User"), 2}});
    EXPECT_EQ(acc.fields, (QStringList{str("id_Group"), str("Name"), str("Cnt"), str("ShowInRoot"), str("PID")}));
    const int banks = acc.find("Name", str("Банковские счета"));
    const int rub = acc.find("Name", str("Рублевые счета"));
    ASSERT_GE(banks, 0);
    ASSERT_GE(rub, 0);
    EXPECT_TRUE(acc.at(banks, "PID").isNull());
    EXPECT_EQ(acc.at(rub, "PID"), acc.at(banks, "id_Group"));
    // "Рублевые счета" holds one account.
    EXPECT_EQ(acc.at(rub, "Cnt").toInteger(), 1);

    // Counteragent groups: their own id field; "@isOwn" narrows the counts.
    const Table ca =
        openTable(*c, str("dsCAGroup"), {{str("@id_business"), kVector}, {str("@isOwn"), kNull}, {str("@id_User"), 2}});
    EXPECT_EQ(ca.fields, (QStringList{str("id_CAGroup"), str("Name"), str("Cnt"), str("ShowInRoot")}));
    const int others = ca.find("Name", str("Прочие"));
    EXPECT_EQ(ca.at(others, "Cnt").toInteger(), 1);
    const Table own = openTable(*c, str("dsCAGroup"), {{str("@id_business"), kVector}, {str("@isOwn"), false}});
    EXPECT_EQ(own.at(own.find("Name", str("Прочие")), "Cnt").toInteger(), 0);
    EXPECT_EQ(own.at(own.find("Name", str("Поставщики")), "Cnt").toInteger(), 3);
}

// The same life cycle for every kind: check, add, check again, rename, delete.
TEST_P(CatalogueGroupsTest, CreateRenameAndDeleteEveryKind)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // Pairs the numeric kind that the xxx_ methods take with the provider that lists that kind.
    // Counteragent groups are missing here because they go through their own methods below.
    struct Kind {
        int kind;
        const char *provider;
    } kinds[] = {{0, "dsAccGroup"}, {1, "dsReprGroup"}, {2, "dsMNGroup"}, {3, "dsWHGroup"}};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.provider);
        // The check gives 1 when the name is free and -1 when it is taken. The fourth argument
        // names a group whose own name is ignored, and kNull ignores none.
        EXPECT_EQ(
            callMethod(*c, "xxx_Group_Check_v2", {k.kind, kMeridian, str("  Новая группа "), kNull}).result.toInteger(),
            1);
        const Reply add = callMethod(*c, "xxx_Group_Add_v2", {k.kind, kMeridian, str("  Новая группа "), true});
        ASSERT_TRUE(add.ok) << add.message.toStdString();
        const qint64 id = add.result.toInteger();
        EXPECT_GT(id, 0);
        // The name is trimmed before storing, and the reply's third argument carries the stored
        // form back.
        EXPECT_EQ(add.args.at(2).toString(), str("Новая группа")) << "the stored name comes back trimmed";
        // Names compare without regard to case and outer blanks.
        EXPECT_EQ(
            callMethod(*c, "xxx_Group_Check_v2", {k.kind, kMeridian, str("НОВАЯ ГРУППА"), kNull}).result.toInteger(),
            -1);
        // The check ignores the group's own name when its id is given, so renaming a group to a
        // variant of its current name passes.
        EXPECT_EQ(callMethod(*c, "xxx_Group_Check_v2", {k.kind, kMeridian, str("новая группа"), id}).result.toInteger(),
                  1);
        // Another business has its own names.
        EXPECT_EQ(
            callMethod(*c, "xxx_Group_Check_v2", {k.kind, kVector, str("Новая группа"), kNull}).result.toInteger(), 1);
        // Adding a name that differs only in case fails, and the reply carries a message for the
        // user.
        const Reply twice = callMethod(*c, "xxx_Group_Add_v2", {k.kind, kMeridian, str("новая группа"), false});
        EXPECT_EQ(twice.errorCode, str("failed"));
        EXPECT_EQ(twice.message, str("Группа с таким название уже существует"));

        // After the rename the provider shows the new name under the same id, so the edit changes
        // the row in place.
        ASSERT_TRUE(callMethod(*c, "xxx_Group_Edit_v2", {k.kind, id, str("Переименованная"), false}).ok);
        const Table t = openTable(*c, str(k.provider), {{str("@id_business"), kMeridian}});
        const int row = t.find("Name", str("Переименованная"));
        ASSERT_GE(row, 0);
        EXPECT_EQ(t.at(row, "id_Group").toInteger(), id);

        // Deleting returns 1, and the group disappears from its provider's list.
        EXPECT_EQ(callMethod(*c, "xxx_Group_Del_v2", {k.kind, id}).result.toInteger(), 1);
        EXPECT_EQ(
            openTable(*c, str(k.provider), {{str("@id_business"), kMeridian}}).find("Name", str("Переименованная")),
            -1);
    }

    // Counteragent groups through their own methods.
    EXPECT_EQ(callMethod(*c, "UN_Check_CAGroup", {kMeridian, str("Дилеры"), -1}).result.toInteger(), 1);
    const qint64 dealers = callMethod(*c, "CAGroup_Add", {kMeridian, str("Дилеры"), false}).result.toInteger();
    EXPECT_GT(dealers, 0);
    EXPECT_EQ(callMethod(*c, "UN_Check_CAGroup", {kMeridian, str("дилеры"), -1}).result.toInteger(), -1);
    EXPECT_TRUE(callMethod(*c, "CAGroup_Edit", {dealers, str("Дилеры и агенты"), true}).ok);
    EXPECT_EQ(callMethod(*c, "CA_CAGroupGetProp", {dealers}).result.toString(), str("Дилеры и агенты"));
    // An unknown id gives an empty string, and so does a group that has just been deleted.
    EXPECT_EQ(callMethod(*c, "CA_CAGroupGetProp", {-1}).result.toString(), QString());
    EXPECT_EQ(callMethod(*c, "CAGroup_Del", {dealers}).result.toInteger(), 1);
    EXPECT_EQ(callMethod(*c, "CA_CAGroupGetProp", {dealers}).result.toString(), QString());
}

TEST_P(CatalogueGroupsTest, AccountGroupsNestAndNeverFormACycle)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // Both ids are read from the table directly. "Рублевые счета" is a child of "Банковские
    // счета".
    const qint64 banks =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 0 AND business_id = 1 AND name = 'Банковские счета'"));
    const qint64 rub =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 0 AND business_id = 1 AND name = 'Рублевые счета'"));

    // A child: the same name may repeat under another parent, not among siblings.
    EXPECT_EQ(callMethod(*c, "xxx_Group_Check_v2", {0, kVector, str("Кассы"), kNull, banks}).result.toInteger(), 1);
    EXPECT_EQ(callMethod(*c, "xxx_Group_Check_v2", {0, kVector, str("Кассы"), kNull, -1}).result.toInteger(), -1);
    // The new group goes under "Рублевые счета", which gives a three-level chain: banks, rub,
    // special.
    const Reply add = callMethod(*c, "xxx_Group_Add_v2", {0, kVector, str("Спецсчета"), false, rub});
    ASSERT_TRUE(add.ok) << add.message.toStdString();
    const qint64 special = add.result.toInteger();

    // Under itself or its own descendant: refused, nothing changes.
    for (qint64 parent : {banks, rub, special}) {
        const Reply r = callMethod(*c, "xxx_Group_Edit_v2", {0, banks, str("Банковские счета"), true, parent});
        EXPECT_EQ(r.errorCode, str("failed")) << parent;
        EXPECT_EQ(r.message, str("Группу нельзя поместить в нее саму или в ее подгруппу"));
    }
    // After the refused moves the group is still at the top.
    EXPECT_TRUE(direct().scalar(str("SELECT parent_id FROM lc_groups WHERE id = ?"), {banks}).isNull());
    // A parent of another business is refused too.
    const qint64 foreign = idOf(str("SELECT id FROM lc_groups WHERE kind = 0 AND business_id = 2 AND name = 'Кассы'"));
    // A parent group that belongs to another business is refused with its own message.
    EXPECT_EQ(callMethod(*c, "xxx_Group_Add_v2", {0, kVector, str("Чужая"), false, foreign}).message,
              str("Родительская группа относится к другому бизнесу"));
    // Moving a subtree up is fine.
    ASSERT_TRUE(callMethod(*c, "xxx_Group_Edit_v2", {0, special, str("Спецсчета"), false, -1}).ok);
    EXPECT_TRUE(direct().scalar(str("SELECT parent_id FROM lc_groups WHERE id = ?"), {special}).isNull());

    // Deleting an account group with members and subgroups: the members lose the group, the
    // subgroups move up one level.
    ASSERT_TRUE(callMethod(*c, "xxx_Group_Edit_v2", {0, special, str("Спецсчета"), false, rub}).ok);
    EXPECT_EQ(callMethod(*c, "xxx_Group_Del_v2", {0, rub}).result.toInteger(), 1);
    EXPECT_EQ(direct().scalar(str("SELECT parent_id FROM lc_groups WHERE id = ?"), {special}).toInt(), banks);
    EXPECT_TRUE(
        direct()
            .scalar(str("SELECT group_id FROM accounts WHERE name = 'Р/с в ПАО «Северный банк»' AND business_id = 1"))
            .isNull());
}

TEST_P(CatalogueGroupsTest, InvalidChangesAreRefusedAndStoreNothing)
{
    startServer();
    auto c = loggedIn(str("manager"));
    // Counted before the failing calls, so the count afterwards can prove nothing was inserted.
    const qint64 groupsBefore = count(str("lc_groups"));
    const qint64 whMain =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 3 AND business_id = 1 AND name = 'Основные склады'"));
    const qint64 mnShops = idOf(str("SELECT id FROM lc_groups WHERE kind = 2 AND business_id = 1 AND name = 'Цеха'"));
    const qint64 whOther =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 3 AND business_id = 2 AND name = 'Основные склады'"));
    const qint64 warehouse =
        idOf(str("SELECT id FROM warehouses WHERE business_id = 1 AND name = 'Центральный склад'"));
    // 256 characters, one more than the limit of 255.
    const QString longName(256, u'я');

    // Each case names a method, its arguments, and the exact message the failure must carry.
    struct Case {
        const char *what;
        const char *method;
        QCborArray args;
        const char *message;
    } cases[] = {
        {"empty name", "xxx_Group_Add_v2", {3, kVector, str("   "), false}, "Не введено название"},
        {"too long", "xxx_Group_Add_v2", {3, kVector, longName, false}, "Название длиннее 255 символов"},
        {"unknown kind", "xxx_Group_Add_v2", {7, kVector, str("Группа"), false}, "Неизвестный вид группы: 7"},
        {"no business", "xxx_Group_Add_v2", {3, 999, str("Группа"), false}, "Бизнес не найден"},
        {"rename to empty", "xxx_Group_Edit_v2", {3, whMain, str(""), false}, "Не введено название"},
        {"rename to a taken name",
         "xxx_Group_Edit_v2",
         {3, whMain, str("удаленные склады"), false},
         "Группа с таким название уже существует"},
        {"group of another kind", "xxx_Group_Edit_v2", {3, mnShops, str("Цеха"), false}, "Группа не найдена"},
        {"non-empty group", "xxx_Group_Del_v2", {3, whMain}, "В группе есть объекты: удалить ее нельзя"},
        {"group of another business", "xxx_SetGrp", {3, warehouse, whOther}, "Группа относится к другому бизнесу"},
        {"group of another kind", "xxx_SetGrp", {3, warehouse, mnShops}, "Группа не найдена"},
        {"no such object", "xxx_SetGrp", {3, 99999, whMain}, "Объект не найден"},
        {"not a number", "xxx_SetGrp", {3, str("один"), whMain}, "Неверное значение \"объект\": один"},
    };
    // Every case must fail with errorCode "failed" and its exact message.
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        const Reply r = callMethod(*c, tc.method, tc.args);
        EXPECT_EQ(r.errorCode, str("failed"));
        EXPECT_EQ(r.message, str(tc.message));
    }
    // Nothing was stored: the group count is unchanged, "Основные склады" keeps its name, and the
    // warehouse stays in it.
    EXPECT_EQ(count(str("lc_groups")), groupsBefore);
    EXPECT_EQ(
        direct().scalar(str("SELECT name FROM lc_groups WHERE id = ?"), {whMain}, vl::FieldType::String).toString(),
        str("Основные склады"));
    EXPECT_EQ(direct().scalar(str("SELECT group_id FROM warehouses WHERE id = ?"), {warehouse}).toInt(), whMain);
}

TEST_P(CatalogueGroupsTest, MovingObjectsBetweenGroups)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 whMain =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 3 AND business_id = 1 AND name = 'Основные склады'"));
    const qint64 whRemote =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 3 AND business_id = 1 AND name = 'Удаленные склады'"));
    const qint64 warehouse =
        idOf(str("SELECT id FROM warehouses WHERE business_id = 1 AND name = 'Центральный склад'"));
    // Returns the warehouse counts of the main and remote groups, in that order, as the provider
    // reports them.
    auto counts = [&] {
        const Table t = openTable(*c, str("dsWHGroup"), {{str("@id_business"), kVector}});
        return std::pair(t.at(t.find("Name", str("Основные склады")), "Cnt").toInteger(),
                         t.at(t.find("Name", str("Удаленные склады")), "Cnt").toInteger());
    };
    // Moving the central warehouse from main to remote shifts the counts from (2, 1) to (1, 2).
    // The call returns 1.
    EXPECT_EQ(counts(), std::pair(qint64(2), qint64(1)));
    EXPECT_EQ(callMethod(*c, "xxx_SetGrp", {3, warehouse, whRemote}).result.toInteger(), 1);
    EXPECT_EQ(counts(), std::pair(qint64(1), qint64(2)));
    // "Без группы" (-1 or Null) takes the group away; "Полный список" moves nothing.
    EXPECT_EQ(callMethod(*c, "xxx_SetGrp", {3, warehouse, -1}).result.toInteger(), 1);
    EXPECT_EQ(openTable(*c, str("dsWHList"), {{str("@ID_Business"), kVector}, {str("@id_Group"), -1}}).texts("Name"),
              QStringList{str("Центральный склад")});
    EXPECT_EQ(callMethod(*c, "xxx_SetGrp", {3, warehouse, whMain}).result.toInteger(), 1);
    // With -2 the result is 0 and the warehouse stays in the main group. The Null that follows
    // clears the group, just as -1 does.
    EXPECT_EQ(callMethod(*c, "xxx_SetGrp", {3, warehouse, -2}).result.toInteger(), 0);
    EXPECT_EQ(callMethod(*c, "xxx_SetGrp", {3, warehouse, kNull}).result.toInteger(), 1);
    EXPECT_TRUE(direct().scalar(str("SELECT group_id FROM warehouses WHERE id = ?"), {warehouse}).isNull());

    // Counteragents and representatives move the same way.
    const qint64 ca = idOf(str("SELECT id FROM contr_agents WHERE name = 'ИП Кузнецов А. В.'"));
    const qint64 others = idOf(str("SELECT id FROM lc_groups WHERE kind = 5 AND business_id = 1 AND name = 'Прочие'"));
    EXPECT_EQ(callMethod(*c, "ContrAgentSetGrp", {ca, others}).result.toInteger(), 1);
    EXPECT_EQ(direct().scalar(str("SELECT group_id FROM contr_agents WHERE id = ?"), {ca}).toInt(), others);
    // The counteragent's first representative goes into a kind 1 group.
    const qint64 repr = idOf(str("SELECT MIN(id) FROM representatives WHERE ca_id = ?"), {ca});
    const qint64 natural =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 1 AND business_id = 1 AND name = 'Физические лица'"));
    EXPECT_EQ(callMethod(*c, "xxx_SetGrp", {1, repr, natural}).result.toInteger(), 1);
}

TEST_P(CatalogueGroupsTest, ChangesNeedTheRights)
{
    startServer();
    addUser(str("viewer"), {1, 2, 3}); // reads everything, may not edit catalogues
    const qint64 whMain =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 3 AND business_id = 1 AND name = 'Основные склады'"));
    const qint64 warehouse =
        idOf(str("SELECT id FROM warehouses WHERE business_id = 1 AND name = 'Центральный склад'"));
    const qint64 groupsBefore = count(str("lc_groups"));

    auto v = loggedIn(str("viewer"));
    // Reading stays allowed for this user.
    EXPECT_TRUE(openTable(*v, str("dsWHGroup"), {{str("@id_business"), kVector}}).ok);
    // Every editing method, the counteragent one included, is refused with the same message naming
    // the missing right.
    for (const auto &[method, args] : std::initializer_list<std::pair<const char *, QCborArray>>{
             {"xxx_Group_Add_v2", {3, kVector, str("Группа"), false}},
             {"xxx_Group_Edit_v2", {3, whMain, str("Группа"), false}},
             {"xxx_Group_Del_v2", {3, whMain}},
             {"xxx_SetGrp", {3, warehouse, kNull}},
             {"CAGroup_Add", {kVector, str("Группа"), false}}}) {
        SCOPED_TRACE(method);
        const Reply r = callMethod(*v, method, args);
        EXPECT_EQ(r.errorCode, str("access-denied"));
        EXPECT_EQ(r.message, str("У вас нет прав на операцию \"Редактирование справочников\""));
    }
    // None of the refused calls inserted a group.
    EXPECT_EQ(count(str("lc_groups")), groupsBefore);

    // The restricted user holds rights in the first business only: the second is closed to him.
    auto r = loggedIn(str("restricted"));
    // In the second business the restricted user is refused listing, adding, and even the name
    // check.
    EXPECT_EQ(openTable(*r, str("dsWHGroup"), {{str("@id_business"), kMeridian}}).errorCode, str("access-denied"));
    EXPECT_EQ(callMethod(*r, "xxx_Group_Add_v2", {3, kMeridian, str("Группа"), false}).errorCode, str("access-denied"));
    EXPECT_EQ(callMethod(*r, "xxx_Group_Check_v2", {3, kMeridian, str("Группа"), kNull}).errorCode,
              str("access-denied"));
    // Right 1 alone does not open account groups (right 2 does): here he holds both.
    EXPECT_TRUE(openTable(*r, str("dsAccGroup"), {{str("@id_business"), kVector}}).ok);
}

TEST_P(CatalogueGroupsTest, RestrictedUserSeesAndChangesOnlyHisGroups)
{
    startServer();
    auto r = loggedIn(str("restricted"));
    const qint64 banks =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 0 AND business_id = 1 AND name = 'Банковские счета'"));
    const qint64 rub =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 0 AND business_id = 1 AND name = 'Рублевые счета'"));
    const qint64 cash = idOf(str("SELECT id FROM lc_groups WHERE kind = 0 AND business_id = 1 AND name = 'Кассы'"));
    const qint64 buyers =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 5 AND business_id = 1 AND name = 'Покупатели'"));
    const qint64 suppliers =
        idOf(str("SELECT id FROM lc_groups WHERE kind = 5 AND business_id = 1 AND name = 'Поставщики'"));

    // His account groups: the one given to him at the top, its subgroups below it.
    const Table acc = openTable(*r, str("dsAccGroup"), {{str("@id_business"), kVector}, {str("@id_User"), 3}});
    EXPECT_EQ(acc.texts("Name"), (QStringList{str("Банковские счета"), str("Валютные счета"), str("Рублевые счета")}));
    EXPECT_TRUE(acc.at(acc.find("Name", str("Банковские счета")), "PID").isNull());
    // Of the counteragent groups he sees only "Покупатели".
    EXPECT_EQ(openTable(*r, str("dsCAGroup"), {{str("@id_business"), kVector}}).texts("Name"),
              QStringList{str("Покупатели")});
    // Other kinds are not limited.
    EXPECT_EQ(openTable(*r, str("dsWHGroup"), {{str("@id_business"), kVector}}).size(), 2);

    // He may add below his groups only, and may not touch the groups given to him.
    const QString onlyInside = str("Вы можете изменять только группы внутри доступных вам групп.");
    // He may not add at the top level or under "Кассы", and he may not rename or delete the
    // granted group itself. A new counteragent group is refused as well.
    EXPECT_EQ(callMethod(*r, "xxx_Group_Add_v2", {0, kVector, str("Своя"), false, -1}).message, onlyInside);
    EXPECT_EQ(callMethod(*r, "xxx_Group_Add_v2", {0, kVector, str("Своя"), false, cash}).message, onlyInside);
    EXPECT_EQ(callMethod(*r, "xxx_Group_Edit_v2", {0, banks, str("Мои счета"), false, -1}).message, onlyInside);
    EXPECT_EQ(callMethod(*r, "xxx_Group_Del_v2", {0, banks}).message, onlyInside);
    EXPECT_EQ(callMethod(*r, "CAGroup_Add", {kVector, str("Мои"), false}).message, onlyInside);
    // Adding under the granted group works. Moving that child under "Кассы" is refused, but
    // deleting it succeeds.
    const Reply child = callMethod(*r, "xxx_Group_Add_v2", {0, kVector, str("Депозиты"), false, banks});
    ASSERT_TRUE(child.ok) << child.message.toStdString();
    EXPECT_EQ(callMethod(*r, "xxx_Group_Edit_v2", {0, child.result.toInteger(), str("Депозиты"), false, cash}).message,
              onlyInside);
    EXPECT_EQ(callMethod(*r, "xxx_Group_Del_v2", {0, child.result.toInteger()}).result.toInteger(), 1);

    // Objects move only between his groups.
    const qint64 account = idOf(str("SELECT id FROM accounts WHERE business_id = 1 AND group_id = ?"), {rub});
    const qint64 cashAccount = idOf(str("SELECT id FROM accounts WHERE business_id = 1 AND group_id = ?"), {cash});
    const QString onlyInto = str("Вы можете помещать объекты только в доступные вам группы.");
    // Moving between his groups works. Moving into "Кассы", clearing the group, or moving an
    // account out of "Кассы" are all refused.
    EXPECT_EQ(callMethod(*r, "xxx_SetGrp", {0, account, banks}).result.toInteger(), 1);
    EXPECT_EQ(callMethod(*r, "xxx_SetGrp", {0, account, cash}).message, onlyInto);
    EXPECT_EQ(callMethod(*r, "xxx_SetGrp", {0, account, kNull}).message, onlyInto);
    EXPECT_EQ(callMethod(*r, "xxx_SetGrp", {0, cashAccount, banks}).message, onlyInto);
    const qint64 buyer = idOf(str("SELECT id FROM contr_agents WHERE name = 'ИП Кузнецов А. В.'"));
    // The move into "Поставщики" is refused, and the counteragent stays in "Покупатели".
    EXPECT_EQ(callMethod(*r, "ContrAgentSetGrp", {buyer, suppliers}).message, onlyInto);
    EXPECT_EQ(direct().scalar(str("SELECT group_id FROM contr_agents WHERE id = ?"), {buyer}).toInt(), buyers);
    // For a group outside his reach the name lookup gives an empty string, just as it does for an
    // unknown id.
    EXPECT_EQ(callMethod(*r, "CA_CAGroupGetProp", {suppliers}).result.toString(), QString());
}

// Runs every test of this fixture once per database backend.
VL_INSTANTIATE_BACKENDS(CatalogueGroupsTest);

} // namespace
