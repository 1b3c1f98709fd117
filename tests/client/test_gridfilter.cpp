// The grid filter panel: the filter texts of its editors as a table, and the panel over a data
// grid: the column menu, the editors, filtering as the user types, the red title and button.

#include "memtable.h"
#include "support.h"

#include "common/calcedit.h"
#include "common/datagrid.h"
#include "common/dateedit.h"
#include "gridtools/uEhGridFilter.h"

#include "convert.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimeEdit>
#include <QToolButton>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

// "9.995" in the locale's way of writing numbers.
QString num(const char *text)
{
    // Puts the system decimal separator in place of every '.', so an expected bound such as 9.995
    // matches on a locale that writes 9,995.
    return QString::fromLatin1(text).replace(u'.', systemDecimalSeparator());
}

// Each case passes one editor value for a column named Name to GridFilterCondition and compares
// the full text; an empty QString means the value adds no condition at all.
TEST(GridFilterText, EditorValueAndOperatorGiveTheCondition)
{
    const auto text = [](const char *t) {
        GridFilterValue v;
        v.text = QString::fromUtf8(t);
        return v;
    };
    // opShown false stands for a hidden operator box; the Currency and the Integer "<=" cases show
    // the operator is then taken as "=" whatever op holds.
    const auto number = [](double n, const char *op, bool shown = true) {
        GridFilterValue v;
        v.number = n;
        v.op = QString::fromLatin1(op);
        v.opShown = shown;
        return v;
    };
    const auto date = [](QDate d, const char *op) {
        GridFilterValue v;
        v.date = d;
        v.op = QString::fromLatin1(op);
        v.opShown = true;
        return v;
    };
    // The index of the yes/no editor; the cases show 2 gives "<>0", 1 gives "=0" and 0 gives
    // nothing.
    const auto yesNo = [](int choice) {
        GridFilterValue v;
        v.yesNo = choice;
        return v;
    };
    // Dates come out as day.month.year in quotes; "=" becomes a half-open range from the chosen
    // day to the next one, and "<=" becomes "<" the next day, so the whole chosen day counts.
    const QDate day(2026, 3, 15);
    // Text is upper-cased, single quotes doubled (o'k becomes O''K), trailing spaces kept, and
    // blank text dropped. A Float with "=" becomes a band of plus or minus 0.005 (10 gives 9.995
    // to 10.005), an Integer compares exactly, and a zero number adds nothing.
    struct Case {
        FieldType type;
        GridFilterValue value;
        QString condition;
    } cases[] = {
        {FieldType::String, text("ab"),
         u"Name LIKE '%AB%' OR Name='AB' OR UPPER(Name) LIKE '%AB%' OR UPPER(Name)='AB'"_s},
        {FieldType::Memo, text("болт "),
         u"Name LIKE '%БОЛТ %' OR Name='БОЛТ ' OR UPPER(Name) LIKE '%БОЛТ %' OR UPPER(Name)='БОЛТ '"_s},
        {FieldType::String, text("o'k"),
         u"Name LIKE '%O''K%' OR Name='O''K' OR UPPER(Name) LIKE '%O''K%' OR UPPER(Name)='O''K'"_s},
        {FieldType::String, text("   "), QString()},
        {FieldType::Float, number(10, "="), u"Name>="_s + num("9.995") + u" AND Name<="_s + num("10.005")},
        {FieldType::Currency, number(2.5, "=", false), u"Name>="_s + num("2.495") + u" AND Name<="_s + num("2.505")},
        {FieldType::Float, number(10.5, ">="), u"Name>="_s + num("10.5")},
        {FieldType::Float, number(0, ">="), QString()},
        {FieldType::Integer, number(5, "="), u"Name=5"_s},
        {FieldType::AutoInc, number(5, "<>"), u"Name<>5"_s},
        {FieldType::Integer, number(5, "<=", false), u"Name=5"_s},
        {FieldType::DateTime, date(day, "="), u"Name>='15.03.2026' AND Name<'16.03.2026'"_s},
        {FieldType::Date, date(day, "<="), u"Name<'16.03.2026'"_s},
        {FieldType::DateTime, date(day, ">="), u"Name>='15.03.2026'"_s},
        {FieldType::DateTime, date(day, "<>"), u"Name<>'15.03.2026'"_s},
        {FieldType::DateTime, date(QDate(), "="), QString()},
        {FieldType::Boolean, yesNo(2), u"Name<>0"_s},
        {FieldType::Boolean, yesNo(1), u"Name=0"_s},
        {FieldType::Boolean, yesNo(0), QString()},
        {FieldType::Time, number(3, "="), QString()},
        {FieldType::SmallInt, number(3, "="), QString()},
    };
    for (const Case &c : cases) {
        // Names the type and the expected text, so a failing row of the table can be told apart.
        SCOPED_TRACE(fieldTypeName(c.type).toStdString() + " " + c.condition.toStdString());
        EXPECT_EQ(GridFilterCondition(u"Name"_s, c.type, c.value), c.condition);
    }
    // SmallInt has no editor, which is why the SmallInt case above yields no condition.
    EXPECT_EQ(GridFilterEditorFor(FieldType::SmallInt), GridFilterEditor::None);
    EXPECT_EQ(GridFilterEditorFor(FieldType::Bcd), GridFilterEditor::None);

    // With true, both parts are trimmed, each put in parentheses and joined after "1=1" with
    // lowercase "and"; an empty part is left out.
    EXPECT_EQ(GridFilterText(true, u"A=1"_s, u" B=2 "_s), u"1=1 and (A=1) and (B=2)"_s);
    EXPECT_EQ(GridFilterText(true, QString(), u"B=2"_s), u"1=1 and (B=2)"_s);
    EXPECT_EQ(GridFilterText(true, u"A=1"_s, QString()), u"1=1 and (A=1)"_s);
    // With false, the second part goes in as it stands after "1=1 AND ", without parentheses; with
    // nothing given only "1=1" remains.
    EXPECT_EQ(GridFilterText(false, QString(), u"(1=1) AND (OperVid<>1)"_s), u"1=1 AND (1=1) AND (OperVid<>1)"_s);
    EXPECT_EQ(GridFilterText(false, QString(), QString()), u"1=1"_s);
}

