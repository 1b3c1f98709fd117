/*
 * Exercises the helpers that keep window placement, splitter panes, typed values and string lists
 * in a registry store. It also covers the arithmetic that places a window shown for the first
 * time, the history of a combo box, and the declarative builder of layouts and menus. Each test
 * that touches the store creates its own TempRegistry and checks what was written through
 * reg.store(), under keys built by regKey from a name. A value saved under a key is what the
 * matching restore or read call finds under the same key.
 */
#include "support.h"

#include "common/foMyFunc.h"
#include "common/formbuilder.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>

using namespace vl;
using namespace vl::test;

TEST(Layout, AnMdiChildKeepsItsPlaceInsideTheArea)
{
    TempRegistry reg;
    QMainWindow frame;
    auto *area = new QMdiArea(&frame);
    frame.setCentralWidget(area);
    frame.resize(900, 700);
    frame.show();
    const QString key = regKey(QStringLiteral("ArcLc"));
    {
        // The object name is what FormKey turns into the key, so the saved state lands under
        // ArcLc.
        auto *form = new QWidget;
        form->setObjectName(QStringLiteral("ArcLc"));
        QMdiSubWindow *sub = area->addSubWindow(form);
        sub->show();
        // The geometry is set on the sub-window frame, and Top reads back as 40, so the frame's
        // place is what gets stored.
        sub->setGeometry(30, 40, 320, 240);
        // An MDI form is its own owner form, unlike a nested control, whose owner is its top-level
        // window.
        EXPECT_EQ(GetOwnerForm(form), form);
        EXPECT_EQ(FormKey(form), key);
        SaveFormState(form, key);
        // Deleting the sub-window before restoring shows that the placement comes from the store,
        // not from a live window.
        delete sub;
    }
    EXPECT_EQ(reg.store().readInteger(key, QStringLiteral("Top")), 40);
    auto *form = new QWidget;
    QMdiSubWindow *sub = area->addSubWindow(form);
    // The new form has no object name: the placement is restored by the key alone, before the
    // sub-window is shown, and it still lands on the frame.
    RestoreFormState(form, key);
    sub->show();
    EXPECT_EQ(sub->geometry(), QRect(30, 40, 320, 240));
}

TEST(Layout, RestoringIgnoresWhatIsMissingOrUnusable)
{
    TempRegistry reg;
    QWidget w;
    w.setGeometry(10, 20, 300, 200);
    const QString key = regKey(QStringLiteral("W"));
    RestoreFormState(&w, key); // no key at all: the first placement
    // With nothing stored, the result equals FirstWindowGeometry with FitContent applied to the
    // current geometry, the size hint and the available screen area.
    EXPECT_EQ(w.geometry(), FirstWindowGeometry(QRect(10, 20, 300, 200), w.sizeHint(), w.screen()->availableGeometry(),
                                                FirstPlacement::FitContent));
    w.setGeometry(10, 20, 300, 200);
    // Each value is taken on its own. Left 55 is used and the missing Top keeps 20. A zero Width
    // and a Height that is not a number leave the size at 300 by 200.
    reg.store().writeInteger(key, QStringLiteral("Left"), 55);
    reg.store().writeInteger(key, QStringLiteral("Width"), 0);
    reg.store().writeString(key, QStringLiteral("Height"), QStringLiteral("много"));
    RestoreFormState(&w, key);
    EXPECT_EQ(w.geometry(), QRect(55, 20, 300, 200));
}

// A window shown for the first time fits what it shows within the screen; the main window takes
// most of the screen. Both are centred.
TEST(Layout, FirstPlacementOfAWindow)
{
    const QRect screen(0, 0, 1400, 950);
    const struct {
        const char *name;
        QRect current;
        QSize hint;
        QRect available;
        FirstPlacement how;
        QRect expected;
    } cases[] = {
        {"main window", {0, 0, 816, 639}, {600, 400}, screen, FirstPlacement::MostOfScreen, {70, 47, 1260, 855}},
        {"grown to its content",
         {0, 0, 300, 200},
         {500, 150},
         screen,
         FirstPlacement::FitContent,
         {450, 375, 500, 200}},
        {"no hint", {5, 5, 300, 200}, {}, screen, FirstPlacement::FitContent, {550, 375, 300, 200}},
        {"content larger than the screen", {0, 0, 300, 200}, {2000, 1200}, screen, FirstPlacement::FitContent, screen},
        {"screen offset",
         {0, 0, 300, 200},
         {},
         {1400, 0, 1000, 700},
         FirstPlacement::FitContent,
         {1750, 250, 300, 200}},
        {"no screen", {10, 20, 300, 200}, {}, {}, FirstPlacement::MostOfScreen, {10, 20, 300, 200}},
    };
    // MostOfScreen takes 90% each way: 1400 × 950 gives 1260 × 855, placed at (1400 - 1260) / 2 =
    // 70 and (950 - 855) / 2 = 47. FitContent takes the larger of current size and hint on each
    // side, so 500 × 200 lands at 450, 375. It caps the size at the screen and adds the screen's
    // offset, for example 1400 + (1000 - 300) / 2 = 1750. An empty screen leaves the current
    // geometry unchanged.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstWindowGeometry(c.current, c.hint, c.available, c.how), c.expected);
    }
}

