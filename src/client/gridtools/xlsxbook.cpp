/*
 * Writes a single-sheet xlsx workbook through libxlsxwriter, converting 1-based rows and columns
 * to the library's 0-based ones. Styles are deduplicated into library formats and referred to by
 * index. Each write records an estimated width for its column so that fitColumns can size the
 * columns later. In streaming mode the library's constant-memory option keeps only the current
 * row, so rows must come in increasing order and merges spanning rows wait until writing passes
 * their last row. Column widths and styles are buffered and applied only by close, which also
 * produces the file.
 */
#include "xlsxbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// The longest text a cell holds.
constexpr qsizetype kMaxCellText = 32767;

// Character widths relative to a digit of the default font, by the shape of the character.
double charUnits(char16_t c)
{
    // Rough width classes: digits 1, narrow marks and thin letters 0.45, slim ones 0.62, wide ones
    // 1.45. For example, Mill scores 1.45+0.45+0.45+0.45 = 2.8.
    if (c >= u'0' && c <= u'9')
        return 1.0;
    switch (c) {
    case u' ':
    case u'.':
    case u',':
    case u':':
    case u';':
    case u'\'':
    case u'!':
    case u'|':
    case u'i':
    case u'j':
    case u'l':
    case u'I':
    case u'"':
    case 0x00A0: return 0.45;
    case u'f':
    case u'r':
    case u't':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'-':
    case u'/':
    case u'\\': return 0.62;
    case u'm':
    case u'w':
    case u'M':
    case u'W':
    case u'@':
    case u'%':
    case u'ш':
    case u'щ':
    case u'ж':
    case u'ю':
    case u'ы':
    case u'м':
    case u'ф':
    case u'Ш':
    case u'Щ':
    case u'Ж':
    case u'Ю':
    case u'Ы':
    case u'М':
    case u'Ф':
    case u'Д': return 1.45;
    default: break;
    }
    // Other Latin and Cyrillic capitals score 1.15; everything else, lowercase included, scores
    // 0.95.
    if ((c >= u'A' && c <= u'Z') || (c >= 0x0410 && c <= 0x042F) || c == 0x0401)
        return 1.15;
    return 0.95;
}

double styleScale(const XlsxStyle &s)
{
    // Widths are scaled relative to the 11-point default, and bold adds 7%: bold 14 pt gives
    // 1.07*14/11, about 1.36.
    const double size = s.fontSize > 0 ? s.fontSize : 11.0;
    return (s.bold ? 1.07 : 1.0) * size / 11.0;
}

uint8_t lxwHAlign(int code)
{
    // Codes other than 2 to 4 leave horizontal alignment to the value.
    switch (code) {
    case 2: return LXW_ALIGN_LEFT;
    case 3: return LXW_ALIGN_CENTER;
    case 4: return LXW_ALIGN_RIGHT;
    default: return LXW_ALIGN_NONE; // 1, general: as the value comes
    }
}

uint8_t lxwVAlign(int code)
{
    switch (code) {
    case 1: return LXW_ALIGN_VERTICAL_TOP;
    case 2: return LXW_ALIGN_VERTICAL_CENTER;
    case 3: return LXW_ALIGN_VERTICAL_BOTTOM;
    case 4: return LXW_ALIGN_VERTICAL_JUSTIFY;
    case 5: return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    default: return LXW_ALIGN_NONE;
    }
}

QString writeError(lxw_error e, const QString &path)
{
    // Known library errors get a specific message; any other error adds the library's own text to
    // a general one.
    const QString file = QDir::toNativeSeparators(path);
    switch (e) {
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("Не удалось создать файл %1: папки нет или в нее нельзя записывать").arg(file);
    case LXW_ERROR_CREATING_TMPFILE:
        return QStringLiteral("Не удалось создать временный файл для книги Excel в папке %1")
            .arg(QDir::toNativeSeparators(QDir::tempPath()));
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return QStringLiteral("Не хватило памяти для книги Excel");
    default: return QStringLiteral("Ошибка записи книги Excel %1: %2").arg(file, QString::fromUtf8(lxw_strerror(e)));
    }
}

} // namespace

