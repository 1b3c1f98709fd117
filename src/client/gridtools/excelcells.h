#pragma once

// The cell rules of the spreadsheet exporters, apart from any widget: what a value becomes in a
// cell, how numbers are rounded, and how multi-level column titles make a merged header.

#include "fielddef.h"
#include "value.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace vl {

// A cell's content: nothing, a number, a text or a date-time.
struct ExcelValue {
    enum class Kind { Empty, Number, Text, DateTime };
    Kind kind = Kind::Empty;
    double number = 0;
    QString text;
    DateTime dateTime;

    static ExcelValue ofNumber(double v)
    {
        ExcelValue c;
        c.kind = Kind::Number;
        c.number = v;
        return c;
    }
    static ExcelValue ofText(QString t)
    {
        ExcelValue c;
        if (!t.isEmpty()) {
            c.kind = Kind::Text;
            c.text = std::move(t);
        }
        return c;
    }
    static ExcelValue ofDateTime(const DateTime &dt)
    {
        ExcelValue c;
        c.kind = Kind::DateTime;
        c.dateTime = dt;
        return c;
    }
    bool operator==(const ExcelValue &) const = default;
};

// A grid text as a cell takes it: trimmed, each CR LF pair (a line break) joined by "; ".
QString ExcelCellText(QStringView text);
QString BooleanText(bool value); // "Да" / "Нет"

// How many decimals a plain number format shows ("0.##" 2, "#,##0.00" 2, "0" 0); -1 for a
// format with several sections, text or an exponent.
int FormatDecimals(QStringView numberFormat);
// The value written with the number format and read back: rounded half away from zero to the
// decimals the format shows.
double RoundByFormat(double value, QStringView numberFormat);

// The spreadsheet's number format for a date-time field shown with `displayFormat` (tokens d dd m
// mm yy yyyy h hh n nn s ss zzz); without one, the date, the time or both by the field's type.
QString ExcelDateFormat(QStringView displayFormat, FieldType type);

// A value of the tree exporter: texts as they are; dates as dates; Booleans "Да"/"Нет"; numbers
// rounded to two decimals.
ExcelValue ConvertTreeCell(const Value &value);

// A cell text of a string grid: CRs become blanks and the text is trimmed; a number (either
// decimal sign) is rounded as `numberFormat` shows it; anything else stays text. A Boolean cell
// gives "Да"/"Нет".
ExcelValue ColumnGridCell(QStringView text, QStringView numberFormat);

// The header that multi-level titles ("Сумма|Цена") make: one row per level. Adjacent columns
// whose titles begin with the same level share one cell across them; a title with fewer levels
// than the deepest has its last level merged down to the header's last row.
struct TitleHeader {
    struct Merge {
        int firstRow, firstCol, lastRow, lastCol; // from 0, inclusive
        bool across;                              // across columns (centred), else down rows (centred vertically)
        bool operator==(const Merge &) const = default;
    };
    int depth = 0;
    std::vector<std::vector<QString>> cells; // [row][column]; merged cells other than the first are empty
    std::vector<Merge> merges;

    // The merge a cell belongs to; nullptr when it stands alone.
    const Merge *mergeAt(int row, int col) const;
};
TitleHeader BuildTitleHeader(const QStringList &titles);

} // namespace vl
