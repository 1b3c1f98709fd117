/*
 * Paints a BandedTree onto a paged device, measuring everything in the tree's own 96-per-inch
 * pixels. PrintBandedTree reads the visible columns and nodes from the tree and scales the painter
 * so that the summed column widths fit the printable width. It then splits the nodes into pages
 * that each hold the same number of rows. Every page repeats the print date, the title, the band
 * row and the caption row, then draws its slice of rows with each cell's style taken from the
 * tree, and ends with a page number. ApplyTreePageSettings only sets paper and margins on a
 * printer; the painter reads the printable area from the device's viewport.
 */
#include "bandedtreeprint.h"

#include "bandedtree.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QIcon>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// Tree pixels per inch. All page geometry below is in this unit, and the device's DPI divided by
// it gives the base scale.
constexpr double kScreenDpi = 96;
constexpr int kIndent = 16; // per level, as the tree view indents
// Edge of the square drawn for a node's icon, in tree pixels.
constexpr int kIcon = 14;
// Inset of text inside a cell on each side, and the gap left after an icon.
constexpr int kPad = 3;

// Converts millimetres to tree pixels; e.g. 6.35 mm / 25.4 * 96 = 24 pixels.
double mmToPixels(double mm)
{
    return mm / 25.4 * kScreenDpi;
}

// The page in the tree's pixels (96 per inch), scaled to fit its columns.
struct PageGeometry {
    double scale = 1; // device pixels per tree pixel
    // Page size, the heights of the fixed strips and the height of one data row, all in tree
    // pixels. The title, band and caption heights are 0 when that strip is not printed.
    double width = 0, height = 0;
    double header = 0, footer = 0, title = 0, band = 0, caption = 0, row = 0;
    // Kept at least 1, so every page takes some nodes.
    int rowsPerPage = 1;
};

} // namespace

// The orientation is always portrait; the paper size and the margins come from the settings, in
// millimetres.
void ApplyTreePageSettings(QPrinter *printer, const TreePrintSettings &s)
{
    printer->setPageLayout(QPageLayout(QPageSize(s.paperMm, QPageSize::Millimeter), QPageLayout::Portrait, s.marginsMm,
                                       QPageLayout::Millimeter));
}

