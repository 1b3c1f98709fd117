/*
 * Tests the goods-lines frame of a warehouse operation against the operations test server. The
 * fixture posts a new operation header and attaches a TfOperWareLines to it. It also replaces the
 * goods chooser with a lambda that records the business and warehouse it is asked with and returns
 * nextGoods. Tests set the header with setHeader and add lines with add, which sets nextGoods
 * before AddWare so the chooser returns that id. They then check the captured message boxes, line
 * sums, measure recounting and the round trip through SaveLCOper and OpenLines.
 */
#include "operations_fixture.h"

#include "common/calcedit.h"
#include "common/datagrid.h"
#include "common/uInputBoxDigit.h"
#include "operations/frOperWareLines.h"
#include "operations/uLCOperEng.h"
#include "operations/uOperMesSelector.h"

using namespace vl;
using namespace vl::test;

namespace {

class WareLines : public OperationsServer {
protected:
    void SetUp() override
    {
        OperationsServer::SetUp();
        bsn = business(0);
        // NewRecordId opens an empty header record; a Koeff of 0 is written explicitly so every
        // test starts from the same value.
        OpenLCOper(oper, NewRecordId, false);
        oper.edit();
        oper.setValue(u"OperVid", OperWare);
        oper.setValue(u"id_business", bsn);
        oper.setValue(u"Id_CurrencyOper", 1);
        oper.setValue(u"Koeff", 0);
        oper.post();
        lines = std::make_unique<TfOperWareLines>();
        // setOperation must come before OpenLines so the frame can read the business, warehouse
        // and type from this header when adding lines.
        lines->setOperation(&oper);
        lines->OpenLines(NewRecordId);
        // Returning true lets AddWare go on with the returned id, and each call is logged so tests
        // can check what was asked and that nothing was asked when the header is incomplete.
        lines->chooseGoods = [this](const Value &b, const Value &wh, const Value &, Value &id, QString &name) {
            chooserCalls.append({b, wh});
            id = nextGoods;
            name = QStringLiteral("Товар ") + nextGoods.toString();
            return true;
        };
    }

    // A null typeIn leaves the operation type unchosen, and own or other set to false clears the
    // warehouse or the representative, which are the three gaps AddWare refuses.
    void setHeader(const Value &typeIn, bool own, bool other)
    {
        oper.edit();
        oper.setValue(u"OperTypeIn", typeIn);
        oper.setValue(u"id_Warehouse", own ? warehouse(bsn) : Value::null());
        oper.setValue(u"id_Repr", other ? representative(bsn) : Value::null());
        oper.post();
    }

    // nextGoods must be set before AddWare because the chooser lambda reads it; AddWare(false)
    // appends a line and leaves it current, so the amount and price land on the new line.
    void add(const Value &goodsId, double amount, double price)
    {
        nextGoods = goodsId;
        lines->AddWare(false);
        ClientDataSet &d = lines->cdsOperWare;
        d.edit();
        d.setValue(u"AmountOper", amount);
        d.setValue(u"PriceOper", price);
        d.post();
    }

    // Goods of the business with a second measure of factor 12, and that measure.
    std::pair<Value, Value> goodsInBoxes()
    {
        // Scans every goods of the business and opens its measures. It returns the first goods
        // that has a measure of factor 12 with a base measure. When none is found it adds a
        // failure and returns an empty pair, which the caller stops on with isNullOrEmpty.
        ClientDataSet all, mes;
        openProvider(all, QStringLiteral("dsGoods"),
                     {{QStringLiteral("@id_Ctg_Goods"), Value::null()}, {QStringLiteral("@id_business"), bsn}});
        for (all.first(); !all.eof(); all.next()) {
            openProvider(mes, QStringLiteral("dsWMes"), {{QStringLiteral("@id_Goods"), all.value(u"id_Goods")}});
            if (mes.locate(QStringLiteral("Koef"), 12.0) && !mes.value(u"id_BaseMeasure").isNull())
                return {all.value(u"id_Goods"), mes.value(u"id_Measure")};
        }
        ADD_FAILURE() << "no goods in boxes of 12 in the demo data";
        return {};
    }

    Value bsn;
    ClientDataSet oper;
    std::unique_ptr<TfOperWareLines> lines;
    Value nextGoods;
    // Each entry is the (business, warehouse) pair one chooser call received, in call order.
    QList<std::pair<Value, Value>> chooserCalls;
};

} // namespace

