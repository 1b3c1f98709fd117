// Spreadsheet export: workbooks written by the exporters and read back by openpyxl; the cell
// rules and the merged header on their own; the check for a workbook folder, failures, and the
// workbook saved where the user says when no application opens it.

#include "support.h"
#include "memtable.h"
#include "xlsxread.h"

#include "common/bandedtree.h"
#include "common/datagrid.h"
#include "common/uPrgForm.h"
#include "gridtools/excelcells.h"
#include "gridtools/foMyFuncAdvStrGrigExcel.h"
#include "gridtools/foMyFuncDXTreeExcel.h"
#include "gridtools/foMyFuncEhExcel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeView>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

// Builds a field description from a Latin-1 name; size stays 0 for types that take none.
FieldDesc fd(const char *name, FieldType type, int size = 0)
{
    return FieldDesc{QString::fromLatin1(name), type, size};
}

// Shared null used in the table literals for missing cells.
const Value null = Value::null();

// ---- the rules on their own ----

TEST(ExcelCells, MultiLevelTitlesMergeAcrossAndDown)
{
    // Each case gives titles with levels split by '|', the expected depth, the merges and the top
    // row. A Merge reads as first row, first column, last row, last column and a flag that is true
    // only for the merges across columns here. Equal top titles merge across only when they sit
    // side by side and both have a second level, so А|X and В|X around Б stay apart, and a plain А
    // before А|X is merged down alone. A single level never merges, even for equal titles.
    struct Case {
        const char *what;
        QStringList titles;
        int depth;
        std::vector<TitleHeader::Merge> merges;
        QStringList firstRow;
    } cases[] = {
        {"plan and fact",
         {u"План|Кол-во"_s, u"План|Цена"_s, u"Факт|Кол-во"_s, u"Итого"_s},
         2,
         {{0, 0, 0, 1, true}, {0, 3, 1, 3, false}},
         {u"План"_s, QString(), u"Факт"_s, u"Итого"_s}},
        {"three of a group",
         {u"Сумма|Цена"_s, u"Сумма|Сумма"_s, u"Сумма|Валюта"_s},
         2,
         {{0, 0, 0, 2, true}},
         {u"Сумма"_s, QString(), QString()}},
        {"one level", {u"А"_s, u"А"_s}, 1, {}, {u"А"_s, u"А"_s}},
        {"same second level across a single title stays apart",
         {u"А|X"_s, u"Б"_s, u"В|X"_s},
         2,
         {{0, 1, 1, 1, false}},
         {u"А"_s, u"Б"_s, u"В"_s}},
        {"a group after a single title of the same text",
         {u"А"_s, u"А|X"_s},
         2,
         {{0, 0, 1, 0, false}},
         {u"А"_s, u"А"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TitleHeader h = BuildTitleHeader(c.titles);
        EXPECT_EQ(h.depth, c.depth);
        EXPECT_EQ(h.merges, c.merges);
        // Cells covered by a merge across are empty in the top row, so only the first cell of a
        // group holds its title.
        EXPECT_EQ(QStringList(h.cells[0].begin(), h.cells[0].end()), c.firstRow);
    }
}

TEST(ExcelCells, ValuesAsTheExportersWriteThem)
{
    // Places come from the digits after the point, 0 and # alike: 0.## and #,##0.00 give two,
    // 0.######## keeps 12.345, and 0.0 with a unit gives one, so 7.25 becomes 7.3. Halves round
    // away from zero, as -12.345 to -12.35 shows.
    EXPECT_EQ(RoundByFormat(12.345, u"0.##"), 12.35);
    EXPECT_EQ(RoundByFormat(-12.345, u"#,##0.00"), -12.35);
    EXPECT_EQ(RoundByFormat(1.005, u"0.##"), 1.01);
    EXPECT_EQ(RoundByFormat(12.345, u"0.########"), 12.345);
    EXPECT_EQ(RoundByFormat(7.25, u"0.0 \"кг\""), 7.3);
    // The text is trimmed and its CRLF-separated lines are joined with "; ".
    EXPECT_EQ(ExcelCellText(u"  первая\r\nвторая\r\nтретья "), u"первая; вторая; третья"_s);

    // Tree cells: numbers rounded to two places, booleans as a yes text, texts never parsed as
    // numbers, null as an empty cell, and a date-time cut down to its day.
    EXPECT_EQ(ConvertTreeCell(Value(12.345)), ExcelValue::ofNumber(12.35));
    EXPECT_EQ(ConvertTreeCell(Value(7)), ExcelValue::ofNumber(7));
    EXPECT_EQ(ConvertTreeCell(Value(true)), ExcelValue::ofText(u"Да"_s));
    EXPECT_EQ(ConvertTreeCell(Value(u"12,5"_s)), ExcelValue::ofText(u"12,5"_s)); // texts stay texts
    EXPECT_EQ(ConvertTreeCell(null), ExcelValue());
    EXPECT_EQ(ConvertTreeCell(Value(DateTime::fromParts(2026, 3, 15, 10, 20))),
              ExcelValue::ofDateTime(DateTime::fromParts(2026, 3, 15)));

    // Column-grid cells: a trimmed text that parses with either decimal sign becomes a number
    // rounded by the format; a CR becomes a blank; an inner blank keeps the text as text; a
    // blank-only text gives an empty cell.
    EXPECT_EQ(ColumnGridCell(u" 12,345 "_s, u"0.##"), ExcelValue::ofNumber(12.35));
    EXPECT_EQ(ColumnGridCell(u"12.345"_s, u"0.##"), ExcelValue::ofNumber(12.35));
    EXPECT_EQ(ColumnGridCell(u"Итого\rстоимость"_s, u"0.##"), ExcelValue::ofText(u"Итого стоимость"_s));
    EXPECT_EQ(ColumnGridCell(u"1 234"_s, u"0.##"), ExcelValue::ofText(u"1 234"_s));
    EXPECT_EQ(ColumnGridCell(u"  "_s, u"0.##"), ExcelValue());

    // nn minutes become mm, and an empty format on a date field falls back to dd.mm.yyyy.
    EXPECT_EQ(ExcelDateFormat(u"dd.mm.yyyy hh:nn", FieldType::DateTime), u"dd.mm.yyyy hh:mm"_s);
    EXPECT_EQ(ExcelDateFormat(u"", FieldType::Date), u"dd.mm.yyyy"_s);
}

// ---- the exporters ----

class Excel : public ::testing::Test {
protected:
    // The last workbook handed to the spreadsheet application, read back.
    SheetData opened()
    {
        // Records a failure but still returns an empty sheet when nothing was opened, so the test
        // reads no missing path.
        EXPECT_FALSE(shell.opened.isEmpty());
        return shell.opened.isEmpty() ? SheetData() : SheetData::read(shell.opened.last());
    }

    TempRegistry reg;
    ScriptedMessages msgs;
    // Records the workbooks handed to the spreadsheet application in opened; its folder, dir and
    // hasApp decide where workbooks are written and whether an application exists.
    RecordingShell shell;
};

// Goods of a plan and its fact, with a work sum, a flag, a number, a date and a note.
class GridExport : public Excel {
protected:
    // Row one fills every column, row two holds nulls, a zero, 1.005 and an empty note, row three
    // negatives and nulls, so the cell rules meet each case.
    void SetUp() override
    {
        const QList<FieldDesc> fields{fd("Name", FieldType::String, 100), fd("PlanQty", FieldType::Float),
                                      fd("PlanPrice", FieldType::Float),  fd("FactQty", FieldType::Float),
                                      fd("WorkSum", FieldType::Float),    fd("Sent", FieldType::Boolean),
                                      fd("Num", FieldType::Integer),      fd("Made", FieldType::DateTime),
                                      fd("Note", FieldType::String, 200), fd("Hidden", FieldType::String, 10)};
        fillTable(ds, fields,
                  {{Value(u"  Болт  "_s), Value(12.345), Value(2.5), Value(10.0), Value(12.345), Value(true), Value(7),
                    Value(DateTime::fromParts(2026, 3, 15, 10, 20)), Value(u"первая\r\nвторая"_s), Value(u"x"_s)},
                   {Value(u"Гайка"_s), null, Value(1.005), Value(0.0), null, Value(false), null, null, Value(u""_s),
                    Value(u"y"_s)},
                   {Value(u"Шайба"_s), Value(-3.0), null, null, Value(0.5), null, Value(-2), null, null, null}});
        // The nn minutes in this display format are turned into mm on export.
        ds.fieldByName(u"Made").setDisplayFormat(u"dd.mm.yyyy hh:nn"_s);
        grid.addColumn(u"Name"_s, u"Наименование"_s);
        grid.addColumn(u"PlanQty"_s, u"План|Кол-во"_s);
        grid.addColumn(u"PlanPrice"_s, u"План|Цена"_s);
        grid.addColumn(u"FactQty"_s, u"Факт|Кол-во"_s);
        grid.addColumn(u"WorkSum"_s, u"Трудозатраты"_s);
        // This column's title is turned 90 degrees in the header.
        grid.addColumn(u"Sent"_s, u"Отпр."_s).setVerticalTitle(true);
        grid.addColumn(u"Num"_s, u"№"_s);
        grid.addColumn(u"Made"_s, u"Дата"_s);
        grid.addColumn(u"Note"_s, u"Примечание"_s);
        grid.addColumn(u"Hidden"_s, u"Скрыто"_s).setVisible(false);
        grid.setDataSet(&ds);
    }

    ClientDataSet ds;
    DataGrid grid;
};

TEST_F(GridExport, TitleMergedHeaderAndCellsAsTheRulesSay)
{
    // Record 2 is current before the export and must be current afterwards.
    ds.setRecNo(2);
    ExportGridToExcel(&grid, u"Отчет"_s);
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(progressWindow(), nullptr);
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(QFileInfo(shell.opened[0]).fileName(), u"Отчет.xlsx"_s);
    const SheetData s = opened();

    EXPECT_EQ(s.value(u"A1"_s), u"Отчет"_s);
    EXPECT_TRUE(s.cell(u"A1"_s).bold);
    EXPECT_EQ(s.cell(u"A1"_s).size, 14);
    EXPECT_EQ(s.merges,
              (QStringList{u"A3:A4"_s, u"B3:C3"_s, u"E3:E4"_s, u"F3:F4"_s, u"G3:G4"_s, u"H3:H4"_s, u"I3:I4"_s}));
    EXPECT_EQ(s.value(u"B3"_s), u"План"_s);
    EXPECT_EQ(s.cell(u"B3"_s).hAlign, u"center"_s);
    EXPECT_EQ(s.value(u"B4"_s), u"Кол-во"_s);
    EXPECT_EQ(s.value(u"C4"_s), u"Цена"_s);
    EXPECT_EQ(s.value(u"D4"_s), u"Кол-во"_s); // "Факт" is one column: its two parts stay two cells
    EXPECT_EQ(s.cell(u"A3"_s).vAlign, u"center"_s);
    EXPECT_EQ(s.cell(u"F3"_s).rotation, 90);
    for (const QString &ref : {u"A3"_s, u"B4"_s, u"D4"_s, u"I3"_s})
        EXPECT_TRUE(s.cell(ref).bold) << ref.toStdString();
    EXPECT_EQ(s.cell(u"B4"_s).border, QString()); // the header keeps the sheet's own lines
    EXPECT_EQ(s.value(u"J3"_s), QJsonValue());    // the hidden column is not exported
    // Nine visible columns end at I.
    EXPECT_EQ(s.maxColumn, 9);

    // Row 5 on: numbers as numbers, rounded to two decimals; WorkSum keeps eight and shows "0,00".
    EXPECT_EQ(s.value(u"A5"_s), u"Болт"_s);
    EXPECT_EQ(s.cell(u"B5"_s).type, u"n"_s);
    EXPECT_EQ(s.value(u"B5"_s).toDouble(), 12.35);
    EXPECT_EQ(s.value(u"E5"_s).toDouble(), 12.345);
    EXPECT_EQ(s.cell(u"E5"_s).format, u"0.00"_s);
    EXPECT_EQ(s.value(u"C6"_s).toDouble(), 1.01);
    EXPECT_EQ(s.value(u"D6"_s).toDouble(), 0.0);
    // Booleans become texts, and the null flag in row 7 reads the same as false.
    EXPECT_EQ(s.value(u"F5"_s), u"Да"_s);
    EXPECT_EQ(s.value(u"F6"_s), u"Нет"_s);
    EXPECT_EQ(s.value(u"F7"_s), u"Нет"_s);
    EXPECT_EQ(s.cell(u"G5"_s).type, u"n"_s);
    EXPECT_EQ(s.value(u"G7"_s).toDouble(), -2);
    // The date-time keeps its time in the cell; only its display format is rewritten.
    EXPECT_EQ(s.value(u"H5"_s), u"2026-03-15T10:20:00"_s);
    EXPECT_EQ(s.cell(u"H5"_s).format, u"dd.mm.yyyy hh:mm"_s);
    EXPECT_EQ(s.value(u"I5"_s), u"первая; вторая"_s);
    // A Null float leaves its cell empty, bordered like the rest of the data.
    EXPECT_EQ(s.value(u"B6"_s), QJsonValue());
    EXPECT_EQ(s.cell(u"B6"_s).border, u"thin"_s);
    EXPECT_EQ(s.cell(u"I7"_s).border, u"thin"_s);
    // Title, blank row, two header rows and three data rows end at row 7.
    EXPECT_EQ(s.maxRow, 7);
}

TEST_F(GridExport, HeaderStartsInRowOneWithoutTitle)
{
    // A null and a blank-only title both count as none: the header starts in row 1, data in row 3,
    // and the workbook gets a default name.
    for (const QString &title : {QString(), u"   "_s}) {
        ExportGridToExcel(&grid, title);
        const SheetData s = opened();
        EXPECT_EQ(s.value(u"A1"_s), u"Наименование"_s);
        EXPECT_EQ(s.value(u"B1"_s), u"План"_s);
        EXPECT_EQ(s.value(u"A3"_s), u"Болт"_s);
        EXPECT_EQ(QFileInfo(shell.opened.last()).fileName().startsWith(u"Книга"_s), true);
    }
    // Earlier workbooks stay as they were: a later export never writes over one.
    EXPECT_EQ(shell.opened.size(), 2);
    EXPECT_NE(shell.opened[0], shell.opened[1]);
    EXPECT_TRUE(QFileInfo::exists(shell.opened[0]));
}

TEST_F(GridExport, ColumnsFitTheirTextsUpToOneHundred)
{
    ds.first();
    ds.edit();
    ds.setValue(u"Note", Value(QString(150, u'ж')));
    ds.post();
    ExportGridToExcel(&grid, u"Ширина"_s);
    const SheetData s = opened();
    // The stored width carries the spreadsheet's own padding of 0.71.
    EXPECT_NEAR(s.width(u"I"_s), 100.71, 0.01);
    EXPECT_LT(s.width(u"F"_s), 5); // "Да"/"Нет" under a turned title
    // Merged titles count for nothing, and neither does the sheet's title: column A fits its names.
    EXPECT_GT(s.width(u"A"_s), 5);
    EXPECT_LT(s.width(u"A"_s), 7.5);
    EXPECT_GT(s.width(u"B"_s), 6.5); // "Кол-во" under "План" is wider than 12.35
}

TEST_F(GridExport, FailureInTheMiddleSaysSoAndLeavesTheDataSetOnItsRow)
{
    // A folder that exists and that no one, root included, can write into.
    shell.folder = u"/proc"_s;
    ds.setRecNo(3);
    try {
        ExportGridToExcel(&grid, u"Отчет"_s);
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        // The message is two CRLF-separated lines: the fixed export failure text, then the cause,
        // which names the folder.
        const QStringList lines = e.message().split(u"\r\n"_s);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], u"Произошла ошибка при выгрузке данных в Excel"_s);
        EXPECT_TRUE(lines[1].contains(u"/proc"_s)) << lines[1].toStdString();
    }
    // The failure still restores the record and the controls and removes the progress window;
    // nothing is opened.
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(progressWindow(), nullptr);
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_F(GridExport, NoWorkbookFolderMeansNoExcel)
{
    // A plain file named "file" makes the folder path file/excel impossible, which is reported as
    // the spreadsheet application being missing.
    QFile blocker(shell.dir.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    shell.folder = shell.dir.filePath(u"file/excel"_s);
    ExportGridToExcel(&grid, u"Отчет"_s);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, u"Excel не установлен!"_s);
    EXPECT_EQ(msgs.shown[0].caption, QString());
    EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_FALSE(ds.controlsDisabled());

    ClientDataSet closed;
    DataGrid idle;
    idle.setDataSet(&closed);
    ExportGridToExcel(&idle, u"Отчет"_s); // a closed list exports nothing, without a word
    // The closed data set adds no message to the one already shown.
    EXPECT_EQ(msgs.shown.size(), 1);
}

TEST_F(GridExport, WithoutSpreadsheetApplicationTheUserSavesTheWorkbook)
{
    shell.hasApp = false;
    QTemporaryDir target;
    const QString chosen = target.filePath(u"архив"_s); // the suffix is added
    msgs.answerFile(chosen);
    ExportGridToExcel(&grid, u"Отчет"_s);
    EXPECT_TRUE(shell.opened.isEmpty());
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text,
              u"Не найдено приложение, которое открывает книги Excel. Укажите, куда сохранить книгу."_s);
    // The workbook was written to the chosen path with .xlsx appended.
    const SheetData saved = SheetData::read(chosen + u".xlsx"_s);
    EXPECT_EQ(saved.value(u"A5"_s), u"Болт"_s);

    // A folder that cannot take it: said, and asked again; cancelling keeps the workbook in the
    // workbook folder and says where.
    msgs.shown.clear();
    // /proc refuses the file; only this one file answer is scripted for the export.
    msgs.answerFile(u"/proc/архив.xlsx"_s);
    ExportGridToExcel(&grid, u"Отчет"_s);
    // Three messages: the first is the save prompt, the second is the failure for /proc, the third
    // says where the workbook was kept.
    ASSERT_EQ(msgs.shown.size(), 3);
    EXPECT_TRUE(msgs.shown[1].text.startsWith(u"Не удалось сохранить книгу в файл /proc/архив.xlsx"_s));
    EXPECT_EQ(msgs.shown[1].icon, QMessageBox::Critical);
    const QString kept = QDir(shell.folder).filePath(u"Отчет.xlsx"_s);
    EXPECT_EQ(msgs.shown[2].text, u"Книга сохранена в файле\n"_s + kept);
    EXPECT_EQ(SheetData::read(kept).value(u"A5"_s), u"Болт"_s);
}