int rgbFromBgr(int bgr)
{
    // Swaps the low and high bytes: 0x0000FF becomes 0xFF0000, while the middle byte stays in
    // place.
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

double xlsxTextWidth(QStringView text, bool bold, double fontSize)
{
    // Takes the widest line in digit units and scales it by the style. For "ab\ncd1" the lines
    // score 1.9 and 2.9, so the plain result is 2.9 + 0.7 = 3.6.
    if (text.isEmpty())
        return 0;
    double units = 0;
    double line = 0;
    for (const QChar ch : text) {
        if (ch == u'\n') { // a cell shows the lines one under the other
            units = std::max(units, line);
            line = 0;
            continue;
        }
        line += charUnits(ch.unicode());
    }
    units = std::max(units, line);
    XlsxStyle s;
    s.bold = bold;
    s.fontSize = fontSize;
    // The spreadsheet leaves about five pixels of margin (0.7 of a digit) beside the text.
    return units * styleScale(s) + 0.7;
}

struct XlsxBook::Impl {
    struct Style {
        XlsxStyle style;
        lxw_format *format; // owned by the workbook
        double scale;
    };
    struct Merge {
        int firstRow, firstCol, lastRow, lastCol, style;
    };
    struct Column {
        double width = -1; // -1: as it is
        int style = -1;
    };

    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    std::vector<Style> styles;
    std::vector<Merge> pending; // streaming: merges over several rows wait for their last row
    // Index col-1 holds the largest estimate written to column col.
    std::vector<double> fitted; // by column - 1
    std::vector<Column> columns;
    int row = 0; // the highest row written (streaming: the one in memory)
    QByteArray utf8;
    QStringEncoder encoder{QStringEncoder::Utf8};

    // A style of -1 means no format, which the library takes as the default.
    lxw_format *format(int id) const { return id >= 0 ? styles[size_t(id)].format : nullptr; }
    Column &column(int col)
    {
        // Grows the vector to col entries; col must be 1 or more.
        if (size_t(col) > columns.size())
            columns.resize(size_t(col));
        return columns[size_t(col - 1)];
    }
    // A text as the library takes it: UTF-8, zero-terminated, no longer than a cell holds.
    const char *toUtf8(QStringView text)
    {
        // The text is cut at the cell limit in UTF-16 units, before encoding.
        if (text.size() > kMaxCellText)
            text = text.left(kMaxCellText);
        // One extra byte is added for the terminator. The buffer is reused, so the returned
        // pointer is valid only until the next call.
        const qsizetype need = encoder.requiredSpace(text.size()) + 1;
        if (utf8.size() < need)
            utf8.resize(need);
        char *end = encoder.appendToBuffer(utf8.data(), text);
        *end = '\0';
        return utf8.constData();
    }
};

XlsxBook::XlsxBook(const QString &path, bool streaming) : m_path(path), m_streaming(streaming), d(new Impl)
{
    lxw_workbook_options options{};
    options.constant_memory = streaming ? LXW_TRUE : LXW_FALSE;
    const QByteArray file = QFile::encodeName(path);
    d->book = workbook_new_opt(file.constData(), &options);
    if (!d->book)
        throw Error(QStringLiteral("Не удалось начать книгу Excel"));
    d->sheet = workbook_add_worksheet(d->book, nullptr);
    // The workbook is freed here because a constructor that throws runs no destructor.
    if (!d->sheet) {
        lxw_workbook_free(d->book);
        d->book = nullptr;
        throw Error(writeError(streaming ? LXW_ERROR_CREATING_TMPFILE : LXW_ERROR_MEMORY_MALLOC_FAILED, path));
    }
}

XlsxBook::~XlsxBook()
{
    if (d->book)
        lxw_workbook_free(d->book);
}

int XlsxBook::style(const XlsxStyle &s)
{
    // A linear search returns the index of an equal style, so equal styles share one format;
    // otherwise a new format is set up and appended. Indices stay stable because the list only
    // grows.
    for (size_t i = 0; i < d->styles.size(); ++i)
        if (d->styles[i].style == s)
            return int(i);
    lxw_format *f = workbook_add_format(d->book);
    if (!f)
        throw Error(writeError(LXW_ERROR_MEMORY_MALLOC_FAILED, m_path));
    if (s.bold)
        format_set_bold(f);
    if (s.fontSize > 0)
        format_set_font_size(f, s.fontSize);
    if (s.border)
        format_set_border(f, LXW_BORDER_THIN);
    if (s.hAlign)
        format_set_align(f, lxwHAlign(s.hAlign));
    if (s.vAlign)
        format_set_align(f, lxwVAlign(s.vAlign));
    if (s.upward)
        format_set_rotation(f, 90);
    if (s.wrap)
        format_set_text_wrap(f);
    if (!s.numberFormat.isEmpty())
        format_set_num_format(f, s.numberFormat.toUtf8().constData());
    // A negative fill means no background.
    if (s.fill >= 0) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, lxw_color_t(s.fill));
    }
    d->styles.push_back({s, f, styleScale(s)});
    return int(d->styles.size() - 1);
}

