/*
 * Builds a synthetic operations archive for the benchmarks: a fixed list of typed columns, the
 * SELECT that reads them back, and a SQLite table filled with seeded random rows. archiveFields()
 * is the single source of column order, and both generateArchive() and archiveSelectSql() derive
 * everything from it. The CREATE TABLE, the INSERT placeholders and the 1-based bind positions
 * therefore all line up by position. The same seed and row count always give the same table,
 * because every draw comes from one mt19937 in a fixed order.
 */
#include "archive_shape.h"

#include "value.h"

#include <sqlite3.h>

#include <random>
#include <stdexcept>

namespace vl::bench {

namespace {
// One column as a name, a type and a size; size is only set for strings and is 0 otherwise.
struct ColumnShape {
    const char *name;
    FieldType type;
    int size;
};

// Columns that come before the Str/Dig blocks, in table order; reordering them changes every bind
// position.
const ColumnShape kBase[] = {
    {"id_LC_Oper", FieldType::Integer, 0},
    {"OperVid", FieldType::Integer, 0},
    {"id_UserCreator", FieldType::Integer, 0},
    {"CreatorFIO", FieldType::String, 152},
    {"id_business", FieldType::Integer, 0},
    {"BusinessName", FieldType::String, 50},
    {"BusinessNum", FieldType::String, 5},
    {"DateLocal", FieldType::DateTime, 0},
    {"Correct", FieldType::Boolean, 0},
    {"OperTypeIn", FieldType::Boolean, 0},
    {"Id_CurrencyOper", FieldType::Integer, 0},
    {"CurrencyOperName", FieldType::String, 30},
    {"CurrencyOperShortName", FieldType::String, 10},
    {"AmountOper", FieldType::Float, 0},
    {"AmountOper2", FieldType::Float, 0},
    {"PriceOper", FieldType::Float, 0},
    {"id_Measure", FieldType::Integer, 0},
    {"MeasureName", FieldType::String, 50},
    {"Id_CurrencySys", FieldType::Integer, 0},
    {"CurrencySysName", FieldType::String, 30},
    {"CurrencySysShortName", FieldType::String, 10},
    {"SummSys", FieldType::Float, 0},
    {"id_Acc", FieldType::Integer, 0},
};
// Columns that come after the thirty Str/Dig columns, so the field list is kBase, Str1..15,
// Dig1..15, then kTail.
const ColumnShape kTail[] = {
    {"id_Warehouse", FieldType::Integer, 0},
    {"id_Manufact", FieldType::Integer, 0},
    {"SrcName", FieldType::String, 50},
    {"id_Repr", FieldType::Integer, 0},
    {"id_Acc_Ext", FieldType::Integer, 0},
    {"id_Warehouse_Ext", FieldType::Integer, 0},
    {"id_Manufact_Ext", FieldType::Integer, 0},
    {"ReprName", FieldType::String, 255},
    {"ReprWHName", FieldType::String, 10},
    {"id_Goods", FieldType::Integer, 0},
    {"id_Raw", FieldType::Integer, 0},
    {"id_ExtRaw", FieldType::Integer, 0},
    {"id_Service", FieldType::Integer, 0},
    {"WareName", FieldType::String, 255},
    {"id_LC_Oper_Ext", FieldType::Integer, 0},
    {"id_DocType", FieldType::Integer, 0},
    {"Imp_PayBasic", FieldType::String, 1000},
    {"AccInv_PayAssignment", FieldType::String, 1000},
    {"Contract", FieldType::String, 1000},
    {"CheckDate", FieldType::DateTime, 0},
    {"ID_Main", FieldType::Integer, 0},
    {"DateVized", FieldType::DateTime, 0},
    {"Vized", FieldType::Boolean, 0},
    {"OpComment", FieldType::String, 1000},
    {"Sended", FieldType::Boolean, 0},
    {"SummOper", FieldType::Float, 0},
    {"TypeName", FieldType::String, 30},
    {"is_Mirr", FieldType::Boolean, 0},
    {"Koeff", FieldType::Integer, 0},
    {"FormalDistribName", FieldType::String, 255},
    {"FuncDistribName", FieldType::String, 255},
    {"KoeffName", FieldType::String, 50},
    {"id_ContrAgent", FieldType::Integer, 0},
    {"ContrAgentName", FieldType::String, 255},
    {"id_CAGroup", FieldType::Integer, 0},
    {"id_FormalDistrib", FieldType::Integer, 0},
    {"id_FuncDistrib", FieldType::Integer, 0},
};

const char *const kNames[] = {"Склад Центральный", "Склад №2",    "Касса",     "Расчетный счет в банке",
                              "Цех сборки",        "ООО Ромашка", "ИП Петров", "АО Северный поток",
                              "ЗАО Вектор",        "ООО Техснаб"};
const char *const kWares[] = {
    "Труба стальная 57х3,5", "Лист г/к 3 мм", "Уголок 50х50х5",       "Болт М12х60",   "Краска серая ПФ-115",
    "Электроды МР-3 3 мм",   "Швеллер 12П",   "Арматура А500С 12 мм", "Профнастил С8", "Саморез кровельный 4,8х35"};
// Number of distinct goods names built from the ten kWares entries; it must stay above zero, since
// pick() takes it modulo.
constexpr int kWareCount = 2000;
const char *const kComments[] = {"Оплата по счету", "Поставка по договору", "Возврат брака",
                                 "Перемещение между складами", "Списание на производство"};
} // namespace

// Appends the columns in table order: 23 base, 15 strings of size 100, 15 floats, then 37 tail
// columns, 90 in all.
QList<FieldDesc> archiveFields()
{
    QList<FieldDesc> out;
    auto add = [&](const ColumnShape &s) { out.append({QString::fromLatin1(s.name), s.type, s.size, false, false}); };
    for (const auto &s : kBase)
        add(s);
    for (int i = 1; i <= 15; ++i)
        out.append({QStringLiteral("Str%1").arg(i), FieldType::String, 100, false, false});
    for (int i = 1; i <= 15; ++i)
        out.append({QStringLiteral("Dig%1").arg(i), FieldType::Float, 0, false, false});
    for (const auto &s : kTail)
        add(s);
    return out;
}

QString archiveSelectSql()
{
    QStringList cols;
    for (const auto &f : archiveFields())
        cols << u'"' + f.name + u'"';
    // Every name is double-quoted, and the ORDER BY can follow the index that generateArchive()
    // creates on id_LC_Oper.
    return QStringLiteral("SELECT %1 FROM bench_archive ORDER BY id_LC_Oper").arg(cols.join(u','));
}

namespace {
// Treats OK, DONE and ROW as success, so it can wrap exec, prepare and step alike; any other code
// throws with SQLite's message.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}
} // namespace

void generateArchive(sqlite3 *db, int rows, unsigned seed)
{
    const QList<FieldDesc> fields = archiveFields();
    QStringList defs, marks;
    for (const auto &f : fields) {
        // Text fields become TEXT, floats REAL, and everything else INTEGER, which covers DateTime
        // as milliseconds and Boolean as 0/1.
        const char *t = isTextField(f.type) ? "TEXT" : (f.type == FieldType::Float ? "REAL" : "INTEGER");
        defs << QStringLiteral("\"%1\" %2").arg(f.name, QString::fromLatin1(t));
        marks << QStringLiteral("?");
    }
    // Dropping first lets a benchmark call this again on the same database and start from an empty
    // table.
    check(sqlite3_exec(db, "DROP TABLE IF EXISTS bench_archive", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, QStringLiteral("CREATE TABLE bench_archive (%1)").arg(defs.join(u',')).toUtf8(), nullptr,
                       nullptr, nullptr),
          db);
    // One transaction around all inserts, so rows are not committed one by one.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *st = nullptr;
    // The INSERT names no columns and relies on the placeholders matching the CREATE TABLE order
    // exactly.
    check(sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO bench_archive VALUES (%1)").arg(marks.join(u',')).toUtf8(),
                             -1, &st, nullptr),
          db);
    std::mt19937 rng(seed);
    // Gives an int in 0..n-1; chance(p) is true when pick(100) < p, so chance(90) holds for 90 of
    // the 100 outcomes.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto chance = [&](int percent) { return pick(100) < percent; };
    const qint64 yearStart = DateTime::fromParts(2026, 1, 1).ms;
    const int nf = int(fields.size());
    // A goods line names one of a couple of thousand goods, so that sorting and filtering on the
    // name compare realistic keys rather than ten repeated ones.
    QList<QByteArray> wares;
    // The names are kept for the whole fill because they are bound with SQLITE_STATIC, which tells
    // SQLite not to copy them. For example, i = 12 gives kWares[2] followed by the suffix and the
    // number 1012.
    for (int i = 0; i < kWareCount; ++i)
        wares << QByteArray(kWares[i % 10]) + " арт. " + QByteArray::number(1000 + i);
    for (int r = 0; r < rows; ++r) {
        // Rows 0, 1 and 2 get operation 1, and row 3 starts operation 2.
        const int oper = r / 3 + 1; // warehouse operations list about three goods lines each
        // Of the eight slots, 1 is drawn with 3/8, 2 with 2/8, and 4, 0 and 201 with 1/8 each.
        const int vid = std::array{1, 1, 1, 2, 2, 4, 0, 201}[pick(8)];
        // Every column is bound on every row. sqlite3_reset keeps the old bindings, so a column
        // left unbound would repeat the previous row's value.
        for (int c = 0; c < nf; ++c) {
            const FieldDesc &f = fields[c];
            // SQLite bind positions start at 1.
            const int col = c + 1;
            const QString &n = f.name;
            if (n == u"id_LC_Oper") {
                sqlite3_bind_int64(st, col, oper);
                continue;
            }
            if (n == u"OperVid") {
                sqlite3_bind_int(st, col, vid);
                continue;
            }
            if (n == u"id_business") {
                sqlite3_bind_int(st, col, 1);
                continue;
            }
            if (n == u"BusinessName") {
                sqlite3_bind_text(st, col, "Торговый дом", -1, SQLITE_STATIC);
                continue;
            }
            // These texts are null nine times in ten, like the Dig numbers below.
            if (n.startsWith(u"Str") || n == u"Imp_PayBasic" || n == u"AccInv_PayAssignment" || n == u"Contract") {
                if (chance(90)) {
                    sqlite3_bind_null(st, col);
                    continue;
                }
                sqlite3_bind_text(st, col, kComments[pick(5)], -1, SQLITE_STATIC);
                continue;
            }
            if (n.startsWith(u"Dig")) {
                if (chance(90))
                    sqlite3_bind_null(st, col);
                else
                    sqlite3_bind_double(st, col, pick(100000) / 100.0);
                continue;
            }
            switch (f.type) {
            case FieldType::DateTime:
                if (n != u"DateLocal" && chance(50))
                    sqlite3_bind_null(st, col);
                else
                    sqlite3_bind_int64(st, col, yearStart + qint64(pick(365 * 24 * 60)) * 60000);
                break;
            case FieldType::Boolean: sqlite3_bind_int(st, col, pick(2)); break;
            // Gives values from 0.00 to 99999.99.
            case FieldType::Float: sqlite3_bind_double(st, col, pick(10000000) / 100.0); break;
            case FieldType::Integer:
                if (chance(30))
                    sqlite3_bind_null(st, col);
                else
                    sqlite3_bind_int(st, col, 1 + pick(5000));
                break;
            // String columns not handled above, null 35 percent of the time.
            default:
                if (chance(35)) {
                    sqlite3_bind_null(st, col);
                    break;
                }
                if (n == u"WareName") {
                    const QByteArray &w = wares[pick(kWareCount)];
                    sqlite3_bind_text(st, col, w.constData(), int(w.size()), SQLITE_STATIC);
                    break;
                }
                if (n == u"OpComment") {
                    sqlite3_bind_text(st, col, kComments[pick(5)], -1, SQLITE_STATIC);
                    break;
                }
                // Short strings (size 10 or less, such as the currency short names) get one fixed
                // text, so they stay within their declared size.
                if (f.size <= 10) {
                    sqlite3_bind_text(st, col, "руб.", -1, SQLITE_STATIC);
                    break;
                }
                sqlite3_bind_text(st, col, kNames[pick(10)], -1, SQLITE_STATIC);
            }
        }
        // A failed insert throws here, and the statement is not finalized on that path.
        check(sqlite3_step(st), db);
        // Each row draws from the generator in the same order, which is what keeps a seed's output
        // identical between runs.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The archive is read in operation order through an index, as the real one is read by date:
    // without it SQLite would sort every row of the result first.
    check(sqlite3_exec(db, "CREATE INDEX bench_archive_oper ON bench_archive (id_LC_Oper)", nullptr, nullptr, nullptr),
          db);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

} // namespace vl::bench
