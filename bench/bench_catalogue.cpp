// Catalogue benchmark: load times of a goods list of 10,000 items and of a goods category tree of
// 2,000 nodes, through an embedded server and the real client dataset, as the catalogue window
// loads them (the tree level by level, one open per expanded node).
//
//     bench_catalogue [--categories N] [--goods N] [--repeat N]   (defaults: 2000, 10000, best of 3)
#include "benchserver.h"
#include "benchutil.h"

#include "dataset.h"
#include "db.h"
#include "demo_catalogue.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace vl;
using namespace vl::bench;

namespace {

// Best-so-far seconds of a repeated measurement. Both clocks start at 1e99, so the first keepBest
// always replaces them.
struct Timing {
    double wall = 1e99;
    double cpu = 1e99;
    // Keeps the minimum of each clock separately, so the best wall and the best CPU figure may
    // come from different runs. For example, runs of (0.30 wall, 0.25 cpu) and (0.28, 0.27) keep
    // 0.28 wall and 0.25 cpu.
    void keepBest(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

// Runs `measured` `repeat` times and returns the best of each clock. `between` runs before each
// measured run to put the state back, for example to close a dataset or drop an index, so every
// run starts from the same point.
Timing best(int repeat, const std::function<void()> &measured, const std::function<void()> &between = {})
{
    Timing b;
    for (int i = 0; i < repeat; ++i) {
        // `between` is optional, and an empty std::function must not be called.
        if (between)
            between();
        // Both clocks start after `between`, so the reset is never part of the figure.
        CpuClock cpu;
        Stopwatch sw;
        measured();
        b.keepBest(sw.seconds(), cpu.seconds());
    }
    return b;
}

// One depth of the tree: the figures of every open made for the parents found one level up.
struct Level {
    int opens = 0;      // nodes expanded to load this level
    int nodes = 0;      // nodes loaded
    double wall = 0;    // all opens of the level
    double slowest = 0; // the slowest single open
};

// The category tree as a tree view loads it: the top level first, then one open of
// dsCtg_Goods per node that has children (CldCnt > 0), level after level until every node is in.
QList<Level> walkTree(ClientDataSet &ds, qint64 business)
{
    QList<Level> levels;
    QList<qint64> parents{-1}; // -1: the top level (@id_P Null)
    // Each pass loads one depth, so there are as many Levels as the tree is deep. The loop ends
    // when a level yields no expandable node.
    while (!parents.isEmpty()) {
        Level lv;
        QList<qint64> next;
        // Covers every open of the level together with the loop around them, so lv.wall is at
        // least the sum of the single opens.
        Stopwatch levelClock;
        for (const qint64 parent : std::as_const(parents)) {
            Stopwatch sw;
            // The one dataset is reused for every node: it is closed, given the node's parameters,
            // then opened again.
            ds.close();
            ds.setParamValue(QStringLiteral("@id_business"), business);
            // A negative parent asks for the top level with a null @id_P. Any other value asks for
            // that node's children.
            ds.setParamValue(QStringLiteral("@id_P"), parent < 0 ? Value::null() : Value(parent));
            ds.setParamValue(QStringLiteral("@Disabled"), Value::null());
            ds.open();
            // What the view does with each node: its id, name and whether it can expand.
            const int idCol = ds.fieldIndex(u"id_Ctg_Goods");
            // The columns are looked up again after each open, inside the timed span of that open.
            const int nameCol = ds.fieldIndex(u"Name");
            const int childCol = ds.fieldIndex(u"CldCnt");
            for (int r = 0; r < ds.recordCount(); ++r) {
                const QString name = ds.displayTextAt(r, nameCol);
                // Every row's name is formatted, as a view would do, but only rows with a
                // non-empty name and CldCnt above zero are queued for the next level.
                if (!name.isEmpty() && ds.valueAt(r, childCol).toInt() > 0)
                    next << ds.valueAt(r, idCol).toInt();
            }
            // The single-open time spans close, parameters, open and the row scan.
            lv.slowest = std::max(lv.slowest, sw.seconds());
            lv.nodes += ds.recordCount();
            ++lv.opens;
        }
        lv.wall = levelClock.seconds();
        levels << lv;
        // The children found here become the parents of the next pass.
        parents = next;
    }
    return levels;
}

// Reopens dsGoods for one category. The whole-business figure passes a null category. @Disabled is
// always null.
void openGoods(ClientDataSet &ds, qint64 business, const Value &category)
{
    ds.close();
    ds.setParamValue(QStringLiteral("@id_business"), business);
    ds.setParamValue(QStringLiteral("@id_Ctg_Goods"), category);
    ds.setParamValue(QStringLiteral("@Disabled"), Value::null());
    ds.open();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // These defaults apply when no flag overrides them.
    int categories = 2000, goods = 10000, repeat = 3;
    for (int i = 1; i < argc; ++i) {
        // A flag counts only when a value follows it. A trailing flag or any unknown argument
        // prints usage and exits with 2. atoi gives 0 for text, so "--repeat x" is clamped to 1.
        const bool hasValue = i + 1 < argc;
        if (hasValue && std::strcmp(argv[i], "--categories") == 0)
            categories = std::max(1, std::atoi(argv[++i]));
        else if (hasValue && std::strcmp(argv[i], "--goods") == 0)
            goods = std::max(0, std::atoi(argv[++i]));
        else if (hasValue && std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_catalogue [--categories N] [--goods N] [--repeat N]\n");
            return 2;
        }
    }

    printMachine();
    // The database exists only in this temporary directory, for this run.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalogue.sqlite"));
    // The embedded server on the temporary file, with no providers added to its registry.
    EmbeddedServer srv(path, [](server::Registry &) {});
    qint64 business = 0;
    server::GoodsBench gb;
    {
        // A direct handle for generating the data. It is destroyed at the end of the block, before
        // the client connects.
        auto db = server::Db::open(QStringLiteral("sqlite:") + path);
        // The data goes into the business with the smallest id.
        business = db->scalar(QStringLiteral("SELECT MIN(id) FROM businesses")).toInt();
        Stopwatch sw;
        // gb reports the counts it made and bigCategory, the category the big list is opened from.
        gb = server::generateGoodsBench(*db, business, categories, goods);
        std::printf("generated %d categories and %d goods in business %lld in %.2f s; best of %d runs per figure\n",
                    gb.categories, gb.goods, business, sw.seconds(), repeat);
    }
    auto conn = srv.connect();

    // ---- goods list ----
    ClientDataSet list;
    list.setConnection(conn.get());
    list.setProviderName(QStringLiteral("dsGoods"));
    // Every run reopens the big category.
    const Timing bigList = best(repeat, [&] { openGoods(list, business, gb.bigCategory); });
    // The big category must hold exactly the requested goods. Otherwise the figure would time some
    // other list, and the program exits with 1.
    if (list.recordCount() != goods) {
        std::fprintf(stderr, "dsGoods returned %d rows, expected %d\n", list.recordCount(), goods);
        return 1;
    }
    int allGoods = 0;
    // allGoods keeps the row count of the last run.
    const Timing wholeBusiness = best(repeat, [&] {
        openGoods(list, business, Value::null());
        allGoods = list.recordCount();
    });
    // The big category is reopened so that sorting and filtering work on its `goods` rows.
    openGoods(list, business, gb.bigCategory);
    list.addIndex(QStringLiteral("byName"), QStringLiteral("Name"), IndexOption::CaseInsensitive);
    // `between` clears the index name, so each measured run applies the sort afresh.
    const Timing sortList = best(
        repeat, [&] { list.setIndexName(QStringLiteral("byName")); }, [&] { list.setIndexName(QString()); });
    list.setFilterCaseInsensitive(true);
    int found = 0;
    // `found` is the row count under the filter. `between` turns filtering off, so each run
    // filters the whole list.
    const Timing filterList = best(
        repeat,
        [&] {
            list.setFilterText(QStringLiteral("Name LIKE '%00%'"));
            list.setFiltered(true);
            found = list.recordCount();
        },
        [&] { list.setFiltered(false); });

    // ---- category tree ----
    ClientDataSet tree;
    tree.setConnection(conn.get());
    tree.setProviderName(QStringLiteral("dsCtg_Goods"));
    QList<Level> levels;
    double walkBest = 1e99, walkCpu = 1e99;
    // This loop is timed by hand rather than through best(), so that `levels` comes from the run
    // with the fastest wall time. CPU is still the minimum over all runs.
    for (int i = 0; i < repeat; ++i) {
        CpuClock cpu;
        Stopwatch sw;
        QList<Level> lv = walkTree(tree, business);
        const double w = sw.seconds();
        if (w < walkBest) {
            walkBest = w;
            levels = lv;
        }
        walkCpu = std::min(walkCpu, cpu.seconds());
    }
    int nodes = 0, opens = 0;
    for (const Level &lv : std::as_const(levels)) {
        nodes += lv.nodes;
        opens += lv.opens;
    }
    // Fewer nodes than generated categories means the walk missed part of the tree, and the
    // program exits with 1.
    if (nodes < gb.categories) {
        std::fprintf(stderr, "the tree walk found %d nodes, expected at least %d\n", nodes, gb.categories);
        return 1;
    }

    std::printf("\n%-46s %8s %9s %9s\n", "goods list (dsGoods)", "rows", "wall ms", "cpu ms");
    // Seconds are printed as milliseconds.
    auto line = [](const char *name, int rows, Timing t) {
        std::printf("%-46s %8d %9.1f %9.1f\n", name, rows, t.wall * 1e3, t.cpu * 1e3);
    };
    line("open: the category of the big list", goods, bigList);
    line("open: every goods item of the business", allGoods, wholeBusiness);
    line("sort by Name, case-insensitive", goods, sortList);
    line("filter Name LIKE '%00%', case-insensitive", found, filterList);

    std::printf("\n%-46s %8s %8s %9s %9s\n", "category tree (dsCtg_Goods), level by level", "opens", "nodes", "wall ms",
                "slowest");
    for (int i = 0; i < levels.size(); ++i) {
        const Level &lv = levels[i];
        // Levels are numbered from 1, and the first is marked as the level loaded when the tree
        // opens.
        const QByteArray name = QStringLiteral("level %1%2")
                                    .arg(i + 1)
                                    .arg(i == 0 ? QStringLiteral(" (the tree opens)") : QString())
                                    .toUtf8();
        std::printf("%-46s %8d %8d %9.1f %9.1f\n", name.constData(), lv.opens, lv.nodes, lv.wall * 1e3,
                    lv.slowest * 1e3);
    }
    // Totals of the fastest walk. The slowest column is left blank.
    std::printf("%-46s %8d %8d %9.1f %9s (cpu %.1f ms)\n", "all levels (every node expanded)", opens, nodes,
                walkBest * 1e3, "", walkCpu * 1e3);
    // The fastest walk divided by its opens. max(opens, 1) avoids division by zero. For example,
    // 0.5 s over 250 opens prints 2.00 ms.
    std::printf("%-46s %8s %8s %9.2f\n", "mean open of one node", "", "", walkBest * 1e3 / std::max(opens, 1));
    return 0;
}
