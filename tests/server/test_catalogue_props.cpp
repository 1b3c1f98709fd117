// Counteragent, representative and goods properties: saving with detail rows in one
// transaction, duplicate names refused also when two sessions save at once, fixed goods fields,
// and the restricted user's refusals.
#include "catalogue_support.h"

using namespace vl::test;

namespace {

// Adds helpers for looking up seed ids and for building counteragent arguments and detail-row
// changes.
class CataloguePropsTest : public CatalogueTest {
protected:
    // Finds a group of kind 5 by name in the given business (kVector by default). These are the
    // groups counteragents are filed under in these tests.
    qint64 group(const char *name, qint64 business = kVector)
    {
        return idOf(str("SELECT id FROM lc_groups WHERE kind = 5 AND business_id = ? AND name = ?"),
                    {business, str(name)});
    }
    // Matches the name across all businesses, since no business filter is applied.
    qint64 ca(const char *name) { return idOf(str("SELECT id FROM contr_agents WHERE name = ?"), {str(name)}); }

    // ContrAgentAdd(Name, id_business, id_CAGroup, isOwn, Id_Currency, Addr, Descr, ShowInRoot)
    static QCborArray addArgs(const QString &name, const QCborValue &group, qint64 business = kVector)
    {
        // The address has leading and trailing spaces so the test can check it is stored
        // untrimmed. Currency and description are Null, and isOwn and ShowInRoot are false.
        return {name, business, group, false, kNull, str("  Москва, ул. Летняя, 5 "), kNull, false};
    }
    // Builds an insert change for dsCAContact without id_ContrAgent; applyRows stamps that in. A
    // null pointer becomes a CBOR Null, so a test can leave out the phone or the e-mail.
    static QCborValue contact(const char *fio, const char *phone, const char *mail)
    {
        auto text = [](const char *s) { return s ? QCborValue(str(s)) : kNull; };
        return RawClient::change(str("insert"), {},
                                 {{str("FIO"), text(fio)},
                                  {str("Post"), str("Менеджер")},
                                  {str("Phone"), text(phone)},
                                  {str("email"), text(mail)}});
    }
    // Applies detail rows stamped with the counteragent as the dialog does; -1 when refused.
    static qint64 applyRows(RawClient &c, const char *provider, qint64 id, QCborArray changes)
    {
        // Each insert is copied out, given id_ContrAgent in its "new" map, and written back.
        // Update and delete changes pass through unchanged, since their keys already carry what
        // they need.
        for (qsizetype i = 0; i < changes.size(); ++i) {
            QCborMap ch = changes.at(i).toMap();
            if (ch.value(str("kind")).toString() == str("insert")) {
                QCborMap values = ch.value(str("new")).toMap();
                values.insert(str("id_ContrAgent"), id);
                ch.insert(str("new"), values);
                changes[i] = ch;
            }
        }
        const QCborMap r = c.apply(str(provider), {{str("@id_ContrAgent"), id}}, changes, 0);
        // Any refused row, or a failed request, collapses to -1. Otherwise the result is the
        // number of rows the server applied.
        if (!r.value(str("ok")).toBool() || !r.value(str("errors")).toArray().isEmpty())
            return -1;
        return r.value(str("applied")).toInteger();
    }
    Table prop(RawClient &c, qint64 id) { return openTable(c, str("dsCAProp"), {{str("@id_ContrAgent"), id}}); }
};

// The counteragent and its comment and contact rows are saved inside one BeginTruns/CommitTrans
// pair, the way the dialog saves them. Then an edit changes the group, the flags and the contacts.
TEST_P(CataloguePropsTest, CounteragentSavedWithContactsAndCommentsAndEdited)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 buyers = group("Покупатели");

    // BeginTruns is the server's method name as it stands. Everything up to CommitTrans belongs to
    // one transaction.
    c->call(str("BeginTruns"));
    // Leading and trailing spaces in the name are stripped when stored, as the Name check further
    // down shows.
    const Reply added = callMethod(*c, "ContrAgentAdd", addArgs(str("  ООО «Полярная звезда» "), buyers));
    ASSERT_TRUE(added.ok) << added.message.toStdString();
    const qint64 id = added.result.toInteger();
    // The row claims id_User 999. The server replaces it with the signed-in user, which is checked
    // after the commit.
    EXPECT_EQ(applyRows(*c, "dsCAComment", id,
                        {RawClient::change(
                            str("insert"), {},
                            {{str("Comment"), str("Платит в срок")}, {str("CommentType"), 1}, {str("id_User"), 999}})}),
              1);
    // Each contact has either a phone or an e-mail, so both are accepted and the applied count is
    // 2.
    EXPECT_EQ(applyRows(*c, "dsCAContact", id,
                        {contact("Иванов Петр", "+7 495 111-22-33", nullptr),
                         contact("Смирнова Ольга", nullptr, "olga@example.ru")}),
              2);
    c->call(str("CommitTrans"));

