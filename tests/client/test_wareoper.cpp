/*
 * Tests the warehouse operation editor TfOperLCWare and its dialog entry point EditOperWare
 * against the test server. It covers creating, editing with confirmation, validation order,
 * business changes, copies, corrections, reserves, visas, cancel prompts, rights and failed saves.
 * The suite adds two extra users once through the server's admin command. Per test, the object and
 * goods choosers are replaced by lambdas that record the kind masks requested and return ids
 * driven by ownBusiness, ownId, ownKind and nextGoods. edit registers a handler that drives the
 * TWareOperLC dialog and then calls EditOperWare; saved builds on it, and record and storedLines
 * read what was stored.
 */
#include "operations_fixture.h"

#include "common/datagrid.h"
#include "goods/frCurSelector.h"
#include "operations/frOperLCWare.h"
#include "operations/frOperWareLines.h"
#include "operations/uFormApi_OperLC.h"
#include "operations/uLCOperEng.h"
#include "operations/uWareOperLC.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace vl;
using namespace vl::test;

namespace {

// One goods line to add: goods id, quantity and price per unit.
struct Line {
    Value goods;
    double amount;
    double price;
};

class WareOper : public OperationsServer {
protected:
    // Runs once per suite, so both users exist for every test in it.
    static void SetUpTestSuite()
    {
        OperationsServer::SetUpTestSuite();
        // A user without any right and one who may only read the archive.
        addUser(QStringLiteral("nobody"), {});
        addUser(QStringLiteral("reader"), {7});
    }

    // Runs add-user with the login plus a newline written to the command's input, then one grant
    // call per listed right; a non-zero exit fails with the command's error output.
    static void addUser(const QString &login, const QList<int> &rights)
    {
        const ProcessResult r = runServerCommand({QStringLiteral("admin"), QStringLiteral("--db"), db->url(),
                                                  QStringLiteral("add-user"), login, QStringLiteral("--name"), login},
                                                 login.toUtf8() + '\n');
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        for (int f : rights) {
            const ProcessResult g = runServerCommand({QStringLiteral("admin"), QStringLiteral("--db"), db->url(),
                                                      QStringLiteral("grant"), login, QString::number(f)});
            ASSERT_EQ(g.exitCode, 0) << g.err.toStdString();
        }
    }

    void SetUp() override
    {
        // ownBusiness starts as the first business; tests change it to move the own object
        // elsewhere.
        OperationsServer::SetUp();
        bsn = business(0);
        ownBusiness = bsn;
    }

    // The row-th currency that dsCur2 lists for the business with fast access and availability for
    // payment.
    Value currency(const Value &business, int row = 0)
    {
        return lookupValue(QStringLiteral("dsCur2"),
                           {{QStringLiteral("@FastAccess"), true},
                            {QStringLiteral("@AvForPay"), true},
                            {QStringLiteral("@id_Bsn"), business}},
                           QStringLiteral("Id_Currency"), row);
    }

    // Stand-ins for the universal selector (its counteragent page cannot pick representatives
    // yet) and the goods choice.
    void stubChoosers(TfOperLCWare &f)
    {
        // Records the kind mask the editor asked for and returns the warehouse of ownBusiness,
        // unless ownId names another object. The returned kind is ownKind, so a test can return a
        // kind the editor must refuse.
        f.chooseOwn = [this](const Value &, quint16 kinds, TSelectedObj &sel) {
            ownKinds = kinds;
            sel.id_business = ownBusiness;
            sel.BsnName = dm->GetBsnName(ownBusiness);
            sel.id = ownId.isNull() ? warehouse(ownBusiness) : ownId;
            sel.Name = QStringLiteral("Склад");
            sel.Kind = ownKind;
            return true;
        };
        // Checks the editor asks for the other object within the own object's business and returns
        // that business's representative.
        f.chooseOther = [this](const Value &business, quint16 kinds, TSelectedObj &sel) {
            otherKinds = kinds;
            EXPECT_EQ(business, ownBusiness);
            sel.id_business = business;
            sel.id = representative(business);
            sel.Name = QStringLiteral("Представитель");
            sel.Kind = LCRepresentative;
            sel.CAName = QStringLiteral("Контрагент");
            return true;
        };
        f.fWareLines->chooseGoods = [this](const Value &, const Value &, const Value &, Value &id, QString &name) {
            id = nextGoods;
            name = QStringLiteral("Товар ") + nextGoods.toString();
            return true;
        };
    }

