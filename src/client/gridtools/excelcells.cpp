/*
 * Turns grid values and texts into spreadsheet cells and builds the merged header of multi-level
 * titles. Numbers are rounded as their display format would show them. FormatDecimals counts the
 * decimals of a plain format, and for any other format RoundByFormat writes the value out and
 * parses it back. Date formats are mapped token by token. BuildTitleHeader splits titles on "|"
 * into one row per level and records across and down merges.
 */
#include "excelcells.h"

#include "convert.h"

namespace vl {

QString ExcelCellText(QStringView text)
{
    QString s = text.trimmed().toString();
    s.replace(QStringLiteral("\r\n"), QStringLiteral("; "));
    return s;
}

QString BooleanText(bool value)
{
    return value ? QStringLiteral("Да") : QStringLiteral("Нет");
}

int FormatDecimals(QStringView format)
{
    // An empty format gives -1, so RoundByFormat writes the value out with it instead of rounding.
    if (format.isEmpty())
        return -1;
    int decimals = 0;
    bool point = false;
    // Example: in "#,##0.00" the comma before the point is a group separator and the two zeros
    // after it give 2; "0.##" also gives 2, and "0" gives 0.
    for (const QChar c : format) {
        switch (c.unicode()) {
        case u'0':
        case u'#':
            if (point)
                ++decimals;
            break;
        case u'.':
            if (point)
                return -1;
            point = true;
            break;
        case u',':
            if (point)
                return -1;
            break;
        default: return -1; // sections, literals, exponents: written out and read back
        }
    }
    return decimals;
}

double RoundByFormat(double value, QStringView format)
{
    const int decimals = FormatDecimals(format);
    if (decimals >= 0)
        return roundHalfAway(value, decimals);
    // Only digits, the point and the minus sign are kept, which drops group blanks and literal
    // text. If nothing parses, the value comes back unrounded.
    const QString shown = formatFloat(value, format, u'.', u' ');
    QString digits;
    for (const QChar c : shown)
        if (c.isDigit() || c == u'.' || c == u'-')
            digits += c;
    return parseFloatText(digits, u'.', false).value_or(value);
}

QString ExcelDateFormat(QStringView displayFormat, FieldType type)
{
    if (displayFormat.isEmpty()) {
        switch (type) {
        case FieldType::Date: return QStringLiteral("dd.mm.yyyy");
        case FieldType::Time: return QStringLiteral("hh:mm:ss");
        default: return QStringLiteral("dd.mm.yyyy hh:mm:ss");
        }
    }
    // Our tokens read as the spreadsheet's, except minutes ("n") and milliseconds ("zzz"); the
    // spreadsheet takes "mm" after hours as minutes.
    QString out;
    for (qsizetype i = 0; i < displayFormat.size(); ++i) {
        const QChar c = displayFormat[i];
        // n and nn match case-insensitively. Example: "hh:nn" becomes "hh:mm", and a single n
        // becomes "m".
        if (c == u'n' || c == u'N') {
            const bool twice = i + 1 < displayFormat.size() && displayFormat[i + 1].toLower() == u'n';
            out += twice ? QStringLiteral("mm") : QStringLiteral("m");
            i += twice ? 1 : 0;
        } else if (c == u'z' || c == u'Z') {
            if (!out.endsWith(u'.'))
                out += u'.';
            out += u'0';
        } else {
            out += c;
        }
    }
    return out;
}

ExcelValue ConvertTreeCell(const Value &value)
{
    switch (value.type()) {
    case ValueType::Empty:
    case ValueType::Null: return {};
    case ValueType::Text: return ExcelValue::ofText(*value.textPtr());
    // A date-time keeps only its date.
    case ValueType::DateTime: return ExcelValue::ofDateTime(DateTime::fromDate(value.toDateTime().date()));
    case ValueType::Bool: return ExcelValue::ofText(BooleanText(value.toBool()));
    case ValueType::Int:
    // Example: 3.14159 becomes 3.14.
    case ValueType::Float: return ExcelValue::ofNumber(roundHalfAway(value.toDouble(), 2));
    case ValueType::Bytes: break;
    }
    // Bytes fall through to here. A blank text becomes the number 0, a text that parses with a
    // comma decimal becomes a number, and anything else stays text.
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return ExcelValue::ofNumber(0);
    if (const auto n = parseFloatText(text, u',', false))
        return ExcelValue::ofNumber(*n);
    return ExcelValue::ofText(text);
}

ExcelValue ColumnGridCell(QStringView text, QStringView numberFormat)
{
    QString s = text.toString();
    s.replace(u'\r', u' ');
    s = s.trimmed();
    // A blank text gives an empty cell here, not 0 as in the tree exporter.
    if (s.isEmpty())
        return {};
    if (const auto n = parseFloatText(s, u',', false))
        return ExcelValue::ofNumber(RoundByFormat(*n, numberFormat));
    return ExcelValue::ofText(s);
}

const TitleHeader::Merge *TitleHeader::mergeAt(int row, int col) const
{
    for (const Merge &m : merges)
        if (row >= m.firstRow && row <= m.lastRow && col >= m.firstCol && col <= m.lastCol)
            return &m;
    return nullptr;
}

TitleHeader BuildTitleHeader(const QStringList &titles)
{
    TitleHeader h;
    const int n = int(titles.size());
    std::vector<QStringList> parts;
    parts.reserve(size_t(n));
    for (const QString &t : titles) {
        // Titles are trimmed before splitting, and depth is the largest level count of any title.
        parts.push_back(t.trimmed().split(u'|'));
        h.depth = std::max(h.depth, int(parts.back().size()));
    }
    h.cells.assign(size_t(h.depth), std::vector<QString>(size_t(n)));
    // A copy of mergeAt that returns an index, because the loop must extend the found merge.
    const auto mergeIndex = [&h](int row, int col) {
        for (size_t k = 0; k < h.merges.size(); ++k) {
            const TitleHeader::Merge &m = h.merges[k];
            if (row >= m.firstRow && row <= m.lastRow && col >= m.firstCol && col <= m.lastCol)
                return int(k);
        }
        return -1;
    };
    for (int i = 0; i < n; ++i) {
        const QStringList &p = parts[size_t(i)];
        const int levels = int(p.size());
        for (int c = 0; c < levels; ++c) {
            h.cells[size_t(c)][size_t(i)] = p[c];
            if (levels > 1) {
                // Join the nearest cell to the left with the same text, passing over the empty
                // ones of an earlier join. A title merged down stands for a whole column: the
                // search stops there, so that merges never overlap.
                for (int j = i - 1; j >= 0; --j) {
                    const int m = mergeIndex(c, j);
                    if (m >= 0 && !h.merges[size_t(m)].across)
                        break;
                    const QString &t = h.cells[size_t(c)][size_t(j)];
                    if (t.isEmpty())
                        continue;
                    if (t != p[c])
                        break;
                    // Example: for "Сумма|Цена", "Сумма|Кол", "Сумма|Итог", column 1 finds "Сумма"
                    // in column 0 and adds merge {0,0,0,1,across}. Column 2 skips the emptied
                    // column 1, reaches column 0 and extends that merge to lastCol 2, clearing
                    // columns 1 and 2.
                    if (m >= 0)
                        h.merges[size_t(m)].lastCol = i;
                    else
                        h.merges.push_back({c, j, c, i, true});
                    for (int k = j + 1; k <= i; ++k)
                        h.cells[size_t(c)][size_t(k)].clear();
                    break;
                }
            }
            // Example: with depth 2, a title "Итого" is merged down from row 0 to row 1 in its
            // column.
            if (c == levels - 1 && levels < h.depth)
                h.merges.push_back({c, i, h.depth - 1, i, false});
        }
    }
    return h;
}

} // namespace vl
