#include "lcsupport.h"

#include "catalogue/frAccList.h"
#include "catalogue/frGroupTree.h"
#include "catalogue/frManufactList.h"
#include "catalogue/frWHList.h"
#include "catalogue/uUnGroupSelect.h"
#include "common/datagrid.h"
#include "common/foMyFunc.h"
#include "common/uInputBox_LCObj.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolBar>

using namespace vl;
using namespace vl::test;

namespace {

class ObjectLists : public LCServer {
protected:
    // The frame in a window of its own ("Host"), under which it keeps its grid layout.
    template <class F>
    F *makeFrame()
    {
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("Host"));
        host->resize(900, 500);
        auto *frame = new F(host.get());
        frame->resize(900, 500);
        host->show();
        QApplication::setActiveWindow(host.get()); // the frame's keys work in the active window
        return frame;
    }

    void selectGroup(TfLCObjList *list, const QString &name)
    {
        QTreeWidgetItem *item = findItem(list->fGroup->OrgTreeView, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        list->fGroup->OrgTreeView->setCurrentItem(item);
    }

    static QStringList names(const TfLCObjList *list)
    {
        QStringList n;
        const ClientDataSet &ds = list->cdsList;
        const int f = ds.fieldIndex(u"Name");
        for (int i = 0; ds.isActive() && i < ds.recordCount(); ++i)
            n.append(ds.valueAt(i, f).toString());
        return n;
    }

    std::unique_ptr<QWidget> host;
};

} // namespace

// Each list follows the tree's group: "Без группы" first, a real group, then "Полный список"
// (sent as Null), always for the node's business; a business shown alone has no business node.
TEST_F(ObjectLists, EachListShowsTheObjectsOfTheSelectedGroup)
{
    signIn(QStringLiteral("admin"));
    struct Case {
        std::function<TfLCObjList *()> make;
        QString provider;
        QString group;
        QStringList inGroup;
        int all;
    };
    const Case cases[] = {
        {[this] { return makeFrame<TfWHList>(); },
         QStringLiteral("dsWHList"),
         QStringLiteral("Основные склады"),
         {QStringLiteral("Склад готовой продукции"), QStringLiteral("Центральный склад")},
         3},
        {[this] { return makeFrame<TfManufactList>(); },
         QStringLiteral("dsMNList"),
         QStringLiteral("Цеха"),
         {QStringLiteral("Сборочный цех")},
         5}, // the workshop and the four production sections of the orders
        {[this] { return makeFrame<TfAccList>(); },
         QStringLiteral("dsAccList"),
         QStringLiteral("Кассы"),
         {QStringLiteral("Касса офиса")},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.provider.toStdString());
        TfLCObjList *list = c.make();
        list->ShowObjects(business(0), Value::null(), false, true, false);
        EXPECT_EQ(list->Business(), business(0));
        EXPECT_EQ(list->fGroup->OrgTreeView->topLevelItem(0)->text(0), QStringLiteral("Без группы"));
        // The first start opens on the full list, not on an empty group.
        EXPECT_EQ(list->fGroup->SelectedGroupId(), GroupFullList);
        EXPECT_EQ(names(list).size(), c.all);
        EXPECT_FALSE(list->RxDBGrid1->findColumnByField(u"BusinessName")->isVisible());
        EXPECT_TRUE(list->aAdd->isEnabled());
        EXPECT_TRUE(list->aEdit->isEnabled());

        selectGroup(list, c.group);
        EXPECT_EQ(names(list), c.inGroup);
        const NamedValues p = link->lastParams(c.provider);
        EXPECT_EQ(paramOf(p, QStringLiteral("@ID_Business")), business(0));
        EXPECT_EQ(paramOf(p, QStringLiteral("@id_Group")), Value(list->fGroup->SelectedGroupId()));
        EXPECT_EQ(paramOf(p, QStringLiteral("@id_User")), c.provider == u"dsAccList" ? dm->id_User : Value(0));
        EXPECT_EQ(list->CurrentObjectName(), c.inGroup.first());
        EXPECT_TRUE(list->aEdit->isEnabled());

        selectGroup(list, QStringLiteral("Полный список"));
        EXPECT_EQ(names(list).size(), c.all);
        EXPECT_TRUE(paramOf(link->lastParams(c.provider), QStringLiteral("@id_Group")).isNull());
    }
}

