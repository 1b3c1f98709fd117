#pragma once

// A workbook of one worksheet written with libxlsxwriter: cells, merges, styles, column widths
// fitted to the texts written. The exporters of the grid tools write through it.

#include "value.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace vl {

// How a cell looks. Alignment codes are the spreadsheet's own legacy values, as the exporters'
// rules name them.
struct XlsxStyle {
    bool bold = false;
    double fontSize = 0; // 0: the workbook's default size (11)
    bool border = false; // thin continuous lines on every side
    int hAlign = 0;      // 0 none, 1 general, 2 left, 3 centre, 4 right
    int vAlign = 0;      // 0 none, 1 top, 2 centre, 3 bottom, 4 justify, 5 distributed
    bool upward = false; // text turned 90 degrees upwards
    bool wrap = false;
    QString numberFormat; // the spreadsheet's format code ("0.00", "dd.mm.yyyy hh:mm")
    int fill = -1;        // background as 0xRRGGBB, -1 none

    bool operator==(const XlsxStyle &) const = default;
};

// The spreadsheet's colour values are BGR (red in the low byte); 0xRRGGBB for the workbook.
int rgbFromBgr(int bgr);

// The width that fitting a column to this text gives, in the spreadsheet's character units (the
// width of a digit in the default font): estimated from the characters, the weight and the size.
double xlsxTextWidth(QStringView text, bool bold = false, double fontSize = 0);

// Two decimals, and two decimals with digit grouping. Format codes in a workbook are written in
// the neutral notation (point for decimals, comma for grouping); the spreadsheet shows them in the
// reader's locale, "0,00" and "# ##0,00" in a Russian one. Written as the Russian masks read, the
// codes would mean a grouped integer and show 12.345 as "12".
inline const QString kXlsxTwoDecimals = QStringLiteral("0.00");
inline const QString kXlsxGroupedTwoDecimals = QStringLiteral("#,##0.00");

// The default width of a column that nothing was fitted to.
inline constexpr double kXlsxDefaultWidth = 8.43;
// The most rows a worksheet holds.
inline constexpr int kXlsxMaxRows = 1048576;

// One workbook being written. Rows and columns count from 1, as the spreadsheet's cells do.
//
// Streaming workbooks keep one row in memory: their cells must come row by row (a cell of a row
// already left is dropped). A merge is applied when the writer leaves its last row, so a header
// may be merged downwards while its rows are written in order. Other workbooks take cells in
// any order.
class XlsxBook {
public:
    // Nothing is created on disk before close(). Throws when the workbook cannot be started.
    XlsxBook(const QString &path, bool streaming);
    ~XlsxBook(); // without close(): the workbook is dropped and no file is left
    XlsxBook(const XlsxBook &) = delete;
    XlsxBook &operator=(const XlsxBook &) = delete;

    const QString &path() const { return m_path; }

    // An id for a style (the same id for the same style); -1 is the default look.
    int style(const XlsxStyle &style);
    const XlsxStyle &styleOf(int id) const;

    // `fit`: the text counts for fitting its column's width (cells written after the fitting,
    // like a title, and merged cells do not).
    void text(int row, int col, QStringView text, int style = -1, bool fit = true);
    void number(int row, int col, double value, int style = -1, bool fit = true);
    // A date-time shown by the style's number format (a date format when it has none).
    void dateTime(int row, int col, const DateTime &value, int style = -1, bool fit = true);
    // A cell with a look but no value (an empty bordered cell).
    void blank(int row, int col, int style);
    // Cells that are not the first of the range keep only their look; their values go.
    void merge(int firstRow, int firstCol, int lastRow, int lastCol, int style = -1);

    // The widest text written to the column so far (0 when none counted).
    double fittedWidth(int col) const;
    // Each column of the range that texts were fitted to gets their width, at most `cap`.
    void fitColumns(int firstCol, int lastCol, double cap);
    void setColumnWidth(int col, double width);
    // The column's cells without a value of their own show in this style.
    void setColumnStyle(int col, int style);
    void setRowHeight(int row, double points);

    // Writes the file. Throws with a message for the user; the workbook is gone either way.
    void close();

private:
    struct Impl;
    void flushMergesBefore(int row);
    void track(int row, int col, double width, bool fit);

    QString m_path;
    bool m_streaming;
    std::unique_ptr<Impl> d;
};

} // namespace vl