// Goods with a name, a plan of quantity and price, a date, a flag and a small code.
class GridFilter : public ::testing::Test {
protected:
    // The Made times sit around one day's edges (23:59 the day before, midnight, 12:00, 18:30,
    // midnight of the next day), and the prices sit around 10 (10.004 inside the band, 10.006 and
    // 9.994 outside) to test the band's edges.
    void SetUp() override
    {
        const QList<FieldDesc> fields{{u"Name"_s, FieldType::String, 50}, {u"Qty"_s, FieldType::Float},
                                      {u"Price"_s, FieldType::Float},     {u"Made"_s, FieldType::DateTime},
                                      {u"Sent"_s, FieldType::Boolean},    {u"Code"_s, FieldType::SmallInt}};
        fillTable(ds, fields,
                  {
                      {Value(u"Болт"_s), Value(10.0), Value(2.5), Value(DateTime::fromParts(2026, 3, 14, 23, 59)),
                       Value(true), Value(1)},
                      {Value(u"Гайка"_s), Value(20.0), Value(10.004), Value(DateTime::fromParts(2026, 3, 15, 0, 0)),
                       Value(false), Value(2)},
                      {Value(u"БОЛТИК"_s), Value(5.0), Value(10.006), Value(DateTime::fromParts(2026, 3, 15, 18, 30)),
                       Value(true), Value(3)},
                      {Value(u"Шайба"_s), Value(7.0), Value(9.994), Value(DateTime::fromParts(2026, 3, 16, 0, 0)),
                       Value(false), Value(5)},
                      {Value(u"Винт"_s), Value(1.0), Value(10.0), Value(DateTime::fromParts(2026, 3, 15, 12, 0)),
                       Value(true), Value(4)},
                  });
        // Titles with "|" become menu levels, so "План" holds "Кол-во" and "Цена" as a submenu.
        grid.addColumn(u"Name"_s, u"Наименование"_s);
        grid.addColumn(u"Qty"_s, u"План|Кол-во"_s);
        grid.addColumn(u"Price"_s, u"План|Цена"_s);
        grid.addColumn(u"Made"_s, u"Дата"_s);
        grid.addColumn(u"Sent"_s, u"Отпр."_s);
        grid.addColumn(u"Code"_s, u"Код"_s);
        // A hidden second column on Name checks that hidden columns stay out of the menu.
        grid.addColumn(u"Name"_s, u"Скрытая"_s).setVisible(false);
        grid.setDataSet(&ds);
        panel.SetDBGrid(&grid);
        // Code<>4 keeps Винт out of every result below unless the fixed filter is cleared, so
        // expected lists hold at most four names.
        panel.SetDefFilter(u"Code<>4"_s);
    }

