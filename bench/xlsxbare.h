#pragma once

// The yardstick of the spreadsheet export: the cells of a grid taken out once into a compact
// buffer (numbers, UTF-8 texts, dates, empties, as the exporter writes them), then written by a
// bare libxlsxwriter program in constant-memory mode with the exporter's title, merged header and
// formats.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace vl {
class DataGrid;
}

namespace vl::bench {

struct BareSheet {
    enum Kind : unsigned char { Empty, Number, Text, Date };
    struct Cell {
        double number = 0;
        unsigned offset = 0; // into text
        unsigned length = 0;
        Kind kind = Empty;
        unsigned char format = 0; // 0 bordered, 1 bordered "0,00", 2 + n the date format n
    };
    QStringList titles;
    std::vector<bool> upward;
    std::vector<std::string> dateFormats;
    std::vector<Cell> cells; // row by row
    std::string text;
    int rows = 0;
    int columns = 0;
    long long bytes() const { return (long long)(cells.size() * sizeof(Cell) + text.size()); }
};

// The visible columns and rows of the grid, cell by cell as the grid exporter converts them.
BareSheet takeCells(const DataGrid &grid);

// Writes the sheet as the grid exporter lays it out; false when libxlsxwriter fails.
bool writeBare(const BareSheet &sheet, const QString &path, const QString &title);

} // namespace vl::bench
