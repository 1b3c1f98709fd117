#include "support.h"

#include "common/calcedit.h"
#include "common/dateedit.h"
#include "common/uInputBox.h"
#include "common/uInputBoxDate.h"
#include "common/uInputBoxDigit.h"
#include "common/uInputBoxStr.h"
#include "common/uInputBox_LCObj.h"
#include "common/uInputQuery_AccGrp.h"
#include "common/uInputQuery_Grp.h"
#include "common/uPrgForm.h"

#include "convert.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

using namespace vl;
using namespace vl::test;

namespace {

// Fixture for the dialog tests: reg is the settings store the dialogs save their placement into,
// as the calculator test checks at its end; msgs records message boxes and beeps and runs the
// handler registered for a dialog when it appears.
class Dialogs : public ::testing::Test {
protected:
    TempRegistry reg;
    ScriptedMessages msgs;
};

// Finds a line edit by object name; findChild gives null when no child has that name, so callers
// that dereference the result rely on the dialog defining it.
QLineEdit *edit(QDialog &d, const char *name)
{
    return d.findChild<QLineEdit *>(QString::fromLatin1(name));
}

// The separator the dialogs display, used to build expected texts so the checks hold whether the
// system uses a comma or a point.
QString sep()
{
    return QString(systemDecimalSeparator());
}

} // namespace

TEST_F(Dialogs, InputNumberRoundsToTwoDecimals)
{
    struct Case {
        Value in;
        double out;
    };
    const Case cases[] = {{Value(2.3456), 2.35}, {Value(-2.3456), -2.35}, {Value(2.3), 2.3},
                          {Value(1.005), 1.01},  {Value(7), 7.0},         {Value(QStringLiteral("4,125")), 4.13}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.debugText().toStdString());
        // Registered before the call because the dialog is handled while InputNumber is still
        // running; a new handler is set for every case.
        msgs.onDialog(QStringLiteral("FrmInputBoxDigit"), [](QDialog &d) { click(d, "btnOK"); });
        Value v = c.in;
        EXPECT_TRUE(InputNumber(nullptr, QString(), QString(), v));
        EXPECT_EQ(v.type(), ValueType::Float);
        EXPECT_EQ(v.toDouble(), c.out);
    }
}

