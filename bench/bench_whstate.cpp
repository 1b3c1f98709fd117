// Warehouse state benchmark: the archive benchmark's year of operations (about 200,000 goods
// lines) over 10,000 goods spread over 2,000 categories; the state of the busiest warehouse
// through "dsMovGoods" of an embedded server on loopback, beside a bare SQL aggregate over the
// same lines in the same run, and the tree of the warehouse state frame built, sorted and
// painted once (offscreen).
//
//     bench_whstate [--operations N] [--repeat N]   (defaults: 96000, best of 3)
#include "benchfigures.h"
#include "benchserver.h"
#include "benchutil.h"

#include "common/serverlink.h"
#include "app/uDM.h"
#include "common/bandedtree.h"
#include "common/regstore.h"
#include "dataset.h"
#include "db.h"
#include "demo_catalogue.h"
#include "demo_operations.h"
#include "reports/frMov_GoodsLC.h"

#include <QApplication>
#include <QDateTime>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTreeView>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

using namespace vl;
using namespace vl::bench;

namespace {

// Delivers pending events and then grabs the window into a pixmap, which runs a full paint of the
// widget tree even on the offscreen platform. A null pixmap only prints a warning; the run goes
// on.
void paint(QWidget &window)
{
    // Layout and update events queued by the last change are handled first, so the grab paints the
    // current state of the widgets.
    QCoreApplication::processEvents();
    if (window.grab().isNull())
        std::fprintf(stderr, "the window did not paint\n");
}

// The same lines the provider reads (either side of the warehouse, warehouse operations and
// reserves), summed per goods item by SQLite alone: quantities and values in and out, reserved.
const char *const kBareAggregate =
    "SELECT w.goods_id, "
    "SUM(CASE WHEN o.oper_vid = 1 AND (o.type_in <> 0) = (o.warehouse_id = ?1) THEN w.amount * w.real_koef END), "
    "SUM(CASE WHEN o.oper_vid = 1 AND (o.type_in <> 0) <> (o.warehouse_id = ?1) THEN w.amount * w.real_koef END), "
    "SUM(CASE WHEN o.oper_vid = 1 THEN w.amount * COALESCE(w.price, 0) END), "
    "SUM(CASE WHEN o.oper_vid = 201 THEN w.amount * w.real_koef END), COUNT(*) "
    "FROM lc_opers o JOIN lc_oper_wares w ON w.oper_id = o.id "
    "WHERE (o.warehouse_id = ?1 OR o.warehouse_ext_id = ?1) AND o.oper_vid IN (1, 201) GROUP BY w.goods_id";

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform is the default, so no display is needed; a platform the caller
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int operations = 96000;
    int repeat = 3;
    // Flags take a value each, so a flag given as the last argument has none and falls to the
    // usage message. For example, "--operations 50" becomes max(100, 50) = 100, and "--repeat 0"
    // becomes 1.
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (hasValue && std::strcmp(argv[i], "--operations") == 0)
            operations = std::max(100, std::atoi(argv[++i]));
        else if (hasValue && std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_whstate [--operations N >= 100] [--repeat N]\n");
            return 2;
        }
    }

    printMachine();
    // The temporary directory holds the database file, the registry file and the ini file, and is
    // removed when main returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whstate.sqlite"));
    // The server works on the database file at path; the callback given here does nothing with the
    // registry.
    EmbeddedServer srv(path, [](server::Registry &) {});
    server::OperationsBench ob;
    qint64 warehouse = 0;
    int lines = 0;
    {
        // The generation block uses a connection of its own, scoped so that it closes before any
        // measurement starts.
        auto db = server::Db::open(QStringLiteral("sqlite:") + path);
        Stopwatch sw;
        // The business with the lowest id receives all the generated categories, goods and
        // operations.
        const qint64 business = db->scalar(QStringLiteral("SELECT MIN(id) FROM businesses")).toInt();
        const server::GoodsBench gb = server::generateGoodsBench(*db, business, 2000, 10000);
        // The generator puts the goods in one category of their own: spread them over the tree.
        server::inTransaction(*db, [&] {
            // All categories of the business whose names start with that prefix, except the
            // generator's big category, ordered by id.
            QList<qint64> categories;
            {
                auto rows = db->query(QStringLiteral("SELECT id FROM goods_categories WHERE business_id = ? "
                                                     "AND id <> ? AND name LIKE 'Категория%' ORDER BY id"),
                                      {business, gb.bigCategory});
                while (rows->next())
                    categories << rows->int64(0);
            }
            QList<qint64> goods;
            {
                auto rows = db->query(QStringLiteral("SELECT id FROM goods WHERE category_id = ? ORDER BY id"),
                                      {gb.bigCategory});
                while (rows->next())
                    goods << rows->int64(0);
            }
            // The goods are spread round robin: goods i goes to categories[i % count]. With 2,000
            // categories and 10,000 goods, each category gets five, and goods 0, 2000, 4000, 6000
            // and 8000 share the first one.
            for (qsizetype i = 0; i < goods.size(); ++i)
                db->exec(QStringLiteral("UPDATE goods SET category_id = ? WHERE id = ?"),
                         {categories[i % categories.size()], goods[i]});
        });
        // Operations are generated after the goods are moved, so their lines point at goods in the
        // spread tree.
        ob = server::generateOperationsBench(*db, business, operations);
        // Each warehouse is ranked by its goods lines on either side (main or external), with the
        // lowest id winning ties. The first row is the busiest warehouse.
        auto rows = db->query(QStringLiteral(
            "SELECT h.id, (SELECT COUNT(*) FROM lc_opers o JOIN lc_oper_wares w ON w.oper_id = o.id "
            "WHERE o.warehouse_id = h.id OR o.warehouse_ext_id = h.id) AS n FROM warehouses h ORDER BY n DESC, h.id"));
        // The first row is read without a check, so at least one warehouse must exist.
        rows->next();
        warehouse = rows->int64(0);
        lines = int(rows->int64(1));
        // ob.operations and ob.lines count the whole generated year; lines counts only the chosen
        // warehouse's share.
        std::printf("generated 2,000 categories, 10,000 goods, %d operations with %d goods lines in %.1f s; "
                    "busiest warehouse %lld with %d lines; best of %d runs per figure\n",
                    ob.operations, ob.lines, sw.seconds(), warehouse, lines, repeat);
    }

    // ---- yardstick: a bare SQLite aggregate over the same lines ----
    sqlite3 *sdb = nullptr;
    // A raw SQLite handle on the same file, with no server, protocol or dataset in between. It is
    // used only from this thread.
    sqlite3_open_v2(path.toUtf8(), &sdb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(sdb, kBareAggregate, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(sdb));
        return 1;
    }
    // ?1 is bound once and serves all four uses of the warehouse in kBareAggregate.
    sqlite3_bind_int64(st, 1, warehouse);
    qint64 bareGoods = 0, bareLines = 0;
    double sink = 0;
    // Each repeat steps the statement to its end and resets it. The binding survives the reset, so
    // nothing is prepared again. The counters are zeroed at the start, so after best() they hold
    // one run's totals.
    const Timing bare = best(repeat, [&] {
        bareGoods = bareLines = 0;
        // The four sums go into sink, which is printed at the end, so the column reads have a
        // visible result.
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++bareGoods;
            for (int c = 1; c <= 4; ++c)
                sink += sqlite3_column_double(st, c);
            // Each group's COUNT(*) is added, giving the warehouse's lines of kinds 1 and 201.
            bareLines += sqlite3_column_int64(st, 5);
        }
        sqlite3_reset(st);
    });
    sqlite3_finalize(st);
    sqlite3_close(sdb);

    // ---- the provider's answer in a client dataset, over loopback ----
    auto conn = srv.connect();
    const DateTime now = DateTime::fromQDateTime(QDateTime::currentDateTime());
    ClientDataSet state;
    state.setConnection(conn.get());
    state.setProviderName(QStringLiteral("dsMovGoods"));
    // The provider's return value is declared as a result parameter next to the input parameters.
    state.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    state.setParamValue(QStringLiteral("@ID_Warehouse"), warehouse);
    state.setParamValue(QStringLiteral("@ShowNull"), true);
    // The period runs from day zero of the OLE scale to now plus 7,300 days. 7,300 × 86,400,000 =
    // 630,720,000,000 ms, so operations dated up to about twenty years ahead are included too.
    state.setParamValue(QStringLiteral("@DateFrom"), DateTime::fromOleDays(0));
    state.setParamValue(QStringLiteral("@DateTo"), DateTime{now.ms + qint64(7300) * 86400000});
    // The second lambda closes the dataset after each run, so every repeat fetches from the server
    // again.
    const Timing provider = best(
        repeat, [&] { state.open(); }, [&] { state.close(); });
    int goodsRows = 0;
    // A row with an empty id_Goods is a category row; every other row is a goods item.
    for (int r = 0; r < state.recordCount(); ++r)
        goodsRows += state.valueAt(r, state.fieldIndex(u"id_Goods")).isNullOrEmpty() ? 0 : 1;
    std::printf("the state holds %d rows: %d goods items (the bare aggregate %lld) and %d categories\n",
                state.recordCount(), goodsRows, bareGoods, state.recordCount() - goodsRows);
    // If the goods counts differ, the two figures measure different work, so the run stops with
    // exit code 1.
    if (goodsRows != bareGoods) {
        std::fprintf(stderr, "the provider and the bare aggregate disagree on the goods\n");
        return 1;
    }

    // ---- the frame: the tree built from the loaded rows, sorted by sum, painted once ----
    RegistryStore store(dir.filePath(QStringLiteral("Vorlenta.conf")));
    ScopedRegistry scope(store);
    // The frame reaches the server through TDM, so it gets a socket link of its own to the same
    // port; conn is not shared.
    auto link = makeSocketLink();
    link->setAddress(QStringLiteral("127.0.0.1"), srv.port());
    link->connectToServer();
    TDM dm(std::move(link), dir.filePath(QStringLiteral("vorlenta.ini")));
    {
        QList<Value> args{QStringLiteral("admin"), QStringLiteral("admin")};
        // DoLogin must answer 1 before the frame can load anything.
        if (dm.rsCA().call(QStringLiteral("DoLogin"), args) != Value(1)) {
            std::fprintf(stderr, "login to the embedded server failed\n");
            return 1;
        }
    }
    QWidget owner;
    owner.setObjectName(QStringLiteral("MovWH"));
    auto *frame = new TfMov_GoodsLC(&owner, QStringLiteral("fMov_Goods1")); // owned by `owner`
    owner.resize(1200, 800);
    frame->resize(owner.size());
    owner.show();
    // The first paint happens before any data, so the window's first-time painting is kept out of
    // the timings.
    paint(owner);
    BandedTree &tree = *frame->dxDBTreeList1;
    ClientDataSet &ds = frame->cdsMovGoods;
    // This untimed load creates the fields and tree columns, so the timed runs below only rebind
    // the data.
    frame->LoadGoods(warehouse, Value::null(), true); // the dataset's fields and the tree's columns once
    paint(owner);
    // Rebinds the tree with its key and parent fields, collapses it, then focuses and expands the
    // first top-level node. This needs at least one top-level node. The reset detaches the dataset
    // and repaints the empty tree.
    const Timing shown = best(
        repeat,
        [&] {
            tree.setDataSet(&ds, QStringLiteral("id_Ctg_Goods"), QStringLiteral("id_BaseCtg_Goods"));
            tree.collapseAll();
            tree.setFocusedNode(tree.topLevelNode(0));
            tree.setExpanded(tree.topLevelNode(0), true);
            paint(owner);
        },
        [&] {
            tree.setDataSet(nullptr, QString(), QString());
            paint(owner);
        });
    // Each run covers the full LoadGoods path; closing the dataset between runs forces a fresh
    // provider call.
    const Timing whole = best(
        repeat,
        [&] {
            frame->LoadGoods(warehouse, Value::null(), true);
            paint(owner);
        },
        [&] {
            ds.close();
            paint(owner);
        });

    // The provider passes when its wall time is at most 1.5 times the bare time. For example, bare
    // 40 ms gives a limit of 60 ms.
    const double limit = 1.5 * bare.wall;
    Row ratioRow{QStringLiteral("provider: dsMovGoods over loopback into a client dataset"),
                 provider,
                 QStringLiteral("<= 1.5x bare aggregate"),
                 provider.wall / bare.wall,
                 provider.cpu / bare.cpu,
                 provider.wall <= limit};
    // The bare and whole-load rows are reported as plain figures. The tree row is given 0.3 s.
    printTable({
        info(QStringLiteral("bare SQLite aggregate over the warehouse's lines"), bare),
        ratioRow,
        underSeconds(QStringLiteral("tree built from the rows, sorted by sum, painted"), shown, 0.3),
        info(QStringLiteral("LoadGoods as the window runs it (provider + tree + paint)"), whole),
    });
    // sink and bareLines are printed, so the measured loop's results are used.
    std::printf("(sink %.0f, %lld lines)\n", sink, bareLines);
    return 0;
}
