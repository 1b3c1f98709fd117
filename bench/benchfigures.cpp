/*
 * Measures the yardstick figures and prints the table of them. best() times repeated runs,
 * bareFigures() calls it three times on one prepared statement, and info() and underSeconds()
 * build the rows that printTable() writes. bareFigures first steps the statement to count rows,
 * then steps it again to copy every cell into cells and texts, and times encoding only over that
 * copy. The CBOR buffer the encode fills is the one the decode pass reads. The statement is reset
 * after each pass, so the same bindings serve every run.
 */
#include "benchfigures.h"

#include "benchutil.h"

#include "cbor.h"
#include "value.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vl::bench {

Timing best(int repeat, const std::function<void()> &measured, const std::function<void()> &between)
{
    // Starts at a huge value so the first run always replaces it; wall and cpu minima are taken
    // independently, so the two figures may come from different runs.
    Timing b{1e99, 1e99};
    for (int i = 0; i < repeat; ++i) {
        // between runs before either clock starts, so its cost is never counted.
        if (between)
            between();
        CpuClock cpu;
        Stopwatch sw;
        measured();
        b.wall = std::min(b.wall, sw.seconds());
        b.cpu = std::min(b.cpu, cpu.seconds());
    }
    return b;
}

Bare bareFigures(sqlite3_stmt *st, const QList<FieldDesc> &fields, int repeat)
{
    Bare f;
    const int nf = int(fields.size());
    f.read = best(repeat, [&] {
        // Reset on each run so rows holds the count of one pass, which later sizes the copy and
        // the outer CBOR array.
        f.rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < nf; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: f.sink += sqlite3_column_int64(st, c); break;
                case SQLITE_FLOAT: f.sink += qint64(sqlite3_column_double(st, c)); break;
                // Adds the byte length plus one when a text pointer comes back, so the text itself
                // is fetched and not only its size.
                case SQLITE_TEXT: f.sink += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0); break;
                default: break;
                }
            }
            ++f.rows;
        }
        // Reset without finalising so the next run, and the copy below, step the same rows again.
        sqlite3_reset(st);
    });

    QByteArray buf;
    QList<QByteArray> texts;
    std::vector<std::pair<int, double>> cells; // SQLite type and number; texts by index
    cells.reserve(size_t(f.rows) * size_t(nf));
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < nf; ++c) {
            const int t = sqlite3_column_type(st, c);
            if (t == SQLITE_TEXT) {
                texts << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                    sqlite3_column_bytes(st, c));
                // For text the number is the index into texts, e.g. the third text seen stores
                // 2.0.
                cells.push_back({t, double(texts.size() - 1)});
            } else if (t == SQLITE_INTEGER) {
                cells.push_back({t, double(sqlite3_column_int64(st, c))});
            } else {
                // Other storage types keep 0; a NULL is written as CBOR null from its type,
                // anything else falls to the field type below.
                cells.push_back({t, t == SQLITE_FLOAT ? sqlite3_column_double(st, c) : 0.0});
            }
        }
    }
    sqlite3_reset(st);
    f.encode = best(repeat, [&] {
        // Emptied on each run so the buffer holds exactly one encoding.
        buf.resize(0);
        CborWriter w(buf);
        w.writeArrayHeader(quint64(f.rows));
        size_t k = 0;
        for (qint64 r = 0; r < f.rows; ++r) {
            w.writeArrayHeader(quint64(nf));
            for (int c = 0; c < nf; ++c, ++k) {
                // k walks cells in the same row-major order they were copied, one step per column.
                const auto &[t, num] = cells[k];
                if (t == SQLITE_NULL) {
                    w.writeNull();
                    continue;
                }
                // The form comes from fields[c], not from SQLite's storage type, e.g. an INTEGER 1
                // in a Boolean field becomes CBOR true.
                switch (fields[c].type) {
                case FieldType::Boolean: w.writeBool(num != 0); break;
                case FieldType::Float:
                case FieldType::Currency:
                case FieldType::Bcd: w.writeDouble(num); break;
                case FieldType::Date:
                case FieldType::Time:
                case FieldType::DateTime: {
                    // Tag 0 marks a standard date-time string; the text is built from the stored
                    // integer and always has kIsoLength bytes.
                    w.writeTag(0);
                    char iso[DateTime::kIsoLength];
                    DateTime{qint64(num)}.writeIso(iso);
                    w.writeTextUtf8(iso, DateTime::kIsoLength);
                    break;
                }
                case FieldType::String:
                case FieldType::Memo: {
                    // num holds the texts index set during the copy.
                    const QByteArray &s = texts[qsizetype(num)];
                    w.writeTextUtf8(s.constData(), s.size());
                    break;
                }
                // Remaining types, integers included, go out as CBOR integers, so a float stored
                // there is truncated.
                default: w.writeInt(qint64(num));
                }
            }
        }
    });
    // Size of the last encode; every run writes the same bytes.
    f.cborBytes = buf.size();

    f.decode = best(repeat, [&] {
        CborReader r(buf);
        // Reads the outer array of rows, then each row's cells; sink counts non-null values so the
        // decode is not optimised away.
        const qint64 n = r.readArrayHeader();
        for (qint64 i = 0; i < n; ++i) {
            const qint64 m = r.readArrayHeader();
            for (qint64 c = 0; c < m; ++c)
                f.sink += readValue(r).isNull() ? 0 : 1;
        }
    });
    return f;
}

Row info(const QString &name, Timing t)
{
    // No target: ratios are zero and met false, so printTable prints only the two times.
    return Row{name, t, QString(), 0, 0, false};
}

Row underSeconds(const QString &name, Timing t, double limit)
{
    // Ratios are time over the limit, e.g. 0.3 s wall under a 0.5 s limit gives 0.60x and met; met
    // looks only at wall time.
    return Row{name, t, QStringLiteral("< %1 s").arg(limit), t.wall / limit, t.cpu / limit, t.wall < limit};
}

void printTable(const QList<Row> &rows)
{
    std::printf("\n%-52s %9s %9s %-20s %7s %7s  %s\n", "figure", "wall s", "cpu s", "target", "ratio", "cpu", "met");
    for (const Row &r : rows) {
        const QByteArray name = r.name.toUtf8();
        const QByteArray target = r.target.toUtf8();
        // printf pads by bytes; pad by characters so that Cyrillic and arrows line up.
        const int pad = std::max(52 - int(r.name.size()), 0);
        // Same character-based padding for the 20-wide target column.
        const int targetPad = std::max(20 - int(r.target.size()), 0);
        std::printf("%s%*s %9.3f %9.3f", name.constData(), pad, "", r.t.wall, r.t.cpu);
        // Figures without a target end the line after the times.
        if (r.target.isEmpty())
            std::printf("\n");
        else
            std::printf(" %s%*s %6.2fx %6.2fx  %s\n", target.constData(), targetPad, "", r.ratio, r.cpuRatio,
                        r.met ? "yes" : "NO");
    }
}

} // namespace vl::bench