TEST_F(Dialogs, InputNumberCalculatesAndRefusesAnEmptyDisplay)
{
    msgs.on<TFrmInputBoxDigit>(QStringLiteral("FrmInputBoxDigit"), [this](TFrmInputBoxDigit &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Число"));
        CalcEdit *display = d.calculator()->display();
        EXPECT_EQ(display->text(), QString()); // Null shows nothing
        click(d, "btnOK");
        // The first OK on an empty display raises exactly one critical message and does not close
        // the dialog.
        ASSERT_EQ(msgs.shown.size(), 1);
        EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Не введено число"));
        EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Не введены данные"));
        EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Critical);
        // A result of -1 is neither QDialog::Accepted nor Rejected, which shows the refused OK
        // left the dialog open.
        EXPECT_EQ(d.result(), -1);

        // Either decimal sign typed becomes the system's; "=" rounds the result.
        QTest::keyClicks(display, QStringLiteral("1,111*2.5="));
        // 1.111 × 2.5 = 2.7775, and "=" shows it rounded to two places as 2.78, written with the
        // system separator.
        EXPECT_EQ(display->text(), QStringLiteral("2") + sep() + QStringLiteral("78"));
        QTest::keyClick(display, Qt::Key_Return); // Enter confirms
    });
    // Starting from null, the accepted value is the calculator's rounded 2.78, not the raw
    // product.
    Value v = Value::null();
    EXPECT_TRUE(InputNumber(nullptr, QString(), QString(), v));
    EXPECT_EQ(v, Value(2.78));

    // Esc cancels and leaves the value alone.
    msgs.onDialog(QStringLiteral("FrmInputBoxDigit"), [](QDialog &d) {
        // The display is changed to 5 before Escape, so the check below proves the typed text is
        // discarded rather than merely left unchanged.
        QTest::keyClicks(edit(d, "edDisplay"), QStringLiteral("5"));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    Value keep = Value(1.5);
    EXPECT_FALSE(InputNumber(nullptr, QStringLiteral("Цена"), QStringLiteral("Сумма"), keep));
    EXPECT_EQ(keep, Value(1.5));
    // Its placement is kept under its name.
    EXPECT_TRUE(reg.store().keyExists(regKey(QStringLiteral("FrmInputBoxDigit"))));
}

TEST_F(Dialogs, InputValueRefusesBlanksAndEmptyTexts)
{
    msgs.onDialog(QStringLiteral("FrmInputBox"), [this](QDialog &d) {
        // Blank-only text and empty text get two different refusals: this first OK produces the
        // spaces warning, the next one the empty-value message.
        setText(d, "edValue", QStringLiteral("   "));
        click(d, "btnOK");
        setText(d, "edValue", QString());
        click(d, "btnOK");
        // After both refusals the dialog is still open and focus is back in the edit, ready for a
        // retype.
        EXPECT_EQ(d.result(), -1);
        EXPECT_EQ(d.focusWidget(), edit(d, "edValue"));
        // Blanks around other text are accepted, and Enter in the edit confirms like OK without a
        // third message.
        setText(d, "edValue", QStringLiteral(" Склад "));
        QTest::keyClick(edit(d, "edValue"), Qt::Key_Enter);
        EXPECT_EQ(msgs.shown.size(), 2);
    });
    QString value = QStringLiteral("старое");
    EXPECT_TRUE(InputValue(QStringLiteral("Склад"), QStringLiteral("Название"), value, nullptr));
    // The accepted text comes back untrimmed.
    EXPECT_EQ(value, QStringLiteral(" Склад "));
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_EQ(msgs.shown[0].text, QStringLiteral("Не надо вводить пробелы, введите нормальное значение"));
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Не пытайтесь обмануть программу!!!"));
    EXPECT_EQ(msgs.shown[1].text, QStringLiteral("Не введено значение"));
    EXPECT_EQ(msgs.shown[1].caption, QString());
    EXPECT_EQ(msgs.shown[1].icon, QMessageBox::Critical);
}

TEST_F(Dialogs, InputValueTakesOnlyTheAllowedCharacters)
{
    msgs.onDialog(QStringLiteral("FrmInputBox"), [this](QDialog &d) {
        QLineEdit *e = edit(d, "edValue");
        e->clear();
        // With only digits allowed, "a" and "-" are dropped as they are typed, each with one beep:
        // 1a2- leaves 12 and two beeps.
        QTest::keyClicks(e, QStringLiteral("1a2-"));
        EXPECT_EQ(e->text(), QStringLiteral("12"));
        EXPECT_EQ(msgs.beeps, 2);
        QTest::keyClick(e, Qt::Key_Backspace); // always allowed
        EXPECT_EQ(e->text(), QStringLiteral("1"));
        click(d, "btnOK");
    });
    QString value;
    // The sixth argument is the allowed character set; the fifth, false here and true in the
    // numeric test, switches numeric mode.
    EXPECT_TRUE(
        InputValue(QStringLiteral("Код"), QStringLiteral("Код"), value, nullptr, false, QStringLiteral("0123456789")));
    EXPECT_EQ(value, QStringLiteral("1"));
}

TEST_F(Dialogs, InputValueNumeric)
{
    struct Case {
        QString in;
        QString shown;
    };
    // In numeric mode the preset is shown as a number: 12,5 and 12.5 both appear with the system
    // separator, while anything that is not wholly a number, the inner-blank 1 234 and the empty
    // text included, shows as 0.
    const Case cases[] = {{QStringLiteral("12,5"), QStringLiteral("12") + sep() + QStringLiteral("5")},
                          {QStringLiteral("12.5"), QStringLiteral("12") + sep() + QStringLiteral("5")},
                          {QStringLiteral("1 234"), QStringLiteral("0")}, // blanks are not removed here
                          {QStringLiteral("abc"), QStringLiteral("0")},
                          {QString(), QStringLiteral("0")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        msgs.onDialog(QStringLiteral("FrmInputBox"), [&c](QDialog &d) {
            EXPECT_EQ(textOf(d, "edValue"), c.shown);
            // Cancel leaves the caller's text exactly as it was given, even where the dialog
            // displayed 0 for it.
            click(d, "btnCancel");
        });
        QString v = c.in;
        EXPECT_FALSE(InputValue(QStringLiteral("Число"), QStringLiteral("Число"), v, nullptr, true));
        EXPECT_EQ(v, c.in);
    }
    // A calculation comes back as its result.
    msgs.onDialog(QStringLiteral("FrmInputBox"), [](QDialog &d) {
        // In numeric mode the typed expression is evaluated on OK, so the caller receives 6, not
        // 2*3.
        setText(d, "edValue", QStringLiteral("2*3"));
        click(d, "btnOK");
    });
    QString v;
    EXPECT_TRUE(InputValue(QStringLiteral("Число"), QStringLiteral("Число"), v, nullptr, true));
    EXPECT_EQ(v, QStringLiteral("6"));
}

TEST_F(Dialogs, InputString)
{
    msgs.on<TFrmInputBoxStr>(QStringLiteral("FrmInputBoxStr"), [this](TFrmInputBoxStr &d) {
        EXPECT_EQ(d.edit()->text(), QString()); // Null is not shown as text
        // The '*' mask passed below gives password echo, and the length 4 caps the edit, so typing
        // "secret" keeps only "secr".
        EXPECT_EQ(d.edit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.edit()->maxLength(), 4);
        click(d, "btnOK");
        // An empty text is refused with one message while the dialog stays open for the second OK.
        EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("Не введено значение")});
        EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Не введены данные"));
        QTest::keyClicks(d.edit(), QStringLiteral("secret"));
        EXPECT_EQ(d.edit()->text(), QStringLiteral("secr"));
        click(d, "btnOK");
    });
    Value v = Value::null();
    EXPECT_TRUE(InputString(nullptr, QStringLiteral("Пароль"), QString(), u'*', 4, v));
    EXPECT_EQ(v, Value(QStringLiteral("secr")));

    msgs.on<TFrmInputBoxStr>(QStringLiteral("FrmInputBoxStr"), [](TFrmInputBoxStr &d) {
        // A null QChar mask and a length of -1 give normal echo; an integer preset is shown as its
        // text.
        EXPECT_EQ(d.edit()->text(), QStringLiteral("42"));
        EXPECT_EQ(d.edit()->echoMode(), QLineEdit::Normal);
        click(d, "btnCancel");
    });
    Value n = Value(42);
    // Cancel returns false and leaves the integer value as it was.
    EXPECT_FALSE(InputString(nullptr, QString(), QString(), QChar(), -1, n));
    EXPECT_EQ(n, Value(42));
}