TEST_F(GridExport, PlainGridHasOneHeaderRowAndTheFieldFormats)
{
    // PlanPrice's own 0.0 format rounds 1.005 to 1.0 here, and Num's text handler writes "№ 7"
    // instead of the number.
    ds.fieldByName(u"PlanPrice").setDisplayFormat(u"0.0"_s);
    ds.fieldByName(u"Num").setTextHandler(
        [](const RowView &, const Value &v) { return v.isNullOrEmpty() ? QString() : u"№ "_s + v.toString(); });
    // A one-blank title counts as no title: D3 stays empty and the column's values are not
    // written, though its cells keep their border.
    grid.column(3).setTitle(u" "_s);
    ds.setRecNo(2);
    // This exporter writes one header row of raw titles, with no merges and no splitting at '|'.
    ExportRxGridToExcel(&grid, u"Товары"_s);
    EXPECT_EQ(ds.recNo(), 2);
    const SheetData s = opened();
    EXPECT_EQ(s.value(u"A1"_s), u"Товары"_s);
    EXPECT_EQ(s.value(u"B3"_s), u"План|Кол-во"_s);
    EXPECT_TRUE(s.cell(u"B3"_s).bold);
    EXPECT_EQ(s.cell(u"B3"_s).border, u"thin"_s);
    EXPECT_TRUE(s.merges.isEmpty());
    EXPECT_EQ(s.value(u"A4"_s), u"  Болт  "_s); // raw values
    EXPECT_EQ(s.value(u"C4"_s).toDouble(), 2.5);
    EXPECT_EQ(s.value(u"C5"_s).toDouble(), 1.0); // "0.0"
    EXPECT_EQ(s.value(u"B4"_s).toDouble(), 12.35);
    EXPECT_EQ(s.value(u"E4"_s).toDouble(), 12.35); // no WorkSum rule here
    EXPECT_EQ(s.value(u"G4"_s), u"№ 7"_s);
    EXPECT_EQ(s.value(u"D3"_s), QJsonValue()); // an untitled column stays empty
    EXPECT_EQ(s.value(u"D4"_s), QJsonValue());
    EXPECT_EQ(s.cell(u"D4"_s).border, u"thin"_s);
    // Title, blank row, one header row and three data rows end at row 6.
    EXPECT_EQ(s.maxRow, 6);
}