TEST(Layout, OwnerFormOfAControl)
{
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *edit = new QTextEdit(panel);
    // The owner of a nested control is the top-level window; a window is its own owner, and null
    // gives null.
    EXPECT_EQ(GetOwnerForm(edit), &window);
    EXPECT_EQ(GetOwnerForm(&window), &window);
    EXPECT_EQ(GetOwnerForm(nullptr), nullptr);
}

TEST(Layout, SplitterPaneRoundTrip)
{
    TempRegistry reg;
    const QString key = regKey(QStringLiteral("TfArcLc"));
    QWidget host;
    host.resize(400, 300);
    auto *split = new QSplitter(Qt::Vertical, &host);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->addWidget(new QTextEdit);
    split->addWidget(new QTextEdit);
    split->setGeometry(0, 0, 400, 300);
    host.show();
    // The first pane's size is stored under the splitter's object name followed by _Val2.
    split->setSizes({90, 206});
    SaveSplitter(split, key);
    EXPECT_EQ(reg.store().readInteger(key, QStringLiteral("Splitter1_Val2")), 90);

    // After the sizes change, restoring puts the first pane back at 90.
    split->setSizes({150, 146});
    RestoreSplitter(split, key);
    EXPECT_EQ(split->sizes().at(0), 90);
    // The bottom pane of another splitter is kept by its index.
    SaveSplitter(split, regKey(QStringLiteral("Other")), 1);
    // With index 1 the second pane is stored under the same value name, so one name serves
    // whichever pane was chosen.
    EXPECT_EQ(reg.store().readInteger(regKey(QStringLiteral("Other")), QStringLiteral("Splitter1_Val2")),
              split->sizes().at(1));
    // Nothing stored: nothing changes.
    RestoreSplitter(split, regKey(QStringLiteral("Missing")));
    EXPECT_EQ(split->sizes().at(0), 90);
}

TEST(Layout, VariantsKeepTheirKind)
{
    TempRegistry reg;
    const QString key = regKey(QStringLiteral("MovWHLC"));
    struct Case {
        Value written;
        Value read;
        ValueType type;
    };
    const DateTime day = DateTime::fromParts(2026, 3, 15, 12);
    // Integers and floats keep their type, a date-time comes back as a float of OLE days, and text
    // keeps leading zeros as text.
    const Case cases[] = {
        {Value(17), Value(17), ValueType::Int},
        {Value(-3), Value(-3), ValueType::Int},
        {Value(2.5), Value(2.5), ValueType::Float},
        {Value(day), Value(day.toOleDays()), ValueType::Float},
        {Value(QStringLiteral("Склад №1")), Value(QStringLiteral("Склад №1")), ValueType::Text},
        {Value(QStringLiteral("007")), Value(QStringLiteral("007")), ValueType::Text},
        // too big for an integer value: kept as its text
        {Value(qint64(1) << 40), Value(QStringLiteral("1099511627776")), ValueType::Text},
        {Value(true), Value(QStringLiteral("True")), ValueType::Text},
    };
    // A boolean comes back as the text True, so a reader has to compare text rather than a bool.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written.debugText().toStdString());
        WriteRegVariant(c.written, key, QStringLiteral("ID_Warehouse2"));
        const Value r = ReadRegVariant(key, QStringLiteral("ID_Warehouse2"));
        EXPECT_EQ(r.type(), c.type);
        EXPECT_EQ(r.toString(), c.read.toString());
    }
    // Writing Null makes the next read Null, as does reading a key that was never written.
    WriteRegVariant(Value::null(), key, QStringLiteral("ID_Warehouse2"));
    EXPECT_TRUE(ReadRegVariant(key, QStringLiteral("ID_Warehouse2")).isNull());
    EXPECT_TRUE(ReadRegVariant(regKey(QStringLiteral("NoSuchKey")), QStringLiteral("x")).isNull());
}