TEST_F(Dialogs, InputDate)
{
    msgs.on<TfrmInputBoxDate>(QStringLiteral("frmInputBoxDate"), [this](TfrmInputBoxDate &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Введите дату"));
        EXPECT_TRUE(d.dateEdit()->isEmpty());
        click(d, "btnOK");
        EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("Не введена дата")});
        // After the refused empty date, setting a day and pressing OK again accepts it.
        d.dateEdit()->setDate(QDate(2026, 3, 15));
        click(d, "btnOK");
    });
    Value v = Value::null();
    EXPECT_TRUE(InputDate(nullptr, QString(), QString(), v));
    // The accepted day comes back as a DateTime built from the same parts.
    EXPECT_EQ(v, Value(DateTime::fromParts(2026, 3, 15)));

    // A text is read as a date; one that is no date leaves the edit empty.
    for (const auto &[in, empty] :
         {std::pair{QStringLiteral("15.03.2026"), false}, std::pair{QStringLiteral("вчера"), true}}) {
        // Each text preset is either parsed into the date edit or leaves it empty; both runs are
        // cancelled, so only what the dialog showed is checked.
        msgs.on<TfrmInputBoxDate>(QStringLiteral("frmInputBoxDate"), [in, empty](TfrmInputBoxDate &d) {
            EXPECT_EQ(d.dateEdit()->isEmpty(), empty) << in.toStdString();
            if (!empty) {
                EXPECT_EQ(d.dateEdit()->date(), QDate(2026, 3, 15));
            }
            click(d, "btnCancel");
        });
        Value t = Value(in);
        EXPECT_FALSE(InputDate(nullptr, QString(), QString(), t));
    }
}