// ---- the string grid ----

TEST_F(Excel, StringGridLeavesColumnOneEmptyAndItsTitleInRowTwo)
{
    QTableWidget grid(4, 4);
    const auto set = [&grid](int r, int c, const QVariant &v) {
        auto *item = new QTableWidgetItem; // owned by the grid
        item->setData(Qt::DisplayRole, v);
        grid.setItem(r, c, item);
    };
    set(0, 1, u"Параметр"_s);
    set(0, 2, u"Участок"_s);
    set(0, 3, u"ИТОГО"_s);
    set(1, 0, u"фикс."_s);
    set(1, 1, u"Ст-ть\rсырья"_s);
    set(1, 2, u"12,345"_s);
    set(1, 3, u"1 234,5"_s);
    set(2, 1, u"Себестоимость клише"_s);
    // The span over grid columns 1 to 3 in grid row 2 becomes the merge B5:D5, centred.
    grid.setSpan(2, 1, 1, 3);
    set(3, 1, u"Годен"_s);
    set(3, 2, true);
    set(3, 3, u"-0.004"_s);
    grid.setRowHeight(1, 40);
    grid.setRowHeight(2, 24);

    // Grid row r lands on sheet row r + 3 and grid column c keeps its place (0 is A, 1 is B). The
    // title goes into A2 and column A stays empty, so "фикс." in grid column 0 is not written.
    ExportColumnGridToExcel(&grid, u"Заказ №17"_s, u"0.##"_s);
    const SheetData s = opened();
    EXPECT_EQ(s.value(u"A2"_s), u"Заказ №17"_s);
    EXPECT_TRUE(s.cell(u"A2"_s).bold);
    EXPECT_EQ(s.cell(u"A2"_s).size, 14);
    for (int row = 3; row <= 6; ++row)
        EXPECT_EQ(s.value(u"A"_s + QString::number(row)), QJsonValue()) << row;
    EXPECT_EQ(s.value(u"B3"_s), u"Параметр"_s);
    EXPECT_EQ(s.value(u"B4"_s), u"Ст-ть сырья"_s);
    EXPECT_EQ(s.cell(u"C4"_s).type, u"n"_s);
    // 12,345 becomes 12.35 under 0.##, "1 234,5" stays text, true becomes a yes text, and -0.004
    // rounds to 0.
    EXPECT_EQ(s.value(u"C4"_s).toDouble(), 12.35);
    EXPECT_EQ(s.value(u"D4"_s), u"1 234,5"_s);
    EXPECT_EQ(s.value(u"C6"_s), u"Да"_s);
    EXPECT_EQ(s.value(u"D6"_s).toDouble(), 0.0);
    EXPECT_EQ(s.merges, QStringList{u"B5:D5"_s});
    EXPECT_EQ(s.cell(u"B5"_s).hAlign, u"center"_s);
    EXPECT_EQ(s.cell(u"C3"_s).vAlign, u"center"_s);
    EXPECT_EQ(s.cell(u"D6"_s).border, u"thin"_s);
    // Grid row 1 becomes sheet row 4 and keeps its height of 40.
    EXPECT_EQ(s.height(4), 40);
    EXPECT_EQ(s.height(5), 0); // 24 is one of the heights left alone
}