    const Table p = prop(*c, id);
    ASSERT_EQ(p.size(), 1);
    EXPECT_EQ(p.fields,
              (QStringList{str("id_ContrAgent"), str("Name"), str("id_business"), str("id_CAGroup"), str("isOwn"),
                           str("Disabled"), str("BusinessName"), str("CAGroupName"), str("Id_Currency"),
                           str("CurrencyName"), str("Addr"), str("Descr"), str("ShowInRoot")}));
    EXPECT_EQ(p.at(0, "Name").toString(), str("ООО «Полярная звезда»")) << "the name is stored trimmed";
    EXPECT_EQ(p.at(0, "CAGroupName").toString(), str("Покупатели"));
    EXPECT_EQ(p.at(0, "CurrencyName").toString(), str("Российский рубль")) << "a new one gets the base currency";
    EXPECT_EQ(p.at(0, "Addr").toString(), str("  Москва, ул. Летняя, 5 ")) << "texts are kept as typed";
    EXPECT_TRUE(p.at(0, "Descr").isNull());
    EXPECT_EQ(p.at(0, "Disabled"), QCborValue(false));

    const Table contacts = openTable(*c, str("dsCAContact"), {{str("@id_ContrAgent"), id}});
    EXPECT_EQ(contacts.texts("FIO"), (QStringList{str("Иванов Петр"), str("Смирнова Ольга")}));
    EXPECT_TRUE(contacts.at(0, "email").isNull());
    const Table comments = openTable(*c, str("dsCAComment"), {{str("@id_ContrAgent"), id}});
    ASSERT_EQ(comments.size(), 1);
    EXPECT_EQ(comments.at(0, "CommentType").toInteger(), 1);
    EXPECT_EQ(comments.at(0, "id_User").toInteger(), c->callResult(str("id_User")).toInteger())
        << "the author is the signed-in user, whatever the row said";
    // DateCreate arrives as a CBOR tagged value, filled in by the server because the inserted row
    // did not carry it.
    EXPECT_TRUE(comments.at(0, "DateCreate").isTag());

    // Edit: another group, switched off, one contact changed and one deleted.
    const qint64 suppliers = group("Поставщики");
    // The arguments are: id, name, business 0 (the object's own business), group, isOwn, Disabled,
    // currency, address, description, ShowInRoot. A Null address clears it, while a Null currency
    // keeps the stored one.
    const Reply edited =
        callMethod(*c, "ContrAgentEdit",
                   {id, str("ООО «Полярная звезда»"), 0, suppliers, false, true, kNull, kNull, str("Оптовик"), true});
    ASSERT_TRUE(edited.ok) << edited.message.toStdString();
    // The contact ids come from the earlier read, which lists contacts in name order.
    const qint64 first = contacts.at(0, "id_Contact").toInteger();
    const qint64 second = contacts.at(1, "id_Contact").toInteger();
    // The update's key carries both id_Contact and id_ContrAgent, and the delete's key only
    // id_Contact. The count 2 covers the two changes.
    EXPECT_EQ(applyRows(*c, "dsCAContact", id,
                        {RawClient::change(str("update"), {{str("id_Contact"), first}, {str("id_ContrAgent"), id}},
                                           {{str("Phone"), str("+7 495 000-00-00")}}),
                         RawClient::change(str("delete"), {{str("id_Contact"), second}}, {})}),
              2);
    const Table after = prop(*c, id);
    EXPECT_EQ(after.at(0, "CAGroupName").toString(), str("Поставщики"));
    EXPECT_EQ(after.at(0, "Disabled"), QCborValue(true));
    EXPECT_TRUE(after.at(0, "Addr").isNull());
    EXPECT_EQ(after.at(0, "Descr").toString(), str("Оптовик"));
    EXPECT_EQ(after.at(0, "CurrencyName").toString(), str("Российский рубль")) << "no currency sent keeps it";
    const Table contactsAfter = openTable(*c, str("dsCAContact"), {{str("@id_ContrAgent"), id}});
    EXPECT_EQ(contactsAfter.texts("Phone"), QStringList{str("+7 495 000-00-00")});