const XlsxStyle &XlsxBook::styleOf(int id) const
{
    // A default style stands in for id -1 so that callers can copy it and change it.
    static const XlsxStyle plain;
    return id >= 0 ? d->styles[size_t(id)].style : plain;
}

void XlsxBook::flushMergesBefore(int row)
{
    // A write to an earlier row or to the same row flushes nothing. Otherwise, merges whose last
    // row is before the new row are written out and the rest stay waiting: a pending merge over
    // rows 3 to 5 survives a write to row 5 and is written at row 6.
    if (row <= d->row)
        return;
    auto it = std::stable_partition(d->pending.begin(), d->pending.end(),
                                    [row](const Impl::Merge &m) { return m.lastRow >= row; });
    for (auto m = it; m != d->pending.end(); ++m)
        worksheet_merge_range(d->sheet, lxw_row_t(m->firstRow - 1), lxw_col_t(m->firstCol - 1),
                              lxw_row_t(m->lastRow - 1), lxw_col_t(m->lastCol - 1), "", d->format(m->style));
    d->pending.erase(it, d->pending.end());
    d->row = row;
}

void XlsxBook::track(int row, int col, double width, bool fit)
{
    flushMergesBefore(row);
    if (!fit)
        return;
    // New columns start at 0, so any positive estimate raises them.
    if (size_t(col) > d->fitted.size())
        d->fitted.resize(size_t(col), 0.0);
    double &w = d->fitted[size_t(col - 1)];
    w = std::max(w, width);
}

void XlsxBook::text(int row, int col, QStringView value, int style, bool fit)
{
    // An empty text writes nothing unless it has a style, and then writes a blank so that borders
    // and fills still show.
    if (value.isEmpty()) {
        if (style >= 0)
            blank(row, col, style);
        return;
    }
    double width = 0;
    if (fit) {
        const Impl::Style *s = style >= 0 ? &d->styles[size_t(style)] : nullptr;
        if (s && s->style.upward) {
            width = 1.9 * s->scale + 0.7; // one line's height across the column
        } else {
            // Most texts are narrower than the column already is: skip measuring those.
            const double scale = s ? s->scale : 1.0;
            const double widest = size_t(col) <= d->fitted.size() ? d->fitted[size_t(col - 1)] : 0.0;
            // 1.45 is the widest character class, so if even that estimate fits the widest width
            // seen, measuring is skipped. The width stays 0 and leaves the maximum unchanged.
            if (value.size() * 1.45 * scale + 0.7 > widest)
                width = xlsxTextWidth(value, s && s->style.bold, s ? s->style.fontSize : 0);
        }
    }
    track(row, col, width, fit);
    const lxw_error e =
        worksheet_write_string(d->sheet, lxw_row_t(row - 1), lxw_col_t(col - 1), d->toUtf8(value), d->format(style));
    // Only an out-of-range error past the sheet's row limit becomes an Error.
    if (e == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE && row > kXlsxMaxRows)
        throw Error(QStringLiteral("Строк больше, чем вмещает лист Excel (%1)").arg(kXlsxMaxRows));
}

namespace {

// The digits a number shows in the general format: the integer part and up to two decimals
// (more are rare in lists and do not widen a column by much).
int numberChars(double v)
{
    // Counts a sign, integer digits capped at 12, and 2 or 3 more characters for one or two
    // decimals. For -1234.5 this gives 1+4+2 = 7; for 3.14159 it gives 1+3 = 4.
    if (!std::isfinite(v))
        return 6;
    int chars = v < 0 ? 1 : 0;
    double a = std::fabs(v);
    // From 1e11 upward the value is counted as its scientific form.
    if (a >= 1e11)
        return chars + 10; // scientific form
    int digits = 1;
    for (double p = 10; p <= a && digits < 12; p *= 10)
        ++digits;
    chars += digits;
    const double frac = a - std::floor(a);
    if (frac > 1e-9) {
        const double tenths = a * 10;
        chars += std::fabs(tenths - std::round(tenths)) < 1e-7 ? 2 : 3;
    }
    return chars;
}

} // namespace

void XlsxBook::number(int row, int col, double value, int style, bool fit)
{
    double width = 0;
    if (fit) {
        const double scale = style >= 0 ? d->styles[size_t(style)].scale : 1.0;
        // An unstyled 7-character number estimates 7*1 + 0.7 = 7.7.
        width = numberChars(value) * scale + 0.7;
    }
    track(row, col, width, fit);
    const lxw_error e =
        worksheet_write_number(d->sheet, lxw_row_t(row - 1), lxw_col_t(col - 1), value, d->format(style));
    if (e == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE && row > kXlsxMaxRows)
        throw Error(QStringLiteral("Строк больше, чем вмещает лист Excel (%1)").arg(kXlsxMaxRows));
}

