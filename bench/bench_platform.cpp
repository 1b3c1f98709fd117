// Platform benchmark: archive-shaped rows read from SQLite by an embedded server, sent over
// loopback and decoded into the client dataset; dataset sort, filters, locate; memory. Every
// figure is printed with its target and ratio, measured side by side in one run.
//
//     bench_platform [ROWS] [--repeat N] [--open-only]   (defaults: 200000 rows, best of 3)
//
// --open-only times nothing but the open, for running under a profiler.
#include "archive_shape.h"
#include "benchfigures.h"
#include "benchserver.h"
#include "benchutil.h"

#include "cbor.h"
#include "dataset.h"
#include "db.h"
#include "registry.h"
#include "session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace vl;
using namespace vl::bench;

namespace {

// Prepares the archive select. An error prints SQLite's message and exits with 1.
sqlite3_stmt *prepareSelect(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, archiveSelectSql().toUtf8(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    return st;
}

// What rows of QVariant cells (QVariantList per row) take on the heap, from a sample of rows
// scaled to the whole; only for comparison with the dataset's own records.
qint64 variantRowsBytes(sqlite3 *db, const QList<FieldDesc> &fields, qint64 sampleRows, qint64 allRows)
{
    // Reads up to sampleRows rows into lists of QVariant and measures heap growth while they are
    // alive. It scales the result by allRows / rows read. For example, 30 MB for 20,000 rows with
    // allRows 200,000 gives 300 MB. No rows gives 0.
    const int nf = int(fields.size());
    sqlite3_stmt *st = prepareSelect(db);
    const long long before = heapInUse();
    QList<QVariantList> rows;
    rows.reserve(sampleRows);
    while (rows.size() < sampleRows && sqlite3_step(st) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(nf);
        for (int c = 0; c < nf; ++c) {
            // A NULL cell becomes an invalid QVariant, whatever the field's type.
            if (sqlite3_column_type(st, c) == SQLITE_NULL) {
                row << QVariant();
                continue;
            }
            switch (fields[c].type) {
            case FieldType::Boolean: row << QVariant(sqlite3_column_int(st, c) != 0); break;
            case FieldType::Float: row << QVariant(sqlite3_column_double(st, c)); break;
            case FieldType::DateTime:
                // Stored as milliseconds since the epoch, read as UTC.
                row << QVariant(QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(st, c), Qt::UTC));
                break;
            case FieldType::String:
                row << QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                  sqlite3_column_bytes(st, c)));
                break;
            // Every other type is read as a 64-bit integer.
            default: row << QVariant(qlonglong(sqlite3_column_int64(st, c)));
            }
        }
        rows << std::move(row);
    }
    sqlite3_finalize(st);
    // Measured while `rows` still holds the sample.
    const qint64 used = heapInUse() - before;
    return rows.isEmpty() ? 0 : used * allRows / rows.size();
}

// The server's half of an open without frames and network: its database connection, the query,
// and each cell written with the streaming fast path into slices of about 1 MiB.
Timing serverEncode(const QString &path, const QList<FieldDesc> &fields, int repeat, qint64 *bytes)
{
    // The connection is opened once, outside the timing. Each measured run queries afresh and
    // writes an array header and the cells for every row.
    auto db = server::Db::open(QStringLiteral("sqlite:") + path);
    const int nf = int(fields.size());
    std::vector<FieldType> types;
    for (const FieldDesc &f : fields)
        types.push_back(f.type);
    QByteArray slice;
    // Leaves room above the 1 MiB flush mark for the row that crosses it.
    slice.reserve(1024 * 1024 + 64 * 1024);
    return best(repeat, [&] {
        *bytes = 0;
        // `bytes` counts only the current run, because it is reset at the start of each run.
        auto rows = db->query(archiveSelectSql());
        CborWriter w(slice);
        while (rows->next()) {
            w.writeArrayHeader(quint64(nf));
            rows->writeCells(types.data(), nf, w);
            // Once the slice reaches 1 MiB, its size is added to `bytes` and it is emptied. The
            // last partial slice is added after the loop.
            if (slice.size() >= 1024 * 1024) {
                *bytes += slice.size();
                slice.resize(0);
            }
        }
        *bytes += slice.size();
        slice.resize(0);
    });
}

