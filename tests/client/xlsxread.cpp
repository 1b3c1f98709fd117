/*
 * Reads the first worksheet of a workbook by running an embedded openpyxl script with python3,
 * then parses the JSON it prints into cell, merge, width and height tables. Call read first. cell,
 * width and height only look up what read stored, and give default values for any key that is not
 * there.
 */
#include "xlsxread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace vl::test {

namespace {

// The script skips cells that have neither a value nor a style, and turns dates into ISO text.
// From each cell it keeps only the left border and the colour of a solid fill. Widths are listed
// only for columns marked custom, and heights only for rows that have one. Row numbers become text
// keys, which is why height() looks them up as strings.
const char *const kDump = R"PY(
import datetime, json, sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None and not c.has_style:
            continue
        v = c.value
        if isinstance(v, (datetime.datetime, datetime.date)):
            v = v.isoformat()
        cells[c.coordinate] = {
            "v": v, "t": c.data_type, "b": bool(c.font.b), "sz": c.font.sz,
            "h": c.alignment.horizontal or "", "vt": c.alignment.vertical or "",
            "rot": c.alignment.textRotation or 0, "wrap": bool(c.alignment.wrap_text),
            "border": c.border.left.style or "",
            "fill": c.fill.fgColor.rgb if c.fill.fill_type == "solid" else "",
            "fmt": c.number_format}
widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
heights = {str(k): d.height for k, d in ws.row_dimensions.items() if d.height}
print(json.dumps({"cells": cells, "merges": sorted(str(r) for r in ws.merged_cells.ranges),
                  "widths": widths, "heights": heights,
                  "maxRow": ws.max_row, "maxColumn": ws.max_column}, ensure_ascii=False))
)PY";

} // namespace

SheetData SheetData::read(const QString &path)
{
    SheetData s;
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kDump), path});
    // A run longer than 60 seconds or a non-zero exit both count as failure. ADD_FAILURE marks the
    // test failed but lets it continue with the empty sheet.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read " << path.toStdString() << ": "
                      << py.readAllStandardError().toStdString();
        return s;
    }
    // Output that is not a JSON object gives an empty root, so every table stays empty and both
    // maxima stay 0.
    const QJsonObject root = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    s.m_cells = root[u"cells"].toObject();
    s.m_widths = root[u"widths"].toObject();
    s.m_heights = root[u"heights"].toObject();
    for (const QJsonValue &m : root[u"merges"].toArray())
        s.merges << m.toString();
    s.maxRow = root[u"maxRow"].toInt();
    s.maxColumn = root[u"maxColumn"].toInt();
    return s;
}

SheetCell SheetData::cell(const QString &ref) const
{
    SheetCell c;
    // An absent ref gives an empty object, so c keeps its defaults: a Null value, no type, no bold
    // and size 0.
    const QJsonObject o = m_cells[ref].toObject();
    if (o.isEmpty())
        return c;
    c.value = o[u"v"];
    c.type = o[u"t"].toString();
    c.bold = o[u"b"].toBool();
    c.size = o[u"sz"].toDouble();
    c.hAlign = o[u"h"].toString();
    c.vAlign = o[u"vt"].toString();
    c.rotation = o[u"rot"].toInt();
    c.wrap = o[u"wrap"].toBool();
    c.border = o[u"border"].toString();
    c.fill = o[u"fill"].toString();
    c.format = o[u"fmt"].toString();
    return c;
}

double SheetData::width(const QString &column) const
{
    return m_widths[column].toDouble();
}

double SheetData::height(int row) const
{
    // The script wrote row keys as text, so row 3 is looked up as "3".
    return m_heights[QString::number(row)].toDouble();
}

} // namespace vl::test