void XlsxBook::dateTime(int row, int col, const DateTime &value, int style, bool fit)
{
    // Without a number format, the serial number would show as a plain number, so a derived style
    // with dd.mm.yyyy is used; style() dedupes it across calls.
    if (style < 0 || styleOf(style).numberFormat.isEmpty()) {
        XlsxStyle s = styleOf(style);
        s.numberFormat = QStringLiteral("dd.mm.yyyy");
        style = this->style(s);
    }
    const Impl::Style &s = d->styles[size_t(style)];
    // Date formats show about as many digits as their code has letters.
    const double width = s.style.numberFormat.size() * s.scale + 0.7;
    track(row, col, width, fit);
    const lxw_error e =
        worksheet_write_number(d->sheet, lxw_row_t(row - 1), lxw_col_t(col - 1), value.toOleDays(), s.format);
    if (e == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE && row > kXlsxMaxRows)
        throw Error(QStringLiteral("Строк больше, чем вмещает лист Excel (%1)").arg(kXlsxMaxRows));
}

void XlsxBook::blank(int row, int col, int style)
{
    if (style < 0)
        return;
    // With fit off, track only flushes merges and advances the current row.
    track(row, col, 0, false);
    worksheet_write_blank(d->sheet, lxw_row_t(row - 1), lxw_col_t(col - 1), d->format(style));
}

void XlsxBook::merge(int firstRow, int firstCol, int lastRow, int lastCol, int style)
{
    if (firstRow == lastRow && firstCol == lastCol)
        return; // one cell: nothing to merge
    track(firstRow, firstCol, 0, false);
    // Merging writes blanks into every covered cell, so in streaming mode a merge over later rows
    // would move the library past rows still to be written. It waits in pending until those rows
    // are done.
    if (m_streaming && lastRow > firstRow) {
        d->pending.push_back({firstRow, firstCol, lastRow, lastCol, style});
        return;
    }
    worksheet_merge_range(d->sheet, lxw_row_t(firstRow - 1), lxw_col_t(firstCol - 1), lxw_row_t(lastRow - 1),
                          lxw_col_t(lastCol - 1), "", d->format(style));
    // Outside streaming, d->row only records the highest row touched.
    if (!m_streaming)
        d->row = std::max(d->row, lastRow);
}

double XlsxBook::fittedWidth(int col) const
{
    // Columns below 1 or never measured give 0.
    return size_t(col) <= d->fitted.size() && col >= 1 ? d->fitted[size_t(col - 1)] : 0.0;
}

void XlsxBook::fitColumns(int firstCol, int lastCol, double cap)
{
    for (int c = firstCol; c <= lastCol; ++c) {
        const double w = fittedWidth(c);
        // Only measured columns get a width, and cap limits each one.
        if (w > 0)
            setColumnWidth(c, std::min(w, cap));
    }
}

void XlsxBook::setColumnWidth(int col, double width)
{
    d->column(col).width = width;
}

void XlsxBook::setColumnStyle(int col, int style)
{
    d->column(col).style = style;
}

void XlsxBook::setRowHeight(int row, double points)
{
    worksheet_set_row(d->sheet, lxw_row_t(row - 1), points, nullptr);
}

void XlsxBook::close()
{
    // Merges still waiting when the sheet ends are written now.
    for (const Impl::Merge &m : d->pending)
        worksheet_merge_range(d->sheet, lxw_row_t(m.firstRow - 1), lxw_col_t(m.firstCol - 1), lxw_row_t(m.lastRow - 1),
                              lxw_col_t(m.lastCol - 1), "", d->format(m.style));
    d->pending.clear();
    for (size_t i = 0; i < d->columns.size(); ++i) {
        const Impl::Column &c = d->columns[i];
        // Columns never touched are skipped; a column given only a style keeps the library's
        // default width.
        if (c.width < 0 && c.style < 0)
            continue;
        worksheet_set_column(d->sheet, lxw_col_t(i), lxw_col_t(i), c.width < 0 ? LXW_DEF_COL_WIDTH : c.width,
                             d->format(c.style));
    }
    lxw_workbook *book = d->book;
    d->book = nullptr; // closing frees it, whatever the outcome
    const lxw_error e = workbook_close(book);
    if (e != LXW_NO_ERROR) {
        QFile::remove(m_path); // a half-written file is no workbook
        throw Error(writeError(e, m_path));
    }
}

} // namespace vl