TEST_F(WareLines, AddingNeedsTheHeaderInOrder)
{
    // Each case leaves exactly one header gap, in the order type, own warehouse, recipient, with
    // the text and caption of the message it must raise.
    struct Case {
        Value typeIn;
        bool own, other;
        const char *text, *caption;
    };
    const Case cases[] = {
        {Value::null(), true, true, "Не выбран тип операции", "Сначала выберите тип операции"},
        {Value(false), false, true, "Не введен склад", "Сначала выберите склад"},
        {Value(false), true, false, "Не введен получатель", "Сначала выберите получателя"},
    };
    for (const Case &c : cases) {
        setHeader(c.typeIn, c.own, c.other);
        // Cleared per case so the size check counts only this AddWare's message.
        msgs.shown.clear();
        nextGoods = goods(bsn, 0);
        lines->AddWare(false);
        ASSERT_EQ(msgs.shown.size(), 1) << c.text;
        EXPECT_EQ(msgs.shown[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(msgs.shown[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Critical);
    }
    // A refused AddWare never reaches the chooser and adds no line.
    EXPECT_TRUE(chooserCalls.isEmpty());
    EXPECT_TRUE(lines->cdsOperWare.isEmpty());
}

TEST_F(WareLines, LinesSumsDuplicatesAndTheSave)
{
    // Outgoing (typeIn false) with both warehouse and representative set, so adding is allowed.
    setHeader(Value(false), true, true);
    const Value g0 = goods(bsn, 0), g1 = goods(bsn, 1);
    add(g0, 2, 5);
    ASSERT_EQ(chooserCalls.size(), 1);
    EXPECT_EQ(chooserCalls[0].first, bsn);
    // For an outgoing operation the chooser is given the own warehouse.
    EXPECT_EQ(chooserCalls[0].second, oper.value(u"id_Warehouse")); // outgoing: the own warehouse
    ClientDataSet &d = lines->cdsOperWare;
    EXPECT_FALSE(d.value(u"id_Measure").isNull()); // the goods' measure from the server
    EXPECT_FALSE(d.value(u"MeasureName").toString().isEmpty());
    EXPECT_EQ(d.value(u"RealKoef"), Value(1.0));
    // 2 × 5 = 10 with a factor of 1.
    EXPECT_EQ(d.value(u"SummOper2"), Value(10.0));

    // With amount 0 the price 7 becomes the line sum, and the amount cell is flagged as missing.
    add(g1, 0, 7); // no quantity: the price is the sum, and the quantity is marked
    EXPECT_EQ(d.value(u"SummOper2"), Value(7.0));
    EXPECT_TRUE(lines->CellMissing(1, QStringLiteral("AmountOper")));
    EXPECT_FALSE(lines->CellMissing(0, QStringLiteral("AmountOper")));
    EXPECT_FALSE(lines->CellMissing(1, QStringLiteral("SummSys"))); // not settled in another currency
    // 10 from the first line plus 7 from the second.
    EXPECT_DOUBLE_EQ(lines->TotalSumm(), 17);

    // The same goods again: No adds nothing.
    msgs.shown.clear();
    // Queues No as the answer to the next message box.
    msgs.answer(QMessageBox::No);
    nextGoods = g0;
    lines->AddWare(false);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Этот товар уже выбран"));
    EXPECT_EQ(msgs.shown[0].defaultButton, QMessageBox::No);
    // The refused duplicate leaves both lines in place.
    EXPECT_EQ(d.recordCount(), 2);
    // Replacing a line by its own goods asks nothing.
    d.first();
    // With the first line current and nextGoods still g0, replacing it with its own goods raises
    // no question; the shown count stays at the one message from before.
    lines->AddWare(true);
    EXPECT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(d.recordCount(), 2);

    int id = NewRecordId;
    // SaveLCOper assigns the new id through id; OpenLines then reloads the lines from the server,
    // so the count and total are checked after the round trip.
    ASSERT_TRUE(SaveLCOper(id, oper, &d, nullptr));
    lines->OpenLines(id);
    EXPECT_EQ(d.recordCount(), 2);
    EXPECT_DOUBLE_EQ(lines->TotalSumm(), 17);
}

TEST_F(WareLines, ChangingTheMeasureOffersTheRecountedPrice)
{
    // An incoming operation this time.
    setHeader(Value(true), true, true);
    const auto [boxed, box] = goodsInBoxes();
    ASSERT_FALSE(boxed.isNullOrEmpty());
    // A second goods in its own measure is added first, so two measures are present until it is
    // deleted.
    add(goods(bsn, 0), 1, 1);
    add(boxed, 3, 5);
    EXPECT_TRUE(lines->OneMeasure() || lines->cdsOperWare.recordCount() == 2);

    // The selector's handler picks the box measure and confirms; Yes is queued for the recount
    // question that follows.
    msgs.on<TOperMesSelector>(QStringLiteral("OperMesSelector"), [measure = box](TOperMesSelector &s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Выбор единицы измерения"));
        ASSERT_TRUE(s.cdsMeasureGetList.locate(QStringLiteral("id_Measure"), measure));
        click(s, "btnOK");
    });
    msgs.answer(QMessageBox::Yes);
    msgs.shown.clear();
    lines->ChooseMeasure();
    ClientDataSet &d = lines->cdsOperWare;
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Вы изменили единицу измерения. Пересчитать \"Цену за единицу\"?"));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Изменена единица измерения"));
    EXPECT_EQ(d.value(u"id_Measure"), box);
    EXPECT_DOUBLE_EQ(d.value(u"RealKoef").toDouble(), 12);
    // The price per unit of 5 recounted for a box of 12: 5 × 12 = 60.
    EXPECT_DOUBLE_EQ(d.value(u"PriceOper").toDouble(), 60);

    // Two measures now: no quantity total and no unit under it.
    EXPECT_FALSE(lines->OneMeasure());
    // Column indices are looked up by field so the footer checks do not depend on column order.
    const int amountCol = lines->grdOperWare->findColumnByField(u"AmountOper")->index();
    const int unitCol = lines->grdOperWare->findColumnByField(u"MeasureName")->index();
    EXPECT_EQ(lines->grdOperWare->footerText(0, amountCol), QString());
    EXPECT_EQ(lines->grdOperWare->footerText(0, unitCol), QString());
    d.first();
    // Deleting the first line leaves only the boxed goods, so a single measure remains and the
    // footer shows its unit and the quantity total again.
    d.deleteRecord();
    EXPECT_TRUE(lines->OneMeasure());
    EXPECT_EQ(lines->grdOperWare->footerText(0, unitCol), d.value(u"MeasureName").toString());
    EXPECT_FALSE(lines->grdOperWare->footerText(0, amountCol).isEmpty());

    // Cancelled chooser: the line stays as it is.
    msgs.on<TOperMesSelector>(QStringLiteral("OperMesSelector"), [](TOperMesSelector &s) { click(s, "btnCancel"); });
    lines->ChooseMeasure();
    EXPECT_DOUBLE_EQ(d.value(u"PriceOper").toDouble(), 60);

    // Saved, the server keeps the measure's factor.
    int id = NewRecordId;
    ASSERT_TRUE(SaveLCOper(id, oper, &d, nullptr));
    lines->OpenLines(id);
    EXPECT_DOUBLE_EQ(d.value(u"RealKoef").toDouble(), 12);
    // The stored base quantity is 3 boxes × 12 = 36.
    EXPECT_DOUBLE_EQ(d.value(u"AmountOperBaseMS").toDouble(), 36);
}

TEST_F(WareLines, LineSumRemovalAndClearing)
{
    setHeader(Value(false), true, true);
    const Value g0 = goods(bsn, 0);
    // 4 × 2.5 = 10; the second line has no quantity, so its sum is its price of 3.
    add(g0, 4, 2.5);
    add(goods(bsn, 1), 0, 3);
    ClientDataSet &d = lines->cdsOperWare;

    // A line without quantity takes no sum.
    lines->EnterLineSum();
    EXPECT_FALSE(msgs.pendingDialogs());
    d.first();
    const QString name = d.value(u"WareName").toString();
    // The handler types 30 as the line sum; 30 / 4 = 7.5 per unit, and the total becomes 30 + 3 =
    // 33.
    msgs.on<TFrmInputBoxDigit>(QStringLiteral("FrmInputBoxDigit"), [name](TFrmInputBoxDigit &f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Сумма товара \"") + name + u'"');
        f.calculator()->display()->setText(QStringLiteral("30"));
        click(f, "btnOK");
    });
    lines->EnterLineSum();
    EXPECT_DOUBLE_EQ(d.value(u"PriceOper").toDouble(), 7.5);
    EXPECT_DOUBLE_EQ(lines->TotalSumm(), 33);

    msgs.shown.clear();
    msgs.answer(QMessageBox::No);
    // No keeps the current line (the g0 line); Yes then deletes it.
    lines->RemoveLine();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Удалить товар \"") + name + QStringLiteral("\"?"));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Подтвердите удаление"));
    EXPECT_EQ(msgs.shown[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(d.recordCount(), 2);
    msgs.answer(QMessageBox::Yes);
    lines->RemoveLine();
    EXPECT_EQ(d.recordCount(), 1);
    EXPECT_TRUE(lines->aClear->isEnabled());

    msgs.shown.clear();
    // g0 was removed above, so adding it again raises no duplicate question and only the clearing
    // confirmation is counted.
    add(g0, 1, 1);
    msgs.answer(QMessageBox::Yes);
    lines->ClearLines();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Очистить перечень товаров?"));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Подтвердите очистку"));
    EXPECT_EQ(msgs.shown[0].defaultButton, QMessageBox::No);
    EXPECT_TRUE(d.isEmpty());
    // With no lines left, clearing, deleting and entering a sum are all disabled.
    EXPECT_FALSE(lines->aClear->isEnabled());
    EXPECT_FALSE(lines->aDelWare->isEnabled());
    EXPECT_FALSE(lines->aSetSumm->isEnabled());
}
