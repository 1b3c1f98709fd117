// Writers at once: N sessions save warehouse operations of three goods lines from a pool of
// goods for a fixed time, through the real server over TCP, on SQLite and (with --pg) on
// PostgreSQL; on a fresh demo database and again after a year of operations is stored. Prints
// saves/s, p50/p99 of a whole save, refusals by reason, and whether what was stored equals what
// was acknowledged; beside it a bare program that inserts the same rows into the same database
// with as many threads, in the same run.
//
//     bench_writers [--seconds 60] [--bare-seconds 20] [--writers 16] [--history 100000]
//                   [--pg "host=... port=... user=... dbname=postgres"]
//
// With --pg the benchmark creates a database of its own in that cluster and drops it at the end.
#include "benchutil.h"

#include "db.h"
#include "demo_operations.h"
#include "server.h"
#include "socketconnection.h"

#include <QCoreApplication>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

using namespace vl;
using namespace vl::server;
using vl::bench::Stopwatch;

namespace {

// seconds and bareSeconds are the run lengths of the server writers and of the bare threads.
// history is the number of operations generated before the second phase. An empty pg skips
// PostgreSQL.
struct Options {
    double seconds = 60;
    double bareSeconds = 20;
    int writers = 16;
    int history = 100000;
    QString pg;
};

// The ids that every save refers to, all from one business.
struct Target {
    qint64 business = 0, warehouse = 0, supplier = 0, buyer = 0;
    // Up to 24 goods. Each save picks three different ones by shuffling, so the pool needs at
    // least three.
    QList<qint64> goods; // the pool
};

// Takes the highest business id and its lowest-id warehouse. The lowest-id representative is the
// supplier and the highest-id one is the buyer; these are the same row when the business has one
// representative.
Target findTarget(Db &db)
{
    Target t;
    t.business = db.scalar(QStringLiteral("SELECT MAX(id) FROM businesses")).toInt();
    t.warehouse =
        db.scalar(QStringLiteral("SELECT MIN(id) FROM warehouses WHERE business_id = ?"), {t.business}).toInt();
    t.supplier =
        db.scalar(QStringLiteral("SELECT MIN(id) FROM representatives WHERE business_id = ?"), {t.business}).toInt();
    t.buyer =
        db.scalar(QStringLiteral("SELECT MAX(id) FROM representatives WHERE business_id = ?"), {t.business}).toInt();
    auto rows =
        db.query(QStringLiteral("SELECT id FROM goods WHERE business_id = ? ORDER BY id LIMIT 24"), {t.business});
    while (rows->next())
        t.goods << rows->int64(0);
    return t;
}

// Builds the positional arguments of LC_OP_OperAdd_v2: 22 set values, 45 default Values (not
// Value::null()) and 3 nulls, 70 in all. An incoming save names the supplier and an outgoing one
// the buyer. The tag ends up as the operation's op_comment, which the counts later select on.
QList<Value> header(const Target &t, bool in, const QString &tag)
{
    QList<Value> a{
        Value(qint64(1)),   Value(t.business), Value(false),  Value(in),     Value(qint64(1)),
        Value::null(),      Value::null(),     Value::null(), Value::null(), Value::null(),
        Value(t.warehouse), Value::null(),     Value::null(), Value::null(), Value(in ? t.supplier : t.buyer),
        Value(qint64(1)),   Value::null(),     Value::null(), Value::null(), Value::null(),
        Value(tag),         Value(qint64(0))};
    for (int i = 0; i < 45; ++i)
        a << Value();
    a << Value::null() << Value::null() << Value::null();
    return a;
}

// Takes a copy, sorts it and picks the element at min(n - 1, p·n), truncated. With 100 values, p =
// 0.5 gives index 50 and p = 0.99 gives index 99, the maximum. With one value both give index 0;
// an empty list gives 0.
double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[qsizetype(std::min<double>(double(v.size() - 1), p * double(v.size())))];
}

