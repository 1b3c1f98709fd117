/*
 * Writes data grids and the order report to .xlsx workbooks. Every export runs through
 * detail::WriteWorkbook: it prepares the folder, opens an XlsxBook at a new path, hands it to a
 * fill callback, closes it, and turns any std::exception into ExportFailure. The caller then
 * passes the path to ShowWorkbook. The grid exporters plan each visible column once with
 * planColumn, which picks a CellKind and a style, then write every dataset row through writeCell.
 * A DataSetGuard freezes the dataset's controls and restores its bookmark around this.
 * WriteReportBlock writes at rows the caller chooses and restores the dataset by its id_Goods
 * value instead.
 */
#include "foMyFuncEhExcel.h"

#include "excelcells.h"
#include "excelshell.h"
#include "xlsxbook.h"

#include "common/datagrid.h"
#include "common/foMyFunc.h"
#include "common/messageservice.h"
#include "common/uPrgForm.h"
#include "common/waitcursor.h"

#include "convert.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <optional>

namespace vl {

namespace {

constexpr double kWidthCap = 100;
constexpr double kReportWidthCap = 55;
constexpr double kTitleSize = 14;
const QString kExportCaption = QStringLiteral("Экспорт в Excel");

// How one grid column's cells are written.
enum class CellKind { None, Boolean, Float, Text, Shown, Number, Date };

// A column planned without a field keeps field -1 and kind None and is written as empty cells.
struct ColumnPlan {
    int field = -1;
    CellKind kind = CellKind::None;
    bool trim = true; // texts trimmed, line breaks joined (the titled grid's rule)
    int decimals = 2; // Float: decimals kept; -1: the format is applied as text and read back
    QString format;   // Float with decimals -1
    // Stays -1 until planColumn registers a style. Callers replace a remaining -1 with the plain
    // bordered style.
    int style = -1;
};

// The progress window during a long walk: at most a few updates a second, so that the walk is not
// slowed down by painting.
class Progress {
public:
    // The clock starts at construction, so a non-forced show within the first 100 ms is skipped.
    Progress(QWidget *owner, bool shown) : m_owner(owner), m_shown(shown) { m_clock.start(); }
    void show(int position, int maximum, const QString &text, bool force = false)
    {
        // Non-forced updates less than 100 ms apart are dropped. Calls at 30, 90 and 120 ms show
        // only the one at 120. Force skips only the interval check, not m_shown.
        if (!m_shown || (!force && m_clock.elapsed() < 100))
            return;
        // The clock restarts only when an update is actually shown.
        m_clock.restart();
        ShowProgress(m_owner, position, maximum, -1, -1, text);
    }

private:
    QWidget *m_owner;
    bool m_shown;
    QElapsedTimer m_clock;
};

// Keeps the dataset's views still during an export and puts its cursor back on its row after it,
// also when the export fails.
class DataSetGuard {
public:
    // The bookmark is taken before the controls are disabled. Callers create the guard before
    // WriteWorkbook, so its destructor also runs when WriteWorkbook throws.
    explicit DataSetGuard(ClientDataSet *ds) : m_ds(ds), m_mark(ds->bookmark()) { ds->disableControls(); }
    ~DataSetGuard()
    {
        // An invalid bookmark leaves the cursor where it is. A valid one is returned to only if
        // the cursor has moved.
        if (m_mark.isValid() && !(m_ds->bookmark() == m_mark))
            m_ds->gotoBookmark(m_mark);
        // Controls are enabled again whether or not the cursor moved.
        m_ds->enableControls();
    }
    DataSetGuard(const DataSetGuard &) = delete;
    DataSetGuard &operator=(const DataSetGuard &) = delete;

private:
    ClientDataSet *m_ds;
    Bookmark m_mark;
};

bool isFloatField(FieldType t)
{
    // Float and Currency share the Float plan.
    return t == FieldType::Float || t == FieldType::Currency;
}

// `plain`: the plain grid's rules (raw values, the display format of floats).
ColumnPlan planColumn(XlsxBook &book, const DataGridColumn &col, const XlsxStyle &cellStyle, bool plain)
{
    ColumnPlan p;
    p.trim = !plain;
    const Field *f = col.field();
    // A column without a field gets kind None and no style. In the plain grid, a column with a
    // blank title gets the same, so it comes out empty.
    if (!f || (plain && col.title().trimmed().isEmpty()))
        return p;
    p.field = f->index();
    p.style = book.style(cellStyle);
    const FieldType t = f->type();
    // The order of the tests matters: Boolean and float fields ignore a text handler, and a Blob
    // field with a text handler is Shown, not None.
    if (t == FieldType::Boolean) {
        p.kind = CellKind::Boolean;
    } else if (isFloatField(t)) {
        p.kind = CellKind::Float;
        if (plain) {
            // FormatDecimals either gives a fixed decimal count or -1, which makes writeCell round
            // through the format itself.
            p.format = f->displayFormat().isEmpty() ? QStringLiteral("0.##") : f->displayFormat();
            p.decimals = FormatDecimals(p.format);
        } else if (f->name().toLower() == u"worksum") {
            p.decimals = 8;
            XlsxStyle s = cellStyle;
            s.numberFormat = kXlsxTwoDecimals;
            p.style = book.style(s);
        }
    } else if (f->textHandler()) {
        p.kind = CellKind::Shown;
    } else if (t == FieldType::Blob) {
        // A Blob field still gets a field and a style, so its cells are empty but bordered.
        p.kind = CellKind::None;
    } else if (isNumericField(t)) {
        p.kind = CellKind::Number;
    } else if (isDateField(t)) {
        p.kind = CellKind::Date;
        // A date column's number format comes from the field's display format and type.
        XlsxStyle s = cellStyle;
        s.numberFormat = ExcelDateFormat(f->displayFormat(), t);
        p.style = book.style(s);
    } else {
        p.kind = CellKind::Text;
    }
    return p;
}

void writeText(XlsxBook &book, int row, int col, QStringView text, int style, bool trimmed)
{
    // Trimming happens only when trim is set, which is the titled grid. Only trimmed text that
    // contains a CR is rewritten by ExcelCellText.
    if (trimmed) {
        text = text.trimmed();
        if (text.contains(u'\r')) {
            book.text(row, col, ExcelCellText(text), style);
            return;
        }
    }
    book.text(row, col, text, style);
}

void writeCell(XlsxBook &book, const ClientDataSet &ds, int dsRow, const RowView &rv, const ColumnPlan &p, int row,
               int col)
{
    // A None column is written blank with its style without reading the row, since its field may
    // be -1.
    if (p.kind == CellKind::None) {
        book.blank(row, col, p.style);
        return;
    }
    const Value v = rv.value(p.field);
    switch (p.kind) {
    case CellKind::None: break;
    case CellKind::Boolean: book.text(row, col, BooleanText(v.toBool()), p.style); return;
    case CellKind::Float:
        // Null or empty Float, Number and Date values break to the blank at the end, so the cell
        // keeps its style.
        if (v.isNullOrEmpty())
            break;
        book.number(row, col,
                    p.decimals >= 0 ? roundHalfAway(v.toDouble(), p.decimals) : RoundByFormat(v.toDouble(), p.format),
                    p.style);
        return;
    // Shown columns write the dataset's display text for the row, not the raw value.
    case CellKind::Shown: writeText(book, row, col, ds.displayTextAt(dsRow, p.field), p.style, p.trim); return;
    case CellKind::Number:
        if (v.isNullOrEmpty())
            break;
        book.number(row, col, v.toDouble(), p.style);
        return;
    case CellKind::Date:
        if (v.isNullOrEmpty())
            break;
        book.dateTime(row, col, v.toDateTime(), p.style);
        return;
    case CellKind::Text:
        // A value that holds a string is written from it; any other value goes through toString.
        if (const QString *s = v.textPtr())
            writeText(book, row, col, *s, p.style, p.trim);
        else
            writeText(book, row, col, v.toString(), p.style, p.trim);
        return;
    }
    book.blank(row, col, p.style);
}

} // namespace

bool CheckExcel()
{
    // The folder is prepared here and the path discarded; WriteWorkbook prepares it again.
    if (!PrepareWorkbookFolder().isEmpty())
        return true;
    messages().message({QStringLiteral("Excel не установлен!"), QString(), QMessageBox::Critical, QMessageBox::Ok,
                        QMessageBox::NoButton});
    return false;
}

namespace detail {

QString WriteWorkbook(const QString &title, bool streaming, const std::function<void(XlsxBook &)> &write, bool progress,
                      QWidget *owner)
{
    // The wait cursor exists only with progress. Its destructor restores the cursor on return and
    // on throw.
    std::optional<WaitCursor> wait;
    if (progress) {
        wait.emplace();
        ShowProgress(owner, 0, 0, -1, -1, kExportCaption);
    }
    // The guard hides the progress window on every exit. It is declared after wait, so it runs
    // before the wait cursor is destroyed.
    const auto hide = qScopeGuard([progress] {
        if (progress)
            HideProgress();
    });
    try {
        const QString folder = PrepareWorkbookFolder();
        // An empty folder here throws, naming the folder the shell reports, even though CheckExcel
        // succeeded earlier.
        if (folder.isEmpty())
            throw Error(QStringLiteral("Нет папки для книг Excel: %1").arg(excelShell().workbookFolder()));
        // NewWorkbookPath picks a name no workbook in the folder has yet, so earlier workbooks are
        // not overwritten.
        XlsxBook book(NewWorkbookPath(folder, title), streaming);
        write(book);
        // The book is closed before its path is returned, so the caller gets a finished file.
        book.close();
        return book.path();
    } catch (const std::exception &e) {
        // Every std::exception, Error included, is rethrown as ExportFailure's Error; other
        // exception types pass through unchanged.
        throw ExportFailure(e);
    }
}

int WriteTitle(XlsxBook &book, const QString &title)
{
    if (title.trimmed().isEmpty())
        return 1;
    XlsxStyle s;
    s.bold = true;
    s.fontSize = kTitleSize;
    book.text(1, 1, title, book.style(s), false);
    // Row 2 stays empty between the title and the header.
    return 3;
}

void WriteValue(XlsxBook &book, int row, int col, const ExcelValue &v, int style, bool fit)
{
    switch (v.kind) {
    case ExcelValue::Kind::Empty: book.blank(row, col, style); break;
    case ExcelValue::Kind::Number: book.number(row, col, v.number, style, fit); break;
    case ExcelValue::Kind::Text: book.text(row, col, v.text, style, fit); break;
    case ExcelValue::Kind::DateTime: book.dateTime(row, col, v.dateTime, style, fit); break;
    }
}

Error ExportFailure(const std::exception &error)
{
    // An Error keeps its own message; any other exception's what() is decoded from the local 8-bit
    // encoding.
    const auto *e = dynamic_cast<const Error *>(&error);
    return Error(QStringLiteral("Произошла ошибка при выгрузке данных в Excel\r\n")
                 + (e ? e->message() : QString::fromLocal8Bit(error.what())));
}

} // namespace detail

void ExportGridToExcel(DataGrid *grid, const QString &title)
{
    // A null grid, or a dataset that is not open, returns before CheckExcel, so no message is
    // shown.
    ClientDataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds || !ds->isActive())
        return;
    if (!CheckExcel())
        return;
    QWidget *owner = GetOwnerForm(grid);
    QString path;
    {
        // The guard's scope ends before ShowWorkbook, so the cursor is restored and the controls
        // enabled before the workbook is shown.
        DataSetGuard guard(ds);
        path = detail::WriteWorkbook(
            title, true,
            [&](XlsxBook &book) {
                Progress progress(owner, true);
                const QList<int> columns = grid->visibleColumns();
                const int n = int(columns.size());
                const int top = detail::WriteTitle(book, title);

                QStringList titles;
                for (int logical : columns)
                    titles << grid->column(logical).title();
                // The header has depth rows; header.cells holds one text per row and visible
                // column.
                const TitleHeader header = BuildTitleHeader(titles);
                for (int r = 0; r < header.depth; ++r) {
                    for (int i = 0; i < n; ++i) {
                        // Progress is shown only while the first header row is written, once per
                        // column.
                        if (r == 0)
                            progress.show(i + 1, n, QStringLiteral("Создание таблицы"));
                        XlsxStyle s;
                        s.bold = true;
                        s.upward = grid->column(columns[i]).verticalTitle();
                        // mergeAt gives the merge covering cell (r, i), or null when there is
                        // none.
                        const TitleHeader::Merge *m = header.mergeAt(r, i);
                        if (m) {
                            // Merged header cells are aligned according to whether the merge runs
                            // across columns; unmerged cells keep the default alignment.
                            s.hAlign = m->across ? 3 : 0;
                            s.vAlign = m->across ? 0 : 2;
                        }
                        const int st = book.style(s);
                        // A merge goes in before the first cell of its range is written.
                        if (m && m->firstRow == r && m->firstCol == i)
                            book.merge(top + m->firstRow, 1 + m->firstCol, top + m->lastRow, 1 + m->lastCol, st);
                        // Cells inside a merge are not counted for widths, so a long group title
                        // does not widen its first column.
                        book.text(top + r, 1 + i, header.cells[size_t(r)][size_t(i)], st, !m);
                    }
                }

                XlsxStyle cell;
                cell.border = true;
                std::vector<ColumnPlan> plans;
                for (int logical : columns)
                    plans.push_back(planColumn(book, grid->column(logical), cell, false));
                const int plainStyle = book.style(cell);
                for (int i = 0; i < n; ++i) {
                    ColumnPlan &p = plans[size_t(i)];
                    // Columns planned without a style get the plain bordered style.
                    if (p.style < 0)
                        p.style = plainStyle;
                    // Decimals of 8 come only from the worksum branch, so only that column gets a
                    // column-wide style.
                    if (p.kind == CellKind::Float && p.decimals == 8)
                        book.setColumnStyle(1 + i, p.style); // the worksum column shows "0,00"
                }
                const int count = ds->recordCount();
                // Data start right under the header. Under a title with a header depth of 2, the
                // header takes rows 3–4 and the data start in row 5.
                const int first = top + header.depth;
                for (int row = 0; row < count; ++row) {
                    progress.show(row + 1, count, kExportCaption);
                    const RowView rv = ds->rowAt(row);
                    for (int i = 0; i < n; ++i)
                        writeCell(book, *ds, row, rv, plans[size_t(i)], first + row, 1 + i);
                }
                book.fitColumns(1, n, kWidthCap);
                // A forced final update to 0 of 0, shown before WriteWorkbook hides the window.
                progress.show(0, 0, kExportCaption, true);
            },
            true, owner);
    }
    ShowWorkbook(path, owner);
}