    // summSys defaults to null, so the offset sum is only set when a test passes one.
    void addLine(TfOperLCWare &f, const Line &line, const Value &summSys = Value::null())
    {
        nextGoods = line.goods;
        f.fWareLines->AddWare(false);
        ClientDataSet &d = f.fWareLines->cdsOperWare;
        d.edit();
        d.setValue(u"AmountOper", line.amount);
        d.setValue(u"PriceOper", line.price);
        d.setValue(u"SummSys", summSys);
        d.post();
    }

    // Fills a new operation: incoming (or outgoing), own warehouse, representative, currency, lines.
    void fill(TfOperLCWare &f, const QList<Line> &lines, bool incoming = true)
    {
        stubChoosers(f);
        if (f.cbOperTypeIn->isEnabled())
            f.cbOperTypeIn->setCurrentIndex(incoming ? 0 : 1);
        f.ChooseOwnObject();
        f.ChooseOtherObject();
        f.fCurOper->SetCurrency(currency(ownBusiness));
        for (const Line &l : lines)
            addLine(f, l);
    }

    // Runs the warehouse entry point with a handler for its dialog.
    bool edit(int &id, std::function<void(TWareOperLC &)> handler, bool readOnly = false, bool correction = false,
              bool copy = false, bool mirror = false, bool reserve = false)
    {
        msgs.on<TWareOperLC>(QStringLiteral("TWareOperLC"), std::move(handler));
        return EditOperWare(id, readOnly, correction, copy, mirror, reserve);
    }

    // A saved incoming warehouse operation with these lines.
    int saved(const QList<Line> &lines, bool reserve = false)
    {
        int id = NewRecordId;
        EXPECT_TRUE(edit(
            id,
            [&](TWareOperLC &d) {
                fill(*d.fOper, lines, !reserve);
                click(d, "btnOk");
            },
            false, false, false, false, reserve))
            << msgs.texts().join(u'|').toStdString();
        EXPECT_GT(id, 0);
        return id;
    }

    // Reads the stored header back; exactly one record is expected for a stored id.
    std::unique_ptr<ClientDataSet> record(int id)
    {
        auto r = std::make_unique<ClientDataSet>();
        OpenLCOper(*r, id, false);
        EXPECT_EQ(r->recordCount(), 1) << id;
        return r;
    }

    // Goods id -> (quantity, offset sum) of the stored lines.
    QMap<qint64, std::pair<double, Value>> storedLines(int id)
    {
        ClientDataSet lines;
        openProvider(lines, QStringLiteral("dsLcWare"), {{QStringLiteral("@id_LC_Oper"), id}});
        QMap<qint64, std::pair<double, Value>> m;
        for (lines.first(); !lines.eof(); lines.next())
            m[lines.value(u"id_Goods").toInt()] = {lines.value(u"AmountOper").toDouble(), lines.value(u"SummSys")};
        return m;
    }

    Value bsn;
    Value ownBusiness;
    Value ownId = Value::null();
    quint8 ownKind = LCWarehouse;
    quint16 ownKinds = 0;
    quint16 otherKinds = 0;
    Value nextGoods;
};

} // namespace