// The server's writers: each a client connection of its own doing the client's save sequence.
void runServerWriters(quint16 port, const Target &t, const Options &o, const QString &tag, Db &check)
{
    // State shared by all writers is touched only under mutex. Each thread gathers its own lists
    // and merges them once when it ends.
    std::mutex mutex;
    QList<double> latencies;
    QMap<QString, int> refusals;
    std::atomic<qint64> acknowledged{0};
    // A save that starts before the deadline runs to completion, so a run can last a little longer
    // than o.seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(o.seconds * 1000));
    std::vector<std::thread> threads;
    for (int w = 0; w < o.writers; ++w) {
        threads.emplace_back([&, w] {
            // Each writer has its own connection and waits up to 60 s for an answer.
            SocketConnection c(QStringLiteral("127.0.0.1"), port);
            c.setTimeout(60000);
            QList<double> mine;
            QMap<QString, int> refused;
            // A writer that cannot connect or log in is counted under "connect:" and ends without
            // saving.
            try {
                c.connectToServer();
                QList<Value> login{QStringLiteral("admin"), QStringLiteral("admin")};
                if (c.call(QStringLiteral("DoLogin"), login).toInt() != 1)
                    throw Error(QStringLiteral("login failed"));
            } catch (const Error &e) {
                std::lock_guard lock(mutex);
                refusals[QStringLiteral("connect: ") + e.message()]++;
                return;
            }
            // Seeds depend only on the writer's index, so the same writer count gives the same
            // choices in every run.
            std::mt19937 random(unsigned(w + 1));
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                Stopwatch sw;
                try {
                    // One save is a begin, the header, three lines applied through dsLcWare, then
                    // a commit; the stopwatch covers all of it.
                    c.call(QStringLiteral("BeginTruns"));
                    // i counts attempts, refused ones included. Two of every three saves are
                    // incoming and every third is outgoing.
                    QList<Value> args = header(t, i % 3 != 2, tag);
                    const Value id = c.call(QStringLiteral("LC_OP_OperAdd_v2"), args);
                    QList<qint64> goods = t.goods;
                    std::shuffle(goods.begin(), goods.end(), random);
                    QList<Change> changes;
                    for (int l = 0; l < 3; ++l) {
                        Change ch;
                        ch.kind = Change::Kind::Insert;
                        ch.newValues = {{QStringLiteral("id_LC_Oper"), id},
                                        {QStringLiteral("id_Goods"), Value(goods[l])},
                                        {QStringLiteral("id_Measure"), Value::null()},
                                        {QStringLiteral("AmountOper"), Value(double(1 + random() % 5))},
                                        {QStringLiteral("PriceOper"), Value(double(10 + random() % 90))}};
                        changes << ch;
                    }
                    const ApplyResult r =
                        c.apply(QStringLiteral("dsLcWare"), {{QStringLiteral("@id_LC_Oper"), id}}, changes, 0);
                    // If fewer than three lines are applied, the save is keyed by the first error
                    // message and rolled back, and no latency is recorded.
                    if (r.applied != 3) {
                        refused[QStringLiteral("row refused: ")
                                + (r.errors.isEmpty() ? QString() : r.errors[0].message)]++;
                        c.call(QStringLiteral("RollbackTrans"));
                        continue;
                    }
                    c.call(QStringLiteral("CommitTrans"));
                    // A save counts as acknowledged only after CommitTrans returns without an
                    // exception.
                    ++acknowledged;
                    mine << sw.seconds() * 1000;
                } catch (const ServerError &e) {
                    // Server refusals are keyed by code and the first 70 characters of the
                    // message. A failing rollback is ignored, and the writer goes on.
                    refused[e.code() + QStringLiteral(": ") + e.message().left(70)]++;
                    try {
                        c.call(QStringLiteral("RollbackTrans"));
                    } catch (...) {}
                } catch (const Error &e) {
                    // Any other Error is taken as a broken connection, and this writer stops.
                    refused[QStringLiteral("transport: ") + e.message().left(70)]++;
                    break;
                }
            }
            std::lock_guard lock(mutex);
            latencies << mine;
            for (auto it = refused.cbegin(); it != refused.cend(); ++it)
                refusals[it.key()] += it.value();
        });
    }
    for (auto &thread : threads)
        thread.join();
    // Stored operations and their lines are counted by this phase's tag. A match needs stored ==
    // acknowledged and lines == 3 × stored; for example, 1,200 saves with 3,600 lines.
    const qint64 stored =
        check.scalar(QStringLiteral("SELECT COUNT(*) FROM lc_opers WHERE op_comment = ?"), {tag}).toInt();
    const qint64 lines = check
                             .scalar(QStringLiteral("SELECT COUNT(*) FROM lc_oper_wares w JOIN lc_opers o ON o.id = "
                                                    "w.oper_id WHERE o.op_comment = ?"),
                                     {tag})
                             .toInt();
    // saves/s divides by the nominal o.seconds, not by the time actually spent.
    std::printf("  server: %d writers %.0f s: %.1f saves/s, p50 %.1f ms, p99 %.1f ms; acknowledged %lld, stored %lld "
                "(%s), lines %lld\n",
                o.writers, o.seconds, double(acknowledged) / o.seconds, percentile(latencies, 0.5),
                percentile(latencies, 0.99), qint64(acknowledged), stored,
                stored == acknowledged && lines == 3 * stored ? "stored == acknowledged" : "MISMATCH", lines);
    if (refusals.isEmpty())
        std::printf("    refusals: none\n");
    for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
        std::printf("    refused %d: %s\n", it.value(), qPrintable(it.key()));
}

