/*
 * Copies the visible cells of a grid once into a BareSheet and writes that sheet with
 * libxlsxwriter, so the write can be timed without the grid's conversions under it. takeCells
 * decides for each cell its kind, its number or its UTF-8 slice of one shared text buffer, and a
 * format index. writeBare builds the formats in the order those indices assume: the plain one, the
 * "0,00" one, then each date format. It then writes title, header and rows strictly top to bottom,
 * which constant-memory mode needs.
 */
#include "xlsxbare.h"

#include "common/datagrid.h"
#include "gridtools/excelcells.h"

#include "convert.h"

#include <QFile>

#include <xlsxwriter.h>

namespace vl::bench {

BareSheet takeCells(const DataGrid &grid)
{
    BareSheet s;
    // Precondition: the grid has a dataset; it is dereferenced directly.
    const ClientDataSet &ds = *grid.dataSet();
    const QList<int> columns = grid.visibleColumns();
    s.columns = int(columns.size());
    s.rows = ds.recordCount();
    std::vector<const Field *> fields;
    std::vector<int> dateFormat;
    for (int logical : columns) {
        const DataGridColumn &c = grid.column(logical);
        s.titles << c.title();
        s.upward.push_back(c.verticalTitle());
        fields.push_back(c.field());
        // -1 marks a column with no date format of its own; otherwise fmt is the position just
        // pushed into dateFormats.
        int fmt = -1;
        // Date columns with a text handler are exported as text below, so they get no number
        // format.
        if (c.field() && isDateField(c.field()->type()) && !c.field()->textHandler()) {
            s.dateFormats.push_back(ExcelDateFormat(c.field()->displayFormat(), c.field()->type()).toStdString());
            fmt = int(s.dateFormats.size() - 1);
        }
        dateFormat.push_back(fmt);
    }
    s.cells.reserve(size_t(s.rows) * size_t(s.columns));
    // Empty text leaves the cell Empty, written later as a bordered blank; otherwise the bytes are
    // appended to s.text and the cell keeps offset and length, e.g. "ab" after 10 bytes gives
    // offset 10, length 2.
    const auto addText = [&s](BareSheet::Cell &cell, const QString &t) {
        if (t.isEmpty())
            return;
        const QByteArray u = t.toUtf8();
        cell.kind = BareSheet::Text;
        cell.offset = unsigned(s.text.size());
        cell.length = unsigned(u.size());
        s.text.append(u.constData(), size_t(u.size()));
    };
    for (int row = 0; row < s.rows; ++row) {
        const RowView rv = ds.rowAt(row);
        for (int i = 0; i < s.columns; ++i) {
            BareSheet::Cell cell;
            const Field *f = fields[size_t(i)];
            // A column without a field stays an Empty cell with format 0.
            if (f) {
                const Value v = rv.value(f->index());
                const FieldType t = f->type();
                if (t == FieldType::Boolean) {
                    addText(cell, BooleanText(v.toBool()));
                } else if (t == FieldType::Float || t == FieldType::Currency) {
                    if (!v.isNullOrEmpty()) {
                        // A field named worksum, in any letter case, is rounded to 8 places and
                        // gets format 1; other float and currency values are rounded to 2 places
                        // with format 0.
                        const bool work = f->name().toLower() == u"worksum";
                        cell.kind = BareSheet::Number;
                        cell.number = roundHalfAway(v.toDouble(), work ? 8 : 2);
                        cell.format = work ? 1 : 0;
                    }
                } else if (f->textHandler()) {
                    addText(cell, ExcelCellText(ds.displayTextAt(row, f->index())));
                } else if (isNumericField(t)) {
                    if (!v.isNullOrEmpty()) {
                        cell.kind = BareSheet::Number;
                        cell.number = v.toDouble();
                    }
                } else if (isDateField(t)) {
                    if (!v.isNullOrEmpty()) {
                        cell.kind = BareSheet::Date;
                        // Stored as an OLE day number, the serial Excel shows as a date through a
                        // number format.
                        cell.number = v.toDateTime().toOleDays();
                        // Format 2 + n picks date format n; a date field with a text handler never
                        // reaches this branch, so n is at least 0 here.
                        cell.format = (unsigned char)(2 + dateFormat[size_t(i)]);
                    }
                } else {
                    addText(cell, ExcelCellText(v.toString()));
                }
            }
            s.cells.push_back(cell);
        }
    }
    return s;
}

bool writeBare(const BareSheet &s, const QString &path, const QString &title)
{
    lxw_workbook_options options{};
    // In constant-memory mode each row is flushed once a later row is started, so rows must be
    // written top to bottom.
    options.constant_memory = LXW_TRUE;
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *book = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);