    // Name of a counteragent for the representative dialog; none for an unknown id.
    const Reply name = callMethod(*c, "CA_CAGetProp", {id, kNull, kNull});
    EXPECT_EQ(name.result.toString(), str("ООО «Полярная звезда»"));
    EXPECT_EQ(name.args.at(1).toString(), str("ООО «Полярная звезда»"));
    EXPECT_EQ(callMethod(*c, "CA_CAGetProp", {999999, kNull, kNull}).result.toString(), QString());
    EXPECT_EQ(prop(*c, -1).size(), 0) << "a new counteragent's record comes empty";
}

// Shows that a refused detail row, followed by the client's rollback, undoes both an add and an
// edit. It then checks the add dialog's messages and the name check.
TEST_P(CataloguePropsTest, FailedSavesLeaveNothingOrTheStoredCounteragent)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 before = count(str("contr_agents"));

    // A contact without phone and e-mail is refused after the counteragent was added: the client
    // rolls back and nothing of the counteragent remains.
    c->call(str("BeginTruns"));
    // The counteragent has no group and is added inside the open transaction, so the rollback
    // below removes it.
    const qint64 id = callMethod(*c, "ContrAgentAdd", addArgs(str("ООО «Мимолетное»"), kNull)).result.toInteger();
    ASSERT_GT(id, 0);
    // The second contact's phone is only spaces, which counts as missing. The whole apply is
    // refused, even though the first contact was valid.
    EXPECT_EQ(applyRows(*c, "dsCAContact", id,
                        {contact("Иванов Петр", "+7 495 111-22-33", nullptr), contact("Без связи", "  ", nullptr)}),
              -1);
    c->call(str("RollbackTrans"));
    EXPECT_EQ(count(str("contr_agents")), before);
    // The contact table is queried directly by ca_id, because the counteragent no longer exists to
    // open a list for.
    EXPECT_EQ(direct().scalar(str("SELECT COUNT(*) FROM ca_contacts WHERE ca_id = ?"), {id}).toInt(), 0);

    // An edit whose comments are refused keeps the stored counteragent as it was.
    const qint64 stored = ca("ООО «Стройснаб»");
    // Snapshot taken before the edit, to compare whole rows after the rollback.
    const Table was = prop(*c, stored);
    c->call(str("BeginTruns"));
    EXPECT_TRUE(callMethod(*c, "ContrAgentEdit",
                           {stored, str("ООО «Стройснаб-2»"), 0, kNull, false, false, kNull, kNull, kNull, false})
                    .ok);
    // A comment made of spaces and a line break is refused as empty.
    EXPECT_EQ(
        applyRows(*c, "dsCAComment", stored, {RawClient::change(str("insert"), {}, {{str("Comment"), str(" \r\n ")}})}),
        -1);
    c->call(str("RollbackTrans"));
    EXPECT_EQ(prop(*c, stored).rows, was.rows);

    // Refusals with the dialogs' messages.
    struct Case {
        const char *what;
        QCborArray args;
        const char *message;
    };
    // Each case has a single defect. The lower-case variant of an existing name is refused,
    // because names are compared case-insensitively.
    const Case cases[] = {
        {"blank name", addArgs(str("   "), kNull), "Не введено наименование"},
        {"taken name, other case", addArgs(str("ооо «стройснаб»"), kNull),
         "Контрагент с таким названием уже существует. Измените его"},
        {"group of another business", addArgs(str("ООО «Новое»"), group("Поставщики", kMeridian)),
         "Группа относится к другому бизнесу"},
        {"name longer than 50", addArgs(QString(51, u'я'), kNull), "Название длиннее 50 символов"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const Reply r = callMethod(*c, "ContrAgentAdd", k.args);
        EXPECT_EQ(r.errorCode, str("failed"));
        EXPECT_EQ(r.message, str(k.message));
    }
    // The same name in the other business is free; business 0 means the edited one's own.
    EXPECT_EQ(callMethod(*c, "UN_Check_CA_ContrAgent", {kMeridian, str("ООО «Стройснаб»"), -1}).result.toInteger(), 1);
    EXPECT_EQ(callMethod(*c, "UN_Check_CA_ContrAgent", {kVector, str("ООО «СТРОЙСНАБ»"), -1}).result.toInteger(), -1);
    EXPECT_EQ(callMethod(*c, "UN_Check_CA_ContrAgent", {0, str("ООО «Стройснаб»"), stored}).result.toInteger(), 1);
    EXPECT_EQ(callMethod(*c, "UN_Check_CA_ContrAgent", {0, str("ИП Кузнецов А. В."), stored}).result.toInteger(), -1);
}

