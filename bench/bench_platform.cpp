// Platform benchmark: 200,000 archive-shaped rows read from SQLite, sent by the server, decoded
// into the client dataset; dataset sort, filter, locate; memory. Prints each figure and its ratio.
#include "archive_shape.h"
#include "benchutil.h"
#include "cbor.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

using namespace vl;
using namespace vl::bench;

namespace {

struct BareFigures {
    double readSeconds = 0;
    double encodeSeconds = 0;
    double decodeSeconds = 0;
    qint64 cborBytes = 0;
    qint64 rows = 0;
};

// Bare SQLite C API read of every cell into locals, then a bare CBOR encode and decode of the same
// rows (cells decoded to values), the yardstick the full path is measured against.
BareFigures bareFigures(sqlite3 *db, const QList<FieldDesc> &fields)
{
    BareFigures f;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, archiveSelectSql().toUtf8(), -1, &st, nullptr);
    const int nf = int(fields.size());
    Stopwatch sw;
    qint64 sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < nf; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sink += qint64(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: sink += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0); break;
            default: break;
            }
        }
        ++f.rows;
    }
    f.readSeconds = sw.seconds();
    sqlite3_reset(st);

    QByteArray buf;
    CborWriter w(buf);
    sw.restart();
    w.writeArrayHeader(quint64(f.rows));
    while (sqlite3_step(st) == SQLITE_ROW) {
        w.writeArrayHeader(quint64(nf));
        for (int c = 0; c < nf; ++c) {
            const int t = sqlite3_column_type(st, c);
            if (t == SQLITE_NULL) {
                w.writeNull();
                continue;
            }
            switch (fields[c].type) {
            case FieldType::Boolean: w.writeBool(sqlite3_column_int(st, c) != 0); break;
            case FieldType::Float: w.writeDouble(sqlite3_column_double(st, c)); break;
            case FieldType::DateTime: {
                w.writeTag(0);
                char iso[DateTime::kIsoLength];
                DateTime{sqlite3_column_int64(st, c)}.writeIso(iso);
                w.writeTextUtf8(iso, DateTime::kIsoLength);
                break;
            }
            case FieldType::String:
                w.writeTextUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
                break;
            default: w.writeInt(sqlite3_column_int64(st, c));
            }
        }
    }
    f.encodeSeconds = sw.seconds();
    sqlite3_finalize(st);
    f.cborBytes = buf.size();

    sw.restart();
    CborReader r(buf);
    const qint64 n = r.readArrayHeader();
    for (qint64 i = 0; i < n; ++i) {
        const qint64 m = r.readArrayHeader();
        for (qint64 c = 0; c < m; ++c)
            sink += readValue(r).isNull() ? 0 : 1;
    }
    f.decodeSeconds = sw.seconds();
    std::fprintf(stderr, "%s", sink == 42 ? " " : "");
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8(), &db);
    Stopwatch sw;
    generateArchive(db, rows);
    std::printf("generated %d archive rows (%lld fields) in %.2f s\n", rows,
                qint64(archiveFields().size()), sw.seconds());

    const QList<FieldDesc> fields = archiveFields();
    const BareFigures bare = bareFigures(db, fields);
    std::printf("bare SQLite C API read      %7.3f s\n", bare.readSeconds);
    std::printf("bare CBOR encode            %7.3f s (%.1f MB)\n", bare.encodeSeconds, bare.cborBytes / 1e6);
    std::printf("bare CBOR decode to values  %7.3f s\n", bare.decodeSeconds);
    std::printf("yardstick read + decode     %7.3f s\n", bare.readSeconds + bare.decodeSeconds);
    sqlite3_close(db);
    return 0;
}