TEST_F(Dialogs, InputGroupName)
{
    msgs.onDialog(QStringLiteral("FrmuInputQuery_Grp"), [this](QDialog &d) {
        // The preset name is shown for editing; clearing it and pressing OK brings the refusal
        // with an empty caption.
        EXPECT_EQ(textOf(d, "edName"), QStringLiteral("Склады"));
        setText(d, "edName", QString());
        click(d, "btnOK");
        EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("Не введено название")});
        EXPECT_EQ(msgs.shown[0].caption, QString());
        setText(d, "edName", QStringLiteral("Склады Москвы"));
        click(d, "btnOK");
    });
    QString name = QStringLiteral("Склады");
    bool showInRoot = true;
    // showInRoot goes in true and is only checked to still be true afterwards.
    EXPECT_TRUE(InputGroupName(QStringLiteral("Группа"), name, showInRoot));
    EXPECT_EQ(name, QStringLiteral("Склады Москвы"));
    EXPECT_TRUE(showInRoot);
}

namespace {

class CatalogueDialogs : public Dialogs {
protected:
    void SetUp() override
    {
        // link keeps a raw pointer while ownership of the link moves into dm, so link is valid for
        // as long as dm lives.
        auto l = std::make_unique<StandInLink>();
        link = l.get();
        dm = std::make_unique<TDM>(std::move(l), QString());
        // User id 2 is what later appears as @id_User in the acc-group lookup parameters.
        dm->id_User = Value(2);
        link->connectToServer();
        for (const char *provider : {"dsAccGroup", "dsWHGroup", "dsMNGroup"}) {
            // mid(2, 2) takes the two characters after "ds": Ac, WH or MN.
            const QString prefix = QString::fromLatin1(provider).mid(2, 2);
            link->setProvider(QString::fromLatin1(provider), [prefix](const NamedValues &) {
                ProviderData d;
                d.fields = {{QStringLiteral("id_Group"), FieldType::Integer, 0, true, false},
                            {QStringLiteral("Name"), FieldType::String, 255, false, false}};
                d.rows = {{Value(5), Value(prefix + QStringLiteral(" Москва"))},
                          {Value(6), Value(prefix + QStringLiteral(" Тверь"))}};
                return d;
            });
        }
    }
    // Clears the scripted group selector so one test's selector cannot answer in another.
    void TearDown() override { setSelectLCGroup({}); }

    StandInLink *link = nullptr;
    std::unique_ptr<TDM> dm;
};

} // namespace

