#pragma once

// Timing of repeated runs, the printed table of figures, and the yardstick of an open: a bare
// SQLite C API read of a statement's rows and a bare CBOR encode and decode of the same rows.

#include "fielddef.h"

#include <QList>
#include <QString>

#include <functional>

struct sqlite3_stmt;

namespace vl::bench {

struct Timing {
    double wall = 0;
    double cpu = 0;
};

// Best of `repeat` runs of `measured`; `between` restores the state before each run and is not
// timed. The machine is shared, so the best run is the one least disturbed by others.
Timing best(int repeat, const std::function<void()> &measured, const std::function<void()> &between = {});

struct Bare {
    Timing read, encode, decode;
    qint64 cborBytes = 0;
    qint64 rows = 0;
    qint64 sink = 0; // keeps the reads from being optimised away
};

// Reads every cell of `st` (prepared and bound; reset, not finalised, after each pass), then
// encodes the rows as the server's row writer does for `fields` and decodes them to values.
// Encoding is timed on rows copied out of SQLite first, so no read is under it.
Bare bareFigures(sqlite3_stmt *st, const QList<FieldDesc> &fields, int repeat);

// A line of the table: a figure with an optional target. The ratio is the wall time over the
// target (or over the yardstick), cpuRatio the same for cpu times.
struct Row {
    QString name;
    Timing t;
    QString target; // as printed; empty for figures without a target
    double ratio = 0;
    double cpuRatio = 0;
    bool met = false;
};

Row info(const QString &name, Timing t);
// A figure under an absolute limit in seconds.
Row underSeconds(const QString &name, Timing t, double limit);

void printTable(const QList<Row> &rows);

} // namespace vl::bench
