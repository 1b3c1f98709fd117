/*
 * Fills the bench_rows table with reproducible test rows. The table is created if missing, then a
 * Mersenne Twister seeded with the given seed produces each row inside one transaction, so the
 * same seed and row count give the same data on every run.
 */
#include "benchgen.h"

#include <random>

namespace vl::server {

void generateBench(Db &db, int rows, unsigned seed)
{
    db.execScript(db.sql().expand(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS bench_rows (id {id}, id_business BIGINT NOT NULL, num INTEGER NOT NULL, "
        "oper_date BIGINT NOT NULL, name VARCHAR(100), amount {double}, checked SMALLINT NOT NULL, note "
        "VARCHAR(200))")));
    std::mt19937 rng(seed);
    const DateTime start = DateTime::fromParts(2025, 1, 1);
    inTransaction(db, [&] {
        const QString sql =
            QStringLiteral("INSERT INTO bench_rows (id_business, num, oper_date, name, amount, checked, note) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < rows; ++i) {
            // Each time falls on a whole second within 365 days after the fixed start.
            const qint64 when = start.ms + qint64(rng() % (365u * 86400u)) * 1000;
            // Arguments of a braced list are evaluated left to right, so the draws from rng keep a
            // fixed order; business is 1 or 2, about one amount in ten is Null and about one note
            // in four is set.
            db.exec(sql, {qint64(1 + rng() % 2), i + 1, DateTime{when}, QStringLiteral("Операция %1").arg(i + 1),
                          rng() % 10 == 0 ? Value::null() : Value(double(rng() % 10000000) / 100.0), int(rng() % 2),
                          rng() % 4 == 0 ? Value(QStringLiteral("Примечание %1").arg(rng() % 1000)) : Value::null()});
        }
    });
}

} // namespace vl::server