// Two sessions save the same new counteragent, and the same new goods item, at once: both
// passed the check before either saved; the second gets the check's message.
TEST_P(CataloguePropsTest, ConcurrentDuplicatesAreRefused)
{
    // Uses two separate sessions so that both can pass the name check before either one has saved.
    startServer();
    auto a = loggedIn(str("manager"));
    auto b = loggedIn(str("admin"));
    const QString name = str("ООО «Близнецы»");
    EXPECT_EQ(callMethod(*a, "UN_Check_CA_ContrAgent", {kVector, name, -1}).result.toInteger(), 1);
    EXPECT_EQ(callMethod(*b, "UN_Check_CA_ContrAgent", {kVector, name, -1}).result.toInteger(), 1);

    a->call(str("BeginTruns"));
    ASSERT_TRUE(callMethod(*a, "ContrAgentAdd", addArgs(name, kNull)).ok);
    // b's requests wait for a's transaction (SQLite: the write lock; PostgreSQL: the index).
    b->sendMap(
        {{str("id"), 501}, {str("op"), str("call")}, {str("method"), str("BeginTruns")}, {str("args"), QCborArray()}});
    // b's requests are only sent now; their replies are read after a commits, because the server
    // holds them until a's transaction ends.
    b->sendMap({{str("id"), 502},
                {str("op"), str("call")},
                {str("method"), str("ContrAgentAdd")},
                {str("args"), addArgs(str("ооо «близнецы»"), kNull)}});
    // Once a commits, b's BeginTruns (501) answers ok first, then its add (502) is refused with
    // the check's message.
    a->call(str("CommitTrans"));
    EXPECT_TRUE(b->readMap().value(str("ok")).toBool());
    const QCborMap second = b->readMap();
    EXPECT_EQ(second.value(str("id")).toInteger(), 502);
    EXPECT_EQ(RawClient::errorCode(second), str("failed"));
    EXPECT_EQ(second.value(str("error")).toMap().value(str("message")).toString(),
              str("Контрагент с таким названием уже существует. Измените его"));
    b->call(str("RollbackTrans"));
    // Only one row exists under the case-folded key, so the lower-case duplicate was not stored.
    EXPECT_EQ(
        direct().scalar(str("SELECT COUNT(*) FROM contr_agents WHERE name_key = ?"), {name.toCaseFolded()}).toInt(), 1);

    // Goods: the same name in the same category from two sessions.
    const qint64 leaf = idOf(str("SELECT id FROM goods_categories WHERE name = 'Молотки' AND business_id = 1"));
    const qint64 piece = idOf(str("SELECT id FROM measures WHERE short_name = 'шт'"));
    // The first element is 0, then the category, name, short name, bar code, Disabled and measure.
    // The remaining fields are Null.
    const QCborArray ware{0,     leaf, str("Молоток кованый"), kNull, kNull, false, piece, kNull, kNull, kNull, kNull,
                          kNull, kNull};
    a->call(str("BeginTruns"));
    ASSERT_TRUE(callMethod(*a, "WareAdd", ware).ok);
    b->sendMap(
        {{str("id"), 601}, {str("op"), str("call")}, {str("method"), str("BeginTruns")}, {str("args"), QCborArray()}});
    b->sendMap({{str("id"), 602}, {str("op"), str("call")}, {str("method"), str("WareAdd")}, {str("args"), ware}});
    a->call(str("CommitTrans"));
    EXPECT_TRUE(b->readMap().value(str("ok")).toBool());
    const QCborMap goods = b->readMap();
    // The goods duplicate gets its own message, distinct from the counteragent one.
    EXPECT_EQ(goods.value(str("error")).toMap().value(str("message")).toString(),
              str("Такое название уже существует. Измените его"));
    b->call(str("RollbackTrans"));
}

