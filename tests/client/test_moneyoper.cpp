// The financial, offset and empty operation editors and their extra values, through their entry
// points against the real demo server: created, read back, changed with the confirmation, copied,
// corrected, put under a visa, and opened read-only.

#include "operations_fixture.h"

#include "common/calcedit.h"
#include "common/datagrid.h"
#include "common/uInputBoxDigit.h"
#include "catalogue/frBsnSelector.h"
#include "goods/frCurSelector.h"
#include "operations/extdatarules.h"
#include "operations/frExtDataValLC.h"
#include "operations/frOperLCEmpty.h"
#include "operations/frOperLCFin.h"
#include "operations/frOperLCOffset.h"
#include "operations/uFormApi_OperLC.h"
#include "operations/uLCOperEng.h"
#include "operations/uOperLCEmpty.h"
#include "operations/uOperLCFin.h"
#include "operations/uOperLCOffset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace vl;
using namespace vl::test;

namespace {

// A fixture running against the real demo server through OperationsServer, which provides dm,
// msgs, login, lookupValue, openProvider, representative and business.
class MoneyOper : public OperationsServer {
protected:
    static void SetUpTestSuite()
    {
        OperationsServer::SetUpTestSuite();
        // Adds the user reader once for the whole suite, with the password given on standard
        // input, and grants it right 7 alone; ReaderOfTheArchiveOnlyReads logs in as this user.
        const ProcessResult r =
            runServerCommand({QStringLiteral("admin"), QStringLiteral("--db"), db->url(), QStringLiteral("add-user"),
                              QStringLiteral("reader"), QStringLiteral("--name"), QStringLiteral("reader")},
                             "reader\n");
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_EQ(runServerCommand({QStringLiteral("admin"), QStringLiteral("--db"), db->url(), QStringLiteral("grant"),
                                    QStringLiteral("reader"), QStringLiteral("7")})
                      .exitCode,
                  0);
    }

    void SetUp() override
    {
        OperationsServer::SetUp();
        // Every test works in the first business unless it asks for business(1) itself.
        bsn = business(0);
    }

    Value account(const Value &business, int row = 0)
    {
        // Reads id_Acc from row row of the dsAccList provider filtered by the business.
        return lookupValue(QStringLiteral("dsAccList"), {{QStringLiteral("@ID_Business"), business}},
                           QStringLiteral("id_Acc"), row);
    }
    Value currency(const Value &business)
    {
        // The first currency that passes the FastAccess and AvForPay filters for the business;
        // tests use it both to set and to compare the stored currency.
        return lookupValue(QStringLiteral("dsCur2"),
                           {{QStringLiteral("@FastAccess"), true},
                            {QStringLiteral("@AvForPay"), true},
                            {QStringLiteral("@id_Bsn"), business}},
                           QStringLiteral("Id_Currency"));
    }

    // Stand-ins for the universal selector: the first account, the first representative.
    void stubChoosers(TfOperLCMoney &f, const Value &business)
    {
        // Always reports a choice. When only the account kind is asked for, the own object is the
        // business's first account; otherwise it is the first representative, with the business
        // name filled from dm.
        f.chooseOwn = [this, business](const Value &, quint16 kinds, TSelectedObj &sel) {
            sel.id_business = business;
            sel.BsnName = dm->GetBsnName(business);
            if (kinds == lcKindBit(LCAccount)) {
                sel.id = account(business);
                sel.Name = QStringLiteral("Касса");
                sel.Kind = LCAccount;
            } else {
                sel.id = representative(business);
                sel.Name = QStringLiteral("Представитель");
                sel.CAName = QStringLiteral("Контрагент");
                sel.Kind = LCRepresentative;
            }
            return true;
        };
        // Ignores the requested kinds and takes the representative from the business it is given.
        f.chooseOther = [this](const Value &inBusiness, quint16, TSelectedObj &sel) {
            sel.id_business = inBusiness;
            sel.id = representative(inBusiness);
            sel.Name = QStringLiteral("Представитель");
            sel.CAName = QStringLiteral("Контрагент");
            sel.Kind = LCRepresentative;
            return true;
        };
    }