// ---- the banded tree ----

// Two categories; the first holds a subcategory with goods and goods of its own.
class TreeExport : public Excel {
protected:
    void SetUp() override
    {
        // Rows with id -1 are leaves; parent links build Металл > Крепеж > Болт, Металл > Лист and
        // Дерево > Брус.
        fillTable(ds,
                  {fd("id", FieldType::Integer), fd("parent", FieldType::Integer), fd("Name", FieldType::String, 50),
                   fd("Amount", FieldType::Float), fd("Sum", FieldType::Float), fd("Delta", FieldType::Float)},
                  {{Value(1), null, Value(u"Металл"_s), Value(30.0), Value(1000.0), Value(0.0)},
                   {Value(2), Value(1), Value(u"Крепеж"_s), Value(20.0), Value(400.0), Value(-60.0)},
                   {Value(-1), Value(2), Value(u"Болт"_s), Value(20.0), Value(400.0), Value(-60.0)},
                   {Value(-1), Value(1), Value(u"Лист"_s), Value(10.125), Value(600.0), Value(0.0)},
                   {Value(3), null, Value(u"Дерево"_s), Value(5.0), Value(250.5), null},
                   {Value(-1), Value(3), Value(u"Брус"_s), Value(5.0), Value(250.5), null}});
        tree.addBand(u"Название"_s);
        tree.addBand(u"Состояние"_s);
        // The band index places each column: Name sits in band 0, Amount, Sum and Delta in band 1,
        // so the visible order is 2, 1, 3, 4 with id hidden.
        tree.addColumn(u"id"_s, u"Код"_s, 0).setVisible(false);
        tree.addColumn(u"Amount"_s, u"Кол-во"_s, 1);
        tree.addColumn(u"Name"_s, u"Название"_s, 0, 250);
        // The mask-edit column is written with the #,##0.00 format.
        tree.addColumn(u"Sum"_s, u"Сумма"_s, 1).setMaskEdit(true);
        tree.addColumn(u"Delta"_s, u"Разница"_s, 1);
        tree.setDataSet(&ds, u"id"_s, u"parent"_s);
        // Bolds Delta below -50, such as Крепеж's -60; the export copies that into D4.
        tree.setCellStyleHook([](const BandedTreeCell &cell, GridCellStyle &style) {
            if (cell.column.fieldName() == u"Delta" && cell.value.toDouble() < -50)
                style.bold = true;
        });
    }

