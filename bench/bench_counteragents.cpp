// Counteragent list benchmark: a business with 50,000 counteragents in 20 groups, its full list
// ("dsCAgent", group Null) opened through an embedded server into the client dataset as the list
// frame opens it, beside the yardstick of the same statement read bare plus its rows decoded
// bare; then sorted by a title click (SortByField on "Name") and filtered by name as the list's
// filter edit does it.
//
//     bench_counteragents [--rows N] [--repeat N]   (defaults: 50000, best of 3)
#include "benchfigures.h"
#include "benchserver.h"
#include "benchutil.h"

#include "common/foMyFuncEh.h"
#include "counteragents/carules.h"
#include "dataset.h"
#include "db.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

using namespace vl;
using namespace vl::bench;

namespace {

// The provider's statement for the administrator, one business, every group.
const char *const kListSql =
    "SELECT c.id, c.name, c.business_id, c.group_id, c.is_own, c.disabled, b.name, g.name "
    "FROM contr_agents c JOIN businesses b ON b.id = c.business_id "
    "LEFT JOIN lc_groups g ON g.id = c.group_id WHERE c.business_id = ? ORDER BY c.name_key, c.id";

// Eight fields in the column order of kListSql, one per selected column, so the bare decode reads
// each column with its matching type.
QList<FieldDesc> listFields()
{
    // Size is 0 unless given, and both flags are false for every field.
    const auto f = [](const char *name, FieldType type, int size = 0) {
        return FieldDesc{QString::fromLatin1(name), type, size, false, false};
    };
    return {f("id_ContrAgent", FieldType::AutoInc),   f("Name", FieldType::String, 50),
            f("id_business", FieldType::Integer),     f("id_CAGroup", FieldType::Integer),
            f("isOwn", FieldType::Boolean),           f("Disabled", FieldType::Boolean),
            f("BusinessName", FieldType::String, 50), f("CAGroupName", FieldType::String, 50)};
}

// Parts from which the generated counteragent names are built.
const char16_t *const kForms[] = {u"ООО", u"АО", u"ЗАО", u"ИП"};
const char16_t *const kWords[] = {u"Альфа", u"Вектор", u"Гранит", u"Дельта", u"Заря", u"Лидер", u"Орион", u"Полюс"};

// Runs in one transaction: 20 groups of kind 5 in the business, then `rows` counteragents assigned
// to them in turn.
void generate(server::Db &db, qint64 business, int rows)
{
    server::inTransaction(db, [&] {
        QList<qint64> groups;
        for (int g = 0; g < 20; ++g) {
            // Group numbers are padded to two digits ("Группа 01" … "Группа 20"), so they sort by
            // number as text.
            const QString name = QStringLiteral("Группа %1").arg(g + 1, 2, 10, QChar(u'0'));
            // name_key is the case-folded name, the key kListSql orders by.
            groups << db.insertId(QStringLiteral("INSERT INTO lc_groups (kind, business_id, name, name_key) "
                                                 "VALUES (5, ?, ?, ?) RETURNING id"),
                                  {business, name, name.toCaseFolded()});
        }
        for (int i = 0; i < rows; ++i) {
            // The form cycles every row and the word every 4 rows over 8 words, followed by the
            // 1-based index padded to five digits. For example, i = 5 gives "АО «Вектор-00006»".
            const QString name = QStringLiteral("%1 «%2-%3»")
                                     .arg(QString::fromUtf16(kForms[i % 4]), QString::fromUtf16(kWords[(i / 4) % 8]))
                                     .arg(i + 1, 5, 10, QChar(u'0'));
            // Each row gets group i % 20. Every 50th row (i = 0, 50, 100, …) is disabled. Those
            // rows still count toward `rows` in the check below, because the list opens with
            // @Disabled null.
            db.exec(QStringLiteral("INSERT INTO contr_agents (business_id, name, name_key, group_id, disabled) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {business, name, name.toCaseFolded(), groups[i % 20], i % 50 == 0 ? 1 : 0});
        }
    });
}

// Opens every counteragent of the business, with the disabled, own and group parameters left null.
void openList(ClientDataSet &ds, qint64 business)
{
    ds.close();
    ds.setParamValue(QStringLiteral("@id_business"), business);
    ds.setParamValue(QStringLiteral("@Disabled"), Value::null());
    ds.setParamValue(QStringLiteral("@isOwn"), Value::null());
    ds.setParamValue(QStringLiteral("@id_CAGroup"), Value::null());
    // The user id is fixed at 1 for every open.
    ds.setParamValue(QStringLiteral("@id_User"), Value(1));
    ds.open();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rows = 50000, repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        // rows is clamped to at least 100, and repeat to at least 1.
        if (hasValue && std::strcmp(argv[i], "--rows") == 0)
            rows = std::max(100, std::atoi(argv[++i]));
        else if (hasValue && std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_counteragents [--rows N] [--repeat N]\n");
            return 2;
        }
    }
    printMachine();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("counteragents.sqlite"));
    EmbeddedServer srv(path, [](server::Registry &) {});
    qint64 business = 0;
    {
        auto db = server::Db::open(QStringLiteral("sqlite:") + path);
        // A business of its own, so that the demo's counteragents stay out of the figures.
        business = db->insertId(QStringLiteral("INSERT INTO businesses (name, num) VALUES ('Бенчмарк', '99') "
                                               "RETURNING id"));
        Stopwatch sw;
        generate(*db, business, rows);
        std::printf("generated %d counteragents in business %lld in %.2f s; best of %d runs per figure\n", rows,
                    business, sw.seconds(), repeat);
    }

    // ---- yardstick: the provider's statement read bare, its rows encoded and decoded bare ----
    sqlite3 *raw = nullptr;
    // A separate raw connection for the yardstick, opened without the connection mutex.
    sqlite3_open_v2(path.toUtf8(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt *st = nullptr;
    // A failed prepare prints SQLite's message and exits with 1.
    if (sqlite3_prepare_v2(raw, kListSql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(raw));
        return 1;
    }
    // The business id goes to the statement's only placeholder.
    sqlite3_bind_int64(st, 1, business);
    // Read, encode and decode timings of the bare path, together with the rows it read.
    const Bare bare = bareFigures(st, listFields(), repeat);
    sqlite3_finalize(st);
    // The raw handle is closed before the client connects.
    sqlite3_close(raw);

    // ---- the list as the frame opens, sorts and filters it ----
    auto conn = srv.connect();
    ClientDataSet ds;
    ds.setConnection(conn.get());
    ds.setProviderName(QStringLiteral("dsCAgent"));
    QString filterText;
    // The callback reads filterText by reference. Changing the text and switching filtering on
    // again judges every row against the new text.
    ds.onFilterRecord = [&](const RowView &row) { return nameFilterPasses(filterText, row.value(u"Name").toString()); };
    // `between` closes the dataset, so each measured run is a full open.
    const Timing open = best(
        repeat, [&] { openList(ds, business); }, [&] { ds.close(); });
    // The list and the bare read must both hold exactly `rows`, or the two would not time the same
    // work. Otherwise the program exits with 1.
    if (ds.recordCount() != rows || bare.rows != rows) {
        std::fprintf(stderr, "the list has %d rows, the bare read %lld, expected %d\n", ds.recordCount(), bare.rows,
                     rows);
        return 1;
    }
    // `between` drops the index name and the index definitions, so each SortByField run builds its
    // index anew.
    const Timing sorted = best(
        repeat, [&] { SortByField(&ds, QStringLiteral("Name")); },
        [&] {
            ds.setIndexName(QString());
            ds.clearIndexDefs();
        });
    struct Typed {
        QString text;
        Timing t;
        int rows = 0;
    };
    // Three search texts. Each one records its own timing and the row count it leaves.
    QList<Typed> typed{{QStringLiteral("вектор")}, {QStringLiteral("000")}, {QStringLiteral("12345")}};
    for (Typed &k : typed) {
        k.t = best(
            repeat,
            [&] {
                filterText = k.text;
                // Filtering is switched off, then set case-insensitive and switched on, so the
                // callback runs again over the rows with the new text.
                ds.setFiltered(false);
                ds.setFilterCaseInsensitive(true);
                ds.setFiltered(true);
                k.rows = ds.recordCount();
            },
            [&] {
                filterText.clear();
                ds.setFiltered(false);
            });
    }
    // `between` applies the first search text again, so each measured run clears an active filter.
    const Timing cleared = best(
        repeat,
        [&] {
            filterText.clear();
            ds.setFiltered(false);
        },
        [&] {
            filterText = typed[0].text;
            ds.setFiltered(true);
        });

    // The yardstick is bare read plus bare decode, summed separately for wall and CPU. The open's
    // ratios divide by these sums.
    const double yard = bare.read.wall + bare.decode.wall;
    const double yardCpu = bare.read.cpu + bare.decode.cpu;
    QList<Row> table;
    table << info(QStringLiteral("bare SQLite C API read of the list's rows"), bare.read);
    table << info(QStringLiteral("bare CBOR decode to values"), bare.decode);
    table << info(QStringLiteral("yardstick: bare read + bare decode"), {yard, yardCpu});
    // The target is met when the open's wall time is at most 1.5 times the yardstick. For example,
    // a 0.2 s yardstick allows 0.3 s.
    table << Row{QStringLiteral("open: dsCAgent → loopback → dataset"),
                 open,
                 QStringLiteral("<= 1.5x yardstick"),
                 open.wall / yard,
                 open.cpu / yardCpu,
                 open.wall <= 1.5 * yard};
    // Absolute limits: 0.3 s for the sort, 0.2 s for each filter and for clearing it.
    table << underSeconds(QStringLiteral("sort by Name (title click)"), sorted, 0.3);
    for (const Typed &k : std::as_const(typed))
        table << underSeconds(QStringLiteral("filter by name \"%1\" (%2 rows)").arg(k.text).arg(k.rows), k.t, 0.2);
    table << underSeconds(QStringLiteral("filter cleared"), cleared, 0.2);
    std::printf("\n%d counteragents of one business\n", rows);
    printTable(table);
    return 0;
}