    // Fills a new financial or offset operation: outgoing, its objects, a sum in the business's
    // first currency.
    void fill(TfOperLCMoney &f, double sum, bool withCurrency = true)
    {
        stubChoosers(f, bsn);
        // Index 1 is outgoing: the saved record then has OperTypeIn false.
        f.cbOperTypeIn->setCurrentIndex(1);
        // Only the financial operation has an own object. The offset is filled with the other
        // object alone, and its record is expected to keep id_Acc null.
        if (f.kind() == OperFin)
            f.ChooseOwnObject();
        f.ChooseOtherObject();
        f.edPrice->setValue(sum);
        // Passing false leaves the currency unset, so the offset test can reach the
        // missing-currency check.
        if (withCurrency)
            f.fCurOper->SetCurrency(currency(bsn));
    }

    // Sets an extra value of the given type through the frame, as the user would.
    void setExtra(TfExtDataValLC &x, int type, const Value &value)
    {
        // applyValue writes into the current row, so the row of that Type has to be located first;
        // a missing type stops the calling test here.
        ASSERT_TRUE(x.cdsExtData.locate(QStringLiteral("Type"), Value(type)));
        ExtDataRules::applyValue(x.cdsExtData, value);
    }

    std::unique_ptr<ClientDataSet> extValues(int id)
    {
        auto ds = std::make_unique<ClientDataSet>();
        // A null business is passed together with the operation id when the stored extra values
        // are read back.
        openProvider(*ds, QStringLiteral("dsExtData"),
                     {{QStringLiteral("@id_LC_Oper"), id}, {QStringLiteral("@id_business"), Value::null()}});
        return ds;
    }
    static Value slot(ClientDataSet &ds, int type, int num)
    {
        // Scans every row for the given Type and NumPrm and reads the column for that type: 1 is
        // DigVal, 2 is StrVal, anything else DateVal. slot(ds, 2, 1) gives the first string value,
        // and an empty Value comes back when no row matches.
        for (ds.first(); !ds.eof(); ds.next())
            if (ds.value(u"Type").toInt() == type && ds.value(u"NumPrm").toInt() == num)
                return ds.value(type == 1 ? u"DigVal" : type == 2 ? u"StrVal" : u"DateVal");
        return Value();
    }

    std::unique_ptr<ClientDataSet> record(int id)
    {
        auto r = std::make_unique<ClientDataSet>();
        // The operation is reopened from the server, and exactly one row is expected for an
        // existing id.
        OpenLCOper(*r, id, false);
        EXPECT_EQ(r->recordCount(), 1) << id;
        return r;
    }

