// Orders benchmark: the comparison list of order costs ("Сравнительная таблица по себестоимости")
// over about 5,000 orders, opened through "dsInv_Rep" of an embedded server on loopback
// (offscreen): the server reads the orders with their time and raw rows, computes both cost models
// of each, the client decodes, computes its row figures and paints. Measured beside its yardstick
// in one run: the bare read and decode of the rows the list reads (orders, time rows, raw rows).
//
//     bench_orders [--orders N] [--repeat N]   (defaults: 5000, best of 3)
//
// The orders are copies of the demo's 36, spread over a year.
#include "benchfigures.h"
#include "benchserver.h"
#include "benchutil.h"

#include "common/serverlink.h"
#include "app/uDM.h"
#include "common/datagrid.h"
#include "common/regstore.h"
#include "costing/uInvRepList.h"
#include "dataset.h"

#include <QApplication>
#include <QDate>
#include <QPixmap>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

using namespace vl;
using namespace vl::bench;

namespace {

// Milliseconds in a day, the unit in which prj_date copies are moved back.
constexpr qint64 kDayMs = 86400000;

// Runs one statement. Any error prints SQLite's message and the statement, then ends the process
// with 1.
void exec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n%s\n", error ? error : "?", qPrintable(sql));
        std::exit(1);
    }
}

// Copies of the demo orders with their rows, in batches, until there are `count` orders.
int cloneOrders(sqlite3 *db, int count)
{
    // The column names of orders come from table_info, whose column 1 holds the name.
    QStringList columns;
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA table_info(orders)", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
    }
    // id is left out so that every copy gets a new id.
    columns.removeAll(QStringLiteral("id"));
    int have = 0;
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM orders", -1, &st, nullptr);
        sqlite3_step(st);
        have = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    // demo is the count before cloning. Each batch copies at most that many of the original
    // orders.
    const int demo = have;
    exec(db, QStringLiteral("BEGIN"));
    // Each batch copies orders, then their time and raw rows. For example, with 36 orders and
    // count 100, batch 1 adds 36 (have 72) and batch 2 adds min(36, 28) = 28 (have 100).
    for (int batch = 1; have < count; ++batch) {
        QStringList values;
        for (const QString &c : columns) {
            // prj_num is raised by batch × 1000, and prj_date moves back batch % 300 days. For
            // example, batch 2 lies two days earlier.
            if (c == u"prj_num")
                values << QStringLiteral("prj_num + %1").arg(batch * 1000);
            else if (c == u"prj_date")
                values << QStringLiteral("prj_date - %1").arg(qint64(batch % 300) * kDayMs);
            else if (c == u"id_main")
                values << QStringLiteral("id"); // the source, until the rows are copied
            else if (c == u"insert_token")
                values << QString::number(batch);
            else
                values << c;
        }
        // Only originals, the rows whose insert_token is NULL, serve as sources, lowest ids first.
        // Each batch takes no more than the orders still missing.
        exec(db, QStringLiteral("INSERT INTO orders (%1) SELECT %2 FROM orders WHERE insert_token IS NULL "
                                "ORDER BY id LIMIT %3")
                     .arg(columns.join(u", "), values.join(u", "))
                     .arg(std::min(demo, count - have)));
        // The source's time rows are joined to their copy through id_main and this batch's token.
        exec(db, QStringLiteral("INSERT INTO order_times (order_id, action_id, val, val_plan) "
                                "SELECT o.id, t.action_id, t.val, t.val_plan FROM order_times t "
                                "JOIN orders o ON o.id_main = t.order_id AND o.insert_token = %1")
                     .arg(batch));
        // The raw rows are copied through the same join as the time rows.
        exec(db, QStringLiteral("INSERT INTO order_wares (order_id, goods_id, measure_id, manufact_id, amount_plan, "
                                "price_plan, amount, summ) SELECT o.id, w.goods_id, w.measure_id, w.manufact_id, "
                                "w.amount_plan, w.price_plan, w.amount, w.summ FROM order_wares w "
                                "JOIN orders o ON o.id_main = w.order_id AND o.insert_token = %1")
                     .arg(batch));
        // id_main goes back to the copy's own id and the token becomes -1. That keeps this batch
        // out of later batches' sources and joins.
        exec(db,
             QStringLiteral("UPDATE orders SET id_main = id, insert_token = -1 WHERE insert_token = %1").arg(batch));
        have += std::min(demo, count - have);
    }
    // After the last batch the copies' tokens return to NULL. Everything commits as one
    // transaction, and ANALYZE gathers planner statistics.
    exec(db, QStringLiteral("UPDATE orders SET insert_token = NULL WHERE insert_token = -1"));
    exec(db, QStringLiteral("COMMIT"));
    exec(db, QStringLiteral("ANALYZE"));
    return have;
}

