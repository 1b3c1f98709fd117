#pragma once

// Prints a banded tree as it is shown: the title on top of every page, the band row and the
// caption row repeated on every page, then the nodes under expanded nodes with their indents,
// images and cell colours. Columns are scaled down together when they are wider than the page.

#include <QFont>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

class QPagedPaintDevice;
class QPrinter;

namespace vl {

class BandedTree;

struct TreePrintSettings {
    QSizeF paperMm{215.9, 279.4};
    QMarginsF marginsMm{25.4, 10.008, 25.4, 25.4}; // left, top, right, bottom
    double headerMm = 6.35;                        // above the title: the date of printing
    double footerMm = 6.35;                        // below the rows: the page number
    QString title;                                 // on top of every page; none when empty
    QString titleFamily = QStringLiteral("Times New Roman");
    int titlePixels = 19;
    bool bands = true;
    bool captions = true;
};

// Sets the printer's paper and margins from the settings.
void ApplyTreePageSettings(QPrinter *printer, const TreePrintSettings &settings);
// Paints the pages onto the printer (or any paged device laid out beforehand). Returns the number
// of pages.
int PrintBandedTree(const BandedTree &tree, QPagedPaintDevice *device, const TreePrintSettings &settings);

} // namespace vl