    Value bsn;
};

TEST_F(MoneyOper, FinancialWithExtraValuesCreatedChangedCopiedAndCorrected)
{
    // NewRecordId asks the editor to create an operation; EditOperFin writes the new id back into
    // id, which the test then expects to be positive.
    int id = NewRecordId;
    QString title;
    msgs.on<TOperFinLC>(QStringLiteral("TOperFinLC"), [&](TOperFinLC &d) {
        title = d.windowTitle();
        EXPECT_TRUE(d.btnVisa->isVisibleTo(&d));
        fill(*d.fOper, 1250.5);
        TfExtDataValLC &x = *d.fOper->fExtDataVal;
        // The frame lists the extra parameters of the business of the chosen account, five here.
        EXPECT_EQ(x.cdsExtData.recordCount(), 5) << "the parameters of the chosen account's business";
        // The number through "Редактировать" and its input dialog.
        ASSERT_TRUE(x.cdsExtData.locate(QStringLiteral("Type"), Value(1)));
        // The input box handler must be queued before aEdit fires. The comma in 12,5 is the
        // decimal separator, and the stored number is 12.5.
        msgs.on<TFrmInputBoxDigit>(QStringLiteral("FrmInputBoxDigit"), [](TFrmInputBoxDigit &in) {
            in.calculator()->display()->setText(QStringLiteral("12,5"));
            in.accept();
        });
        x.aEdit->trigger();
        setExtra(x, 2, Value(QStringLiteral("Статья 7")));
        setExtra(x, 3, Value(DateTime::fromParts(2026, 5, 20)));
        d.fOper->edContract->setText(QStringLiteral("Д-5"));
        click(d, "btnOk");
    });
    // EditOperFin returns true once the operation is saved; on failure, the shown messages are
    // printed.
    ASSERT_TRUE(EditOperFin(id)) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(title, QStringLiteral("Создание финансовой операции"));
    ASSERT_GT(id, 0);
    auto back = record(id);
    EXPECT_EQ(back->value(u"OperVid"), Value(OperFin));
    EXPECT_EQ(back->value(u"OperTypeIn"), Value(false));
    EXPECT_EQ(back->value(u"id_Acc"), account(bsn));
    EXPECT_DOUBLE_EQ(back->value(u"PriceOper").toDouble(), 1250.5);
    EXPECT_EQ(back->value(u"Contract").toString(), QStringLiteral("Д-5"));
    auto values = extValues(id);
    EXPECT_DOUBLE_EQ(slot(*values, 1, 1).toDouble(), 12.5);
    EXPECT_EQ(slot(*values, 2, 1).toString(), QStringLiteral("Статья 7"));
    EXPECT_EQ(slot(*values, 3, 1), Value(DateTime::fromParts(2026, 5, 20)));

    // An edit of the sum asks with the changed fields; "Нет" keeps the dialog open, "Да" saves.
    const int saved = id;
    msgs.on<TOperFinLC>(QStringLiteral("TOperFinLC"), [&](TOperFinLC &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Финансовая операция №%1").arg(saved));
        EXPECT_DOUBLE_EQ(d.fOper->edPrice->value().value_or(0), 1250.5);
        EXPECT_EQ(d.fOper->fExtDataVal->grdExt->cellText(0, 1), QStringLiteral("12,5"));
        d.fOper->edPrice->setValue(2000);
        // The No answer refuses the save, so the dialog must still be open, or at least not
        // accepted, before the second OK, answered Yes, saves.
        msgs.answer(QMessageBox::No);
        click(d, "btnOk");
        EXPECT_TRUE(d.isVisible() || d.result() != QDialog::Accepted);
        msgs.answer(QMessageBox::Yes);
        click(d, "btnOk");
    });
    ASSERT_TRUE(EditOperFin(id));
    EXPECT_EQ(id, saved);
    ASSERT_GE(msgs.shown.size(), 2);
    // The confirmation starts with a fixed heading and lists the changed fields, here including
    // the sum.
    EXPECT_TRUE(msgs.shown.last().text.startsWith(QStringLiteral("Были изменены следующие данные:\r\n")));
    EXPECT_TRUE(msgs.shown.last().text.contains(QStringLiteral("Сумма"))) << msgs.shown.last().text.toStdString();
    EXPECT_DOUBLE_EQ(record(id)->value(u"PriceOper").toDouble(), 2000);

    // A copy is a new operation with the sum and the extra values; a correction is marked so.
    for (const bool correction : {false, true}) {
        // copy starts as the source operation's id and comes back as the id of the new operation,
        // which must be greater than saved.
        int copy = saved;
        msgs.on<TOperFinLC>(QStringLiteral("TOperFinLC"), [&](TOperFinLC &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Создание финансовой операции"));
            EXPECT_EQ(d.fOper->edCorrect->text(), correction ? QStringLiteral("Да") : QStringLiteral("Нет"));
            click(d, "btnOk");
        });
        ASSERT_TRUE(EditOperFin(copy, false, correction, !correction)) << msgs.texts().join(u'|').toStdString();
        ASSERT_GT(copy, saved);
        auto r = record(copy);
        EXPECT_DOUBLE_EQ(r->value(u"PriceOper").toDouble(), 2000);
        // Both the copy and the correction carry the sum and the extra values, and Correct matches
        // the loop's flag.
        EXPECT_EQ(r->value(u"Correct").toBool(), correction);
        EXPECT_EQ(slot(*extValues(copy), 2, 1).toString(), QStringLiteral("Статья 7"));
    }
}

// Counted in another currency, then not: the offset sum and currency go on the next save.
TEST_F(MoneyOper, OtherCurrencyUncheckedClearsTheOffsetSum)
{
    int id = NewRecordId;
    msgs.on<TOperFinLC>(QStringLiteral("TOperFinLC"), [&](TOperFinLC &d) {
        // Checking cbOtherCurrency enables pnlSys. OK then fails twice in turn, first for the
        // missing offset sum and then for the missing offset currency, before the third press
        // saves.
        fill(*d.fOper, 100);
        d.fOper->cbOtherCurrency->setChecked(true);
        EXPECT_TRUE(d.fOper->pnlSys->isEnabled());
        click(d, "btnOk");
        EXPECT_EQ(msgs.shown.value(0).text, QStringLiteral("Не введена сумма"));
        d.fOper->edSummSys->setValue(1.25);
        click(d, "btnOk");
        EXPECT_EQ(msgs.shown.value(1).text, QStringLiteral("Не выбрана зачетная валюта"));
        d.fOper->fCurSys->SetCurrency(currency(bsn));
        click(d, "btnOk");
    });
    ASSERT_TRUE(EditOperFin(id)) << msgs.texts().join(u'|').toStdString();
    EXPECT_DOUBLE_EQ(record(id)->value(u"SummSys").toDouble(), 1.25);

    msgs.shown.clear();
    msgs.on<TOperFinLC>(QStringLiteral("TOperFinLC"), [&](TOperFinLC &d) {
        EXPECT_TRUE(d.fOper->cbOtherCurrency->isChecked());
        // Unchecking disables the panel, and the next save clears both SummSys and Id_CurrencySys.
        d.fOper->cbOtherCurrency->setChecked(false);
        EXPECT_FALSE(d.fOper->pnlSys->isEnabled());
        click(d, "btnOk");
    });
    ASSERT_TRUE(EditOperFin(id));
    auto r = record(id);
    EXPECT_TRUE(r->value(u"SummSys").isNullOrEmpty());
    EXPECT_TRUE(r->value(u"Id_CurrencySys").isNullOrEmpty());
    // The offset fields are described only while checked, so nothing else changed asks nothing.
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
}

// Validation stops at the first failure with its message and keeps the dialog; then the
// offset is saved, its distributions never are, and "Завизировать" puts the visa after the save.
TEST_F(MoneyOper, OffsetValidatedSavedAndVisaed)
{
    int id = NewRecordId;
    msgs.on<TOffsetOperLC>(QStringLiteral("TOffsetOperLC"), [&](TOffsetOperLC &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Создание взаимозачета"));
        // Pressing btnVisa runs the same checks as OK. The first failure is the missing operation
        // type, in a message with the caption for incomplete data.
        click(d, "btnVisa");
        EXPECT_EQ(msgs.shown.value(0).text, QStringLiteral("Не выбран тип операции"));
        EXPECT_EQ(msgs.shown.value(0).caption, QStringLiteral("Введены не все данные"));
        fill(*d.fOper, 300, false);
        click(d, "btnVisa");
        // With the type and objects filled but no currency, the check stops at the currency and
        // focus is expected on its combo box when the dialog is active.
        EXPECT_EQ(msgs.shown.value(1).text, QStringLiteral("Не выбрана валюта расчета"));
        EXPECT_TRUE(d.fOper->fCurOper->cbCur->hasFocus() || !d.isActiveWindow());
        d.fOper->fCurOper->SetCurrency(currency(bsn));
        // Index 0 of cbFormal leaves id_FormalDistrib null in the saved record.
        d.fOper->cbFormal->setCurrentIndex(0);
        click(d, "btnVisa");
    });
    ASSERT_TRUE(EditOperOffset(id)) << msgs.texts().join(u'|').toStdString();
    ASSERT_GT(id, 0);
    auto r = record(id);
    EXPECT_EQ(r->value(u"OperVid"), Value(OperOffset));
    EXPECT_EQ(r->value(u"id_Repr"), representative(bsn));
    EXPECT_TRUE(r->value(u"id_Acc").isNullOrEmpty());
    EXPECT_TRUE(r->value(u"id_FormalDistrib").isNullOrEmpty());
    EXPECT_EQ(r->value(u"Koeff").toInt(), 0);
    // A CheckDate on the record shows that the visa was put after the save.
    EXPECT_FALSE(r->value(u"CheckDate").isNullOrEmpty()) << "the visa after the save";

    // With a visa it opens read-only from the archive, without OK; cancelling asks nothing.
    msgs.shown.clear();
    msgs.on<TOffsetOperLC>(QStringLiteral("TOffsetOperLC"), [&](TOffsetOperLC &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Взаимозачет №%1, только чтение").arg(id));
        EXPECT_FALSE(d.btnOk->isVisibleTo(&d));
        EXPECT_FALSE(d.fOper->pnlTop->isEnabled());
        click(d, "btnCancel");
    });
    // Opened this way, a visaed operation is read-only and has no OK button; cancelling returns
    // false and shows no question.
    EXPECT_FALSE(EditOperOffset(id, true));
    EXPECT_TRUE(msgs.shown.isEmpty());

    // A correction of it is a new, editable offset with the same representative, sum and currency.
    int correction = id;
    msgs.on<TOffsetOperLC>(QStringLiteral("TOffsetOperLC"), [&](TOffsetOperLC &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Создание взаимозачета"));
        EXPECT_TRUE(d.btnOk->isVisibleTo(&d));
        EXPECT_EQ(d.fOper->edCorrect->text(), QStringLiteral("Да"));
        click(d, "btnOk");
    });
    // The correction comes back as a new id above the source's and keeps its representative, sum
    // and currency, with Correct set and no CheckDate.
    ASSERT_TRUE(EditOperOffset(correction, false, true)) << msgs.texts().join(u'|').toStdString();
    ASSERT_GT(correction, id);
    auto c = record(correction);
    EXPECT_EQ(c->value(u"Correct"), Value(true));
    EXPECT_EQ(c->value(u"id_Repr"), representative(bsn));
    EXPECT_DOUBLE_EQ(c->value(u"PriceOper").toDouble(), 300);
    EXPECT_EQ(c->value(u"Id_CurrencyOper"), currency(bsn));
    EXPECT_TRUE(c->value(u"CheckDate").isNullOrEmpty()) << "the correction has no visa of its own";
}

TEST_F(MoneyOper, ReaderOfTheArchiveOnlyReads)
{
    ClientDataSet list;
    // All date and user filters are null, so the list holds the business's operations, and the
    // first financial one found is the one opened read-only below.
    openProvider(list, QStringLiteral("dsLcList"),
                 {{QStringLiteral("@id_business"), bsn},
                  {QStringLiteral("@DateFrom"), Value::null()},
                  {QStringLiteral("@DateTo"), Value::null()},
                  {QStringLiteral("@id_user"), Value::null()}});
    ASSERT_TRUE(list.locate(QStringLiteral("OperVid"), Value(OperFin)));
    int fin = int(list.value(u"id_LC_Oper").toInt());

    // reader holds right 7 alone, granted in SetUpTestSuite.
    login(QStringLiteral("reader"));
    msgs.on<TOperFinLC>(QStringLiteral("TOperFinLC"), [&](TOperFinLC &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Финансовая операция №%1, только чтение").arg(fin));
        EXPECT_FALSE(d.btnOk->isVisibleTo(&d));
        click(d, "btnCancel");
    });
    // For reader the existing operation opens read-only and returns false; pendingDialogs being
    // false shows the queued handler was used.
    EXPECT_FALSE(EditOperFin(fin));
    EXPECT_FALSE(msgs.pendingDialogs());
    int fresh = NewRecordId;
    try {
        // Creating an operation with reader's rights throws an Error whose text begins with the
        // no-rights phrase.
        EditOperFin(fresh);
        ADD_FAILURE() << "a new financial operation needs right 2";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("У вас нет прав на операцию "))) << e.message().toStdString();
    }
}