void ExportRxGridToExcel(DataGrid *grid, const QString &title)
{
    ClientDataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds || !ds->isActive())
        return;
    if (!CheckExcel())
        return;
    QString path;
    {
        DataSetGuard guard(ds);
        // No progress argument, so no wait cursor and no progress window.
        path = detail::WriteWorkbook(title, true, [&](XlsxBook &book) {
            const QList<int> columns = grid->visibleColumns();
            const int n = int(columns.size());
            const int top = detail::WriteTitle(book, title);
            XlsxStyle cell;
            cell.border = true;
            XlsxStyle head = cell;
            head.bold = true;
            const int headStyle = book.style(head);
            const int plainStyle = book.style(cell);
            std::vector<ColumnPlan> plans;
            for (int i = 0; i < n; ++i) {
                const DataGridColumn &c = grid->column(columns[i]);
                const bool named = !c.title().trimmed().isEmpty();
                // A blank title still gets a bordered, bold header cell, left empty.
                book.text(top, 1 + i, named ? c.title() : QString(), headStyle);
                plans.push_back(planColumn(book, c, cell, true));
                if (plans.back().style < 0)
                    plans.back().style = plainStyle;
            }
            const int count = ds->recordCount();
            for (int row = 0; row < count; ++row) {
                const RowView rv = ds->rowAt(row);
                for (int i = 0; i < n; ++i)
                    writeCell(book, *ds, row, rv, plans[size_t(i)], top + 1 + row, 1 + i);
            }
            book.fitColumns(1, n, kWidthCap);
        });
    }
    ShowWorkbook(path, GetOwnerForm(grid));
}