    // Opens the column menu as the button does and clicks the item under these levels.
    void choose(const QStringList &levels)
    {
        // The menu is built when it is about to show, so the signal is emitted by hand before its
        // items are read.
        emit panel.ColumnMenu()->aboutToShow();
        QMenu *menu = panel.ColumnMenu();
        for (qsizetype i = 0; i < levels.size(); ++i) {
            QAction *hit = nullptr;
            // With two items of the same text the last one wins.
            for (QAction *a : menu->actions())
                if (a->text() == levels[i])
                    hit = a;
            // An ASSERT in a void helper returns only from the helper; the failure is still
            // recorded for the test.
            ASSERT_NE(hit, nullptr) << levels[i].toStdString();
            if (i + 1 < levels.size()) {
                ASSERT_NE(hit->menu(), nullptr);
                menu = hit->menu();
            } else {
                // Only the last level is triggered; each earlier level must have a submenu to step
                // into.
                hit->trigger();
            }
        }
    }

    QStringList names() const
    {
        QStringList out;
        // Lists Name of the records the current filter lets through, in dataset order.
        for (int row = 0; row < ds.recordCount(); ++row)
            out << ds.rowAt(row)[u"Name"].toString();
        return out;
    }

    QStringList menuTexts(QMenu *menu) const
    {
        QStringList out;
        for (QAction *a : menu->actions())
            out << a->text();
        return out;
    }

    ClientDataSet ds;
    DataGrid grid;
    TEhGridFilter panel;
};

TEST_F(GridFilter, MenuGroupsColumnsByTheirTitleLevels)
{
    // Alone, the panel is its 70-wide button; each editor shown adds its own width plus one.
    EXPECT_EQ(panel.Caption(), u"Фильтр"_s);
    EXPECT_EQ(panel.width(), 70);
    emit panel.ColumnMenu()->aboutToShow();
    EXPECT_EQ(menuTexts(panel.ColumnMenu()),
              (QStringList{u"Показывать все"_s, u"Наименование"_s, u"План"_s, u"Дата"_s, u"Отпр."_s, u"Код"_s}));
    // Index 2 is the group item, after the show-all item and Наименование.
    QAction *plan = panel.ColumnMenu()->actions()[2];
    ASSERT_NE(plan->menu(), nullptr);
    EXPECT_EQ(menuTexts(plan->menu()), (QStringList{u"Кол-во"_s, u"Цена"_s}));
    // The show-all item is checked while no column is chosen.
    EXPECT_TRUE(panel.ColumnMenu()->actions()[0]->isChecked());

    // Columns shown, hidden or retitled since are in the menu the next time it opens; the item of
    // the column that filters stays checked.
    choose({u"План"_s, u"Цена"_s});
    grid.column(5).setVisible(false);
    grid.column(3).setTitle(u"Дата операции"_s);
    emit panel.ColumnMenu()->aboutToShow();
    EXPECT_EQ(menuTexts(panel.ColumnMenu()),
              (QStringList{u"Показывать все"_s, u"Наименование"_s, u"План"_s, u"Дата операции"_s, u"Отпр."_s}));
    // Цена, index 1 under План, keeps its check though the menu was rebuilt.
    EXPECT_TRUE(panel.ColumnMenu()->actions()[2]->menu()->actions()[1]->isChecked());
    choose({u"Показывать все"_s});
    // The fixed filter goes in alone while no column is chosen.
    EXPECT_EQ(ds.filterText(), u"1=1 AND Code<>4"_s);
    // The dataset itself is set to ignore case when filtering.
    EXPECT_TRUE(ds.filterCaseInsensitive());
    // Only Винт, code 4, is missing.
    EXPECT_EQ(names(), (QStringList{u"Болт"_s, u"Гайка"_s, u"БОЛТИК"_s, u"Шайба"_s}));
}