TEST_F(WareOper, ANewOperationIsSavedWithItsLinesAndReadBack)
{
    const Value g0 = goods(bsn, 0), g1 = goods(bsn, 1), g2 = goods(bsn, 2);
    int id = NewRecordId;
    QString title;
    ASSERT_TRUE(edit(id, [&](TWareOperLC &d) {
        title = d.windowTitle();
        EXPECT_TRUE(d.btnVisa->isVisibleTo(&d));
        fill(*d.fOper, {{g0, 2, 10}, {g1, 0, 7.5}});
        // Typed although the operation is not settled in another currency: not saved.
        addLine(*d.fOper, {g2, 3, 1.5}, 99.0);
        d.fOper->edContract->setText(QStringLiteral("Д-1"));
        click(d, "btnOk");
    })) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(title, QStringLiteral("Создание складской операции"));
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString(); // a new one asks nothing
    ASSERT_GT(id, 0);

    auto back = record(id);
    EXPECT_EQ(back->value(u"OperVid"), Value(OperWare));
    EXPECT_EQ(back->value(u"OperTypeIn"), Value(true));
    EXPECT_EQ(back->value(u"id_Warehouse"), warehouse(bsn));
    EXPECT_EQ(back->value(u"id_Repr"), representative(bsn));
    EXPECT_EQ(back->value(u"Id_CurrencyOper"), currency(bsn));
    // No settlement currency is stored because the operation is not settled in another currency.
    EXPECT_TRUE(back->value(u"Id_CurrencySys").isNull());
    EXPECT_EQ(back->value(u"Correct"), Value(false));
    EXPECT_EQ(back->value(u"Koeff"), Value(0));
    EXPECT_EQ(back->value(u"Contract"), Value(QStringLiteral("Д-1")));
    EXPECT_TRUE(back->value(u"OpComment").isNull());
    EXPECT_TRUE(back->value(u"CheckDate").isNull());
    // 2 × 10 + 7.5 (no quantity, so the price is the sum) + 3 × 1.5 = 32.
    EXPECT_DOUBLE_EQ(back->value(u"SummOper").toDouble(), 20 + 7.5 + 4.5);
    const auto lines = storedLines(id);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_DOUBLE_EQ(lines[g0.toInt()].first, 2);
    EXPECT_DOUBLE_EQ(lines[g2.toInt()].first, 3);
    EXPECT_TRUE(lines[g2.toInt()].second.isNull());
}

TEST_F(WareOper, AnEditOfTheLinesIsConfirmedWithTheGoodsListLineAlone)
{
    const Value g0 = goods(bsn, 0), g1 = goods(bsn, 1), g3 = goods(bsn, 3);
    int id = saved({{g0, 2, 10}, {g1, 1, 5}});
    const int first = id;

    // Refused first: the dialog stays open and nothing is stored; then confirmed.
    msgs.answer(QMessageBox::No);
    msgs.answer(QMessageBox::Yes);
    QString title;
    ASSERT_TRUE(edit(id, [&](TWareOperLC &d) {
        title = d.windowTitle();
        TfOperLCWare &f = *d.fOper;
        EXPECT_EQ(f.cbOperTypeIn->currentIndex(), 0);
        EXPECT_EQ(f.edReprName->text(), f.cdsOper.value(u"ReprName").toString());
        stubChoosers(f);
        ClientDataSet &l = f.fWareLines->cdsOperWare;
        // One quantity changed, one line deleted and one added; all three are reported as the
        // single goods-list entry.
        ASSERT_TRUE(l.locate(QStringLiteral("id_Goods"), g0));
        l.edit();
        l.setValue(u"AmountOper", 7.0);
        l.post();
        ASSERT_TRUE(l.locate(QStringLiteral("id_Goods"), g1));
        l.deleteRecord();
        addLine(f, {g3, 1, 100});
        click(d, "btnOk");
        EXPECT_TRUE(d.isVisible());
        click(d, "btnOk");
    }));
    EXPECT_EQ(title, QStringLiteral("Складская операция №") + QString::number(first));
    EXPECT_EQ(id, first);
    ASSERT_EQ(msgs.shown.size(), 2);
    // Both confirmations carry the same text: the heading and the goods-list entry alone.
    for (const MessageRequest &m : msgs.shown) {
        EXPECT_EQ(m.caption, QStringLiteral("Подтвердите изменения"));
        EXPECT_EQ(m.text, QStringLiteral("Были изменены следующие данные:\r\nизменен список товаров"));
        EXPECT_EQ(m.icon, QMessageBox::Question);
    }
    const auto lines = storedLines(id);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_DOUBLE_EQ(lines[g0.toInt()].first, 7);
    EXPECT_DOUBLE_EQ(lines[g3.toInt()].first, 1);

    // Header changes are listed field by field, in the fixed order, "Суть операции" without values.
    msgs.shown.clear();
    msgs.answer(QMessageBox::Yes);
    ASSERT_TRUE(edit(id, [&](TWareOperLC &d) {
        TfOperLCWare &f = *d.fOper;
        stubChoosers(f);
        // Moves the own object to another warehouse of the same business and changes three combos;
        // the message then has the heading and four entries.
        ownId = warehouse(bsn, 1);
        f.ChooseOwnObject();
        f.cbKoef->setCurrentIndex(2);
        f.cbFormal->setCurrentIndex(0);
        f.cbFunc->setCurrentIndex(0);
        click(d, "btnOk");
    }));
    ASSERT_EQ(msgs.shown.size(), 1);
    const QStringList changed = msgs.shown[0].text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(changed.size(), 5) << msgs.shown[0].text.toStdString();
    EXPECT_TRUE(changed[1].startsWith(QStringLiteral("изменено Счет: ")));
    EXPECT_TRUE(changed[2].startsWith(QStringLiteral("изменено Формальное распределение: ")));
    EXPECT_TRUE(changed[3].startsWith(QStringLiteral("изменено Функциональное распределение: ")));
    EXPECT_EQ(changed[4], QStringLiteral("изменено Суть операции"));
    auto back = record(id);
    EXPECT_EQ(back->value(u"id_Warehouse"), warehouse(bsn, 1));
    // The account combo at index 2 is stored as Koeff -1 with a formal distribution set.
    EXPECT_EQ(back->value(u"Koeff"), Value(-1));
    EXPECT_FALSE(back->value(u"id_FormalDistrib").isNull());

    // "Расчет с контрагентом" again clears both distributions.
    msgs.answer(QMessageBox::Yes);
    ASSERT_TRUE(edit(id, [&](TWareOperLC &d) {
        EXPECT_EQ(d.fOper->cbKoef->currentIndex(), 2);
        // Back to index 0 stores Koeff 0 and clears both distributions.
        d.fOper->cbKoef->setCurrentIndex(0);
        click(d, "btnOk");
    }));
    back = record(id);
    EXPECT_EQ(back->value(u"Koeff"), Value(0));
    EXPECT_TRUE(back->value(u"id_FormalDistrib").isNull());
    EXPECT_TRUE(back->value(u"id_FuncDistrib").isNull());
}