// The same rows written straight into the database: an operation copied from one the server
// saved, three goods lines, three stock moves and three stock totals, one transaction each.
void runBare(const QString &url, const Target &t, const Options &o, const QString &tag, qint64 templateOper)
{
    // Reads every column name of lc_opers except id from the template row, so the copy below names
    // no columns itself and works the same on both backends.
    QStringList columns;
    {
        auto probe = Db::open(url);
        auto rows = probe->query(QStringLiteral("SELECT * FROM lc_opers WHERE id = ?"), {templateOper});
        rows->next(); // PostgreSQL names the columns with the first row
        for (int c = 0; c < rows->columnCount(); ++c)
            if (rows->columnName(c) != u"id")
                columns << rows->columnName(c);
        // The remaining rows are read to the end before the probe connection goes away.
        while (rows->next()) {}
    }
    const QString list = columns.join(u", ");
    // Every stock move gets the template operation's date.
    const qint64 date =
        Db::open(url)->scalar(QStringLiteral("SELECT date_local FROM lc_opers WHERE id = ?"), {templateOper}).toInt();
    std::atomic<qint64> done{0};
    std::mutex mutex;
    QList<double> latencies;
    QMap<QString, int> failures;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(o.bareSeconds * 1000));
    std::vector<std::thread> threads;
    for (int w = 0; w < o.writers; ++w) {
        threads.emplace_back([&, w] {
            // Each thread opens its own connection. A failure to open is counted, and the thread
            // ends.
            std::unique_ptr<Db> db;
            try {
                db = Db::open(url);
            } catch (const std::exception &e) {
                std::lock_guard lock(mutex);
                failures[QString::fromUtf8(e.what()).left(70)]++;
                return;
            }
            // Seeds from w + 100 give these threads different choices from the server writers,
            // which seed from w + 1.
            std::mt19937 random(unsigned(w + 100));
            QList<double> mine;
            QMap<QString, int> failed;
            while (std::chrono::steady_clock::now() < end) {
                Stopwatch sw;
                QList<qint64> goods = t.goods;
                std::shuffle(goods.begin(), goods.end(), random);
                // Three different goods from the pool per save.
                goods = goods.mid(0, 3);
                std::sort(goods.begin(), goods.end()); // one lock order, as the server keeps
                try {
                    // Each save is one transaction. A DbError thrown inside it is counted by its
                    // first 70 characters, and the loop goes on.
                    inTransaction(*db, [&] {
                        // INSERT … SELECT copies the template operation into a new row and returns
                        // the new id.
                        const qint64 oper = db->insertId(QStringLiteral("INSERT INTO lc_opers (%1) SELECT %1 FROM "
                                                                        "lc_opers WHERE id = ? RETURNING id")
                                                             .arg(list),
                                                         {templateOper});
                        db->exec(QStringLiteral("UPDATE lc_opers SET op_comment = ? WHERE id = ?"), {tag, oper});
                        for (qint64 g : std::as_const(goods)) {
                            const double amount = double(1 + random() % 5), price = double(10 + random() % 90);
                            const qint64 line = db->insertId(
                                QStringLiteral("INSERT INTO lc_oper_wares (oper_id, goods_id, real_koef, amount, "
                                               "price) VALUES (?, ?, 1, ?, ?) RETURNING id"),
                                {oper, g, amount, price});
                            // line_sum, total_sum and run_sum all get amount × price. For example,
                            // amount 3 and price 40 give 120 each, with run_amount 3.
                            db->exec(QStringLiteral("INSERT INTO ware_moves (oper_id, line_id, warehouse_id, goods_id, "
                                                    "move_date, amount, line_sum, total_sum, run_amount, run_sum) "
                                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                     {oper, line, t.warehouse, g, date, amount, amount * price, amount * price, amount,
                                      amount * price});
                            // The UPDATE changes only an existing row; if the warehouse has no
                            // ware_stock row for that goods item, no total changes.
                            db->exec(QStringLiteral("UPDATE ware_stock SET amount = amount + ?, total_sum = total_sum "
                                                    "+ ? WHERE warehouse_id = ? AND goods_id = ?"),
                                     {amount, amount * price, t.warehouse, g});
                        }
                    });
                    ++done;
                    mine << sw.seconds() * 1000;
                } catch (const DbError &e) {
                    failed[QString::fromUtf8(e.what()).left(70)]++;
                }
            }
            std::lock_guard lock(mutex);
            latencies << mine;
            for (auto it = failed.cbegin(); it != failed.cend(); ++it)
                failures[it.key()] += it.value();
        });
    }
    for (auto &thread : threads)
        thread.join();
    // saves/s divides by the nominal o.bareSeconds.
    std::printf("  bare:   %d threads %.0f s: %.1f saves/s, p50 %.1f ms, p99 %.1f ms, %lld saved\n", o.writers,
                o.bareSeconds, double(done) / o.bareSeconds, percentile(latencies, 0.5), percentile(latencies, 0.99),
                qint64(done));
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        std::printf("    failed %d: %s\n", it.value(), qPrintable(it.key()));
}

