// Catalogue frames over a scripted server, for rows the demo data does not have.

#include "support.h"

#include "catalogue/frGroupTree.h"
#include "catalogue/frWHList.h"
#include "catalogue/lcdrag.h"
#include "common/datagrid.h"
#include "goods/frWare.h"
#include "goods/frWareCtgTree.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

using namespace vl;
using namespace vl::test;

namespace {

FieldDesc intField(const char *name)
{
    return {QString::fromLatin1(name), FieldType::Integer, 0, false, false};
}
FieldDesc textField(const char *name, int size = 50)
{
    return {QString::fromLatin1(name), FieldType::String, size, false, false};
}
FieldDesc floatField(const char *name)
{
    return {QString::fromLatin1(name), FieldType::Float, 0, false, false};
}

class ScriptedCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer is taken before ownership moves into the data module. It stays usable
        // only while `dm` lives, which holds for the whole test because `dm` is the last member
        // and is destroyed first.
        auto l = std::make_unique<StandInLink>();
        link = l.get();
        addDemoServer(*link);
        writeFile(ini, "[AppServer]\nHostName=srv\nPort=2110\n");
        dm = std::make_unique<TDM>(std::move(l), ini);
        // The login handler is registered before `DataModuleCreate`, so the login form it opens is
        // answered with admin/admin. `LoginFailed` then tells whether that worked.
        msgs.onDialog(QStringLiteral("LogInForm"), [](QDialog &d) {
            setText(d, "edUserID", QStringLiteral("admin"));
            setText(d, "edPassword", QStringLiteral("admin"));
            click(d, "Button1");
        });
        dm->DataModuleCreate();
        // An assertion in `SetUp` stops the test, so no test body runs without a signed-in module.
        ASSERT_FALSE(dm->LoginFailed);
    }

    // Two warehouses without a group; the second belongs to another business's main object.
    void serveWarehouses()
    {
        // The group provider has the tree's columns but no rows, so the tree holds only the nodes
        // the frame builds itself.
        link->setProvider(QStringLiteral("dsWHGroup"), [](const NamedValues &) {
            ProviderData d;
            d.fields = {intField("id_Group"),
                        textField("Name", 255),
                        intField("Cnt"),
                        {QStringLiteral("ShowInRoot"), FieldType::Boolean, 0, false, false}};
            return d;
        });
        // The parameters are ignored, so every read returns both rows, whichever group node is
        // selected.
        link->setProvider(QStringLiteral("dsWHList"), [](const NamedValues &) {
            ProviderData d;
            d.fields = {intField("id_Warehouse"),   intField("id_business"), textField("Name"),
                        textField("BusinessName"),  intField("ID_Main"),     intField("id_Warehouse_Group"),
                        textField("GroupName", 255)};
            // Both rows belong to business 1 and have no group. Only the second has `ID_Main` set
            // (77), which is what separates the editable row from the read-only one.
            d.rows = {{Value(1), Value(1), Value(QStringLiteral("Свой склад")), Value(QStringLiteral("Дунмер Торг")),
                       Value::null(), Value::null(), Value::null()},
                      {Value(2), Value(1), Value(QStringLiteral("Чужой склад")), Value(QStringLiteral("Дунмер Торг")),
                       Value(77), Value::null(), Value::null()}};
            return d;
        });
    }

    TempRegistry reg;
    ScriptedMessages msgs;
    // `dir` is declared before `ini` because members are built in order and `ini` takes its path
    // from `dir`.
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("vorlenta.ini"));
    StandInLink *link = nullptr;
    std::unique_ptr<TDM> dm;
};

} // namespace

// Objects of another business's main object ("ID_Main" set) are shown but not edited.
TEST_F(ScriptedCatalogue, RowsWithAMainObjectCannotBeEdited)
{
    serveWarehouses();
    ProviderData d;
    d.fields = {intField("id_Group"),
                textField("Name", 255),
                intField("Cnt"),
                {QStringLiteral("ShowInRoot"), FieldType::Boolean, 0, false, false}};
    QWidget host;
    auto *list = new TfWHList(&host);
    host.show();
    // Business 1 matches `id_business` of both scripted rows.
    list->ShowObjects(Value(1), Value::null(), false, true, false);
    ASSERT_EQ(list->cdsList.recordCount(), 2); // "Без группы"
    EXPECT_TRUE(list->aEdit->isEnabled());
    // Moving to the last row lands on the row with `ID_Main` 77. Editing is switched off there
    // while moving to a group stays on.
    list->cdsList.last();
    EXPECT_FALSE(list->aEdit->isEnabled());
    EXPECT_TRUE(list->aToGroup->isEnabled());
    // Neither F2 nor Enter opens the dialog (none is scripted).
    list->RxDBGrid1->view()->setFocus();
    QTest::keyClick(list->RxDBGrid1->view(), Qt::Key_F2);
    QTest::keyClick(list->RxDBGrid1->view(), Qt::Key_Return);
    // `dialogsRun` records every dialog that was run. With no handler for the object dialog, an
    // empty filter shows that neither key opened it.
    EXPECT_TRUE(msgs.dialogsRun.filter(QStringLiteral("FrmInputBox_LCObj")).isEmpty());
}