namespace {

// The look every cell of the order report has: small type, distributed vertically, wrapped;
// the fourth column shows its numbers "0,00".
XlsxStyle reportStyle(int col)
{
    XlsxStyle s;
    s.fontSize = 8;
    s.vAlign = 5;
    s.wrap = true;
    if (col == 4)
        s.numberFormat = kXlsxTwoDecimals;
    return s;
}

void writeReportValue(XlsxBook &book, int row, int col, const Value &v, int style)
{
    // Int and Float values become numbers, Bool values become BooleanText, and any other type is
    // written through toString.
    switch (v.type()) {
    case ValueType::Empty:
    case ValueType::Null: book.blank(row, col, style); break;
    case ValueType::Int:
    case ValueType::Float: book.number(row, col, v.toDouble(), style); break;
    case ValueType::Bool: book.text(row, col, BooleanText(v.toBool()), style); break;
    case ValueType::DateTime: book.dateTime(row, col, v.toDateTime(), style); break;
    default: book.text(row, col, v.toString(), style); break;
    }
}

} // namespace

void WriteReportBlock(XlsxBook &book, DataGrid *grid, const QString &title, int headerRow, int option)
{
    ClientDataSet *ds = grid->dataSet();
    if (!ds || !ds->isActive())
        return;
    // columnsInOrder includes hidden columns; their cells below the header are written blank.
    const QList<int> columns = grid->columnsInOrder();
    const int n = int(columns.size());
    const int count = ds->recordCount();
    // The goods item is remembered only when the dataset has an id_Goods field. Otherwise it is
    // null, and Restore only enables the controls again.
    const Value goods = ds->findField(u"id_Goods") ? ds->value(u"id_Goods") : Value::null();
    ds->disableControls();
    // Restore runs on every exit from here on, including exceptions, and locates only when the
    // current id_Goods differs from the remembered one.
    struct Restore {
        ClientDataSet *ds;
        Value goods;
        ~Restore()
        {
            if (!goods.isNullOrEmpty() && !(ds->value(u"id_Goods") == goods))
                ds->locate(QStringLiteral("id_Goods"), goods);
            ds->enableControls();
        }
    } restore{ds, goods};

    // With option 10 and n = 5, column 3 has no border and column 5 is in size 10. With option -1
    // every column is bordered at size 8.
    const auto cellStyle = [&](int col, bool header) {
        XlsxStyle s = reportStyle(col);
        s.border = !(option > 0 && col == 3);
        s.bold = header;
        if (option > 0 && col == n)
            s.fontSize = 10;
        return book.style(s);
    };
    XlsxStyle titleLook = reportStyle(1);
    titleLook.bold = true;
    titleLook.fontSize = 10;
    // The title goes into the row above the header: headerRow 2 puts it in row 1.
    book.text(headerRow - 1, 1, title, book.style(titleLook));
    for (int i = 0; i < n; ++i)
        book.text(headerRow, 1 + i, grid->column(columns[i]).title(), cellStyle(1 + i, true));
    for (int row = 0; row < count; ++row) {
        const RowView rv = ds->rowAt(row);
        for (int i = 0; i < n; ++i) {
            const DataGridColumn &c = grid->column(columns[i]);
            const int st = cellStyle(1 + i, false);
            // A hidden column, or one without a field, gets a styled blank cell.
            const Field *f = c.isVisible() ? c.field() : nullptr;
            if (!f) {
                book.blank(headerRow + 1 + row, 1 + i, st);
                continue;
            }
            Value v = rv.value(f->index());
            // If the displayed text cannot be parsed back into a date, the text itself is written.
            if (isDateField(f->type()) && !v.isNullOrEmpty()) {
                // The date the grid shows, read back from its text.
                const auto shown = parseDateText(ds->displayTextAt(row, f->index()));
                v = shown ? Value(*shown) : Value(ds->displayTextAt(row, f->index()));
            } else if (isFloatField(f->type()) && !v.isNullOrEmpty()) {
                // Floats are rounded as the display format, or "0.##", shows them before being
                // written as numbers.
                v = RoundByFormat(v.toDouble(),
                                  f->displayFormat().isEmpty() ? u"0.##" : QStringView(f->displayFormat()));
            }
            writeReportValue(book, headerRow + 1 + row, 1 + i, v, st);
        }
    }
}