// Returns 0 without painting when the painter cannot open the device. Otherwise it returns the
// number of pages drawn, which is at least 1 even for a tree with no nodes.
int PrintBandedTree(const BandedTree &tree, QPagedPaintDevice *device, const TreePrintSettings &s)
{
    const QList<int> columns = tree.visibleColumns();
    const QList<QModelIndex> nodes = tree.visibleNodes();
    QAbstractItemModel *model = tree.view()->model();

    // Column widths: as on screen, the first one with room for the deepest indent shown.
    int deepest = 0;
    for (const QModelIndex &n : nodes)
        deepest = std::max(deepest, tree.level(n));
    QList<int> widths;
    for (int c : columns)
        widths << std::max(tree.column(c).width(), 20);
    // total is the width of the whole table, which the page must hold.
    double total = 0;
    for (int w : std::as_const(widths))
        total += w;

    QPainter p(device);
    if (!p.isActive())
        return 0;
    const QRect paint = p.viewport(); // the printable area in device pixels
    const double deviceDpi = device->logicalDpiX();
    PageGeometry g;
    // The base scale keeps 96 tree pixels per inch; e.g. a 600-dpi device gives 6.25 device pixels
    // per tree pixel.
    g.scale = deviceDpi / kScreenDpi;
    g.width = paint.width() / g.scale;
    // The painter is shrunk further when the columns are wider than the page. E.g. with a page 700
    // tree pixels wide and 1000 pixels of columns, the scale is multiplied by 0.7 and the columns
    // fill exactly the width. Tables narrower than the page are never enlarged, and the total > 0
    // test keeps the division defined.
    if (total > g.width && total > 0)
        g.scale *= g.width / total;
    // Width and height are taken again in the final units, so g.width equals total whenever the
    // shrink applied.
    g.width = paint.width() / g.scale;
    g.height = paint.height() / g.scale;
    // From here on, every coordinate is in tree pixels.
    p.scale(g.scale, g.scale);

    QFont cellFont = tree.font();
    // Fixed pixel sizes, so the print does not depend on the size of the tree's on-screen font.
    cellFont.setPixelSize(12);
    QFont boldFont = cellFont;
    boldFont.setBold(true);
    QFont titleFont(s.titleFamily);
    titleFont.setPixelSize(s.titlePixels);
    titleFont.setBold(true);
    QFont smallFont = cellFont;
    smallFont.setPixelSize(10);

    // The font is measured against the device the text is painted on.
    const QFontMetrics cellMetrics(cellFont, device);
    g.header = mmToPixels(s.headerMm);
    g.footer = mmToPixels(s.footerMm);
    // 1.6 times the title's pixel size leaves room around the title line. An empty title reserves
    // no strip at all.
    g.title = s.title.isEmpty() ? 0 : s.titlePixels * 1.6;
    // A row is at least 16 tree pixels high, with 4 pixels over the text height.
    g.row = std::max(16, cellMetrics.height() + 4);
    g.band = s.bands ? g.row + 2 : 0;
    g.caption = s.captions ? g.row + 2 : 0;
    // The height left for data rows once the date strip, the footer, the title, the band row and
    // the caption row are taken.
    const double body = g.height - g.header - g.footer - g.title - g.band - g.caption;
    // Whole rows only; e.g. a body of 850 pixels with rows of 20 pixels fits 42 rows. The result
    // is at least one row, even when the strips fill the page.
    g.rowsPerPage = std::max(1, int(std::floor(body / g.row)));
    // Ceiling division: 85 nodes at 42 per page give 3 pages. An empty tree still gets one page
    // with its headers.
    const int pages = std::max<int>(1, int((nodes.size() + g.rowsPerPage - 1) / g.rowsPerPage));

    // The left edge of each printed column is the running sum of the widths before it.
    QList<double> lefts;
    double x = 0;
    for (int w : std::as_const(widths)) {
        lefts << x;
        x += w;
    }
    // One timestamp, taken once and printed on every page.
    const QString printed = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    const QColor lines(160, 160, 160);
    const QColor headerFill(230, 230, 230);

    for (int page = 0; page < pages; ++page) {
        // The painter begins the first page itself; each later page needs newPage.
        if (page > 0)
            device->newPage();
        double y = 0;
        p.setFont(smallFont);
        p.setPen(Qt::black);
        // The print date, right-aligned in the header strip at the top.
        p.drawText(QRectF(0, 0, g.width, g.header), Qt::AlignRight | Qt::AlignVCenter, printed);
        y += g.header;
        if (!s.title.isEmpty()) {
            p.setFont(titleFont);
            p.drawText(QRectF(0, y, g.width, g.title), Qt::AlignCenter, s.title);
            y += g.title;
        }
        // The band row over the caption row, grey and bordered.
        p.setFont(boldFont);
        if (s.bands) {
            // A band spans from the left edge of the first of its visible columns, in print order,
            // to the right edge of the last one. A band with no visible column is skipped.
            for (int b = 0; b < tree.bandCount(); ++b) {
                double left = -1, right = -1;
                for (int i = 0; i < columns.size(); ++i) {
                    if (tree.column(columns[i]).band() != b)
                        continue;
                    if (left < 0)
                        left = lefts[i];
                    right = lefts[i] + widths[i];
                }
                if (left < 0)
                    continue;
                const QRectF r(left, y, right - left, g.band);
                p.fillRect(r, headerFill);
                p.setPen(lines);
                p.drawRect(r);
                p.setPen(Qt::black);
                p.drawText(r, Qt::AlignCenter, tree.band(b).caption);
            }
            y += g.band;
        }
        if (s.captions) {
            for (int i = 0; i < columns.size(); ++i) {
                const QRectF r(lefts[i], y, widths[i], g.caption);
                p.fillRect(r, headerFill);
                p.setPen(lines);
                p.drawRect(r);
                p.setPen(Qt::black);
                // Captions are centred, inset by kPad on both sides and kept on one line.
                p.drawText(r.adjusted(kPad, 0, -kPad, 0), Qt::AlignCenter | Qt::TextSingleLine,
                           tree.column(columns[i]).caption());
            }
            y += g.caption;
        }
        // The rows of this page.
        const qsizetype first = qsizetype(page) * g.rowsPerPage;
        const qsizetype last = std::min<qsizetype>(nodes.size(), first + g.rowsPerPage);
        for (qsizetype n = first; n < last; ++n) {
            const QModelIndex node = nodes[n];
            for (int i = 0; i < columns.size(); ++i) {
                // The tree supplies each cell's text, colours, font flags and alignment.
                const GridCellStyle st = tree.cellStyle(node, columns[i]);
                const QRectF r(lefts[i], y, widths[i], g.row);
                // A cell without a background of its own is left unfilled.
                if (st.background.isValid())
                    p.fillRect(r, st.background);
                p.setPen(lines);
                p.drawRect(r);
                QRectF text = r.adjusted(kPad, 0, -kPad, 0);
                // Only the first printed column carries the tree's indent and the node's icon.
                if (i == 0) {
                    // The indent grows with the level; e.g. a node at level 2 starts its text 32
                    // pixels further right.
                    text.setLeft(text.left() + tree.level(node) * kIndent);
                    const QIcon icon = model->data(node.siblingAtColumn(columns[i]), Qt::DecorationRole).value<QIcon>();
                    if (!icon.isNull()) {
                        const QRectF ir(text.left(), y + (g.row - kIcon) / 2, kIcon, kIcon);
                        // The pixmap is rendered at twice the square's size and drawn scaled down
                        // into the square.
                        p.drawPixmap(ir.toRect(), icon.pixmap(kIcon * 2, kIcon * 2));
                        text.setLeft(text.left() + kIcon + kPad);
                    }
                }
                QFont f = st.bold ? boldFont : cellFont;
                f.setItalic(st.italic);
                f.setStrikeOut(st.strikeOut);
                p.setFont(f);
                p.setPen(st.textColor.isValid() ? st.textColor : QColor(Qt::black));
                // Clipping to the cell keeps long text out of the neighbouring cell. It is
                // switched off again afterwards, so the footer and the later pages are not
                // clipped.
                p.setClipRect(r);
                // The cell's own horizontal alignment, always vertically centred and on one line.
                p.drawText(text, int(st.alignment | Qt::AlignVCenter) | Qt::TextSingleLine, st.text);
                p.setClipping(false);
            }
            y += g.row;
        }
        p.setFont(smallFont);
        p.setPen(Qt::black);
        // The page number and the page count, centred in the footer strip at the bottom of the
        // page area.
        p.drawText(QRectF(0, g.height - g.footer, g.width, g.footer), Qt::AlignCenter,
                   QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages));
    }
    return pages;
}

} // namespace vl