TEST_F(GridFilter, TypingFiltersAtOnceWithoutRegardToCase)
{
    choose({u"Наименование"_s});
    // A String column gets the text editor and no operator box.
    ASSERT_EQ(panel.CurrentEditor(), GridFilterEditor::Text);
    EXPECT_TRUE(panel.OperatorBox()->isHidden());
    // 70 for the button, 1 for the gap, then the editor.
    EXPECT_EQ(panel.width(), 70 + 1 + panel.TextEditor()->width());
    QLineEdit *edit = panel.TextEditor();
    // The filter is applied as soon as the text changes: "бо" keeps Болт and БОЛТИК only.
    edit->setText(u"бо"_s);
    EXPECT_EQ(names(), (QStringList{u"Болт"_s, u"БОЛТИК"_s}));
    edit->setText(u"болти"_s);
    EXPECT_EQ(names(), QStringList{u"БОЛТИК"_s});
    // The column condition comes first in parentheses and the fixed filter after it, joined with
    // lowercase "and", the form GridFilterText gives with true.
    EXPECT_EQ(
        ds.filterText(),
        u"1=1 and (Name LIKE '%БОЛТИ%' OR Name='БОЛТИ' OR UPPER(Name) LIKE '%БОЛТИ%' OR UPPER(Name)='БОЛТИ') and (Code<>4)"_s);
    // The title of the filtering column and the button's text both turn red while a condition is
    // in force.
    EXPECT_EQ(grid.column(0).titleColor(), QColor(Qt::red));
    EXPECT_EQ(panel.Button()->palette().color(QPalette::ButtonText), QColor(Qt::red));

    // Clearing the text takes the condition away at once; the title stays marked as chosen.
    edit->clear();
    EXPECT_EQ(ds.filterText(), u"1=1 and (Code<>4)"_s);
    EXPECT_EQ(ds.recordCount(), 4);
    // With no condition left the button loses its red, though the column stays chosen.
    EXPECT_NE(panel.Button()->palette().color(QPalette::ButtonText), QColor(Qt::red));

    // "Показывать все": only the fixed filter, the title and the button in their colours again.
    edit->setText(u"гай"_s);
    choose({u"Показывать все"_s});
    EXPECT_EQ(panel.CurrentEditor(), GridFilterEditor::None);
    EXPECT_TRUE(edit->isHidden());
    // Show-all also empties the text, so the old value does not come back with the next choice.
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(ds.filterText(), u"1=1 AND Code<>4"_s);
    // An invalid QColor means the title has no colour of its own.
    EXPECT_EQ(grid.column(0).titleColor(), QColor());
    EXPECT_NE(panel.Button()->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(panel.width(), 70);
}

TEST_F(GridFilter, NumbersDatesAndFlagsWithTheirEditors)
{
    // Price is a Float, so the number editor appears with the 40-wide operator box before it.
    choose({u"План"_s, u"Цена"_s});
    ASSERT_EQ(panel.CurrentEditor(), GridFilterEditor::Number);
    EXPECT_FALSE(panel.OperatorBox()->isHidden());
    EXPECT_EQ(panel.width(), 70 + 1 + 40 + 1 + panel.NumberEditor()->width());
    // "10" with "=" is the band 9.995 to 10.005: Гайка at 10.004 is in, БОЛТИК at 10.006 and Шайба
    // at 9.994 are out, and Винт at 10.0 is out by the fixed filter.
    panel.NumberEditor()->setText(u"10"_s);
    EXPECT_EQ(names(), QStringList{u"Гайка"_s}); // 10.004 is within the band, 10.006 is not
    EXPECT_EQ(grid.column(2).titleColor(), QColor(Qt::red));
    // Changing the operator filters again at once with the same number.
    panel.OperatorBox()->setCurrentText(u">="_s);
    // ">=" 10 keeps 10.004 and 10.006; Болт at 2.5 and Шайба at 9.994 are below.
    EXPECT_EQ(names(), (QStringList{u"Гайка"_s, u"БОЛТИК"_s}));

    // Another column: the number editor goes, the operator is "=" again, the old title is plain.
    choose({u"Дата"_s});
    ASSERT_EQ(panel.CurrentEditor(), GridFilterEditor::Date);
    // The operator goes back to "=" for the new column.
    EXPECT_EQ(panel.OperatorBox()->currentText(), u"="_s);
    EXPECT_TRUE(panel.NumberEditor()->isHidden());
    EXPECT_EQ(grid.column(2).titleColor(), QColor());
    EXPECT_EQ(ds.recordCount(), 4); // an empty date adds nothing
    // "=" on the chosen day runs from its midnight to the next midnight, not included: Гайка at
    // midnight and БОЛТИК at 18:30, not Болт at 23:59 the day before.
    panel.DateEditor()->setDate(QDate(2026, 3, 15));
    EXPECT_EQ(names(), (QStringList{u"Гайка"_s, u"БОЛТИК"_s}));
    // Up to the end of the chosen day, midnight of the next one not included.
    panel.OperatorBox()->setCurrentText(u"<="_s);
    // Болт at 23:59 the day before joins; Шайба at midnight of the next day stays out.
    EXPECT_EQ(names(), (QStringList{u"Болт"_s, u"Гайка"_s, u"БОЛТИК"_s}));
    EXPECT_EQ(grid.column(3).titleColor(), QColor(Qt::red));

    choose({u"Отпр."_s});
    ASSERT_EQ(panel.CurrentEditor(), GridFilterEditor::YesNo);
    // The yes/no editor has a fixed width of 90.
    EXPECT_EQ(panel.YesNoEditor()->width(), 90);
    EXPECT_TRUE(panel.OperatorBox()->isHidden());
    // Index 2 gives Sent<>0, the rows marked true; index 1 below gives Sent=0.
    panel.YesNoEditor()->setCurrentIndex(2);
    EXPECT_EQ(names(), (QStringList{u"Болт"_s, u"БОЛТИК"_s}));
    panel.YesNoEditor()->setCurrentIndex(1);
    EXPECT_EQ(names(), (QStringList{u"Гайка"_s, u"Шайба"_s}));

    // A small-integer column has no editor and adds no condition.
    choose({u"Код"_s});
    EXPECT_EQ(panel.CurrentEditor(), GridFilterEditor::None);
    // Only the fixed filter remains, in its uppercase AND form.
    EXPECT_EQ(ds.filterText(), u"1=1 AND Code<>4"_s);
    EXPECT_EQ(panel.width(), 70);
}

TEST_F(GridFilter, FixedFilterSetFieldAndAnotherGrid)
{
    // The field name is matched without regard to case, so "name" chooses the Name column as the
    // menu would.
    panel.SetField(u"name"_s);
    ASSERT_EQ(panel.CurrentEditor(), GridFilterEditor::Text);
    // Болт and БОЛТИК contain "т"; Винт does too but has code 4.
    panel.TextEditor()->setText(u"т"_s);
    EXPECT_EQ(names(), (QStringList{u"Болт"_s, u"БОЛТИК"_s}));
    // An empty fixed filter lets Винт through as well.
    panel.SetDefFilter(QString());
    EXPECT_EQ(names(), (QStringList{u"Болт"_s, u"БОЛТИК"_s, u"Винт"_s}));

    // The same grid again: the column that filtered stays chosen in the menu.
    panel.SetDBGrid(&grid);
    emit panel.ColumnMenu()->aboutToShow();
    // Index 1 is Наименование.
    EXPECT_TRUE(panel.ColumnMenu()->actions()[1]->isChecked());
    EXPECT_EQ(panel.TextEditor()->text(), u"т"_s);

    // A grid without that column: the value goes and the editor hides.
    DataGrid other;
    other.addColumn(u"Qty"_s, u"Кол-во"_s);
    other.setDataSet(&ds);
    // The new grid has no Name column, so the panel drops the choice, and the old grid's title
    // loses its red.
    panel.SetDBGrid(&other);
    EXPECT_EQ(panel.CurrentEditor(), GridFilterEditor::None);
    EXPECT_TRUE(panel.TextEditor()->text().isEmpty());
    EXPECT_EQ(grid.column(0).titleColor(), QColor());
}

} // namespace