server::ProviderDef archiveProvider()
{
    // A provider that declares the archive fields, streams the select from the session's database
    // and sets @RETURN_VALUE to 0.
    server::ProviderDef p;
    p.name = QStringLiteral("dsBenchArchive");
    p.open = [](server::Session &s, const NamedValues &, server::ProviderOutput &out) {
        out.begin(archiveFields());
        out.streamQuery(s.db(), archiveSelectSql());
        out.setOutParam(QStringLiteral("@RETURN_VALUE"), 0);
    };
    return p;
}

// How SQLite runs the archive's select (an index scan, no sort of the result).
void printPlan(sqlite3 *db)
{
    // Prints column 3 of each plan row. If the prepare fails, st stays null, the loop does not
    // run, and finalizing null does nothing.
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, (QStringLiteral("EXPLAIN QUERY PLAN ") + archiveSelectSql()).toUtf8(), -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        std::printf("query plan: %s\n", reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rows = 200000;
    int repeat = 3;
    bool openOnly = false;
    for (int i = 1; i < argc; ++i) {
        // --repeat needs a value. Any number of at least 1000 sets the row count. Anything else
        // prints usage and exits with 2, including a lone trailing "--repeat".
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--open-only") == 0)
            openOnly = true;
        else if (std::atoi(argv[i]) >= 1000) // fewer rows would leave the filters nothing to tell apart
            rows = std::atoi(argv[i]);
        else {
            std::fprintf(stderr, "usage: bench_platform [ROWS >= 1000] [--repeat N] [--open-only]\n");
            return 2;
        }
    }

    printMachine();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    sqlite3 *db = nullptr;
    // Without the connection mutex, as the server opens its connections: otherwise every column
    // call of the yardstick would lock and unlock one.
    sqlite3_open_v2(path.toUtf8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Stopwatch sw;
    // Fills the new database with `rows` archive rows.
    generateArchive(db, rows);
    const QList<FieldDesc> fields = archiveFields();
    std::printf("generated %d archive rows (%lld fields) in %.2f s; best of %d runs per figure\n", rows,
                qint64(fields.size()), sw.seconds(), repeat);
    // Flushed so that this line appears before the long measurements start.
    std::fflush(stdout);

    printPlan(db);
    Bare bare;
    // Under --open-only, bare keeps its default values and only the open is timed.
    if (!openOnly) {
        sqlite3_stmt *st = prepareSelect(db);
        bare = bareFigures(st, fields, repeat);
        sqlite3_finalize(st);
    }
    // The sample is min(rows, 20,000) rows, scaled to the rows of the bare read. It is 0 under
    // --open-only.
    const qint64 variantBytes = openOnly ? 0 : variantRowsBytes(db, fields, std::min<qint64>(rows, 20000), bare.rows);
    // The raw handle is closed before the server opens the file.
    sqlite3_close(db);

    qint64 serverBytes = 0;
    // Under --open-only, this Timing keeps its 1e99 defaults.
    const Timing serverSide = openOnly ? Timing{} : serverEncode(path, fields, repeat, &serverBytes);

    // The server's registry gains the dsBenchArchive provider.
    EmbeddedServer srv(path, [](server::Registry &r) { r.addProvider(archiveProvider()); });
    auto conn = srv.connect();

    // ---- open: server read and stream, loopback, client decode into the dataset ----
    ClientDataSet ds;
    ds.setConnection(conn.get());
    ds.setProviderName(QStringLiteral("dsBenchArchive"));
    long long heapDelta = 0;
    // heapDelta keeps the last run's growth. `between` closes the dataset, so each open starts
    // empty.
    const Timing open = best(
        repeat,
        [&] {
            const long long before = heapInUse();
            ds.open();
            heapDelta = heapInUse() - before;
        },
        [&] { ds.close(); });
    if (ds.recordCount() != rows) {
        std::fprintf(stderr, "dataset has %d rows, expected %d\n", ds.recordCount(), rows);
        return 1;
    }
    if (openOnly) {
        std::printf("open: %.3f s wall, %.3f s cpu\n", open.wall, open.cpu);
        return 0;
    }

    // ---- locate near the end, in the natural order ----
    int nearEnd = std::max(0, rows - 10);
    // Starts 10 rows before the end and steps back past rows with a null or empty WareName, so the
    // text locate has a name. For example, 200,000 rows start at 199,990.
    while (nearEnd > 0 && ds.valueAt(nearEnd, ds.fieldIndex(u"WareName")).isNullOrEmpty())
        --nearEnd;
    const Value operId = ds.valueAt(nearEnd, ds.fieldIndex(u"id_LC_Oper"));
    const Value ware = ds.valueAt(nearEnd, ds.fieldIndex(u"WareName"));
    bool found = false;
    // `between` moves to the first row, so each locate searches from the top.
    const Timing locateInt = best(
        repeat, [&] { found = ds.locate(QStringLiteral("id_LC_Oper"), operId); }, [&] { ds.first(); });
    // A match may sit up to three rows before nearEnd and still passes. Anything earlier, or no
    // match, exits with 1.
    if (!found || ds.currentRow() < nearEnd - 3) {
        std::fprintf(stderr, "locate of id_LC_Oper went wrong\n");
        return 1;
    }
    const Timing locateText = best(
        repeat,
        [&] {
            // The name is upper-cased, so a match depends on the case-insensitive option.
            found = ds.locate(QStringLiteral("WareName;id_LC_Oper"), {Value(ware.toString().toUpper()), operId},
                              LocateOption::CaseInsensitive);
        },
        [&] { ds.first(); });
    if (!found || ds.currentRow() < nearEnd - 3) {
        std::fprintf(stderr, "locate of WareName;id_LC_Oper went wrong\n");
        return 1;
    }

    // ---- sort by a text column, case-insensitive ----
    ds.addIndex(QStringLiteral("byWare"), QStringLiteral("WareName"), IndexOption::CaseInsensitive);
    // Clearing the index name between runs makes each run sort again.
    const Timing sort = best(
        repeat, [&] { ds.setIndexName(QStringLiteral("byWare")); }, [&] { ds.setIndexName(QString()); });

    // ---- filters on the sorted dataset, as the grid's filter panel writes them ----
    ds.setFilterCaseInsensitive(true);
    // Both filters below run on the dataset sorted by byWare.
    const QString likeFilter =
        QStringLiteral("1=1 and (WareName LIKE '%ТРУБА%' OR WareName='ТРУБА' OR UPPER(WareName) LIKE '%ТРУБА%' "
                       "OR UPPER(WareName)='ТРУБА')");
    const QString kindFilter = QStringLiteral("(1=1) AND (OperVid<>201) AND (CheckDate IS NOT NULL OR OperVid=201)");
    int likeRows = 0, kindRows = 0;
    // `between` switches the filter off and clears its text, so each run applies it from scratch.
    const Timing like = best(
        repeat,
        [&] {
            ds.setFilterText(likeFilter);
            ds.setFiltered(true);
            likeRows = ds.recordCount();
        },
        [&] {
            ds.setFiltered(false);
            ds.setFilterText(QString());
        });
    // `between` applies the filter again, so each run clears an active filter.
    const Timing clearLike = best(
        repeat, [&] { ds.setFiltered(false); },
        [&] {
            ds.setFilterText(likeFilter);
            ds.setFiltered(true);
        });
    const Timing kind = best(
        repeat,
        [&] {
            ds.setFilterText(kindFilter);
            ds.setFiltered(true);
            kindRows = ds.recordCount();
        },
        [&] {
            ds.setFiltered(false);
            ds.setFilterText(QString());
        });
    const Timing clearKind = best(
        repeat, [&] { ds.setFiltered(false); },
        [&] {
            ds.setFilterText(kindFilter);
            ds.setFiltered(true);
        });
    // After clearKind no filter is active, so all rows must show. Each filter must keep some rows
    // but not all of them.
    if (ds.recordCount() != rows || likeRows <= 0 || likeRows >= rows || kindRows <= 0 || kindRows >= rows) {
        std::fprintf(stderr, "filters went wrong: %d and %d rows of %d\n", likeRows, kindRows, rows);
        return 1;
    }

    // ---- the table ----
    const double yard = bare.read.wall + bare.decode.wall;
    const double yardCpu = bare.read.cpu + bare.decode.cpu;
    // A shorter name for underSeconds, for the rows with absolute limits.
    const auto absolute = underSeconds;
    QList<Row> table;
    table << info(QStringLiteral("bare SQLite C API read"), bare.read);
    table << info(QStringLiteral("bare CBOR encode (%1 MB)").arg(bare.cborBytes / 1e6, 0, 'f', 1), bare.encode);
    table << info(QStringLiteral("bare CBOR decode to values"), bare.decode);
    table << info(QStringLiteral("yardstick: bare read + bare decode"), {yard, yardCpu});
    table << info(QStringLiteral("server read + encode, no network (%1 MB)").arg(serverBytes / 1e6, 0, 'f', 1),
                  serverSide);
    table << Row{QStringLiteral("open: server → loopback → client dataset"),
                 open,
                 QStringLiteral("<= 1.5x yardstick"),
                 open.wall / yard,
                 open.cpu / yardCpu,
                 open.wall <= 1.5 * yard};
    table << absolute(QStringLiteral("sort by WareName, CI"), sort, 0.3);
    table << absolute(QStringLiteral("LIKE filter on WareName, CI (%1 rows)").arg(likeRows), like, 0.2);
    table << absolute(QStringLiteral("clear that filter (sorted)"), clearLike, 0.2);
    // The kind filter is reported without a target.
    table << info(QStringLiteral("kind/visa filter (%1 rows)").arg(kindRows), kind);
    table << absolute(QStringLiteral("clear that filter (sorted)"), clearKind, 0.2);
    table << absolute(QStringLiteral("locate id_LC_Oper near the end"), locateInt, 0.05);
    table << absolute(QStringLiteral("locate WareName;id_LC_Oper near the end, CI"), locateText, 0.05);
    printTable(table);

    // Heap growth of the open divided by the CBOR size of the rows. For example, 60 MB over 40 MB
    // gives 1.50x, which meets the 2x target.
    const double memRatio = double(heapDelta) / double(bare.cborBytes);
    std::printf("\n%-52s %10s %-22s %7s  %s\n", "memory", "MB", "target", "ratio", "met");
    std::printf("%-52s %10.1f %-22s %7s\n", "CBOR size of the rows", bare.cborBytes / 1e6, "", "");
    std::printf("%-52s %10.1f %-22s %6.2fx  %s\n", "loaded dataset (heap in use after open - before)", heapDelta / 1e6,
                "<= 2x CBOR size", memRatio, memRatio <= 2.0 ? "yes" : "NO");
    std::printf("%-52s %10.1f\n", "  of which row records (storageBytes)", ds.storageBytes() / 1e6);
    std::printf("%-52s %10.1f %-22s %6.2fx\n", "rows of QVariant cells, for comparison (sampled)", variantBytes / 1e6,
                "", double(variantBytes) / double(bare.cborBytes));
    // Reads bare.sink, which prints a single space or nothing.
    std::fprintf(stderr, "%s", bare.sink == 42 ? " " : "");
    return 0;
}
