/*
 * Tests the currency selector frame, its full-list dialog and the SelectCurrency entry against a
 * link scripted in the fixture. The "dsCur2" provider always returns the same four currency rows,
 * cut down to the quick-access ones when its first parameter is non-null. The "CurByID" method
 * answers only for id 3. The frame fills its combo box through that provider, and setting an id
 * outside the list goes through CurByID. Choosing the first combo entry opens TCurSelectorForm,
 * whose answers come from handlers registered on msgs before the action that opens it.
 */
#include "support.h"

#include "common/datagrid.h"
#include "goods/frCurSelector.h"
#include "goods/uCurSelectorForm.h"
#include "goods/uFormApi_Crn.h"

#include "convert.h"

#include <QComboBox>
#include <QPushButton>

using namespace vl;
using namespace vl::test;

namespace {

// Four currencies: two for quick access, yen quoted per 100 units and one without a unit count.
class CurSelector : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer is taken before the unique_ptr moves into TDM, so the fixture can keep
        // scripting the link; it stays valid while dm owns it.
        auto l = std::make_unique<StandInLink>();
        link = l.get();
        dm = std::make_unique<TDM>(std::move(l), QString());
        link->connectToServer();
        link->setProvider(QStringLiteral("dsCur2"), [](const NamedValues &params) {
            ProviderData d;
            for (const char *name :
                 {"Id_Currency", "Name", "ShortName", "ISOCode", "NumberCode", "FastAccess", "Value", "Rate"})
                d.fields.append(FieldDesc{QString::fromLatin1(name), FieldType::String, 30});
            // Every field starts as a 30-character String; these four are retyped by position:
            // Id_Currency, FastAccess, Value and Rate.
            d.fields[0].type = FieldType::Integer;
            d.fields[5].type = FieldType::Boolean;
            d.fields[6].type = FieldType::Integer;
            d.fields[7].type = FieldType::Float;
            const QList<QList<Value>> all = {{1, QStringLiteral("Российский рубль"), QStringLiteral("руб"),
                                              QStringLiteral("RUB"), QStringLiteral("643"), true, 1, 1.0},
                                             {2, QStringLiteral("Доллар США"), QStringLiteral("USD"),
                                              QStringLiteral("USD"), QStringLiteral("840"), true, 1, 78.25},
                                             {3, QStringLiteral("Иена"), QStringLiteral("JPY"), QStringLiteral("JPY"),
                                              QStringLiteral("392"), false, 100, 250.0},
                                             {4, QStringLiteral("Условная"), QStringLiteral("у.е."),
                                              QStringLiteral("XXX"), QStringLiteral("999"), false, 0, 5.0}};
            // The first parameter is @FastAccess, as the first test checks. Any non-null value
            // keeps only rows whose FastAccess is true (рубль and доллар), whatever that value is.
            // Null returns all four rows.
            const Value fast = params.value(0).second;
            for (const auto &r : all)
                if (fast.isNull() || r[5].toBool())
                    d.rows.append(r);
            return d;
        });
        // The arguments are in/out. args[0] is the id, and a null id becomes -1. Only id 3 fills
        // args 1 to 3 with name, short name and rate and returns 1. Every other id returns 0 and
        // leaves the arguments untouched.
        link->setMethod(QStringLiteral("CurByID"), [](QList<Value> &args) {
            const qint64 id = args[0].isNull() ? -1 : args[0].toInt();
            if (id != 3)
                return Value(0);
            args[1] = QStringLiteral("Иена");
            args[2] = QStringLiteral("JPY");
            args[3] = 250.0;
            return Value(1);
        });
    }

    QStringList items() const
    {
        // Returns the combo texts in display order, including the "Выбрать..." entry at index 0.
        QStringList t;
        for (int i = 0; i < frame.cbCur->count(); ++i)
            t.append(frame.cbCur->itemText(i));
        return t;
    }

    ScriptedMessages msgs;
    StandInLink *link = nullptr;
    std::unique_ptr<TDM> dm;
    // Declared last, so it is destroyed first, before dm and the link it reads from.
    TfCurSelector frame;
};

} // namespace