TEST_F(WareOper, ValidationStopsAtTheFirstMissingDataInTheFixedOrder)
{
    TfOperLCWare f;
    stubChoosers(f);
    // A new, empty operation; no required field is highlighted before the first validation.
    f.Load(NewRecordId, false, false, false, false, false);
    EXPECT_FALSE(f.highlightOn());
    EXPECT_FALSE(TfOperLCWare::isMarkedRequired(f.cbOperTypeIn)); // nothing coloured before the first check
    const Value g0 = goods(bsn, 0);
    const Value cur = currency(bsn), otherCur = currency(bsn, 1);

    // Each step adds one piece of data; the message names the next missing one.
    const struct {
        std::function<void()> step;
        QString message; // empty: accepted
    } cases[] = {
        {[] {}, QStringLiteral("Не выбран тип операции")},
        {[&] { f.cbOperTypeIn->setCurrentIndex(1); }, QStringLiteral("Не введен склад")},
        {[&] { f.ChooseOwnObject(); }, QStringLiteral("Не введен получатель")},
        {[&] { f.ChooseOtherObject(); }, QStringLiteral("Не выбраны товары")},
        {[&] {
             // A price of 0 makes the total 0, and a zero total is accepted without a currency.
             addLine(f, {g0, 2, 0});
         },
         QString()}, // a total of 0 needs no currency
        {[&] {
             // A price of 3 makes the total non-zero, so the currency becomes required.
             f.fWareLines->cdsOperWare.edit();
             f.fWareLines->cdsOperWare.setValue(u"PriceOper", 3.0);
         },
         QStringLiteral("Не выбрана валюта расчета")},
        {[&] { f.fCurOper->SetCurrency(cur); }, QString()},
        {[&] { f.cbOtherCurrency->setChecked(true); }, QStringLiteral("Не введена сумма зачета")},
        {[&] {
             f.fWareLines->cdsOperWare.edit();
             f.fWareLines->cdsOperWare.setValue(u"SummSys", 0.5);
         },
         QStringLiteral("Не выбрана зачетная валюта")},
        {[&] { f.fCurSys->SetCurrency(otherCur); }, QString()},
    };
    for (const auto &c : cases) {
        c.step();
        msgs.shown.clear();
        // Each step's message is checked alone because msgs.shown is cleared just before.
        const bool ok = f.ValidateAndConfirm();
        EXPECT_EQ(ok, c.message.isEmpty()) << c.message.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
            continue;
        }
        ASSERT_EQ(msgs.shown.size(), 1) << c.message.toStdString();
        EXPECT_EQ(msgs.shown[0].text, c.message);
        EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Введены не все данные"));
        EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Critical);
    }
    // The highlight came on with the first check and follows the data.
    EXPECT_TRUE(f.highlightOn());
    EXPECT_FALSE(TfOperLCWare::isMarkedRequired(f.cbOperTypeIn));
    EXPECT_FALSE(TfOperLCWare::isMarkedRequired(f.edSrcName));
    // With no document data at all, the contract field is marked; filling the payment basis
    // removes the mark.
    EXPECT_TRUE(TfOperLCWare::isMarkedRequired(f.edContract)); // no document at all: all three
    f.edImp_PayBasic->setText(QStringLiteral("Н-5"));
    EXPECT_FALSE(TfOperLCWare::isMarkedRequired(f.edContract));
    // Clearing the currency marks its combo again at once, without another validation.
    f.fCurOper->SetCurrency(Value::null());
    EXPECT_TRUE(TfOperLCWare::isMarkedRequired(f.fCurOper->cbCur));
    EXPECT_EQ(TfOperLCWare::requiredColor(), QColor(0xFF, 0xFF, 0x9F));

    // The total that counts is bold: the offset sums while settled in another currency.
    DataGrid *grid = f.fWareLines->grdOperWare;
    // Both states are checked so the bold footer and the enabled offset currency follow the
    // checkbox both ways.
    for (const bool other : {true, false}) {
        f.cbOtherCurrency->setChecked(other);
        EXPECT_EQ(grid->findColumnByField(u"SummSys")->footer().bold, other);
        EXPECT_EQ(grid->findColumnByField(u"SummOper2")->footer().bold, !other);
        EXPECT_EQ(f.fCurSys->isEnabled(), other);
    }
}