void ExportOrderReport(const OrderReportSource &order)
{
    if (!order.materials || !order.produced || !CheckExcel())
        return;
    const QString path =
        detail::WriteWorkbook(QStringLiteral("Заказ %1").arg(order.orderNumber), false, [&](XlsxBook &book) {
            // Row counts are taken up front for the layout. A grid without an open dataset counts
            // 0, and WriteReportBlock writes nothing for it.
            const auto rows = [](DataGrid *g) {
                return g->dataSet() && g->dataSet()->isActive() ? g->dataSet()->recordCount() : 0;
            };
            const int materials = rows(order.materials);
            const int produced = rows(order.produced);
            // The materials block has its title in row 1, its header in row 2 and its data from
            // row 3 to materials + 2.
            WriteReportBlock(book, order.materials,
                             QStringLiteral("Нормы расхода сырья на заказ №") + order.orderNumber, 2, 10);
            // The produced block's title goes into row materials + 5, leaving two empty rows
            // before it.
            WriteReportBlock(book, order.produced, QStringLiteral("Произведено"), materials + 6, -1);

            // This is the row right after the produced data. With 4 materials and 3 produced rows,
            // the produced title is in 9, its header in 10, its data in 11–13, and the total in
            // 14.
            const int totalRow = materials + produced + 7;
            XlsxStyle total = reportStyle(4);
            total.border = true;
            total.bold = true;
            // The total goes into column 4, whose style shows two decimals.
            writeReportValue(book, totalRow, 4, order.producedTotal, book.style(total));

            XlsxStyle label = reportStyle(1);
            label.hAlign = 4;
            const int labelStyle = book.style(label);
            const int priceStyle = book.style(reportStyle(3));
            // The labels go into column 1 and the prices into column 3, two and three rows under
            // the total.
            book.text(totalRow + 2, 1, QStringLiteral("Стоимость клише"), labelStyle);
            writeReportValue(book, totalRow + 2, 3, order.klishePrice, priceStyle);
            book.text(totalRow + 3, 1, QStringLiteral("Стоимость пленки"), labelStyle);
            writeReportValue(book, totalRow + 3, 3, order.plenkaPrice, priceStyle);
            XlsxStyle sign = reportStyle(1);
            sign.hAlign = 1;
            book.text(totalRow + 5, 1, QStringLiteral("Экономист ____________________________(Зимина Р.Д.)"),
                      book.style(sign));

            // Eleven columns are fitted and styled whatever the width of the grids; each gets its
            // reportStyle as column style.
            book.fitColumns(1, 11, kReportWidthCap);
            for (int c = 1; c <= 11; ++c)
                book.setColumnStyle(c, book.style(reportStyle(c)));
        });
    // The materials grid's form owns the shown workbook.
    ShowWorkbook(path, GetOwnerForm(order.materials));
}

} // namespace vl