// Opening on an object selects its business and group, then its row; an unknown object loads
// nothing.
TEST_F(ObjectLists, OpeningOnAWarehouseSelectsItsGroupAndRow)
{
    signIn(QStringLiteral("admin"));
    auto *probe = makeFrame<TfWHList>();
    probe->ShowObjects(business(1), Value::null(), false, true, true);
    selectGroup(probe, QStringLiteral("Полный список"));
    ASSERT_TRUE(probe->cdsList.locate(QStringLiteral("Name"), Value(QStringLiteral("Склад в Казани"))));
    const Value kazan = probe->CurrentObjectId();

    auto *list = makeFrame<TfWHList>();
    list->ShowObjects(Value::null(), kazan, true, false, true);
    EXPECT_EQ(list->Business(), business(1));
    EXPECT_EQ(list->fGroup->SelectedGroupName(), QStringLiteral("Удаленные склады"));
    EXPECT_EQ(list->CurrentObjectId(), kazan);
    EXPECT_EQ(list->CurrentObjectName(), QStringLiteral("Склад в Казани"));
    EXPECT_TRUE(list->RxDBGrid1->findColumnByField(u"BusinessName")->isVisible());
    // Read-only: nothing is added or edited, and the tool bar is hidden.
    EXPECT_FALSE(list->aAdd->isEnabled());
    EXPECT_FALSE(list->aEdit->isEnabled());
    EXPECT_TRUE(list->ToolBar1->isHidden());

    auto *none = makeFrame<TfWHList>();
    none->ShowObjects(Value::null(), Value(999999), false, true, false);
    EXPECT_EQ(none->Business(), Value(-1));
    EXPECT_EQ(none->fGroup->OrgTreeView->topLevelItemCount(), 0);
    EXPECT_FALSE(none->cdsList.isActive());
}

// "Добавить" asks for the name in the object dialog preset with the selected group, adds the
// warehouse and moves to it; "Редактировать" renames it and may move it to another group.
TEST_F(ObjectLists, AddAndEditAWarehouse)
{
    signIn(QStringLiteral("admin"));
    auto *list = makeFrame<TfWHList>();
    list->ShowObjects(business(1), Value::null(), false, true, false);
    selectGroup(list, QStringLiteral("Основные склады"));
    const int before = list->cdsList.recordCount();

    msgs.on<TFrmInputBox_LCObj>(QStringLiteral("FrmInputBox_LCObj"), [](TFrmInputBox_LCObj &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Новый склад - бизнес \"ООО «Меридиан»\""));
        EXPECT_EQ(d.cbGroup()->currentText(), QStringLiteral("Основные склады"));
        EXPECT_TRUE(d.edName()->text().isEmpty());
        d.edName()->setText(QStringLiteral("Хранилище на Волге"));
        d.accept();
    });
    list->aAdd->trigger();
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(list->cdsList.recordCount(), before + 1);
    EXPECT_EQ(list->CurrentObjectName(), QStringLiteral("Хранилище на Волге"));
    const Value added = list->CurrentObjectId();

    msgs.on<TFrmInputBox_LCObj>(QStringLiteral("FrmInputBox_LCObj"), [](TFrmInputBox_LCObj &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Склад"));
        EXPECT_EQ(d.edName()->text(), QStringLiteral("Хранилище на Волге"));
        EXPECT_EQ(d.cbGroup()->currentText(), QStringLiteral("Основные склады"));
        d.edName()->setText(QStringLiteral("Хранилище на Оке"));
        d.cbGroup()->setCurrentIndex(d.cbGroup()->findText(QStringLiteral("Удаленные склады")));
        d.accept();
    });
    // F2 on the grid.
    list->RxDBGrid1->view()->setFocus();
    QTest::keyClick(list->RxDBGrid1->view(), Qt::Key_F2);
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(list->cdsList.recordCount(), before); // it left the group shown
    selectGroup(list, QStringLiteral("Удаленные склады"));
    ASSERT_TRUE(list->LocateObject(added));
    EXPECT_EQ(list->CurrentObjectName(), QStringLiteral("Хранилище на Оке"));

    // A refused name reaches the default handler; the list keeps its rows.
    const int rows = list->cdsList.recordCount();
    msgs.on<TFrmInputBox_LCObj>(QStringLiteral("FrmInputBox_LCObj"), [](TFrmInputBox_LCObj &d) {
        d.edName()->setText(QString(60, u'Я'));
        d.accept();
    });
    list->aAdd->trigger();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(list->cdsList.recordCount(), rows);
}