TEST_F(WareOper, AnOwnObjectInAnotherBusinessDropsTheGoodsAndTheOtherObject)
{
    TfOperLCWare f;
    f.Load(NewRecordId, false, false, false, false, false);
    fill(f, {{goods(bsn, 0), 1, 1}});
    ASSERT_EQ(f.fWareLines->cdsOperWare.recordCount(), 1);
    // A warehouse operation asks for an own warehouse or manufacture, and for a representative,
    // manufacture or warehouse on the other side.
    EXPECT_EQ(ownKinds, lcKindBit(LCWarehouse) | lcKindBit(LCManufacture));
    EXPECT_EQ(otherKinds, lcKindBit(LCRepresentative) | lcKindBit(LCManufacture) | lcKindBit(LCWarehouse));

    // Another warehouse of the same business keeps everything.
    ownId = warehouse(bsn, 1);
    f.ChooseOwnObject();
    EXPECT_EQ(f.fWareLines->cdsOperWare.recordCount(), 1);
    EXPECT_FALSE(f.cdsOper.value(u"id_Repr").isNull());

    // A warehouse in another business clears the lines, the representative and its name, and moves
    // the header to that business.
    ownBusiness = business(1);
    ownId = Value::null();
    f.ChooseOwnObject();
    EXPECT_EQ(f.fWareLines->cdsOperWare.recordCount(), 0);
    EXPECT_TRUE(f.cdsOper.value(u"id_Repr").isNull());
    EXPECT_TRUE(f.cdsOper.value(u"ReprName").isNull());
    EXPECT_TRUE(f.edReprName->text().isEmpty());
    EXPECT_EQ(f.cdsOper.value(u"id_business"), business(1));
    EXPECT_EQ(f.edBusinessName->text(), dm->GetBsnName(business(1)));

    // A kind the editor cannot take is refused and changes nothing.
    ownKind = LCAccount;
    try {
        f.ChooseOwnObject();
        FAIL() << "an account was taken as own object";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неверный тип возвращаемого значения"));
    }
    EXPECT_EQ(f.cdsOper.value(u"id_Warehouse"), warehouse(business(1)));
}