TEST_F(CurSelector, QuickAccessListAndSettingByIdOutsideIt)
{
    // 7 is passed as @id_Bsn. The provider is opened with @FastAccess true, so only руб and USD
    // follow "Выбрать...", and nothing is selected yet.
    frame.LoadCurrencies(7);
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Выбрать..."), QStringLiteral("руб"), QStringLiteral("USD")}));
    EXPECT_EQ(frame.cbCur->currentIndex(), -1);
    EXPECT_TRUE(frame.GetCurrencyID().isNull());
    ASSERT_EQ(link->openParams.size(), 1);
    EXPECT_EQ(link->openParams[0].value(0).second, Value(true)); // @FastAccess
    EXPECT_EQ(link->openParams[0].value(2).second, Value(7));    // @id_Bsn

    // USD is already in the list, so it is selected locally without calling CurByID.
    frame.SetCurrency(2);
    EXPECT_EQ(frame.GetCurrencyID(), Value(2));
    EXPECT_EQ(frame.GetCurrencyName(), Value(QStringLiteral("USD")));
    EXPECT_EQ(link->count(QStringLiteral("call CurByID")), 0);

    // The same business again keeps the list and the choice.
    frame.LoadCurrencies(7);
    // Still one open: a repeated load for the same business neither reloads nor clears the choice.
    EXPECT_EQ(link->openParams.size(), 1);
    EXPECT_EQ(frame.GetCurrencyID(), Value(2));

    frame.SetCurrency(3); // not a quick-access currency: fetched and put below "Выбрать..."
    EXPECT_EQ(items().value(1), QStringLiteral("JPY"));
    EXPECT_EQ(frame.cbCur->currentIndex(), 1);
    EXPECT_EQ(frame.GetCurrencyID(), Value(3));
    // Name holds the short name that CurByID put in args[2].
    EXPECT_EQ(frame.currencyAt(1).Name, QStringLiteral("JPY"));

    // A null, a default Value and an id CurByID rejects all clear the selection to -1. None of
    // them removes the JPY entry added above, so four items remain.
    for (const Value &none : {Value::null(), Value(), Value(99)}) {
        frame.SetCurrency(none);
        EXPECT_EQ(frame.cbCur->currentIndex(), -1) << none.debugText().toStdString();
        EXPECT_TRUE(frame.GetCurrencyID().isNull());
        EXPECT_TRUE(frame.GetCurrencyName().isNull());
    }
    EXPECT_EQ(items().size(), 4);
}

TEST_F(CurSelector, ChoosingFromTheFullList)
{
    frame.LoadCurrencies(7);
    // The handler runs when the dialog opens. In full-list mode @FastAccess is null, so all four
    // rows arrive.
    msgs.on<TCurSelectorForm>(QStringLiteral("CurSelectorForm"), [](TCurSelectorForm &f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Выбор валюты"));
        EXPECT_TRUE(f.cdsCur.paramValue(u"@FastAccess").isNull());
        EXPECT_EQ(f.cdsCur.paramValue(u"@AvForPay"), Value(true));
        ASSERT_EQ(f.cdsCur.recordCount(), 4);
        EXPECT_TRUE(f.btnOK->isEnabled());
        const int kurs = f.grdCur->findColumnByTitle(u"Курс")->index();
        // The rate column divides Rate by the Value unit count: JPY 250 / 100 = 2.5. The currency
        // with Value 0 shows nothing instead.
        EXPECT_EQ(f.grdCur->cellText(2, kurs), formatFloat(2.5, u"0.##"));
        EXPECT_EQ(f.grdCur->cellText(3, kurs), QString());
        // Moves the dialog cursor to JPY, which OK then returns.
        ASSERT_TRUE(f.cdsCur.locate(QStringLiteral("ShortName"), QStringLiteral("JPY")));
        click(f, "btnOK");
    });
    // Picking "Выбрать..." opens the dialog synchronously. pendingDialogs being false means the
    // handler was used.
    frame.cbCur->setCurrentIndex(0);
    EXPECT_FALSE(msgs.pendingDialogs());
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Выбрать..."), QStringLiteral("JPY"), QStringLiteral("руб"),
                                    QStringLiteral("USD")}));
    EXPECT_EQ(frame.GetCurrencyID(), Value(3));

    // A currency already listed is selected, not added twice.
    msgs.on<TCurSelectorForm>(QStringLiteral("CurSelectorForm"), [](TCurSelectorForm &f) {
        // USD sits at index 3 already, so OK only selects it and the count stays at four.
        ASSERT_TRUE(f.cdsCur.locate(QStringLiteral("ShortName"), QStringLiteral("USD")));
        click(f, "btnOK");
    });
    frame.cbCur->setCurrentIndex(0);
    EXPECT_EQ(items().size(), 4);
    EXPECT_EQ(frame.GetCurrencyID(), Value(2));

    // Cancelled: "Выбрать..." stays selected and there is no currency.
    for (const char *button : {"btnCancel", "btnClear"}) {
        msgs.on<TCurSelectorForm>(QStringLiteral("CurSelectorForm"),
                                  [button](TCurSelectorForm &f) { click(f, button); });
        // Moving away first makes the next switch to index 0 a real index change, so the dialog
        // opens on every pass.
        frame.cbCur->setCurrentIndex(2);
        frame.cbCur->setCurrentIndex(0);
        EXPECT_EQ(frame.cbCur->currentIndex(), 0) << button;
        EXPECT_TRUE(frame.GetCurrencyID().isNull());
        EXPECT_TRUE(frame.GetCurrencyName().isNull());
    }
}

TEST_F(CurSelector, TheDialogEntryReturnsTheChoice)
{
    msgs.on<TCurSelectorForm>(QStringLiteral("CurSelectorForm"), [](TCurSelectorForm &f) {
        EXPECT_EQ(f.cdsCur.value(u"Id_Currency"), Value(3)); // positioned on the given currency
        click(f, "btnOK");
    });
    Value id = 3;
    QString name;
    // id goes in as the currency to position on and comes back as the chosen one. name receives
    // its short name, and the result is true after OK.
    ASSERT_TRUE(SelectCurrency(id, name, 7));
    EXPECT_EQ(id, Value(3));
    EXPECT_EQ(name, QStringLiteral("JPY"));
}