// Dragging rows onto a group moves every selected row; the tree and the list are read again.
TEST_F(ObjectLists, DraggingSelectedRowsOntoAGroupMovesThem)
{
    signIn(QStringLiteral("admin"));
    auto *list = makeFrame<TfManufactList>();
    list->ShowObjects(business(1), Value::null(), false, true, false);
    selectGroup(list, QStringLiteral("Цеха"));
    ASSERT_EQ(list->cdsList.recordCount(), 1);

    // One row: the current one; a press on a selected row takes the whole selection.
    DraggedLCObjects one = list->DraggedRows(0);
    ASSERT_EQ(one.objects.size(), 1);
    EXPECT_EQ(one.kind, 4);
    EXPECT_EQ(one.objects[0].business, business(1));

    const std::unique_ptr<QMimeData> mime = makeLCObjectsMime(one);
    QTreeWidgetItem *target = findItem(list->fGroup->OrgTreeView, QStringLiteral("Участки"));
    ASSERT_TRUE(list->fGroup->CanDrop(mime.get(), list->RxDBGrid1, target));
    EXPECT_FALSE(list->fGroup->CanDrop(mime.get(), list->RxDBGrid1,
                                       findItem(list->fGroup->OrgTreeView, QStringLiteral("Полный список"))));
    ASSERT_TRUE(list->fGroup->DropObjects(mime.get(), list->RxDBGrid1, target));
    // The tree was refreshed (counts) and the list of "Цеха" read again: now empty.
    EXPECT_EQ(list->fGroup->SelectedGroupName(), QStringLiteral("Цеха"));
    EXPECT_EQ(list->cdsList.recordCount(), 0);
    EXPECT_TRUE(findItem(list->fGroup->OrgTreeView, QStringLiteral("Участки (1)")));

    // Back again with "Без группы" in between, dragging a selected row.
    selectGroup(list, QStringLiteral("Участки"));
    ASSERT_EQ(list->cdsList.recordCount(), 1);
    list->RxDBGrid1->selectRow(0);
    const DraggedLCObjects selected = list->DraggedRows(0);
    ASSERT_EQ(selected.objects.size(), 1);
    ASSERT_TRUE(list->fGroup->DropObjects(makeLCObjectsMime(selected).get(), list->RxDBGrid1,
                                          findItem(list->fGroup->OrgTreeView, QStringLiteral("Без группы"))));
    selectGroup(list, QStringLiteral("Без группы"));
    EXPECT_EQ(names(list), QStringList{QStringLiteral("Сборочный цех")});
    ASSERT_TRUE(list->fGroup->DropObjects(makeLCObjectsMime(list->DraggedRows(0)).get(), list->RxDBGrid1,
                                          findItem(list->fGroup->OrgTreeView, QStringLiteral("Цеха"))));
}

// "Поместить в группу" with three selected rows: the group dialog, one move per row, then the
// tree and the list are read once more.
TEST_F(ObjectLists, MovingSelectedRowsWithTheGroupDialog)
{
    signIn(QStringLiteral("admin"));
    auto *list = makeFrame<TfWHList>();
    list->ShowObjects(business(1), Value::null(), false, true, false);
    selectGroup(list, QStringLiteral("Полный список"));
    const int rows = list->cdsList.recordCount();
    ASSERT_GE(rows, 3);
    list->aSelectAll->trigger();
    EXPECT_EQ(list->RxDBGrid1->selectedRows().size(), rows);
    EXPECT_EQ(list->TargetIds().size(), rows);

    link->log.clear();
    msgs.on<TUnGroupSelect>(QStringLiteral("UnGroupSelect"), [](TUnGroupSelect &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Выбор группы"));
        QTreeWidgetItem *g = findItem(d.fGroup->OrgTreeView, QStringLiteral("Удаленные склады"));
        ASSERT_NE(g, nullptr);
        d.fGroup->OrgTreeView->setCurrentItem(g);
        d.accept();
    });
    list->aToGroup->trigger();
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(link->count(QStringLiteral("call xxx_SetGrp")), rows);
    // The dialog read the groups once; the frame's tree once more, and the list once.
    EXPECT_EQ(link->count(QStringLiteral("open dsWHGroup")), 2);
    EXPECT_EQ(link->count(QStringLiteral("open dsWHList")), 1);
    EXPECT_EQ(list->cdsList.recordCount(), rows);
    for (int i = 0; i < rows; ++i)
        EXPECT_EQ(list->cdsList.valueAt(i, list->cdsList.fieldIndex(u"GroupName")).toString(),
                  QStringLiteral("Удаленные склады"));
    EXPECT_TRUE(findItem(list->fGroup->OrgTreeView, QStringLiteral("Удаленные склады (%1)").arg(rows)));
}