TEST_F(WareOper, CopyCorrectionReserveAndShippingTheReserve)
{
    const Value g0 = goods(bsn, 0), g1 = goods(bsn, 1);
    const int oper = saved({{g0, 2, 10}, {g1, 1, 5}});

    // A reserve: outgoing only, from a warehouse, never to a warehouse.
    int reserve = NewRecordId;
    QString title;
    ASSERT_TRUE(edit(
        reserve,
        [&](TWareOperLC &d) {
            title = d.windowTitle();
            EXPECT_FALSE(d.fOper->cbOperTypeIn->isEnabled());
            EXPECT_EQ(d.fOper->cbOperTypeIn->currentText(), QStringLiteral("Расходная операция"));
            // Filled as outgoing; in reserve mode the type combo is disabled and already outgoing.
            fill(*d.fOper, {{g0, 1, 10}}, false);
            click(d, "btnOk");
        },
        false, false, false, false, true))
        << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(title, QStringLiteral("Новое резервирование"));
    // In reserve mode the own object may only be a warehouse, and the other side a representative
    // or manufacture.
    EXPECT_EQ(ownKinds, lcKindBit(LCWarehouse));
    EXPECT_EQ(otherKinds, lcKindBit(LCRepresentative) | lcKindBit(LCManufacture));
    EXPECT_EQ(record(reserve)->value(u"OperVid"), Value(OperReserve));
    EXPECT_EQ(record(reserve)->value(u"OperTypeIn"), Value(false));

    // Opened again in reserve mode it is titled by its number and stays a reserve.
    ASSERT_TRUE(edit(
        reserve,
        [&](TWareOperLC &d) {
            title = d.windowTitle();
            // Reopening a reserve in reserve mode still writes it as OperReserve, and the title is
            // the word followed directly by the number.
            EXPECT_EQ(d.fOper->kindToWrite(), OperReserve);
            click(d, "btnOk");
        },
        false, false, false, false, true));
    EXPECT_EQ(title, QStringLiteral("Резервирование") + QString::number(reserve));

    // Each case opens a source in one mode and checks what is stored. A copy keeps OperWare, and a
    // correction sets Correct. A copy of a reserve in reserve mode stays a reserve. A copy of a
    // reserve outside reserve mode is stored as OperWare linked to the reserve through
    // id_LC_Oper_Ext.
    const struct {
        const char *what;
        int source;
        bool correction, copy, reserveMode;
        int kind;
        bool correct;
        Value ext;
    } cases[] = {
        {"copy", oper, false, true, false, OperWare, false, Value::null()},
        {"correction", oper, true, false, false, OperWare, true, Value::null()},
        {"copy of a reserve", reserve, false, true, true, OperReserve, false, Value::null()},
        {"shipping a reserve", reserve, false, true, false, OperWare, false, Value(reserve)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int id = c.source;
        ASSERT_TRUE(edit(
            id,
            [&](TWareOperLC &d) {
                title = d.windowTitle();
                // A copy or correction opens as a new record with no number and no creator, and
                // saving gives it a new id created by the current user with the source's goods.
                EXPECT_EQ(d.fOper->OperNumber(), NewRecordId);
                EXPECT_TRUE(d.fOper->edCreatorFIO->text().isEmpty());
                click(d, "btnOk");
            },
            false, c.correction, c.copy, false, c.reserveMode))
            << msgs.texts().join(u'|').toStdString();
        EXPECT_EQ(title, c.reserveMode ? QStringLiteral("Новое резервирование")
                                       : QStringLiteral("Создание складской операции"));
        ASSERT_GT(id, 0);
        EXPECT_NE(id, c.source);
        auto back = record(id);
        EXPECT_EQ(back->value(u"OperVid"), Value(c.kind));
        EXPECT_EQ(back->value(u"Correct"), Value(c.correct));
        EXPECT_EQ(back->value(u"id_LC_Oper_Ext"), c.ext);
        EXPECT_EQ(back->value(u"id_UserCreator"), dm->id_User);
        EXPECT_EQ(storedLines(id).keys(), storedLines(c.source).keys());
    }
    // The source operation still has its two lines after being copied and corrected.
    EXPECT_EQ(storedLines(oper).size(), 2); // the source keeps its lines
}

TEST_F(WareOper, VisaAfterASaveAndNoneForInvalidData)
{
    int id = NewRecordId;
    ASSERT_TRUE(edit(id, [&](TWareOperLC &d) {
        fill(*d.fOper, {{goods(bsn, 0), 1, 3}});
        // The visa button saves the new operation and sets its check date.
        click(d, "btnVisa");
    }));
    ASSERT_GT(id, 0);
    EXPECT_FALSE(record(id)->value(u"CheckDate").isNull());

    // Invalid data: the message, the dialog stays open; then left without saving.
    int other = NewRecordId;
    // Ok answers the validation message; No answers the save question on cancel, so nothing is
    // stored and id stays NewRecordId.
    msgs.answer(QMessageBox::Ok);
    msgs.answer(QMessageBox::No);
    EXPECT_FALSE(edit(other, [&](TWareOperLC &d) {
        click(d, "btnVisa");
        EXPECT_TRUE(d.isVisible());
        // After the refused visa the dialog is still open with no result set.
        EXPECT_EQ(d.result(), -1);
        click(d, "btnCancel");
    }));
    EXPECT_EQ(other, NewRecordId);
    EXPECT_EQ(msgs.texts(),
              (QStringList{QStringLiteral("Не выбран тип операции"), QStringLiteral("Сохранить операцию?")}));
}

TEST_F(WareOper, CancelAsksOnlyWhenThereIsSomethingToSave)
{
    const int id = saved({{goods(bsn, 0), 1, 3}});

    // Untouched existing: closes at once.
    int n = id;
    EXPECT_FALSE(edit(n, [&](TWareOperLC &d) { click(d, "btnCancel"); }));
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(n, id);

    // New: always asks. Cancel keeps the dialog, No closes, Yes saves as OK would.
    n = NewRecordId;
    // A new operation always asks: Cancel keeps the dialog open, and No closes it without saving,
    // so EditOperWare returns false.
    msgs.answer(QMessageBox::Cancel);
    msgs.answer(QMessageBox::No);
    EXPECT_FALSE(edit(n, [&](TWareOperLC &d) {
        d.reject();
        EXPECT_TRUE(d.isVisible());
        d.reject();
    }));
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Сохранить операцию?"));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Данные не были сохранены"));
    EXPECT_EQ(msgs.shown[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(msgs.shown[0].defaultButton, QMessageBox::Cancel);

    // A changed comment counts as a change; Yes saves it.
    msgs.shown.clear();
    msgs.answer(QMessageBox::Yes); // the comment is not among the listed fields: no confirmation
    n = id;
    // Editing an existing operation's comment counts as a change; Yes on cancel saves it, and
    // EditOperWare returns true.
    EXPECT_TRUE(edit(n, [&](TWareOperLC &d) {
        d.fOper->mmComment->setPlainText(QStringLiteral("срочно"));
        click(d, "btnCancel");
    }));
    EXPECT_EQ(msgs.texts().value(0), QStringLiteral("Сохранить операцию?"));
    EXPECT_EQ(record(id)->value(u"OpComment"), Value(QStringLiteral("срочно")));

    // The dialog keeps its heights for the next time.
    EXPECT_TRUE(
        reg.store()
            .readInteger(regKey(QStringLiteral("2TfOperLCWareTWareOperLC")), QStringLiteral("fExtDataVal1Height5"))
            .has_value());
}

TEST_F(WareOper, RightsRefuseOrMakeTheOperationReadOnly)
{
    const int id = saved({{goods(bsn, 0), 1, 3}});

    // With no rights, both a new and an existing operation throw before any dialog opens.
    login(QStringLiteral("nobody"));
    for (int n : {int(NewRecordId), id}) {
        try {
            EditOperWare(n);
            ADD_FAILURE() << "opened " << n;
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("У вас нет прав на операцию \"")))
                << e.message().toStdString();
        }
    }
    EXPECT_FALSE(msgs.pendingDialogs());

    login(QStringLiteral("reader"));
    int n = NewRecordId;
    // The reader may not create, but opens an existing operation read-only; a changed comment then
    // raises no save question on cancel.
    EXPECT_THROW(EditOperWare(n), Error); // nothing new without right 1
    n = id;
    QString title;
    EXPECT_FALSE(edit(n, [&](TWareOperLC &d) {
        title = d.windowTitle();
        EXPECT_TRUE(d.isReadOnly());
        EXPECT_FALSE(d.btnOk->isVisibleTo(&d));
        EXPECT_FALSE(d.fOper->pnlTop->isEnabled());
        EXPECT_EQ(d.fOper->fWareLines->cdsOperWare.recordCount(), 1);
        d.fOper->mmComment->setPlainText(QStringLiteral("x"));
        click(d, "btnCancel"); // nothing can be saved: no question
    }));
    EXPECT_EQ(title, QStringLiteral("Складская операция №") + QString::number(id) + QStringLiteral(", только чтение"));
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();

    // Read-only passed by the archive (a visa) for a user with every right.
    login(QStringLiteral("admin"));
    n = id;
    EXPECT_FALSE(edit(
        n,
        [&](TWareOperLC &d) {
            title = d.windowTitle();
            EXPECT_FALSE(d.btnOk->isVisibleTo(&d));
            click(d, "btnCancel");
        },
        true));
    EXPECT_TRUE(title.endsWith(QStringLiteral(", только чтение")));
}