    QModelIndex node(const QString &name)
    {
        // Returns the index of the node whose Name equals the given text.
        return tree.findNode([&name](const RowView &r) { return r[u"Name"].toString() == name; });
    }

    ClientDataSet ds;
    BandedTree tree;
};

TEST_F(TreeExport, NodesAsShownUnderBandsWithTheirLevels)
{
    EXPECT_EQ(tree.topLevelCount(), 2);
    EXPECT_EQ(tree.visibleColumns(), (QList<int>{2, 1, 3, 4})); // by band
    // Only Металл is expanded, so neither Болт nor Брус is written.
    tree.setExpanded(node(u"Металл"_s), true);
    ExportTreeToExcel(&tree, QString());
    const SheetData s = opened();
    EXPECT_EQ(s.value(u"A1"_s), u"Название"_s);
    EXPECT_EQ(s.value(u"B1"_s), u"Состояние"_s);
    // Row 1 holds the bands, the second merged over its three columns B to D; row 2 holds the
    // column titles.
    EXPECT_EQ(s.merges, QStringList{u"B1:D1"_s});
    EXPECT_EQ(s.cell(u"B1"_s).fill, u"FFC0C0C0"_s);
    EXPECT_EQ(s.cell(u"B1"_s).vAlign, u"center"_s);
    EXPECT_EQ(s.value(u"A2"_s), u"Название"_s);
    EXPECT_EQ(s.value(u"D2"_s), u"Разница"_s);
    EXPECT_TRUE(s.cell(u"D2"_s).bold);
    EXPECT_EQ(s.cell(u"D2"_s).hAlign, u"center"_s);

    // Металл (expanded): Крепеж (collapsed, its goods not written), Лист; then Дерево (collapsed).
    const QStringList names{s.value(u"A3"_s).toString(), s.value(u"A4"_s).toString(), s.value(u"A5"_s).toString(),
                            s.value(u"A6"_s).toString()};
    // Each tree level adds four spaces before the name.
    EXPECT_EQ(names, (QStringList{u"Металл"_s, u"    Крепеж"_s, u"    Лист"_s, u"Дерево"_s}));
    EXPECT_EQ(s.maxRow, 6);
    // Лист's 10.125 is rounded to 10.13.
    EXPECT_EQ(s.value(u"B5"_s).toDouble(), 10.13);
    EXPECT_EQ(s.cell(u"C3"_s).format, u"#,##0.00"_s);
    EXPECT_TRUE(s.cell(u"B3"_s).bold); // a top-level node, bold on light cyan
    EXPECT_EQ(s.cell(u"B3"_s).fill, u"FFCCFFFF"_s);
    EXPECT_FALSE(s.cell(u"B4"_s).bold);
    EXPECT_TRUE(s.cell(u"D4"_s).bold); // the look hook makes it bold
    EXPECT_EQ(s.cell(u"D4"_s).fill, QString());
    // Дерево's null Delta leaves an empty cell that is still bordered.
    EXPECT_EQ(s.value(u"D6"_s), QJsonValue());
    EXPECT_EQ(s.cell(u"D6"_s).border, u"thin"_s);
}