// The stock rows: the highlighted warehouse first; "Резерв" is the negated still-reserved
// amount unless that is below what was shipped, when it stays empty and "Разница" is the stock.
TEST_F(ScriptedCatalogue, StockRowsDeriveReserveAndDifference)
{
    // The category provider returns its single root category only when `@id_P` is null or empty.
    // Any request for child categories gets no rows, so the tree has one node with nothing under
    // it.
    link->setProvider(QStringLiteral("dsCtg_Goods"), [](const NamedValues &params) {
        ProviderData d;
        d.fields = {intField("id_Ctg_Goods"),
                    intField("id_BaseCtg_Goods"),
                    intField("id_business"),
                    textField("Name", 255),
                    textField("ShortName", 100),
                    {QStringLiteral("Disabled"), FieldType::Boolean, 0, false, false},
                    intField("Cnt"),
                    intField("CldCnt")};
        for (const auto &[name, value] : params) {
            if (name == u"@id_P" && value.isNullOrEmpty())
                d.rows = {{Value(10), Value::null(), Value(1), Value(QStringLiteral("Кабель")),
                           Value(QStringLiteral("Кабель")), Value(false), Value(1), Value(0)}};
        }
        return d;
    });
    // There is one good, id 100, in category 10, with an empty bar code, which the check on `BC`
    // below relies on.
    link->setProvider(QStringLiteral("dsGoods"), [](const NamedValues &) {
        ProviderData d;
        d.fields = {{QStringLiteral("id_Goods"), FieldType::AutoInc, 0, true, false},
                    intField("id_Ctg_Goods"),
                    textField("Name", 255),
                    textField("ShortName", 100),
                    textField("BarCode", 20),
                    floatField("Price"),
                    {QStringLiteral("Disabled"), FieldType::Boolean, 0, false, false},
                    {QStringLiteral("LastUpdated"), FieldType::Blob, 8, true, false},
                    intField("ID_Main")};
        d.rows = {{Value(100), Value(10), Value(QStringLiteral("Кабель ВВГ")), Value(QStringLiteral("ВВГ")),
                   Value(QString()), Value(12.5), Value(false), Value::bytes(QByteArray(8, '\0')), Value::null()}};
        return d;
    });
    link->setProvider(QStringLiteral("dsPriceList_G"), [](const NamedValues &) {
        ProviderData d;
        d.fields = {{QStringLiteral("ID_Warehouse"), FieldType::AutoInc, 0, true, false},
                    textField("MeasureName"),
                    textField("WarehouseName"),
                    floatField("Price"),
                    floatField("TotalAmount"),
                    floatField("TotalSum"),
                    floatField("TotalAmountRez"),
                    floatField("TotalSumRez"),
                    floatField("TotalAmountSend"),
                    intField("Id_Currency")};
        // The row helper fixes the price at 10, so each sum is ten times its amount. For example,
        // `row(5, ..., 10, -2, -3)` gives `TotalAmount` 10, `TotalSum` 100, `TotalAmountRez` -2,
        // `TotalSumRez` -20 and `TotalAmountSend` -3.
        const auto row = [](int wh, const char16_t *name, double amount, double rez, double send) {
            return QList<Value>{Value(wh),
                                Value(QStringLiteral("м")),
                                Value(QString::fromUtf16(name)),
                                Value(10.0),
                                Value(amount),
                                Value(amount * 10),
                                Value(rez),
                                Value(rez * 10),
                                Value(send),
                                Value(1)};
        };
        // Warehouse 5 has reserve -2 above shipped -3, so it expects `DeltaRez` 2 and `Delta`
        // 10-2=8. Warehouse 7 has -5 below -3, so `DeltaRez` stays empty and `Delta` is its stock,
        // 4. Warehouse 6 has -3 equal to -3, which still counts as reserved, giving `Delta`
        // 1-3=-2.
        d.rows = {row(5, u"Основной", 10, -2, -3), row(6, u"Дальний", 1, -3, -3), row(7, u"Выбранный", 4, -5, -3)};
        return d;
    });
    QWidget host;
    auto *w = new TfWare(&host);
    host.show();
    // Warehouse 7 passed last is the one the expectations below want as the first stock row, ahead
    // of the order the provider returned.
    w->LoadGoodsForWarehouse(Value::null(), Value(1), Value(false), Value(7));
    // Selecting the root category loads its goods and shows the goods page, which the next
    // assertions check before any stock is read.
    w->fCtgTree->TreeView1->setCurrentItem(w->fCtgTree->TreeView1->topLevelItem(0));
    ASSERT_EQ(w->PageControl1->currentWidget(), w->tsGoods);
    ASSERT_EQ(w->GetGoodsID(), Value(100));
    EXPECT_TRUE(w->cdsGoods.value(u"BC").isNullOrEmpty()); // no bar code, no "Код"
    w->LoadStock();
    const ClientDataSet &s = w->cdsPriceList;
    ASSERT_EQ(s.recordCount(), 3);
    // Cells are read by field name from the row, so the checks do not depend on column order in
    // the data set.
    const auto cell = [&s](int row, const char16_t *field) { return s.rowAt(row).value(QStringView(field)); };
    EXPECT_EQ(cell(0, u"ID_Warehouse"), Value(7));
    EXPECT_EQ(cell(0, u"Flag"), Value(0));
    EXPECT_TRUE(cell(0, u"DeltaRez").isNullOrEmpty());
    EXPECT_EQ(cell(0, u"Delta"), Value(4.0));
    EXPECT_EQ(cell(1, u"ID_Warehouse"), Value(5));
    EXPECT_EQ(cell(1, u"DeltaRez"), Value(2.0));
    EXPECT_EQ(cell(1, u"Delta"), Value(8.0));
    EXPECT_EQ(cell(2, u"Delta"), Value(-2.0));
    // Column 8 shows `DeltaRez` with two decimals and a comma separator. The empty value of the
    // first row shows as empty text, not as zero.
    EXPECT_EQ(w->RxDBGrid1->cellText(1, 8), QStringLiteral("2,00"));
    EXPECT_EQ(w->RxDBGrid1->cellText(0, 8), QString());
}