TEST_F(CatalogueDialogs, InputAccGroupShowsAndChoosesTheParent)
{
    msgs.on<TAccGrp>(QStringLiteral("AccGrp"), [](TAccGrp &d) {
        // Parent 6 is looked up through dsAccGroup and shown by its name, the second row.
        EXPECT_EQ(d.edParent()->text(), QStringLiteral("Ac Тверь"));
        EXPECT_FALSE(d.findChild<QWidget *>(QStringLiteral("btnParent"))->isEnabled()); // no selector yet
        click(d, "btnOK");
    });
    Value parent = Value(6);
    bool root = false;
    QString name = QStringLiteral("Кассы");
    EXPECT_TRUE(InputAccGroup(Value(9), QStringLiteral("Группа"), Value(1), parent, root, name));
    EXPECT_EQ(parent, Value(6));
    // The parent lookup sends the business id 1 and the user id 2 set in SetUp.
    EXPECT_EQ(link->openParams.last(),
              (NamedValues{{QStringLiteral("@id_business"), Value(1)}, {QStringLiteral("@id_User"), Value(2)}}));

    // A new group without a chosen parent comes back with -1; the selector gets -1 for none.
    setSelectLCGroup([](int kind, const Value &business, Value &group, const Value &marked, bool noGroup, bool fullList,
                        QString &groupName) {
        // The selector is asked for kind 10 with the business, -1 for no current group, nothing
        // marked, the no-group entry offered and the short list.
        EXPECT_EQ(kind, 10);
        EXPECT_EQ(business, Value(1));
        EXPECT_EQ(group, Value(-1));
        EXPECT_TRUE(marked.isNull());
        EXPECT_TRUE(noGroup);
        EXPECT_FALSE(fullList);
        group = Value(-1); // "Без группы"
        groupName = QStringLiteral("Без группы");
        return true;
    });
    msgs.onDialog(QStringLiteral("AccGrp"), [](QDialog &d) {
        EXPECT_EQ(textOf(d, "edParent"), QString());
        click(d, "btnParent");
        EXPECT_EQ(textOf(d, "edParent"), QStringLiteral("Без группы"));
        click(d, "btnOK");
    });
    Value none = Value::null();
    QString newName = QStringLiteral("Новая");
    // Counts requests before the call so the check afterwards can compare against it.
    const int opens = int(link->openParams.size());
    EXPECT_TRUE(InputAccGroup(Value::null(), QStringLiteral("Группа"), Value(1), none, root, newName));
    EXPECT_EQ(none, Value(-1));
    EXPECT_EQ(link->openParams.size(), opens); // nothing to look up without a parent
}

TEST_F(CatalogueDialogs, InputAccGroupRefusesAnEmptyName)
{
    msgs.onDialog(QStringLiteral("AccGrp"), [this](QDialog &d) {
        click(d, "btnOK");
        EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("Не введено название")});
        // Cancel after the refusal returns false and leaves parent null.
        click(d, "btnCancel");
    });
    Value parent = Value::null();
    bool root = false;
    QString name;
    EXPECT_FALSE(InputAccGroup(Value::null(), QStringLiteral("Группа"), Value(1), parent, root, name));
    EXPECT_TRUE(parent.isNull());
}

TEST_F(CatalogueDialogs, InputLCObjectOffersTheGroupsOfTheKind)
{
    msgs.on<TFrmInputBox_LCObj>(QStringLiteral("FrmInputBox_LCObj"), [this](TFrmInputBox_LCObj &d) {
        QComboBox *groups = d.cbGroup();
        // Kind 3 gives three entries: the no-group entry first, then the two dsWHGroup rows;
        // preset group 5 selects its row.
        ASSERT_EQ(groups->count(), 3);
        EXPECT_EQ(groups->itemText(0), QStringLiteral("без группы"));
        EXPECT_EQ(groups->currentText(), QStringLiteral("WH Москва"));
        setText(d, "edName", QString());
        click(d, "btnOK");
        EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("Не введено значение")});
        setText(d, "edName", QStringLiteral("Склад 3"));
        // Index 0, the no-group entry, hands the caller a null group.
        groups->setCurrentIndex(0);
        click(d, "btnOK");
    });
    QString name = QStringLiteral("Склад");
    Value group = Value(5);
    EXPECT_TRUE(InputLCObject(3, QStringLiteral("Склад"), name, Value(1), group));
    EXPECT_EQ(link->log.last(), QStringLiteral("open dsWHGroup"));
    // Unlike the acc-group lookup, this request carries only the business id.
    EXPECT_EQ(link->openParams.last(), (NamedValues{{QStringLiteral("@id_business"), Value(1)}}));
    EXPECT_EQ(name, QStringLiteral("Склад 3"));
    EXPECT_TRUE(group.isNull());

    msgs.on<TFrmInputBox_LCObj>(QStringLiteral("FrmInputBox_LCObj"), [](TFrmInputBox_LCObj &d) {
        EXPECT_EQ(d.cbGroup()->currentIndex(), 0); // Null preset: the empty entry
        // Index 2 is the second provider row, so the group comes back as 6.
        d.cbGroup()->setCurrentIndex(2);
        click(d, "btnOK");
    });
    Value g = Value::null();
    EXPECT_TRUE(InputLCObject(4, QStringLiteral("Производство"), name, Value(1), g));
    EXPECT_EQ(link->log.last(), QStringLiteral("open dsMNGroup"));
    EXPECT_EQ(g, Value(6));
    // Kind 7 makes the call throw Error.
    EXPECT_THROW(InputLCObject(7, QString(), name, Value(1), g), Error);
}