TEST(Layout, StringListsAndHistory)
{
    TempRegistry reg;
    const QString key = regKey(QStringLiteral("Finder"));
    QComboBox combo;
    // Twelve entries go in but the combo keeps ten, with the newest first and current.
    for (int i = 0; i < 12; ++i)
        AddToHistory(&combo, QStringLiteral("текст %1").arg(i));
    AddToHistory(&combo, QString()); // nothing for an empty text
    EXPECT_EQ(combo.count(), 10);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("текст 11"));
    EXPECT_EQ(combo.currentIndex(), 0);
    // An entry already present moves to the top instead of being added again, so the count stays
    // at ten.
    AddToHistory(&combo, QStringLiteral("текст 5"));
    EXPECT_EQ(combo.count(), 10);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("текст 5"));
    EXPECT_EQ(combo.findText(QStringLiteral("текст 5")), 0);
    AddToHistory(&combo, QStringLiteral("ТЕКСТ 5")); // another case is another entry
    // The new entry goes to the top and pushes the lower-case one down to index 1.
    EXPECT_EQ(combo.itemText(1), QStringLiteral("текст 5"));

    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items.append(combo.itemText(i));
    // All ten combo items are written under Hist; the read below returns fewer.
    WriteRegStrings(key, items, QStringLiteral("Hist"));
    QStringList back;
    ReadRegStrings(key, back, QStringLiteral("Hist"));
    EXPECT_EQ(back, items.mid(0, 9)); // at most nine come back

    // A shorter list written later does not bring back the old tail.
    WriteRegStrings(key, {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("Hist"));
    back.clear();
    ReadRegStrings(key, back, QStringLiteral("Hist"));
    EXPECT_EQ(back, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(Layout, LayoutsForTheServerSpAreKeptApart)
{
    const QString key = regKey(QStringLiteral("ArcLc\\TfArcLc"));
    // The sp host in either letter case adds SP to the key, which keeps its layouts apart; spb, or
    // no host, leaves the key unchanged.
    EXPECT_EQ(HostLayoutKey(key, QStringLiteral("sp")), key + QStringLiteral("SP"));
    EXPECT_EQ(HostLayoutKey(key, QStringLiteral("SP")), key + QStringLiteral("SP"));
    EXPECT_EQ(HostLayoutKey(key, QStringLiteral("spb")), key);
    EXPECT_EQ(HostLayoutKey(key, QString()), key);
}

// The declarative layout: items land where the shape puts them, with their stretch, spaces and
// separators, and the widgets end up owned by the window.
TEST(FormBuilder, ItemsLandWhereTheShapePutsThem)
{
    QWidget window;
    auto *a = new QLineEdit;
    auto *b = new QLineEdit;
    auto *c = new QLineEdit;
    // Each inner list is a grid row: form::label makes a label whose buddy is a, and nullptr
    // leaves cell (1, 0) empty.
    QGridLayout *grid = form::grid({{form::label(QStringLiteral("&A"), a), a}, {nullptr, b}});
    // A widget paired with a number is added with that stretch, Space adds a fixed gap, and
    // Stretch adds a stretch factor. The last pair gives margins and spacing, and form::on
    // installs the column on the window.
    form::on(&window, form::column({grid, {c, 2}, form::Space{8}, form::Stretch{1}}, {QMargins(1, 2, 3, 4), 5}));

    auto *column = qobject_cast<QVBoxLayout *>(window.layout());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->contentsMargins(), QMargins(1, 2, 3, 4));
    EXPECT_EQ(column->spacing(), 5);
    ASSERT_EQ(column->count(), 4);
    EXPECT_EQ(column->itemAt(0)->layout(), grid);
    EXPECT_EQ(column->itemAt(1)->widget(), c);
    EXPECT_EQ(column->stretch(1), 2);
    EXPECT_EQ(column->itemAt(2)->spacerItem()->sizeHint().height(), 8);
    EXPECT_EQ(column->stretch(3), 1);
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), a);
    EXPECT_EQ(grid->itemAtPosition(1, 0), nullptr);
    EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), b);
    auto *label = qobject_cast<QLabel *>(grid->itemAtPosition(0, 0)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), a);
    // Installing the layout reparents every widget in it, including those inside the nested grid,
    // to the window.
    for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(a), static_cast<QWidget *>(c)})
        EXPECT_EQ(w->parentWidget(), &window);

    QAction one(QStringLiteral("1")), two(QStringLiteral("2"));
    // A null entry becomes a separator between the actions, and the menu takes the given object
    // name.
    QMenu *menu = form::menu(&window, "pmTest", {&one, nullptr, &two});
    EXPECT_EQ(menu->objectName(), QStringLiteral("pmTest"));
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions().at(1)->isSeparator());
}