// Pressing on a selected row and moving the mouse starts a drag of every selected row, with the
// grid as the source, so that the group tree beside it accepts them.
TEST_F(ScriptedCatalogue, AMouseDragCarriesTheSelectedRows)
{
    serveWarehouses();
    QWidget host;
    host.resize(800, 400);
    auto *list = new TfWHList(&host);
    list->resize(800, 400);
    host.show();
    list->ShowObjects(Value(1), Value::null(), false, true, false);
    ASSERT_EQ(list->cdsList.recordCount(), 2);
    // Both rows are selected, so a drag started on either should carry the two.
    list->RxDBGrid1->selectRowRange(0, 1);

    // `dragged` is filled only by the first look that finds a drag object. Later looks keep that
    // first reading.
    std::optional<DraggedLCObjects> dragged;
    bool fromGrid = false;
    const auto look = [&] {
        if (auto *drag = list->RxDBGrid1->findChild<QDrag *>(); drag && !dragged) {
            fromGrid = drag->source() == list->RxDBGrid1;
            dragged = readLCObjectsMime(drag->mimeData());
        }
    };
    // A platform whose drag runs a loop of its own is looked at from inside and given up with Esc.
    QTimer::singleShot(50, list, [&] {
        look();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(list->RxDBGrid1->view(), &esc);
    });
    QWidget *viewport = list->RxDBGrid1->view()->viewport();
    QTableView *view = list->RxDBGrid1->view();
    // The press is at the centre of row 1, which is selected, so the whole selection is taken
    // rather than only the row under the mouse.
    const QPoint at = view->visualRect(view->model()->index(1, 0)).center();
    // Moving three times the platform's drag distance puts the move well past the threshold at
    // which a drag starts.
    const QPoint to = at + QPoint(0, 3 * QApplication::startDragDistance());
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    // The move has no button of its own but reports the left button as held, which is what a drag
    // with the button down looks like.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    look(); // the drag object lives until the next deferred delete
    ASSERT_TRUE(dragged.has_value());
    EXPECT_TRUE(fromGrid);
    EXPECT_EQ(dragged->kind, 3);
    ASSERT_EQ(dragged->objects.size(), 2);
    // The second object carries the scripted id 2 and business 1. Its group is null because the
    // scripted row has no group.
    EXPECT_EQ(dragged->objects[1].id, Value(2));
    EXPECT_EQ(dragged->objects[1].business, Value(1));
    EXPECT_TRUE(dragged->objects[1].group.isNull());
}