// Covers a legal and a natural representative, moving a representative to a business of its own,
// field checks, and the refusal to move a representative to another counteragent.
TEST_P(CataloguePropsTest, RepresentativesCreatedEditedAndChecked)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 supplier = ca("ООО «Стройснаб»");
    // ReprAdd(id_ContrAgent, isJur, Name, FirstName, MiddleName, LastName, Id_Currency, Disabled,
    // Addr, Descr, id_Bsn, NeedSend, BIK, Bank, AccName, CorAccNAme, OKPO, INN, KPP)
    auto addArgs = [&](const QCborValue &owner, bool jur, const QCborValue &bsn, const char *inn) {
        // Positional arguments as listed above. Index 2 is Name, 3 FirstName, 12 the BIK and 17
        // the INN; the cases below overwrite these slots.
        return QCborArray{owner,
                          jur,
                          str("Филиал «Восток»"),
                          str("Анна"),
                          kNull,
                          kNull,
                          kNull,
                          false,
                          kNull,
                          kNull,
                          bsn,
                          true,
                          str("044525225"),
                          str("ПАО «Банк»"),
                          str("40702810000000001234"),
                          str("30101810400000000225"),
                          str("12345678"),
                          str(inn),
                          str("770101001")};
    };
    const Reply legal = callMethod(*c, "ReprAdd", addArgs(supplier, true, kNull, "7701234567"));
    ASSERT_TRUE(legal.ok) << legal.message.toStdString();
    const qint64 id = legal.result.toInteger();
    Table r = openTable(*c, str("dsReprProp"), {{str("@id_Repr"), id}});
    ASSERT_EQ(r.size(), 1);
    // 24 columns, which is more than the list provider returns.
    EXPECT_EQ(r.fields.size(), 24);
    EXPECT_EQ(r.at(0, "Name").toString(), str("Филиал «Восток»"));
    EXPECT_TRUE(r.at(0, "FirstName").isNull()) << "a legal person keeps no personal names";
    EXPECT_EQ(r.at(0, "CAName").toString(), str("ООО «Стройснаб»"));
    // A Null id_Bsn is filled with the counteragent's business.
    EXPECT_EQ(r.at(0, "id_Bsn").toInteger(), kVector) << "the counteragent's business";
    EXPECT_EQ(r.at(0, "INN").toString(), str("7701234567"));
    EXPECT_EQ(r.at(0, "CurrencyName").toString(), str("Российский рубль"));

    // Switched to a natural person: the name goes, the personal names stay.
    // ReprEdit(id_Repr, id_ContrAgent, isJur, Name, FirstName, MiddleName, LastName, Id_Currency,
    // Disabled, Addr, Descr, NeedSend, BIK, Bank, AccName, CorAccNAme, OKPO, INN, KPP)
    QCborArray edit{id,    kNull,           false, str("Филиал «Восток»"),
                    kNull, str("Ивановна"), kNull, kNull,
                    true,  kNull,           kNull, true,
                    kNull, kNull,           kNull, kNull,
                    kNull, kNull,           kNull};
    // isJur is false, so Name is cleared. FirstName is Null in the edit and MiddleName is set, so
    // the stored personal names become just the middle name.
    const Reply edited = callMethod(*c, "ReprEdit", edit);
    ASSERT_TRUE(edited.ok) << edited.message.toStdString();
    r = openTable(*c, str("dsReprProp"), {{str("@id_Repr"), id}});
    EXPECT_TRUE(r.at(0, "Name").isNull());
    EXPECT_EQ(r.at(0, "MiddleName").toString(), str("Ивановна"));
    EXPECT_EQ(r.at(0, "id_ContrAgent").toInteger(), supplier) << "a Null counteragent keeps the stored one";
    EXPECT_EQ(r.at(0, "Disabled"), QCborValue(true));
    // With only the middle name set, the composed list name is that word alone, so the row is
    // found under it.
    const Table list = openTable(*c, str("dsPepr"), {{str("@id_ContrAgent"), supplier}});
    EXPECT_GE(list.find("Name", str("Ивановна")), 0);

    // Without a counteragent the representative belongs to the given business.
    const Reply lone = callMethod(*c, "ReprAdd", addArgs(kNull, true, kMeridian, "7701"));
    ASSERT_TRUE(lone.ok) << lone.message.toStdString();
    EXPECT_EQ(idOf(str("SELECT business_id FROM representatives WHERE id = ?"), {lone.result.toInteger()}), kMeridian);

    struct Case {
        const char *what;
        QCborArray args;
        const char *message;
    };
    // Each case overwrites one slot of a valid argument list. longBik has ten digits, nobody is a
    // natural person whose only name is blank, and noName is a legal person with a blank Name.
    QCborArray letters = addArgs(supplier, true, kNull, "77a1");
    QCborArray longBik = addArgs(supplier, true, kNull, "7701");
    longBik[12] = str("0445252251");
    QCborArray nobody = addArgs(supplier, false, kNull, "7701");
    nobody[3] = str("  ");
    QCborArray noName = addArgs(supplier, true, kNull, "7701");
    noName[2] = str(" ");
    // other is the earlier edit with id_ContrAgent set to a different counteragent, which must be
    // refused. A Null there would keep the stored one.
    QCborArray other = edit;
    other[1] = ca("ИП Кузнецов А. В.");
    const Case cases[] = {
        {"letters in ИНН", letters, "Поле \"ИНН\" может содержать только цифры"},
        {"БИК of ten digits", longBik, "Поле \"БИК\" длиннее 9 символов"},
        {"natural person without names", nobody,
         "Не введены фамилия, имя и отчество. Заполните хотя бы одно из этих полей."},
        {"legal person without name", noName, "Не введено наименование"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(callMethod(*c, "ReprAdd", k.args).message, str(k.message));
    }
    EXPECT_EQ(callMethod(*c, "ReprEdit", other).message, str("Представителя нельзя перенести к другому контрагенту"));
}

