// Archive benchmark: a year of operations of one business from the operations generator, loaded
// by the archive frame through "dsLcList" of an embedded server on loopback (offscreen); sorts by
// title click, the kind and visa filter menus, the column filter panel as a goods name is typed,
// the export of the whole year to a workbook, memory. Every figure is printed with its target,
// measured side by side with its yardstick in one run: the bare read and decode of the same rows
// for the open, a bare libxlsxwriter program writing the same cells for the export.
//
//     bench_archive [--operations N] [--repeat N] [--open-only] [--no-export]
//                   (defaults: 96000, best of 3)
//
// 96,000 operations give about 200,000 list rows: one row per goods line (one to three per
// operation) and a second side for transfers between own warehouses.
// --open-only times nothing but the open, for running under a profiler.
#include "benchfigures.h"
#include "benchserver.h"
#include "benchutil.h"

#include "common/serverlink.h"
#include "app/uDM.h"
#include "archive.h"
#include "archive/frArcLc.h"
#include "cbor.h"
#include "common/datagrid.h"
#include "common/dateedit.h"
#include "common/regstore.h"
#include "dataset.h"
#include "db.h"
#include "demo_operations.h"
#include "gridtools/excelshell.h"
#include "gridtools/foMyFuncEhExcel.h"
#include "gridtools/uEhGridFilter.h"
#include "common/uPrgForm.h"
#include "xlsxbare.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

using namespace vl;
using namespace vl::bench;

namespace {

// Every kind: the embedded server's administrator holds every right.
const QString kAllKinds = QStringLiteral("0, 1, 101, 201, 2, 102, 3, 4");

struct Period {
    DateTime from, to;
};

// The archive's list dataset alone: its parameters and the two fields computed in the client.
void setUpList(ClientDataSet &ds, Connection *conn, qint64 business, const Period &p)
{
    ds.setConnection(conn);
    ds.setProviderName(QStringLiteral("dsLcList"));
    ds.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Output);
    ds.setParamValue(QStringLiteral("@id_business"), business);
    ds.setParamValue(QStringLiteral("@DateFrom"), p.from);
    ds.setParamValue(QStringLiteral("@DateTo"), p.to);
    ds.setParamValue(QStringLiteral("@id_user"), 1);
    ds.addCalculatedField(QStringLiteral("id_MainS"), FieldType::String, 40);
    ds.addCalculatedField(QStringLiteral("HasViza"), FieldType::Boolean);
    ds.onCalcFields = [](CalcRow &row) {
        const Value id = row.value(u"id_LC_Oper");
        const Value main = row.value(u"ID_Main");
        QString text = id.toString();
        if (!main.isNullOrEmpty())
            text += QStringLiteral("-") + main.toString();
        row.setValue(u"id_MainS", text);
        row.setValue(u"HasViza", !row.value(u"CheckDate").isNullOrEmpty());
    };
}

// What the user waits for after a change: posted events handled and the window painted once.
void paint(QWidget &window)
{
    QCoreApplication::processEvents();
    const QPixmap shot = window.grab();
    if (shot.isNull())
        std::fprintf(stderr, "the window did not paint\n");
}

// The server's half of an open without frames and network: the list's query, each cell written
// with the server's row writer into slices of about 1 MiB.
Timing serverEncode(const QString &path, const QString &sql, const QList<Value> &params, int repeat, qint64 *bytes)
{
    auto db = server::Db::open(QStringLiteral("sqlite:") + path);
    std::vector<FieldType> types;
    for (const FieldDesc &f : server::archive::listFields())
        types.push_back(f.type);
    const int nf = int(types.size());
    QByteArray slice;
    slice.reserve(1024 * 1024 + 64 * 1024);
    return best(repeat, [&] {
        *bytes = 0;
        auto rows = db->query(sql, params);
        CborWriter w(slice);
        while (rows->next()) {
            w.writeArrayHeader(quint64(nf));
            rows->writeCells(types.data(), nf, w);
            if (slice.size() >= 1024 * 1024) {
                *bytes += slice.size();
                slice.resize(0);
            }
        }
        *bytes += slice.size();
        slice.resize(0);
    });
}

sqlite3_stmt *prepareList(sqlite3 *db, const QString &sql, qint64 business, const Period &p)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_bind_int64(st, 1, business);
    sqlite3_bind_int64(st, 2, p.from.ms);
    sqlite3_bind_int64(st, 3, p.to.ms);
    return st;
}