TEST_F(WareOper, ObjectsAndGoodsAreChosenInTheUniversalSelector)
{
    // The editor's own choosers: the selector opens with the kinds of its mode; a cancel
    // changes nothing.
    const struct {
        bool reserve;
        QString ownPrompt;
    } cases[] = {
        {false, QStringLiteral("Выберите склад или производство")},
        {true, QStringLiteral("Выберите склад")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ownPrompt.toStdString());
        TfOperLCWare f;
        f.Load(NewRecordId, false, false, false, false, c.reserve);
        QString prompt;
        msgs.on<TLCSelectorUn>(QStringLiteral("LCSelectorUn"), [&](TLCSelectorUn &d) {
            prompt = d.lbPrompt->text();
            d.reject();
        });
        f.ChooseOwnObject();
        EXPECT_EQ(prompt, c.ownPrompt);
        EXPECT_TRUE(f.cdsOper.value(u"SrcName").isNullOrEmpty());
    }

    // Goods: the selector's goods page within the operation's business.
    TfOperLCWare f;
    f.Load(NewRecordId, false, false, false, false, false);
    // The real goods chooser is saved before fill replaces it and is restored afterwards, so only
    // the goods choice goes through the selector.
    const auto goodsChooser = f.fWareLines->chooseGoods;
    fill(f, {});
    f.fWareLines->chooseGoods = goodsChooser;
    QString prompt;
    msgs.on<TLCSelectorUn>(QStringLiteral("LCSelectorUn"), [&](TLCSelectorUn &d) {
        prompt = d.lbPrompt->text();
        d.reject();
    });
    // A rejected goods selector adds no line and leaves no dialog pending.
    f.fWareLines->AddWare(false);
    EXPECT_EQ(prompt, QStringLiteral("Выберите товар"));
    EXPECT_TRUE(f.fWareLines->cdsOperWare.isEmpty());
    EXPECT_FALSE(msgs.pendingDialogs());
}