// Starts a server on the given database, then measures twice: on the fresh demo data, and again
// after o.history more operations are written. Each phase has its own tag ("bench 0", "bench 1"),
// so one phase's counts leave out the other's rows; the bare rows get the tag plus " bare".
void runBackend(const QString &name, const QString &url, const Options &o)
{
    std::printf("%s (%s)\n", qPrintable(name), qPrintable(Db::describe(url)));
    ServerConfig cfg;
    // Port 0 lets the system pick a free port, which server.port() then reports.
    cfg.port = 0;
    cfg.demo = true;
    cfg.databases = {{QStringLiteral("VorlentaBase"), url}};
    Server server(cfg);
    server.start();
    auto check = Db::open(url);
    const Target t = findTarget(*check);
    for (int phase = 0; phase < 2; ++phase) {
        if (phase == 1) {
            Stopwatch sw;
            generateOperationsBench(*check, t.business, o.history);
            std::printf(" after %d more operations of a year stored (%.0f s to write them):\n", o.history,
                        sw.seconds());
        } else {
            std::printf(" fresh demo database:\n");
        }
        const QString tag = QStringLiteral("bench %1").arg(phase);
        runServerWriters(server.port(), t, o, tag, *check);
        // The bare run copies the first operation the server writers stored in this phase. If none
        // was stored, the bare run is skipped.
        const Value templ = check->scalar(QStringLiteral("SELECT MIN(id) FROM lc_opers WHERE op_comment = ?"), {tag});
        if (!templ.isNull())
            runBare(url, t, o, tag + QStringLiteral(" bare"), templ.toInt());
        std::fflush(stdout);
    }
    server.stop();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Both variables are set before any server starts, so every login in the run uses these
    // limits.
    qputenv("VL_PWHASH_OPSLIMIT", "1");
    qputenv("VL_PWHASH_MEMLIMIT", "8192");
    Options o;
    const QStringList args = app.arguments();
    // Arguments are read as flag/value pairs. An unknown flag is skipped together with its value,
    // and a final flag with no value is ignored. A value that is not a number becomes 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--seconds")
            o.seconds = args[i + 1].toDouble();
        else if (args[i] == u"--bare-seconds")
            o.bareSeconds = args[i + 1].toDouble();
        else if (args[i] == u"--writers")
            o.writers = args[i + 1].toInt();
        else if (args[i] == u"--history")
            o.history = args[i + 1].toInt();
        else if (args[i] == u"--pg")
            o.pg = args[i + 1];
    }
    // The pattern keeps the text of warnings and leaves other kinds empty.
    qSetMessagePattern(QStringLiteral("%{if-warning}%{message}%{endif}"));
    // Retries and refusals are counted by the benchmark; the server's log would drown them.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    vl::bench::printMachine();
    // Reports the variable's value, or FULL when it is unset.
    std::printf("SQLite synchronous=%s\n",
                qgetenv("VL_SQLITE_SYNCHRONOUS").isEmpty() ? "FULL" : qgetenv("VL_SQLITE_SYNCHRONOUS").constData());
    QTemporaryDir dir;
    runBackend(QStringLiteral("SQLite"), QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("w.sqlite")), o);
    if (!o.pg.isEmpty()) {
        // The process id in the name keeps concurrent runs on one cluster apart.
        const QString name = QStringLiteral("vl_bench_writers_%1").arg(QCoreApplication::applicationPid());
        auto admin = Db::open(o.pg);
        admin->execScript(QStringLiteral("CREATE DATABASE ") + name);
        QString url = o.pg;
        // Only the dbname part is replaced. For example, "host=h dbname=postgres" becomes "host=h
        // dbname=vl_bench_writers_4242".
        url.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=") + name);
        // A failed PostgreSQL run is printed, and the DROP below still runs. WITH (FORCE) drops
        // the database even while connections to it remain open.
        try {
            runBackend(QStringLiteral("PostgreSQL"), url, o);
        } catch (const std::exception &e) {
            std::printf("PostgreSQL run failed: %s\n", e.what());
        }
        admin->execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    }
    return 0;
}