TEST(Progress, OneWindowThatShowsThePercentage)
{
    // progressLine truncates: 1 of 3 gives 33, and a zero total hides the percentage and shows the
    // generic running text instead.
    EXPECT_EQ(progressLine(1, 3).percentText, QStringLiteral("Выполнено 33%"));
    EXPECT_EQ(progressLine(3, 3).percentText, QStringLiteral("Выполнено 100%"));
    EXPECT_EQ(progressLine(5, 0).percentText, QStringLiteral("Идет выполнение..."));
    EXPECT_FALSE(progressLine(5, 0).visible);

    QWidget owner;
    owner.show();
    // Bar at 1 of 3, overall bar with maximum 10 at 2; the text becomes the window's label.
    ShowProgress(&owner, 1, 3, 10, 2, QStringLiteral("Экспорт"));
    TPrgForm *w = progressWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Выполнение..."));
    EXPECT_EQ(w->text(), QStringLiteral("Экспорт"));
    EXPECT_EQ(w->percentText(), QStringLiteral("Выполнено 33%"));
    EXPECT_TRUE(w->percentVisible());
    EXPECT_EQ(w->bar()->value(), 1);
    EXPECT_EQ(w->overallBar()->maximum(), 10);
    EXPECT_EQ(w->overallBar()->value(), 2);
    // A busy override cursor is set while the window is shown.
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);

    // Later calls update the same window; negative values keep what the bars had.
    ShowProgress(&owner, 2, -1, -1, -1, QStringLiteral("Экспорт 2"));
    EXPECT_EQ(progressWindow(), w);
    // 2 of the earlier total 3 gives 66, truncated rather than rounded to 67.
    EXPECT_EQ(w->percentText(), QStringLiteral("Выполнено 66%"));
    EXPECT_EQ(w->overallBar()->value(), 2);
    // A zero total and a zero overall maximum hide both bars and the percentage.
    ShowProgress(&owner, -1, 0, 0, -1, QStringLiteral("Ждите"));
    EXPECT_FALSE(w->percentVisible());
    EXPECT_TRUE(w->bar()->isHidden());
    EXPECT_TRUE(w->overallBar()->isHidden());

    HideProgress();
    EXPECT_EQ(progressWindow(), nullptr);
    // Three ShowProgress calls still need only this one HideProgress to clear the override cursor.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    HideProgress(); // without a window: only the cursor
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Closing the window frees it; the next call opens a new one.
    ShowProgress(nullptr, 0, 100, 0, 0, QStringLiteral("x"));
    progressWindow()->close();
    // The closed window is destroyed only once the posted deferred-delete events are delivered;
    // after that progressWindow() reports null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(progressWindow(), nullptr);
    // With the window already gone, HideProgress still removes the cursor set by that last
    // ShowProgress.
    HideProgress();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