TEST_F(WareOper, AFailedSaveIsShownAndTheDialogOpensAgainWithWhatWasTyped)
{
    // Goods the server does not know: the save is refused and rolled back as a whole.
    int id = NewRecordId;
    int linesShownAgain = -1;
    // Runs when the dialog opens a second time: records how many lines were shown again, replaces
    // the unknown goods with a known one and saves.
    const auto fixAndSave = [&](TWareOperLC &d) {
        ClientDataSet &lines = d.fOper->fWareLines->cdsOperWare;
        linesShownAgain = lines.recordCount();
        lines.first();
        lines.deleteRecord();
        addLine(*d.fOper, {goods(bsn, 0), 2, 10});
        click(d, "btnOk");
    };
    // The first handler fills a line with goods the server does not know. It registers the second
    // handler before clicking OK, because after the error the dialog opens again with what was
    // typed.
    msgs.on<TWareOperLC>(QStringLiteral("TWareOperLC"), [&](TWareOperLC &d) {
        fill(*d.fOper, {{Value(999999999), 2, 10}});
        msgs.on<TWareOperLC>(QStringLiteral("TWareOperLC"), fixAndSave); // the dialog after the error
        click(d, "btnOk");
    });
    ASSERT_TRUE(EditOperWare(id)) << msgs.texts().join(u'|').toStdString();
    // Only the save error is shown, and the stored operation has just the goods entered on the
    // second attempt.
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith(QStringLiteral("Ошибка при сохранении операции")))
        << msgs.shown[0].text.toStdString();
    EXPECT_EQ(linesShownAgain, 1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(storedLines(id).keys(), QList<qint64>{goods(bsn, 0).toInt()});
}