// The filter takes capitals and finds a part of the name, whatever its case.
TEST_F(ObjectLists, TheNameFilterIsUpperCaseAndFindsAnyPart)
{
    signIn(QStringLiteral("admin"));
    auto *list = makeFrame<TfWHList>();
    list->ShowObjects(business(0), Value::null(), false, true, false);
    selectGroup(list, QStringLiteral("Полный список"));
    for (QChar ch : QStringLiteral("твер ")) { // typed as a user would, one key at a time
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(list->FilterEdit, &press);
    }
    EXPECT_EQ(list->FilterEdit->text(), QStringLiteral("ТВЕР "));
    EXPECT_EQ(names(list), QStringList{QStringLiteral("Склад в Твери")});
    list->FilterEdit->setText(QStringLiteral("СКЛАД"));
    EXPECT_EQ(list->cdsList.recordCount(), 3);
    list->FilterEdit->setText(QStringLiteral("  "));
    EXPECT_FALSE(list->cdsList.isFiltered());
}

// A restricted user adds accounts only inside a group given to him.
TEST_F(ObjectLists, ARestrictedUserAddsAccountsOnlyInARealGroup)
{
    signIn(QStringLiteral("restricted"));
    ASSERT_TRUE(dm->isPPP);
    auto *list = makeFrame<TfAccList>();
    list->ShowObjects(business(0), Value::null(), false, true, false);
    for (const QString &group : {QStringLiteral("Без группы"), QStringLiteral("Полный список")}) {
        selectGroup(list, group);
        msgs.shown.clear();
        list->aAdd->trigger();
        ASSERT_EQ(msgs.shown.size(), 1) << group.toStdString();
        EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Вы можете создавать счета только в доступных вам группах."));
    }
    selectGroup(list, QStringLiteral("Банковские счета"));
    msgs.shown.clear();
    msgs.on<TFrmInputBox_LCObj>(QStringLiteral("FrmInputBox_LCObj"), [](TFrmInputBox_LCObj &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Новый счет - бизнес \"ООО «Вектор»\""));
        d.edName()->setText(QStringLiteral("Р/с в АО «Южный банк»"));
        d.accept();
    });
    list->aAdd->trigger();
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(list->CurrentObjectName(), QStringLiteral("Р/с в АО «Южный банк»"));
    EXPECT_EQ(list->lbFilter->text(), QStringLiteral("Счет:"));
    EXPECT_EQ(list->RxDBGrid1->column(0).title(), QStringLiteral("Счет"));
}

// The panel's width goes under the frame's class, the grid under the window's key.
TEST_F(ObjectLists, LayoutIsKeptUnderTheWindowAndTheClass)
{
    signIn(QStringLiteral("admin"));
    {
        auto *list = makeFrame<TfWHList>();
        list->ShowObjects(business(0), Value::null(), false, true, false);
        QApplication::processEvents();
        list->RxDBGrid1->column(0).setWidth(222);
        list->Splitter1->setSizes({150, 750});
        selectGroup(list, QStringLiteral("Полный список"));
        list->RxDBGrid1->titleClicked(0);
        list->RxDBGrid1->titleClicked(0); // descending
        host.reset();
    }
    const RegistryStore &r = reg.store();
    EXPECT_EQ(r.readInteger(regKey(QStringLiteral("TfWHList")), QStringLiteral("Panel2Width")), 150);
    const QString gridKey = regKey(QStringLiteral("Host")) + QStringLiteral("\\TfWHList");
    EXPECT_EQ(r.readInteger(gridKey, QStringLiteral("Column_Name")), 222);
    EXPECT_EQ(r.readString(gridKey, QStringLiteral("IndexDefs_Fields0")), QStringLiteral("Name"));

    auto *again = makeFrame<TfWHList>();
    QApplication::processEvents();
    EXPECT_EQ(again->RxDBGrid1->column(0).width(), 222);
    EXPECT_EQ(again->Panel2->width(), 150);
    again->ShowObjects(business(0), Value::null(), false, true, false);
    selectGroup(again, QStringLiteral("Полный список"));
    EXPECT_EQ(again->RxDBGrid1->sortMarker(0), 1);
    EXPECT_EQ(names(again).first(), QStringLiteral("Центральный склад"));
}
