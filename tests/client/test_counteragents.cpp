// The counteragent, representative and goods dialogs, the navigator and the selector's
// representative page against the real server with its demo data.

#include "catalogue_fixture.h"

#include "catalogue/capage.h"
#include "catalogue/frCAGroupList.h"
#include "catalogue/frLCEntFrame.h"
#include "catalogue/uLCSelectorUn.h"
#include "common/datagrid.h"
#include "counteragents/carules.h"
#include "counteragents/frCAGroupSelect.h"
#include "counteragents/frCaNavigator.h"
#include "counteragents/frCntrAgentList.h"
#include "counteragents/frCntrAgentProp.h"
#include "counteragents/frReprList.h"
#include "counteragents/frReprProp.h"
#include "counteragents/uCAContact.h"
#include "counteragents/uCAGroupSelect.h"
#include "counteragents/uCntrAgentProp.h"
#include "counteragents/uComment.h"
#include "counteragents/uFormApi_CA.h"
#include "counteragents/uReprProp.h"
#include "goods/frWareProp.h"
#include "goods/uMeasureSelector.h"
#include "goods/uWareProp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

class Counteragents : public CatalogueServer {
protected:
    void SetUp() override
    {
        CatalogueServer::SetUp();
        // Runs only after the base setup; TearDown undoes things in the reverse order, clearing
        // the page maker before the base teardown.
        InstallCounteragentWindows();
    }
    void TearDown() override
    {
        // Resets the counteragent page maker to an empty one, so no later test builds pages with a
        // maker from this fixture.
        SetCaPageMaker({});
        CatalogueServer::TearDown();
    }
    // A provider's rows for one parameter, as a closed-over dataset.
    std::unique_ptr<ClientDataSet> rows(const QString &provider, const QString &param, const Value &value)
    {
        // The caller owns the returned dataset. It is opened on the CA connection with one
        // parameter, so each call runs its own query against the server.
        auto ds = std::make_unique<ClientDataSet>();
        ds->setConnection(&dm->rsCA());
        ds->setProviderName(provider);
        ds->setParamValue(param, value);
        ds->open();
        return ds;
    }
    // Looks up a counteragent of the first business by its exact name. The check call is expected
    // to answer -1 for an existing name, while the failing-contact test shows it answering 1 for
    // an absent one. The id then comes from the business's full list, or null when no row matches.
    Value caId(const QString &name)
    {
        QList<Value> args{business(0), name, -1};
        EXPECT_EQ(dm->rsCA().call(u"UN_Check_CA_ContrAgent"_s, args), Value(-1)) << name.toStdString();
        ClientDataSet ds;
        ds.setConnection(&dm->rsCA());
        ds.setProviderName(u"dsCAgent"_s);
        ds.setParamValue(u"@id_business"_s, business(0));
        ds.open();
        // locate makes the matching row current, so value reads that counteragent's id.
        return ds.locate(u"Name"_s, name) ? ds.value(u"id_ContrAgent") : Value::null();
    }
    // An ASSERT in a void helper returns only from the helper, not from the test. A missing text
    // therefore leaves the current item unchanged, and the test goes on with the failure recorded.
    static void select(TfGroupTree &tree, const QString &text)
    {
        QTreeWidgetItem *item = findText(tree.OrgTreeView, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        tree.OrgTreeView->setCurrentItem(item);
    }
    // Registers the contact dialog handler before NewContact opens the dialog, so the dialog is
    // filled and accepted while it is modal. The lambda captures by value, so it keeps its own
    // copies of the three strings. An empty phone or mail is passed as is.
    void addContact(TfCntrAgentProp &f, const QString &person, const QString &phone, const QString &mail)
    {
        msgs.on<TCAContact>(u"CAContact"_s, [=](TCAContact &c) {
            c.edFIO->setText(person);
            c.edPhone->setText(phone);
            c.edMail->setText(mail);
            c.accept();
        });
        f.NewContact();
    }
};

TEST_F(Counteragents, CreatedWithTwoContactsAndACommentThenEdited)
{
    login(u"admin"_s);
    // The whole first dialog is driven inside this handler, which runs when EditContrAgent shows
    // the dialog.
    msgs.on<TCntrAgentProp>(u"CntrAgentProp"_s, [&](TCntrAgentProp &d) {
        TfCntrAgentProp &f = *d.fCntrAgentProp1;
        EXPECT_EQ(d.windowTitle(), u"Новый контрагент - бизнес \"ООО «Вектор»\""_s);
        EXPECT_EQ(f.fCAGroupSelect1->GetGroupName(), QString()) << "no group";
        f.DBEdit1->setText(u"ООО «Северный ветер»"_s);
        // A contact with a person only is refused and the contact dialog stays open.
        msgs.on<TCAContact>(u"CAContact"_s, [&](TCAContact &c) {
            c.edFIO->setText(u"Без связи"_s);
            // The accept is refused, so the refusal text is the last message and the dialog is
            // still open.
            c.accept();
            EXPECT_EQ(msgs.texts().last(), u"Не введена контактная информация"_s);
            // Rejecting closes the dialog with no row added, so only the two contacts below are
            // stored, as the count of 2 checks.
            c.reject();
        });
        f.NewContact();
        addContact(f, u"Иванов Петр"_s, u"+7 495 123-45-67"_s, QString());
        addContact(f, u"Смирнова Ольга"_s, QString(), u"olga@example.ru"_s);
        msgs.on<TComment>(u"Comment"_s, [](TComment &c) {
            c.Memo1->setPlainText(u"Платит в срок"_s);
            // The positive radio button is stored as CommentType 1, as read back below.
            c.rbPositive->setChecked(true);
            c.accept();
        });
        f.NewComment();
        // OK saves the counteragent together with its two contacts and its comment; the checks
        // below read them back from the server.
        d.btnOK->click();
    });
    // id goes in as NewRecordId for a new counteragent and comes back holding the id of the saved
    // one.
    int id = NewRecordId;
    int bsn = int(business(0).toInt());
    // Value(GroupNone) preselects no group. The dialog shows this as an empty group name, and the
    // record stores a null id_CAGroup.
    ASSERT_TRUE(EditContrAgent(id, bsn, false, Value(GroupNone))) << msgs.texts().join(u'|').toStdString();
    ASSERT_GT(id, 0);
    EXPECT_EQ(bsn, business(0).toInt());

    auto contacts = rows(u"dsCAContact"_s, u"@id_ContrAgent"_s, id);
    EXPECT_EQ(contacts->recordCount(), 2);
    EXPECT_TRUE(contacts->locate(u"FIO"_s, u"Смирнова Ольга"_s));
    EXPECT_EQ(contacts->value(u"email"), Value(u"olga@example.ru"_s));
    auto comments = rows(u"dsCAComment"_s, u"@id_ContrAgent"_s, id);
    ASSERT_EQ(comments->recordCount(), 1);
    EXPECT_EQ(comments->value(u"CommentType"), Value(1));
    auto record = rows(u"dsCAProp"_s, u"@id_ContrAgent"_s, id);
    EXPECT_TRUE(record->value(u"id_CAGroup").isNull()) << "\"Без группы\" goes as Null";

    // Opened again without a change: no question, a save all the same.
    msgs.on<TCntrAgentProp>(u"CntrAgentProp"_s, [&](TCntrAgentProp &d) {
        EXPECT_EQ(d.windowTitle(), u"ООО «Северный ветер», код %1"_s.arg(id));
        EXPECT_EQ(d.fCntrAgentProp1->cdsContact.recordCount(), 2);
        d.btnOK->click();
    });
    // Clearing the shown messages lets the check below prove that the unchanged save asked
    // nothing.
    msgs.shown.clear();
    ASSERT_TRUE(EditContrAgent(id, bsn, false, Value::null()));
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    // Editing an existing record returns bsn as 0, whereas the creation left the first business in
    // it.
    EXPECT_EQ(bsn, 0);

    // A new name and a deleted contact are listed and confirmed.
    msgs.on<TCntrAgentProp>(u"CntrAgentProp"_s, [&](TCntrAgentProp &d) {
        TfCntrAgentProp &f = *d.fCntrAgentProp1;
        f.DBEdit1->setText(u"ООО «Северный ветер-2»"_s);
        // first makes the first contact current, so DeleteContact removes that one.
        f.cdsContact.first();
        // The first Yes answers the deletion question, and the second answers the change list
        // shown on OK.
        msgs.answer(QMessageBox::Yes);
        f.DeleteContact();
        msgs.answer(QMessageBox::Yes);
        d.btnOK->click();
    });
    ASSERT_TRUE(EditContrAgent(id, bsn, false, Value::null()));
    // The change list joins its lines with CRLF. The contact deletion is reported as a single line
    // without details.
    EXPECT_EQ(msgs.texts().last(), u"Были изменены следующие данные:\r\nизменено Наименование: \"ООО «Северный "
                                   u"ветер»\" -> \"ООО «Северный ветер-2»\"\r\nизменены контактные данные"_s);
    EXPECT_EQ(rows(u"dsCAContact"_s, u"@id_ContrAgent"_s, id)->recordCount(), 1);

    // The name of another counteragent of the business is refused in the dialog.
    msgs.on<TCntrAgentProp>(u"CntrAgentProp"_s, [&](TCntrAgentProp &d) {
        // The name check ignores letter case: this lower-case name clashes with the demo
        // counteragent ООО «Стройснаб».
        d.fCntrAgentProp1->DBEdit1->setText(u"ооо «стройснаб»"_s);
        d.btnOK->click();
        EXPECT_EQ(msgs.texts().last(), u"Контрагент с таким названием уже существует. Измените его"_s);
        // Rejecting ends the dialog, so EditContrAgent returns false.
        d.reject();
    });
    EXPECT_FALSE(EditContrAgent(id, bsn, false, Value::null()));
    // The refusal box carries its own caption, which is checked here separately from its text.
    EXPECT_EQ(msgs.shown.last().caption, u"Такое название категории уже существует"_s);
}

TEST_F(Counteragents, AFailingContactLeavesNothingOfTheCounteragent)
{
    login(u"admin"_s);
    QWidget host;
    // Drives the property frame directly, without its dialog, so Validate and Save can be called
    // and checked one at a time.
    auto *f = new TfCntrAgentProp(&host);
    f->LoadFrame(NewRecordId, int(business(0).toInt()), false, Value::null());
    f->DBEdit1->setText(u"ООО «Однодневка»"_s);
    ASSERT_TRUE(f->Validate());
    // A row the contact dialog would refuse, put straight into the list: the server refuses it.
    f->cdsContact.append();
    f->cdsContact.setValue(u"FIO", u"Без связи"_s);
    f->cdsContact.post();
    // Save fails on the contact row.
    EXPECT_FALSE(f->Save());
    EXPECT_EQ(f->id(), NewRecordId) << "the id returns to its value before the save";
    // The check call answers 1 here, where caId expects -1 for an existing name, so the name is
    // free again after the failed save.
    QList<Value> args{business(0), u"ООО «Однодневка»"_s, -1};
    EXPECT_EQ(dm->rsCA().call(u"UN_Check_CA_ContrAgent"_s, args), Value(1)) << "nothing was left behind";
    // Mended, the same frame saves everything the second time.
    f->cdsContact.edit();
    f->cdsContact.setValue(u"Phone", u"123"_s);
    f->cdsContact.post();
    EXPECT_TRUE(f->Save());
    // f->id() now holds the new id, and the one stored contact is found under it.
    EXPECT_EQ(rows(u"dsCAContact"_s, u"@id_ContrAgent"_s, f->id())->recordCount(), 1);
}

TEST_F(Counteragents, NavigatorListsFiltersAndShowsRepresentatives)
{
    login(u"admin"_s);
    QWidget host;
    host.setObjectName(u"NavHost"_s);
    auto *nav = new TfCaNavigator(&host);
    // Loaded for the first business with the remaining arguments as shown; the list fills once a
    // group node is selected.
    nav->LoadNavigator(Value::null(), business(0), Value::null(), Value::null(), false, true, -1, true);
    TfCntrAgentList &list = *nav->fCntrAgentList1;
    select(*nav->fCAGroupList1, u"Полный список контрагентов"_s);
    // The expected total is counted from the server rather than fixed; the demo data holds at
    // least 148 counteragents.
    const int all = rows(u"dsCAgent"_s, u"@id_business"_s, business(0))->recordCount();
    EXPECT_GE(all, 148);
    EXPECT_EQ(list.cdsCAgent.recordCount(), all);
    EXPECT_EQ(list.lbStatus->text(), u"Всего контрагентов: %1"_s.arg(all));
    // The filter ignores the surrounding spaces and the letter case, so exactly one row matches.
    list.edFilter->setText(u"  стройснаб "_s);
    EXPECT_EQ(list.cdsCAgent.recordCount(), 1);
    // Selecting the counteragent in the list makes the representative pane reload for it.
    ASSERT_TRUE(list.LocateContrAgent(caId(u"ООО «Стройснаб»"_s)));
    EXPECT_EQ(nav->fReprList1->cdsPepr.recordCount(), 2) << "the representatives follow the counteragent";
    EXPECT_TRUE(nav->fReprList1->aNew->isEnabled());

    // The all-representatives node hides the counteragent list and leaves no current counteragent,
    // so the pane shows the business's whole representative list.
    select(*nav->fCAGroupList1, u"Все представители"_s);
    EXPECT_TRUE(list.isHidden());
    EXPECT_TRUE(nav->GetContrAgentID().isNull());
    EXPECT_EQ(nav->fReprList1->cdsPepr.recordCount(), rows(u"dsPepr"_s, u"@id_Bsn"_s, business(0))->recordCount());
    EXPECT_FALSE(nav->fReprList1->aNew->isEnabled()) << "no counteragent to create one for";
    // The node for representatives without a counteragent holds two of them in the demo data.
    select(*nav->fCAGroupList1, u"Контрагент не определен"_s);
    EXPECT_EQ(nav->fReprList1->cdsPepr.recordCount(), 2);
    // The filter text from earlier is still set when this group is chosen; clearing it brings back
    // the group's three rows.
    select(*nav->fCAGroupList1, u"Поставщики (3)"_s);
    list.edFilter->clear();
    EXPECT_FALSE(list.isHidden());
    EXPECT_EQ(list.cdsCAgent.recordCount(), 3);

    // Three rows moved at once: three calls, then one reload.
    list.RxDBGrid1->selectAll();
    msgs.on<TCAGroupSelect>(u"CAGroupSelect"_s, [](TCAGroupSelect &d) {
        select(*d.fCAGroupList1, u"Прочие (1)"_s);
        d.btnOK->click();
    });
    // Clearing the link log lets the counts below cover only the move.
    link->clear();
    list.MoveToGroup();
    EXPECT_EQ(link->count(u"call ContrAgentSetGrp"_s), 3);
    EXPECT_EQ(link->count(u"open dsCAgent"_s), 1);
    // All three rows left the group shown, so the reloaded list is empty.
    EXPECT_EQ(list.cdsCAgent.recordCount(), 0);
}

TfCaNavigator &nav(TLCSelectorUn &d)
{
    // static_cast does no check at run time, so this helper holds only while the selector's
    // counteragent page is a TfCaNavigator.
    return *static_cast<TfCaNavigator *>(d.fLCEnt->fCaNavigator);
}

TEST_F(Counteragents, RepresentativesCreatedEditedAndPickedInTheSelector)
{
    login(u"admin"_s);
    const Value supplier = caId(u"ООО «Стройснаб»"_s);
    // A natural person with only the middle name; a letter in ИНН is swallowed with a beep.
    msgs.on<TReprProp>(u"ReprProp"_s, [&](TReprProp &d) {
        TfReprProp &f = *d.fReprProp1;
        EXPECT_EQ(d.windowTitle(), u"Новый представитель"_s);
        EXPECT_EQ(f.edCAName->text(), u"ООО «Стройснаб»"_s);
        // Index 1 of the type box selects a natural person, which disables the name field and
        // enables the middle name.
        f.cbType->setCurrentIndex(1);
        EXPECT_FALSE(f.edName->isEnabled());
        EXPECT_TRUE(f.edMiddleName->isEnabled());
        f.edMiddleName->setText(u"Ильинична"_s);
        // keyClicks types one key at a time, so the letter alone is rejected and counted as one
        // beep, while the digits go through.
        QTest::keyClicks(f.edINN, u"77a1"_s);
        EXPECT_EQ(f.edINN->text(), u"771"_s);
        EXPECT_EQ(msgs.beeps, 1);
        d.btnOK->click();
    });
    // id and ca are in-out arguments: id starts as NewRecordId and receives the new
    // representative's id.
    Value id(NewRecordId), ca = supplier;
    ASSERT_TRUE(EditRepr(id, ca, Value::null()));
    ASSERT_GT(id.toInt(), 0);
    auto record = rows(u"dsReprProp"_s, u"@id_Repr"_s, id);
    EXPECT_EQ(record->value(u"MiddleName"), Value(u"Ильинична"_s));
    // The disabled name field is stored as null.
    EXPECT_TRUE(record->value(u"Name").isNull());
    EXPECT_EQ(record->value(u"INN"), Value(u"771"_s));
    EXPECT_EQ(record->value(u"id_ContrAgent"), supplier);

    // Edited: switched off, confirmed.
    msgs.on<TReprProp>(u"ReprProp"_s, [&](TReprProp &d) {
        // The title joins the name parts and keeps a space for each empty part, then adds the
        // code. With only the middle name set, this gives two leading spaces and a space before
        // the comma.
        EXPECT_EQ(d.windowTitle(), u"  Ильинична , код %1"_s.arg(id.toInt()));
        d.fReprProp1->cbDisabled->setChecked(true);
        msgs.answer(QMessageBox::Yes);
        d.btnOK->click();
    });
    ASSERT_TRUE(EditRepr(id, ca, Value::null()));
    // Only the blocked flag changed, so the change list has one line naming it.
    EXPECT_EQ(msgs.texts().last(), u"Были изменены следующие данные:\r\nизменено Заблокировать"_s);
    EXPECT_EQ(rows(u"dsReprProp"_s, u"@id_Repr"_s, id)->value(u"Disabled"), Value(true));

    // The selector: a preselected representative is found on the counteragent page and returned
    // as kind 7 with its counteragent.
    TSelectedObj sel;
    sel.Kind = LCListedRepr;
    // This first value is overwritten below by the legal representative's id, and only that second
    // value reaches the selector.
    sel.id = record->value(u"id_Repr");
    // Finds the counteragent's own representative, the one named like the counteragent, in its
    // representative list.
    const Value legal = [&] {
        auto list = rows(u"dsPepr"_s, u"@id_ContrAgent"_s, supplier);
        list->locate(u"Name"_s, u"ООО «Стройснаб»"_s);
        return list->value(u"id_Repr");
    }();
    sel.id = legal;
    msgs.on<TLCSelectorUn>(u"LCSelectorUn"_s, [&](TLCSelectorUn &d) {
        // The preselected representative opens the counteragent page and is reported as
        // LCRepresentative, although sel.Kind was LCListedRepr.
        EXPECT_EQ(d.fLCEnt->CurrentPage(), d.fLCEnt->tsCA);
        EXPECT_EQ(d.chosenKind(), LCRepresentative);
        EXPECT_EQ(d.lbChosen->text(), u"Выбран представитель ООО «Стройснаб»"_s);
        // Clicking the counteragent list chooses the counteragent, which this selector refuses.
        emit nav(d).fCntrAgentList1->RxDBGrid1->cellClicked(0, 0);
        EXPECT_EQ(d.chosenKind(), LCCounteragent);
        EXPECT_FALSE(d.btnOK->isEnabled());
        // Clicking a representative row makes the choice acceptable again. LocateRepr then moves
        // back to the legal representative, so OK returns it and not whatever row 0 held.
        emit nav(d).fReprList1->RxDBGrid1->cellClicked(0, 0);
        EXPECT_TRUE(d.btnOK->isEnabled());
        nav(d).LocateRepr(legal);
        d.btnOK->click();
    });
    // The kind mask lets through warehouses and listed representatives. The result comes back in
    // sel with its kind, id and counteragent id and name filled in.
    ASSERT_TRUE(SelectLCObjectInBsn(int(business(0).toInt()), sel, Value(0), true, -1,
                                    lcKindBit(LCWarehouse) | lcKindBit(LCListedRepr)));
    EXPECT_EQ(sel.Kind, LCRepresentative);
    EXPECT_EQ(sel.id, legal);
    EXPECT_EQ(sel.id_CA, supplier);
    EXPECT_EQ(sel.CAName, Value(u"ООО «Стройснаб»"_s));
}

TEST_F(Counteragents, GoodsItemCreatedWithItsMeasureAndEdited)
{
    login(u"admin"_s);
    ClientDataSet ctg;
    ctg.setConnection(&dm->rsCA());
    ctg.setProviderName(u"dsFind_Ctg_Ware"_s);
    ctg.setParamValue(u"@id_business"_s, business(0));
    ctg.setParamValue(u"@Name"_s, u"Молотки"_s);
    ctg.open();
    // A non-positive id means the search found no category by that name, and the assertion below
    // stops the test.
    const int category = int(ctg.value(u"ID").toInt());
    ASSERT_GT(category, 0);

    msgs.on<TWareProp>(u"WareProp"_s, [&](TWareProp &d) {
        TfWareProp &f = *d.fWareProp1;
        EXPECT_EQ(d.windowTitle(), u"Новый товар"_s);
        EXPECT_EQ(f.edCategory->text(), u"Молотки"_s);
        f.edName->setText(u"Молоток резиновый"_s);
        d.btnOK->click(); // no unit yet
        // The refusal leaves the dialog open, so the same handler goes on to choose a unit.
        EXPECT_EQ(msgs.texts().last(), u"Не выбрана единица измерения"_s);
        msgs.on<TMeasureSelector>(u"MeasureSelector"_s, [](TMeasureSelector &m) {
            // The unit is picked by its short name, and the frame then shows its full name.
            m.cdsMeasure.locate(u"ShortName"_s, u"кг"_s);
            m.btnOK->click();
        });
        f.ChooseMeasure();
        EXPECT_EQ(f.edMeasure->text(), u"Килограмм"_s);
        f.edCountry->setText(u"Китай"_s);
        d.btnOK->click();
    });
    int id = NewRecordId;
    // id is in-out: NewRecordId goes in and the new goods id comes out.
    ASSERT_TRUE(EditWareProp(category, id, int(business(0).toInt())));
    auto goods = rows(u"dsGoodsProp"_s, u"@id_Goods"_s, id);
    EXPECT_EQ(goods->value(u"MeasureName"), Value(u"Килограмм"_s));
    EXPECT_EQ(goods->value(u"id_Ctg_Goods"), Value(category));

    // Only the country changed: one line, then the save; name, category and unit stay fixed.
    msgs.on<TWareProp>(u"WareProp"_s, [&](TWareProp &d) {
        TfWareProp &f = *d.fWareProp1;
        EXPECT_TRUE(f.edName->isReadOnly());
        EXPECT_FALSE(f.btnMeasure->isEnabled());
        f.edCountry->setText(u"Германия"_s);
        // Yes confirms the one-line change list shown on OK.
        msgs.answer(QMessageBox::Yes);
        d.btnOK->click();
    });
    ASSERT_TRUE(EditWareProp(category, id, int(business(0).toInt())));
    EXPECT_EQ(msgs.texts().last(), u"Были изменены следующие данные:\r\nизменено Страна: \"Китай\" -> \"Германия\""_s);
    EXPECT_EQ(rows(u"dsGoodsProp"_s, u"@id_Goods"_s, id)->value(u"Country"), Value(u"Германия"_s));
    // OK without a change sends nothing.
    msgs.on<TWareProp>(u"WareProp"_s, [&](TWareProp &d) { d.btnOK->click(); });
    // With the log cleared, the absence of any WareEdit call proves that the unchanged OK skipped
    // the save.
    link->clear();
    ASSERT_TRUE(EditWareProp(category, id, int(business(0).toInt())));
    EXPECT_EQ(link->count(u"call WareEdit"_s), 0);
}

} // namespace