TEST_F(MoneyOper, EmptyOperation)
{
    int id = NewRecordId;
    msgs.on<TEmptyOperLC>(QStringLiteral("TEmptyOperLC"), [&](TEmptyOperLC &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Создание пустой операции"));
        // The empty operation has no visa button. OK without a description is refused with its
        // message, and the saved record has OperTypeIn true and the chosen business.
        EXPECT_FALSE(d.btnVisa->isVisibleTo(&d));
        d.fOper->fBsnSelector->setBusinessId(bsn);
        click(d, "btnOk");
        EXPECT_EQ(msgs.shown.value(0).text, QStringLiteral("Не введено описание"));
        d.fOper->mmComment->setPlainText(QStringLiteral("Инвентаризация"));
        d.fOper->edContract->setText(QStringLiteral("Приказ 1"));
        click(d, "btnOk");
    });
    ASSERT_TRUE(EditOperEmpty(id)) << msgs.texts().join(u'|').toStdString();
    ASSERT_GT(id, 0);
    ClientDataSet r;
    openProvider(r, QStringLiteral("dsEmptyOper"), {{QStringLiteral("@id_LC_Oper"), id}});
    ASSERT_EQ(r.recordCount(), 1);
    EXPECT_EQ(r.value(u"OpComment").toString(), QStringLiteral("Инвентаризация"));
    EXPECT_EQ(r.value(u"OperTypeIn"), Value(true));
    EXPECT_EQ(r.value(u"id_business"), bsn);

    // Moved to the other business: the question names it; untouched, Cancel asks nothing.
    msgs.shown.clear();
    msgs.on<TEmptyOperLC>(QStringLiteral("TEmptyOperLC"), [&](TEmptyOperLC &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Пустая операция №%1").arg(id));
        EXPECT_EQ(d.fOper->mmComment->toPlainText(), QStringLiteral("Инвентаризация"));
        // Moving the operation to the second business makes the confirmation name the business
        // field; the Yes answer lets the save go through.
        d.fOper->fBsnSelector->setBusinessId(business(1));
        msgs.answer(QMessageBox::Yes);
        click(d, "btnOk");
    });
    ASSERT_TRUE(EditOperEmpty(id));
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.contains(QStringLiteral("Бизнес"))) << msgs.shown[0].text.toStdString();
    // The same dataset is opened again to read the record after the change.
    openProvider(r, QStringLiteral("dsEmptyOper"), {{QStringLiteral("@id_LC_Oper"), id}});
    EXPECT_EQ(r.value(u"id_business"), business(1));

    msgs.shown.clear();
    msgs.on<TEmptyOperLC>(QStringLiteral("TEmptyOperLC"), [&](TEmptyOperLC &d) { click(d, "btnCancel"); });
    // Cancelling an untouched dialog returns false and shows no question.
    EXPECT_FALSE(EditOperEmpty(id));
    EXPECT_TRUE(msgs.shown.isEmpty());
}

} // namespace