TEST_F(TreeExport, BranchHoldsTheNodeAndItsShownDescendants)
{
    const QModelIndex metal = node(u"Металл"_s);
    tree.setExpanded(metal, true);
    tree.setExpanded(node(u"Крепеж"_s), true);
    tree.setShowFooter(true);
    tree.column(3).setFooterSum(true);
    // Passing a node exports only that branch, and the caption fills the first cell of the footer
    // row.
    ExportTreeToExcel(&tree, u"Склад"_s, node(u"Крепеж"_s), u"Итого"_s);
    const SheetData s = opened();
    EXPECT_EQ(s.value(u"A1"_s), u"Склад"_s);
    EXPECT_EQ(s.value(u"A3"_s), u"Название"_s); // bands from row 3 under a title
    EXPECT_EQ(s.value(u"A5"_s), u"    Крепеж"_s);
    // Two levels down gives eight spaces.
    EXPECT_EQ(s.value(u"A6"_s), u"        Болт"_s);
    EXPECT_FALSE(s.cell(u"A5"_s).bold); // not a top-level node
    // The footer: its caption and the sums of the top-level nodes, bold.
    EXPECT_EQ(s.value(u"A7"_s), u"Итого"_s);
    EXPECT_TRUE(s.cell(u"A7"_s).bold);
    // 1250.5 is the sum over the top-level nodes, Металл's 1000 plus Дерево's 250.5, not over the
    // rows written.
    EXPECT_EQ(s.value(u"C7"_s).toDouble(), 1250.5);
    EXPECT_EQ(s.cell(u"C7"_s).format, u"#,##0.00"_s);
    // Amount has no footer sum, so its footer cell stays empty.
    EXPECT_EQ(s.value(u"B7"_s), QJsonValue());
    EXPECT_EQ(s.maxRow, 7);
}