// How SQLite runs the list: the business/date index, and whether a temporary b-tree sorts.
void printPlan(sqlite3 *db, const QString &sql, qint64 business, const Period &p)
{
    sqlite3_stmt *st = prepareList(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql, business, p);
    while (sqlite3_step(st) == SQLITE_ROW)
        std::printf("query plan: %s\n", reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
}

// A business the generator can fill (warehouses, suppliers and goods of the demo catalogue).
server::OperationsBench generate(server::Db &db, int operations)
{
    QList<qint64> businesses;
    {
        auto rows = db.query(QStringLiteral("SELECT id FROM businesses ORDER BY id"));
        while (rows->next())
            businesses << rows->int64(0);
    }
    for (qint64 b : std::as_const(businesses)) {
        try {
            return server::generateOperationsBench(db, b, operations);
        } catch (const server::DbError &) {
            // not a trading business of the demo: try the next
        }
    }
    std::fprintf(stderr, "no demo business can hold the generated operations\n");
    std::exit(1);
}

// Workbooks go into the benchmark's folder; none is opened.
class BenchShell : public ExcelShell {
public:
    explicit BenchShell(QString folder) : m_folder(std::move(folder)) {}
    QString workbookFolder() override { return m_folder; }
    bool hasSpreadsheetApp() override { return true; }
    bool openWorkbook(const QString &path) override
    {
        last = path;
        return true;
    }
    QString last;

private:
    QString m_folder;
};

// The most heap in use while it runs, sampled by a thread of its own every few milliseconds.
class HeapPeak {
public:
    HeapPeak() : m_peak(heapInUse())
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                const long long now = heapInUse();
                if (now > m_peak.load())
                    m_peak.store(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    long long stop()
    {
        m_stop.store(true);
        m_thread.join();
        return std::max(m_peak.load(), heapInUse());
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_peak;
    std::thread m_thread;
};

// Clicks the column item of the filter panel's menu with this text.
bool chooseColumn(TEhGridFilter &panel, const QString &text)
{
    emit panel.ColumnMenu()->aboutToShow();
    for (QAction *a : panel.ColumnMenu()->actions()) {
        if (a->text() == text) {
            a->trigger();
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int operations = 96000;
    int repeat = 3;
    bool openOnly = false;
    bool exportToo = true;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (hasValue && std::strcmp(argv[i], "--operations") == 0)
            operations = std::max(100, std::atoi(argv[++i]));
        else if (hasValue && std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--open-only") == 0)
            openOnly = true;
        else if (std::strcmp(argv[i], "--no-export") == 0)
            exportToo = false;
        else {
            std::fprintf(stderr,
                         "usage: bench_archive [--operations N >= 100] [--repeat N] [--open-only] [--no-export]\n");
            return 2;
        }
    }

    printMachine();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    EmbeddedServer srv(path, [](server::Registry &) {});
    server::OperationsBench ob;
    {
        auto db = server::Db::open(QStringLiteral("sqlite:") + path);
        Stopwatch sw;
        ob = generate(*db, operations);
        std::printf(
            "generated %d operations with %d goods lines in business %lld in %.1f s; best of %d runs per figure\n",
            ob.operations, ob.lines, ob.business, sw.seconds(), repeat);
    }
    // The archive's period of a year, as the date pickers give it: first day 00:00 to last 23:59:59.999.
    const QDate today = QDate::currentDate();
    const Period period{DateTime::fromDate(today.addDays(-365)),
                        DateTime::fromParts(today.year(), today.month(), today.day(), 23, 59, 59, 999)};
    const QString sql = server::archive::listSql(kAllKinds);
    const QList<FieldDesc> &fields = server::archive::listFields();

    // ---- yardstick: the list's own statement read bare, its rows encoded and decoded bare ----
    sqlite3 *db = nullptr;
    // Without the connection mutex, as the server opens its connections.
    sqlite3_open_v2(path.toUtf8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    printPlan(db, sql, ob.business, period);
    std::fflush(stdout);
    Bare bare;
    if (!openOnly) {
        sqlite3_stmt *st = prepareList(db, sql, ob.business, period);
        bare = bareFigures(st, fields, repeat);
        sqlite3_finalize(st);
        std::printf("the year holds %lld list rows\n", bare.rows);
    }
    sqlite3_close(db);
    qint64 serverBytes = 0;
    const Timing serverSide =
        openOnly ? Timing{} : serverEncode(path, sql, {ob.business, period.from, period.to}, repeat, &serverBytes);

    auto conn = srv.connect();

    // ---- the archive frame, signed in as the demo administrator; layouts in a temporary store ----
    RegistryStore store(dir.filePath(QStringLiteral("Vorlenta.conf")));
    ScopedRegistry scope(store);
    auto link = makeSocketLink();
    link->setAddress(QStringLiteral("127.0.0.1"), srv.port());
    link->connectToServer();
    TDM dm(std::move(link), dir.filePath(QStringLiteral("vorlenta.ini")));
    {
        QList<Value> args{QStringLiteral("admin"), QStringLiteral("admin")};
        if (dm.rsCA().call(QStringLiteral("DoLogin"), args) != Value(1)) {
            std::fprintf(stderr, "login to the embedded server failed\n");
            return 1;
        }
        dm.UserID = QStringLiteral("admin");
        dm.id_User = dm.rsCA().call(QStringLiteral("id_User"));
        dm.LoadBusinesses(dm.Businesses, int(dm.id_User.toInt()), Value::null());
    }
    QWidget owner;
    owner.setObjectName(QStringLiteral("ArcLc"));
    auto *frame = new TfArcLc(&owner); // owned by `owner`
    frame->dtFrom->setDate(today.addDays(-365));
    frame->dtTo->setDate(today);
    owner.resize(1600, 900);
    frame->resize(owner.size());
    owner.show();
    DataGrid &grid = *frame->grdArc;
    ClientDataSet &ds = frame->cdsLcList;
    paint(owner);

    // ---- open: the frame loads the business (query, transfer, decode, filter) and paints ----
    long long heapDelta = 0;
    const Timing open = best(
        repeat,
        [&] {
            const long long before = heapInUse();
            frame->LoadForBusiness(ob.business);
            paint(owner);
            heapDelta = heapInUse() - before;
        },
        [&] {
            ds.close();
            paint(owner);
        });
    const int rows = ds.recordCount();
    if (rows <= 0 || (!openOnly && rows != bare.rows)) {
        std::fprintf(stderr, "the archive shows %d rows, the bare read %lld\n", rows, bare.rows);
        return 1;
    }
    if (openOnly) {
        std::printf("open: %d rows, %.3f s wall, %.3f s cpu\n", rows, open.wall, open.cpu);
        return 0;
    }

    // The dataset alone, for telling the window's share of the open from the rest.
    ClientDataSet bareList;
    setUpList(bareList, conn.get(), ob.business, period);
    const Timing openData = best(
        repeat, [&] { bareList.open(); }, [&] { bareList.close(); });
    bareList.close();

    // ---- sort by a title click, the cursor staying on its operation ----
    const int keyCol = ds.fieldIndex(u"id_LC_Oper");
    const int targetRow = rows * 2 / 3;
    const Value targetOper = ds.valueAt(targetRow, keyCol);
    struct Sorted {
        QString field;
        Timing t;
    };
    QList<Sorted> sorts;
    for (const QString &name : {QStringLiteral("WareName"), QStringLiteral("DateLocal"), QStringLiteral("SummOper"),
                                QStringLiteral("SrcName")}) {
        const int col = grid.findColumnByField(name)->index();
        bool kept = true;
        const Timing t = best(
            repeat,
            [&] {
                emit grid.titleClicked(col);
                paint(owner);
                kept = kept && ds.value(u"id_LC_Oper") == targetOper;
            },
            [&] {
                ds.setIndexName(QString());
                ds.clearIndexDefs();
                ds.setRecNo(targetRow + 1);
                grid.updateTitles();
                paint(owner);
            });
        if (!kept || grid.sortMarker(col) != 2) {
            std::fprintf(stderr, "sort by %s lost the current operation or its marker\n", qPrintable(name));
            return 1;
        }
        sorts << Sorted{name, t};
    }
    // The filters run on a sorted list, as they mostly will.
    emit grid.titleClicked(grid.findColumnByField(u"WareName")->index());

    // ---- kind and visa filter changes: one click on a menu item ----
    struct FilterChange {
        QString what;
        bool warehouseOn, reservesOn;
        QAction *visaBefore;
        QAction *click;
        Timing t;
        int rows = 0;
        QString text;
    };
    QList<FilterChange> changes{
        {QStringLiteral("kind: reserves off"), true, true, frame->miAll, frame->miRez, {}, 0, {}},
        {QStringLiteral("kind: warehouse operations off"), true, true, frame->miAll, frame->miWH, {}, 0, {}},
        {QStringLiteral("visa: visaed"), true, true, frame->miAll, frame->miViza, {}, 0, {}},
        {QStringLiteral("visa: not visaed"), true, true, frame->miViza, frame->miNonViza, {}, 0, {}},
        {QStringLiteral("visa: visaed, reserves off"), true, false, frame->miAll, frame->miViza, {}, 0, {}},
        {QStringLiteral("visa: back to all"), true, true, frame->miViza, frame->miAll, {}, 0, {}},
    };
    for (FilterChange &c : changes) {
        c.t = best(
            repeat,
            [&] {
                c.click->trigger();
                paint(owner);
                c.rows = ds.recordCount();
            },
            [&] {
                for (QAction *a : {frame->miWH, frame->miFin, frame->miOffer, frame->miEmpty})
                    a->setChecked(true);
                frame->miWH->setChecked(c.warehouseOn);
                frame->miRez->setChecked(c.reservesOn);
                c.visaBefore->setChecked(true);
                frame->ApplyFilter();
                paint(owner);
            });
        c.text = ds.filterText();
        const bool everything = c.text == QStringLiteral("1=1 AND (1=1)");
        if (c.rows <= 0 || (!everything && c.rows >= rows) || (everything && c.rows != rows)) {
            std::fprintf(stderr, "filter \"%s\" left %d of %d rows\n", qPrintable(c.text), c.rows, rows);
            return 1;
        }
    }

    // ---- the column filter panel: a part of a goods name typed into it, key by key ----
    TEhGridFilter &panel = *frame->GridFilter;
    if (!chooseColumn(panel, QStringLiteral("Наименование товара/услуги")) || !panel.TextEditor()) {
        std::fprintf(stderr, "the filter panel offers no goods name column\n");
        return 1;
    }
    const QString word = ds.valueAt(rows / 3, ds.fieldIndex(u"WareName")).toString().mid(2, 5).toLower();
    struct Key {
        QString text;
        Timing t;
        int rows = 0;
    };
    QList<Key> keys;
    for (qsizetype n = 1; n <= word.size(); ++n) {
        Key k{word.left(n), {}, 0};
        k.t = best(
            repeat,
            [&] {
                panel.TextEditor()->setText(k.text);
                paint(owner);
                k.rows = ds.recordCount();
            },
            [&] {
                panel.TextEditor()->setText(word.left(n - 1));
                paint(owner);
            });
        if (k.rows <= 0 || k.rows >= rows) {
            std::fprintf(stderr, "typing \"%s\" left %d of %d rows\n", qPrintable(k.text), k.rows, rows);
            return 1;
        }
        keys << k;
    }
    Key erase{QStringLiteral("all erased"), {}, 0};
    erase.t = best(
        repeat,
        [&] {
            panel.TextEditor()->clear();
            paint(owner);
            erase.rows = ds.recordCount();
        },
        [&] {
            panel.TextEditor()->setText(word);
            paint(owner);
        });
    chooseColumn(panel, QStringLiteral("Показывать все"));

    // ---- export: the year's visible columns into a workbook, beside a bare libxlsxwriter program ----
    Timing exported, bareWrite;
    long long exportPeak = 0;
    long long bareBytes = 0;
    int progressStates = 0;
    if (exportToo) {
        BenchShell shell(dir.filePath(QStringLiteral("excel")));
        ScopedExcelShell shellScope(shell);
        // The progress window is painted by the export itself; a timer sees how often it moved.
        QString lastState;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (TPrgForm *p = progressWindow()) {
                const QString state = p->text() + QString::number(p->bar()->value());
                if (state != lastState) {
                    ++progressStates;
                    lastState = state;
                }
            }
        });
        const QString title = QStringLiteral("Архив операций");
        exported = best(
            repeat,
            [&] {
                progressStates = 0;
                probe.start();
                const long long before = heapInUse();
                HeapPeak peak;
                ExportGridToExcel(&grid, title);
                exportPeak = std::max(exportPeak, peak.stop() - before);
                probe.stop();
            },
            [&] {
                if (!shell.last.isEmpty())
                    QFile::remove(shell.last);
            });
        QFile::remove(shell.last);
        const BareSheet sheet = takeCells(grid);
        bareBytes = sheet.bytes();
        const QString barePath = dir.filePath(QStringLiteral("bare.xlsx"));
        bareWrite = best(
            repeat,
            [&] {
                if (!writeBare(sheet, barePath, title))
                    std::fprintf(stderr, "the bare workbook could not be written\n");
            },
            [&] { QFile::remove(barePath); });
        QFile::remove(barePath);
    }

    // ---- the table ----
    const double yard = bare.read.wall + bare.decode.wall;
    const double yardCpu = bare.read.cpu + bare.decode.cpu;
    QList<Row> table;
    table << info(QStringLiteral("bare SQLite C API read of the list's rows"), bare.read);
    table << info(QStringLiteral("bare CBOR encode (%1 MB)").arg(bare.cborBytes / 1e6, 0, 'f', 1), bare.encode);
    table << info(QStringLiteral("bare CBOR decode to values"), bare.decode);
    table << info(QStringLiteral("yardstick: bare read + bare decode"), {yard, yardCpu});
    table << info(QStringLiteral("server read + encode, no network (%1 MB)").arg(serverBytes / 1e6, 0, 'f', 1),
                  serverSide);
    table << info(QStringLiteral("dsLcList → loopback → dataset, no window"), openData);
    table << Row{QStringLiteral("open: archive frame loads, grid painted"),
                 open,
                 QStringLiteral("<= 1.5x yardstick"),
                 open.wall / yard,
                 open.cpu / yardCpu,
                 open.wall <= 1.5 * yard};
    for (const Sorted &s : std::as_const(sorts))
        table << underSeconds(QStringLiteral("sort by %1%2, current row kept")
                                  .arg(s.field, s.field.endsWith(u"Name") ? QStringLiteral(" (CI)") : QString()),
                              s.t, 0.3);
    for (const FilterChange &c : std::as_const(changes))
        table << underSeconds(QStringLiteral("%1 (%2 rows)").arg(c.what).arg(c.rows), c.t, 0.2);
    for (const Key &k : std::as_const(keys))
        table << underSeconds(QStringLiteral("filter panel: \"%1\" typed (%2 rows)").arg(k.text).arg(k.rows), k.t, 0.2);
    table << underSeconds(QStringLiteral("filter panel: text erased (%1 rows)").arg(erase.rows), erase.t, 0.2);
    if (exportToo) {
        table << info(QStringLiteral("bare libxlsxwriter: the same cells and formats"), bareWrite);
        table << Row{QStringLiteral("export: \"В Excel\", %1 rows, visible columns").arg(rows),
                     exported,
                     QStringLiteral("<= 2x bare"),
                     exported.wall / bareWrite.wall,
                     exported.cpu / bareWrite.cpu,
                     exported.wall <= 2 * bareWrite.wall};
    }
    std::printf("\n%d list rows of %d operations; the rows' order and every filter as the archive sets them\n", rows,
                ob.operations);
    printTable(table);
    for (const FilterChange &c : std::as_const(changes))
        std::printf("  %s: %s\n", qPrintable(c.what), c.text.toUtf8().constData());

    const double memRatio = double(heapDelta) / double(bare.cborBytes);
    std::printf("\n%-52s %10s %-22s %7s  %s\n", "memory", "MB", "target", "ratio", "met");
    std::printf("%-52s %10.1f %-22s %7s\n", "CBOR size of the rows", bare.cborBytes / 1e6, "", "");
    std::printf("%-52s %10.1f %-22s %6.2fx  %s\n", "open archive (heap in use after open - before)", heapDelta / 1e6,
                "<= 2x CBOR size", memRatio, memRatio <= 2.0 ? "yes" : "NO");
    std::printf("%-52s %10.1f\n", "  of which row records (storageBytes)", ds.storageBytes() / 1e6);
    if (exportToo) {
        const double exportRatio = double(exportPeak) / double(heapDelta);
        std::printf("%-52s %10.1f %-22s %6.2fx  %s\n", "export: peak heap growth during it", exportPeak / 1e6,
                    "<= open archive", exportRatio, exportRatio <= 1.0 ? "yes" : "NO");
        std::printf("%-52s %10.1f\n", "  (the bare program's cell buffer, for comparison)", bareBytes / 1e6);
        std::printf("progress window: %d different states seen during the last export\n", progressStates);
    }
    std::fprintf(stderr, "%s", bare.sink == 42 ? " " : "");
    return 0;
}