// The goods item is added with a measure and a trimmed bar code. Name, category and measure are
// fixed once saved; the bar code and the free fields may change.
TEST_P(CataloguePropsTest, GoodsAddedWithMeasureAndFixedFieldsRefused)
{
    startServer();
    auto c = loggedIn(str("manager"));
    const qint64 leaf = idOf(str("SELECT id FROM goods_categories WHERE name = 'Молотки' AND business_id = 1"));
    const qint64 middle =
        idOf(str("SELECT id FROM goods_categories WHERE name = 'Ручной инструмент' AND business_id = 1"));
    const qint64 kg = idOf(str("SELECT id FROM measures WHERE short_name = 'кг'"));
    const qint64 piece = idOf(str("SELECT id FROM measures WHERE short_name = 'шт'"));
    // The smallest existing bar code serves as another item's code for the clash case.
    const QString takenCode =
        direct().scalar(str("SELECT MIN(bar_code) FROM goods"), {}, vl::FieldType::String).toString();
    // WareAdd(0, id_Ctg, Name, ShortName, BarCode, Disabled, id_Measure, GTD, Country,
    // DocNomCode, DocPriceCode, DocArt, DocNumber)
    auto ware = [&](const QCborValue &ctg, const QString &name, const QCborValue &code, const QCborValue &measure) {
        // Builds WareAdd arguments with GTD, country and article filled in. Number and the two
        // document codes are Null.
        return QCborArray{0,
                          ctg,
                          name,
                          str("Гвоздодер"),
                          code,
                          false,
                          measure,
                          str("10702070/010126/0000001"),
                          str("Германия"),
                          kNull,
                          kNull,
                          str("A-100"),
                          kNull};
    };
    // The spaces around the bar code are stripped before it is stored and before the uniqueness
    // check.
    const Reply added = callMethod(*c, "WareAdd", ware(leaf, str("Гвоздодер 600 мм"), str(" 4600000000017 "), kg));
    ASSERT_TRUE(added.ok) << added.message.toStdString();
    const qint64 id = added.result.toInteger();
    Table g = openTable(*c, str("dsGoodsProp"), {{str("@id_Goods"), id}});
    ASSERT_EQ(g.size(), 1);
    EXPECT_EQ(g.fields.size(), 16);
    EXPECT_EQ(g.at(0, "MeasureName").toString(), str("Килограмм"));
    EXPECT_EQ(g.at(0, "BarCode").toString(), str("4600000000017"));
    EXPECT_EQ(g.at(0, "id_Ctg_Goods").toInteger(), leaf);
    EXPECT_EQ(g.at(0, "Country").toString(), str("Германия"));
    // LastUpdated comes back as eight raw bytes.
    EXPECT_EQ(g.at(0, "LastUpdated").toByteArray().size(), 8);
    // CheckGoods finds the item by its bar code and returns its id.
    EXPECT_EQ(callMethod(*c, "CheckGoods", {str("4600000000017")}).result.toInteger(), id);
    // Arguments are 1, category, name and own id. The name is compared case-insensitively within
    // one category only. Passing the item's own id frees its name, and another category is free as
    // well.
    EXPECT_EQ(callMethod(*c, "UN_Check_Ware", {1, leaf, str("гвоздодер 600 ММ"), -1}).result.toInteger(), -1);
    EXPECT_EQ(callMethod(*c, "UN_Check_Ware", {1, leaf, str("Гвоздодер 600 мм"), id}).result.toInteger(), 1);
    EXPECT_EQ(callMethod(*c, "UN_Check_Ware", {1, middle, str("Гвоздодер 600 мм"), -1}).result.toInteger(), 1);

    // WareEdit(0, id_Goods, id_Ctg, Name, ShortName, BarCode, Disabled, id_Measure, GTD, Country, ...)
    auto edit = [&](const QCborValue &ctg, const QString &name, const QCborValue &code, const QCborValue &measure) {
        // Same positions as WareAdd but shifted by the id in slot 1. GTD Null clears it, and the
        // country becomes a new value.
        return QCborArray{0,     id,    ctg,   name, str("Гвоздодер"), code, false, measure, kNull, str("Китай"),
                          kNull, kNull, kNull, kNull};
    };
    const Reply saved = callMethod(*c, "WareEdit", edit(leaf, str("Гвоздодер 600 мм"), str("4600000000017"), kg));
    ASSERT_TRUE(saved.ok) << saved.message.toStdString() << " (its own code is accepted)";
    g = openTable(*c, str("dsGoodsProp"), {{str("@id_Goods"), id}});
    EXPECT_EQ(g.at(0, "Country").toString(), str("Китай"));
    EXPECT_TRUE(g.at(0, "GTD").isNull());

    const QString fixed = str("Название, категорию и единицу измерения товара изменить нельзя");
    struct Case {
        const char *what;
        QCborArray args;
        QString message;
    };
    // Changing the name, category or measure each gets the same fixed-field message. The code
    // clash message embeds the offending code.
    const Case cases[] = {
        {"another name", edit(leaf, str("Гвоздодер 700 мм"), kNull, kg), fixed},
        {"another category", edit(middle, str("Гвоздодер 600 мм"), kNull, kg), fixed},
        {"another measure", edit(leaf, str("Гвоздодер 600 мм"), kNull, piece), fixed},
        {"another item's code", edit(leaf, str("Гвоздодер 600 мм"), takenCode, kg),
         str("Код %1 уже используется! Введите уникальный код.").arg(takenCode)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(callMethod(*c, "WareEdit", k.args).message, k.message);
    }
    // Reading back after the refused edits shows the measure is still the one first saved.
    EXPECT_EQ(openTable(*c, str("dsGoodsProp"), {{str("@id_Goods"), id}}).at(0, "MeasureName").toString(),
              str("Килограмм"));

    // Each add has one missing or invalid field. A category that has subcategories is refused even
    // though it exists.
    const Case adds[] = {
        {"no measure", ware(leaf, str("Гвоздодер 800 мм"), kNull, kNull), str("Не выбрана единица измерения")},
        {"no category", ware(kNull, str("Гвоздодер 800 мм"), kNull, kg), str("Не выбрана категория товара")},
        {"category with subcategories", ware(middle, str("Гвоздодер 800 мм"), kNull, kg),
         str("Товар можно добавить только в категорию без подкатегорий")},
        {"taken code", ware(leaf, str("Гвоздодер 800 мм"), str("4600000000017"), kg),
         str("Код 4600000000017 уже используется! Введите уникальный код.")},
        {"blank name", ware(leaf, str("  "), kNull, kg), str("Не выбрано наименование")},
    };
    for (const Case &k : adds) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(callMethod(*c, "WareAdd", k.args).message, k.message);
    }
}