// ---- the order report ----

TEST_F(Excel, OrderReportBlocksTotalsAndSignature)
{
    ClientDataSet materials, produced;
    const QList<FieldDesc> fields{fd("id_Goods", FieldType::Integer),   fd("GName", FieldType::String, 255),
                                  fd("MSName", FieldType::String, 255), fd("DateCreate", FieldType::DateTime),
                                  fd("Amount", FieldType::Float),       fd("Summ", FieldType::Float)};
    fillTable(materials, fields,
              {{Value(5), Value(u"Пленка полиэтиленовая высокого давления, рукав "_s.repeated(3)), Value(u"кг"_s), null,
                Value(12.345), Value(100.0)},
               {Value(6), Value(u"Краска"_s), Value(u"кг"_s), null, Value(2.0), Value(50.255)}});
    fillTable(produced, fields,
              {{Value(9), Value(u"Пакет"_s), Value(u"шт"_s), Value(DateTime::fromParts(2026, 3, 15, 14, 0)),
                Value(1000.0), null}});
    produced.fieldByName(u"DateCreate").setDisplayFormat(u"dd.mm.yyyy"_s);
    materials.fieldByName(u"Amount").setDisplayFormat(u"0.00"_s);
    // Record 2 is current; reading id_Goods 6 afterwards shows the position was restored.
    materials.setRecNo(2);
    DataGrid dbgB, dbgBGP;
    dbgB.addColumn(u"GName"_s, u"Наименование"_s);
    dbgB.addColumn(u"MSName"_s, u"Ед. изм"_s);
    // A hidden column with no field, written as a title only.
    dbgB.addColumn(QString(), u"Пусто"_s).setVisible(false);
    dbgB.addColumn(u"Amount"_s, u"Кол-во"_s);
    dbgB.addColumn(u"Summ"_s, u"Сумма"_s);
    dbgB.setDataSet(&materials);
    dbgBGP.addColumn(u"GName"_s, u"Наименование"_s);
    dbgBGP.addColumn(u"MSName"_s, u"Ед. изм"_s);
    dbgBGP.addColumn(u"DateCreate"_s, u"Дата"_s);
    dbgBGP.addColumn(u"Amount"_s, u"Кол-во"_s);
    dbgBGP.setDataSet(&produced);

    ExportOrderReport({&dbgB, &dbgBGP, u"17/3"_s, Value(1000.0), Value(0.5), Value(1.25)});
    EXPECT_EQ(materials.value(u"id_Goods"), Value(6));
    const SheetData s = opened();
    EXPECT_EQ(s.value(u"A1"_s), u"Нормы расхода сырья на заказ №17/3"_s);
    EXPECT_EQ(s.cell(u"A1"_s).size, 10);
    EXPECT_TRUE(s.cell(u"A1"_s).bold);
    EXPECT_EQ(s.value(u"C2"_s), u"Пусто"_s); // hidden columns keep their title, not their values
    EXPECT_TRUE(s.cell(u"A2"_s).bold);
    // 12.345 is rounded to 12.35 and shown with the field's 0.00 format.
    EXPECT_EQ(s.value(u"D3"_s).toDouble(), 12.35);
    EXPECT_EQ(s.cell(u"D3"_s).format, u"0.00"_s);
    EXPECT_EQ(s.cell(u"E3"_s).size, 10); // the last column of the first block
    // The hidden column's cell has no border, while visible data cells are thin-bordered in
    // 8-point wrapped type.
    EXPECT_EQ(s.cell(u"C3"_s).border, QString());
    EXPECT_EQ(s.cell(u"B3"_s).border, u"thin"_s);
    EXPECT_EQ(s.cell(u"B3"_s).size, 8);
    EXPECT_EQ(s.cell(u"B3"_s).vAlign, u"distributed"_s);
    EXPECT_TRUE(s.cell(u"B3"_s).wrap);
    // 50.255 is rounded to 50.26.
    EXPECT_EQ(s.value(u"E4"_s).toDouble(), 50.26);
    // Two material rows: the produced block's header in row 2 + 6.
    EXPECT_EQ(s.value(u"A7"_s), u"Произведено"_s);
    EXPECT_EQ(s.value(u"A8"_s), u"Наименование"_s);
    EXPECT_EQ(s.value(u"C9"_s), u"2026-03-15T00:00:00"_s);
    EXPECT_EQ(s.cell(u"D9"_s).size, 8);
    EXPECT_EQ(s.value(u"D10"_s).toDouble(), 1000);
    EXPECT_TRUE(s.cell(u"D10"_s).bold);
    EXPECT_EQ(s.value(u"A12"_s), u"Стоимость клише"_s);
    EXPECT_EQ(s.cell(u"A12"_s).hAlign, u"right"_s);
    // The two cost values passed in appear in column C of their labelled rows.
    EXPECT_EQ(s.value(u"C12"_s).toDouble(), 0.5);
    EXPECT_EQ(s.value(u"A13"_s), u"Стоимость пленки"_s);
    EXPECT_EQ(s.value(u"C13"_s).toDouble(), 1.25);
    // The signature line follows one blank row after the costs.
    EXPECT_EQ(s.value(u"A15"_s), u"Экономист ____________________________(Зимина Р.Д.)"_s);
    // Column A is 55 wide plus the stored padding of 0.71.
    EXPECT_NEAR(s.width(u"A"_s), 55.71, 0.01);
}

} // namespace