    lxw_format *titleFormat = workbook_add_format(book);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 14);
    // One lazily made bold format for each combination of across, down and upward, e.g. across and
    // upward use slot 1|4 = 5.
    lxw_format *heads[8] = {};
    const auto head = [book, &heads](bool across, bool down, bool upward) {
        lxw_format *&f = heads[(across ? 1 : 0) | (down ? 2 : 0) | (upward ? 4 : 0)];
        if (f)
            return f;
        f = workbook_add_format(book);
        format_set_bold(f);
        if (across)
            format_set_align(f, LXW_ALIGN_CENTER);
        if (down)
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (upward)
            format_set_rotation(f, 90);
        return f;
    };
    std::vector<lxw_format *> formats;
    lxw_format *plain = workbook_add_format(book);
    format_set_border(plain, LXW_BORDER_THIN);
    lxw_format *work = workbook_add_format(book);
    format_set_border(work, LXW_BORDER_THIN);
    format_set_num_format(work, "0,00");
    // The order must match Cell::format: 0 plain, 1 work, then 2 + n for date format n.
    formats = {plain, work};
    for (const std::string &d : s.dateFormats) {
        lxw_format *f = workbook_add_format(book);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_num_format(f, d.c_str());
        formats.push_back(f);
    }

    worksheet_write_string(sheet, 0, 0, title.toUtf8().constData(), titleFormat);
    const TitleHeader header = BuildTitleHeader(s.titles);
    // The title goes on row 0; the header starts at row 2.
    const int top = 2; // row 3, from 0
    std::vector<TitleHeader::Merge> downward;
    for (int r = 0; r < header.depth; ++r) {
        for (int i = 0; i < s.columns; ++i) {
            const TitleHeader::Merge *m = header.mergeAt(r, i);
            // A cell inside a merge takes the centred across or down format; upward rotates the
            // text 90 degrees for a column with a vertical title.
            lxw_format *f = head(m && m->across, m && !m->across, s.upward[size_t(i)]);
            // Each merge is handled once, at its top-left cell: across merges are applied at once,
            // downward ones are collected and applied after all header rows are written.
            if (m && m->firstRow == r && m->firstCol == i) {
                if (m->across)
                    worksheet_merge_range(sheet, lxw_row_t(top + r), lxw_col_t(i), lxw_row_t(top + r),
                                          lxw_col_t(m->lastCol), "", f);
                else
                    downward.push_back(*m);
            }
            // The text is written for every header cell, including those covered by a merge.
            worksheet_write_string(sheet, lxw_row_t(top + r), lxw_col_t(i),
                                   header.cells[size_t(r)][size_t(i)].toUtf8().constData(), f);
        }
    }
    for (const TitleHeader::Merge &m : downward)
        worksheet_merge_range(sheet, lxw_row_t(top + m.firstRow), lxw_col_t(m.firstCol), lxw_row_t(top + m.lastRow),
                              lxw_col_t(m.lastCol), "", head(false, true, s.upward[size_t(m.firstCol)]));

    std::string buf;
    // The pointer advances once per column in step with the loops, so cells must hold rows ×
    // columns entries row by row.
    const BareSheet::Cell *cell = s.cells.data();
    for (int row = 0; row < s.rows; ++row) {
        // Data rows start right under the header, e.g. a two-row header puts the first data row at
        // row 4 (from 0).
        const lxw_row_t r = lxw_row_t(top + header.depth + row);
        for (int c = 0; c < s.columns; ++c, ++cell) {
            lxw_format *f = formats[cell->format];
            switch (cell->kind) {
            case BareSheet::Empty: worksheet_write_blank(sheet, r, lxw_col_t(c), f); break;
            case BareSheet::Number:
            case BareSheet::Date: worksheet_write_number(sheet, r, lxw_col_t(c), cell->number, f); break;
            case BareSheet::Text:
                // The slice is copied into buf to get a terminated string for libxlsxwriter.
                buf.assign(s.text, cell->offset, cell->length);
                worksheet_write_string(sheet, r, lxw_col_t(c), buf.c_str(), f);
                break;
            }
        }
    }
    // Every column gets width 12 and no format.
    for (int c = 0; c < s.columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 12, nullptr);
    // Closing writes the file, so its result alone decides success.
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace vl::bench