// The restricted user gets refusals with the dialogs' messages when working outside his groups. A
// user without the catalogue right gets access-denied on every write but can still read.
TEST_P(CataloguePropsTest, RestrictedUserAndMissingRights)
{
    startServer();
    auto r = loggedIn(str("restricted"));
    const qint64 supplier = ca("ООО «Стройснаб»");
    const qint64 buyer = ca("ООО «Торговый дом Волга»");
    const qint64 buyers = group("Покупатели");
    const QString onlyAvailable = str("Вы можете изменять только контрагентов доступных вам групп.");

    // Properties of a supplier are denied, while contacts of the same supplier come back empty
    // instead of denied.
    EXPECT_EQ(prop(*r, supplier).errorCode, str("access-denied"));
    EXPECT_EQ(prop(*r, buyer).size(), 1);
    EXPECT_EQ(openTable(*r, str("dsCAContact"), {{str("@id_ContrAgent"), supplier}}).size(), 0);
    // Adding into the suppliers group or into no group gets the same refusal. Adding into his
    // buyers group works.
    EXPECT_EQ(callMethod(*r, "ContrAgentAdd", addArgs(str("ООО «Свое»"), group("Поставщики"))).message,
              str("Вы можете создавать контрагентов только в доступных вам группах."));
    EXPECT_EQ(callMethod(*r, "ContrAgentAdd", addArgs(str("ООО «Свое»"), kNull)).message,
              str("Вы можете создавать контрагентов только в доступных вам группах."));
    const Reply own = callMethod(*r, "ContrAgentAdd", addArgs(str("ООО «Свое»"), buyers));
    EXPECT_TRUE(own.ok) << own.message.toStdString();
    // Editing a supplier is refused because of its current group. Editing a buyer with a Null
    // group is refused with a different message, because it would take the buyer out of his
    // groups.
    EXPECT_EQ(callMethod(*r, "ContrAgentEdit",
                         {supplier, str("ООО «Стройснаб»"), 0, kNull, false, false, kNull, kNull, kNull, false})
                  .message,
              onlyAvailable);
    EXPECT_EQ(callMethod(*r, "ContrAgentEdit",
                         {buyer, str("ООО «Торговый дом Волга»"), 0, kNull, false, false, kNull, kNull, kNull, false})
                  .message,
              str("Вы можете помещать объекты только в доступные вам группы."));
    // The contact apply reports zero rows applied rather than an error, and nothing reaches the
    // table.
    const QCborMap contacts =
        r->apply(str("dsCAContact"), {{str("@id_ContrAgent"), supplier}}, {contact("Шпион", "123", nullptr)}, 0);
    EXPECT_EQ(contacts.value(str("applied")).toInteger(), 0);
    EXPECT_EQ(count(str("ca_contacts WHERE fio = 'Шпион'")), 0);
    QCborArray repr{supplier, true, str("Чужой"), kNull, kNull, kNull, kNull, false, kNull, kNull,
                    kNull,    true, kNull,        kNull, kNull, kNull, kNull, kNull, kNull};
    EXPECT_EQ(callMethod(*r, "ReprAdd", repr).message, onlyAvailable);
    // For a counteragent he cannot read, the name look-up returns an empty string, the same as for
    // an unknown id.
    EXPECT_EQ(callMethod(*r, "CA_CAGetProp", {supplier, kNull, kNull}).result.toString(), QString());

    // A reader without the catalogue right changes nothing.
    addUser(str("reader"), {1});
    // Every write below is refused with access-denied, whatever the arguments.
    auto d = loggedIn(str("reader"));
    EXPECT_EQ(callMethod(*d, "ContrAgentAdd", addArgs(str("ООО «Читатель»"), kNull)).errorCode, str("access-denied"));
    EXPECT_EQ(callMethod(*d, "ContrAgentEdit",
                         {buyer, str("ООО «Торговый дом Волга»"), 0, buyers, false, false, kNull, kNull, kNull, false})
                  .errorCode,
              str("access-denied"));
    repr[0] = buyer;
    EXPECT_EQ(callMethod(*d, "ReprAdd", repr).errorCode, str("access-denied"));
    const qint64 leaf = idOf(str("SELECT id FROM goods_categories WHERE name = 'Молотки' AND business_id = 1"));
    EXPECT_EQ(
        callMethod(*d, "WareAdd",
                   {0, leaf, str("Молоток читателя"), kNull, kNull, false, 1, kNull, kNull, kNull, kNull, kNull, kNull})
            .errorCode,
        str("access-denied"));
    EXPECT_EQ(prop(*d, buyer).size(), 1) << "reading stays allowed";
}

// Runs every test in this file once per backend the macro instantiates.
VL_INSTANTIATE_BACKENDS(CataloguePropsTest);

} // namespace