// Prepares `sql` with `from` and `to` bound to its first two placeholders. An error exits with 1.
sqlite3_stmt *prepare(sqlite3 *db, const QString &sql, qint64 from, qint64 to)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_bind_int64(st, 1, from);
    sqlite3_bind_int64(st, 2, to);
    return st;
}

// A field with size 0 and both flags false.
FieldDesc f(const char *name, FieldType type)
{
    return FieldDesc{QString::fromLatin1(name), type, 0, false, false};
}

// Handles pending events, then renders the window into a pixmap. A null pixmap only prints a
// message and does not stop the run.
void paint(QWidget &window)
{
    QCoreApplication::processEvents();
    if (window.grab().isNull())
        std::fprintf(stderr, "the window did not paint\n");
}

} // namespace

int main(int argc, char *argv[])
{
    // Uses the offscreen platform unless the environment chose one, so the window needs no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int orders = 5000;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        // orders is clamped to at least 36, as the usage line states.
        if (hasValue && std::strcmp(argv[i], "--orders") == 0)
            orders = std::max(36, std::atoi(argv[++i]));
        else if (hasValue && std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_orders [--orders N >= 36] [--repeat N]\n");
            return 2;
        }
    }
    printMachine();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orders.sqlite"));
    EmbeddedServer srv(path, [](server::Registry &) {});

    sqlite3 *db = nullptr;
    // The raw connection serves both the cloning and the yardstick. It is closed before the client
    // signs in.
    sqlite3_open_v2(path.toUtf8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const int count = cloneOrders(db, orders);
    // The range runs from the start of the day 470 days ago to 23:59:59.999 today, in
    // milliseconds. Every order must fall inside it for the row check below.
    const QDate today = QDate::currentDate();
    const QDate first = today.addDays(-470);
    const qint64 from = DateTime::fromDate(first).ms;
    const qint64 to = DateTime::fromParts(today.year(), today.month(), today.day(), 23, 59, 59, 999).ms;

    // ---- yardstick: the rows the list reads, read bare, encoded and decoded bare ----
    struct Statement {
        const char *what;
        QString sql;
        QList<FieldDesc> fields;
    };
    // The header starts with 12 columns. Each of the four stages below adds 7, giving 40 in all,
    // matched one to one by headerFields.
    QString headerCols = QStringLiteral("o.id, o.id_main, o.prj_num, o.name, o.komposit, o.own_name, o.amount1, "
                                        "o.amount2, o.price_real, o.klishe_price, o.calc_date, o.check_date");
    QList<FieldDesc> headerFields{
        f("id", FieldType::LargeInt),        f("id_main", FieldType::LargeInt),   f("prj_num", FieldType::LargeInt),
        f("name", FieldType::String),        f("komposit", FieldType::String),    f("own_name", FieldType::String),
        f("amount1", FieldType::Float),      f("amount2", FieldType::Float),      f("price_real", FieldType::Float),
        f("klishe_price", FieldType::Float), f("calc_date", FieldType::LargeInt), f("check_date", FieldType::LargeInt)};
    for (const char *c : {"form", "print", "lam", "rez"}) {
        headerCols += QStringLiteral(", o.time_%1_time, o.time_%1_tuning, o.time_%1_delta, o.time_%1_price, "
                                     "o.raw_%1_amount, o.raw_%1_2, o.raw_%1_price_stat")
                          .arg(QLatin1StringView(c));
        // Each stage's seven fields are three LargeInt then four Float, in the order of the
        // columns added above.
        for (FieldType t : {FieldType::LargeInt, FieldType::LargeInt, FieldType::LargeInt, FieldType::Float,
                            FieldType::Float, FieldType::Float, FieldType::Float})
            headerFields << f("x", t);
    }
    // Every statement filters by prj_date between the bound `from` and `to`.
    const QString where = QStringLiteral(" WHERE o.prj_date >= ? AND o.prj_date <= ?");
    const Statement statements[] = {
        {"orders", QStringLiteral("SELECT ") + headerCols + QStringLiteral(" FROM orders o") + where, headerFields},
        {"time rows",
         QStringLiteral(
             "SELECT t.order_id, a.line_id, a.ext_id, t.val_plan, t.val FROM order_times t JOIN line_actions "
             "a ON a.id = t.action_id JOIN orders o ON o.id = t.order_id")
             + where,
         {f("order", FieldType::LargeInt), f("line", FieldType::LargeInt), f("ext", FieldType::LargeInt),
          f("plan", FieldType::LargeInt), f("fact", FieldType::LargeInt)}},
        {"raw rows",
         QStringLiteral("SELECT w.order_id, w.manufact_id, w.price_plan, w.amount_plan, w.amount, w.summ, CASE WHEN "
                        "sg.goods_id IS NULL THEN 0 ELSE 1 END FROM order_wares w JOIN orders o ON o.id = w.order_id "
                        "LEFT JOIN semi_goods sg ON sg.goods_id = w.goods_id")
             + where,
         {f("order", FieldType::LargeInt), f("mn", FieldType::LargeInt), f("price", FieldType::Float),
          f("amount", FieldType::Float), f("amount2", FieldType::Float), f("summ", FieldType::Float),
          f("semi", FieldType::LargeInt)}},
    };
    // Sums of the three statements' bare figures.
    Timing read, decode;
    qint64 inputRows = 0;
    QList<Row> table;
    for (const Statement &s : statements) {
        sqlite3_stmt *st = prepare(db, s.sql, from, to);
        const Bare bare = bareFigures(st, s.fields, repeat);
        sqlite3_finalize(st);
        read.wall += bare.read.wall;
        read.cpu += bare.read.cpu;
        decode.wall += bare.decode.wall;
        decode.cpu += bare.decode.cpu;
        inputRows += bare.rows;
        // One information row per statement, with its row count and read plus decode time.
        table << info(
            QStringLiteral("bare read + decode of the %1 (%2 rows)").arg(QString::fromLatin1(s.what)).arg(bare.rows),
            {bare.read.wall + bare.decode.wall, bare.read.cpu + bare.decode.cpu});
    }
    sqlite3_close(db);
    const double yard = read.wall + decode.wall;
    const double yardCpu = read.cpu + decode.cpu;
    table << info(QStringLiteral("yardstick: bare read + bare decode"), {yard, yardCpu});

    // ---- the list, signed in as the demo administrator; layouts in a temporary store ----
    RegistryStore store(dir.filePath(QStringLiteral("Vorlenta.conf")));
    // Layouts are written to a store in the temporary directory for as long as `scope` lives.
    ScopedRegistry scope(store);
    // A socket link to the embedded server on loopback.
    auto link = makeSocketLink();
    link->setAddress(QStringLiteral("127.0.0.1"), srv.port());
    link->connectToServer();
    TDM dm(std::move(link), dir.filePath(QStringLiteral("vorlenta.ini")));
    {
        QList<Value> args{QStringLiteral("admin"), QStringLiteral("admin")};
        // Signs in as admin. Any answer other than 1 exits with 1.
        if (dm.rsCA().call(QStringLiteral("DoLogin"), args) != Value(1)) {
            std::fprintf(stderr, "login to the embedded server failed\n");
            return 1;
        }
        dm.UserID = QStringLiteral("admin");
        dm.id_User = dm.rsCA().call(QStringLiteral("id_User"));
    }
    // The provider alone into a dataset without the list's calculated fields: the server's share.
    ClientDataSet bareList;
    // The dataset talks to the same remote connection the window uses.
    bareList.setConnection(&dm.rsCA());
    bareList.setProviderName(QStringLiteral("dsInv_Rep"));
    bareList.setParamValue(QStringLiteral("@DateFrom"), DateTime{from});
    bareList.setParamValue(QStringLiteral("@DateTo"), DateTime{to});
    // The same -1 the window's Open receives as its first argument.
    bareList.setParamValue(QStringLiteral("@id_Project"), -1);
    // `between` closes the dataset, so every run is a full open.
    const Timing openData = best(
        repeat, [&] { bareList.open(); }, [&] { bareList.close(); });
    // Closed so that its rows are not held while the window is measured.
    bareList.close();
    table << info(QStringLiteral("dsInv_Rep → loopback → dataset, no window"), openData);

    auto *list = new TInvRepList; // freed with the application's windows
    // The window is sized to 1600×900 before it is shown.
    list->resize(1600, 900);
    list->show();
    // The first paint of the empty window happens outside the measurement.
    paint(*list);
    // Each run opens the list and paints it. `between` closes the list and repaints it empty.
    const Timing open = best(
        repeat,
        [&] {
            list->Open(-1, first, today);
            paint(*list);
        },
        [&] {
            list->cdsInv_Rep.close();
            paint(*list);
        });
    const int rows = list->cdsInv_Rep.recordCount();
    // The list must show every cloned order, or the program exits with 1.
    if (rows != count) {
        std::fprintf(stderr, "the list shows %d orders of %d\n", rows, count);
        return 1;
    }
    table << Row{QStringLiteral("open: the comparison list of %1 orders, painted").arg(rows),
                 open,
                 QStringLiteral("<= 1.5x yardstick"),
                 open.wall / yard,
                 open.cpu / yardCpu,
                 open.wall <= 1.5 * yard};
    std::printf("\n%d orders with %lld time and raw rows\n", count, inputRows);
    printTable(table);
    // The window is deleted before main returns.
    delete list;
    return 0;
}
