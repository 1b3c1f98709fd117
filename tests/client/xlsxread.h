#pragma once

// Reads a written workbook back with a reader none of us wrote (openpyxl, run by /usr/bin/python3)
// and holds what it found: cell values and looks, merges, column widths and row heights.

#include "gridtools/excelshell.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTemporaryDir>

namespace vl::test {

struct SheetCell {
    QJsonValue value; // a number, a text, or an ISO date-time text; Null when empty
    QString type;     // openpyxl's: "n" number, "s" text, "d" date
    bool bold = false;
    double size = 0;
    QString hAlign, vAlign;
    int rotation = 0;
    bool wrap = false;
    QString border; // the left border's style ("thin"), empty when none
    QString fill;   // "FFRRGGBB" of a solid fill, empty when none
    QString format; // number format code
};

class SheetData {
public:
    // Fails the test (and gives an empty sheet) when the reader cannot open the file.
    static SheetData read(const QString &path);

    SheetCell cell(const QString &ref) const; // "B3"; an empty cell when absent
    QJsonValue value(const QString &ref) const { return cell(ref).value; }
    QStringList merges;                        // "B3:C3", sorted
    double width(const QString &column) const; // 0 when the column has no width of its own
    double height(int row) const;              // 0 when the row has no height of its own
    int maxRow = 0;
    int maxColumn = 0;

private:
    QJsonObject m_cells, m_widths, m_heights;
};

// A shell that writes into a temporary folder and records the workbooks it was asked to open.
class RecordingShell : public ExcelShell {
public:
    RecordingShell() : m_scope(*this) {}
    QString workbookFolder() override { return folder; }
    bool hasSpreadsheetApp() override { return hasApp; }
    bool openWorkbook(const QString &path) override
    {
        opened << path;
        return opens;
    }

    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("excel"));
    bool hasApp = true;
    bool opens = true;
    QStringList opened;

private:
    ScopedExcelShell m_scope;
};

} // namespace vl::test
