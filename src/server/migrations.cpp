/*
 * Keeps the ordered list of schema migrations and applies the ones a database lacks. migrate first
 * creates schema_version under a database-wide lock. It then compares the highest recorded version
 * with the last one in the list. Next it walks the list, giving each migration its own transaction
 * that takes the same lock, skips versions already recorded, runs the change and records it.
 * allMigrations builds the list once, and sqlMigration wraps SQL text whose markers are expanded
 * by the database's dialect when it runs.
 */
#include "migrations.h"

#include "archive.h"
#include "codes.h"
#include "catalogue.h"
#include "operations.h"
#include "orders.h"
#include "reports.h"

#include <QDateTime>

namespace vl::server {

namespace {

// Texts that Rights_GetFuncName returns, by function code.
const std::pair<int, const char16_t *> kFunctions[] = {
    {RightWareOper, u"Складские операции"},
    {RightFinOper, u"Финансовые операции"},
    {RightServicesOper, u"Операции с услугами"},
    {RightOffsetOper, u"Взаимозачеты"},
    {RightArchive, u"Архив операций"},
    {RightCatalogueEdit, u"Редактирование справочников"},
    {RightExtData, u"Дополнительные данные операций"},
    {RightOrderCostReport, u"Отчеты по себестоимости заказов"},
    {RightOrderCosting, u"Калькуляция заказов"},
    {RightOrderComparison, u"Сравнительная таблица себестоимости заказов"},
    {RightWarehouseState, u"Состояние склада"},
};

QList<Migration> buildMigrations()
{
    QList<Migration> m;

    // Migration 1 is code rather than plain SQL so that it can also fill the functions table from
    // kFunctions inside the same transaction as the schema.
    m << Migration{1, QStringLiteral("login and rights"), [](Db &db) {
                       db.execScript(db.sql().expand(QStringLiteral(R"(
CREATE TABLE businesses (
    id {id},
    name VARCHAR(50) NOT NULL,
    num VARCHAR(20) NOT NULL DEFAULT ''
);
CREATE TABLE users (
    id {id},
    login VARCHAR(64) NOT NULL,
    login_key VARCHAR(64) NOT NULL,
    full_name VARCHAR(100) NOT NULL DEFAULT '',
    is_ppp SMALLINT NOT NULL DEFAULT 0,
    password_hash VARCHAR(255) NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX users_login_key ON users (login_key);
CREATE TABLE functions (
    code INTEGER PRIMARY KEY,
    name VARCHAR(100) NOT NULL
);
CREATE TABLE user_rights (
    id {id},
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    function_code INTEGER NOT NULL REFERENCES functions (code),
    business_id BIGINT REFERENCES businesses (id) ON DELETE CASCADE
);
CREATE INDEX user_rights_user ON user_rights (user_id, function_code);
)")));
                       for (const auto &[code, name] : kFunctions)
                           db.exec(QStringLiteral("INSERT INTO functions (code, name) VALUES (?, ?)"),
                                   {code, QString::fromUtf16(name)});
                   }};

    m << sqlMigration(2, QStringLiteral("currencies"), QStringLiteral(R"(
CREATE TABLE currencies (
    id {id},
    name VARCHAR(30) NOT NULL,
    short_name VARCHAR(10) NOT NULL,
    iso_code CHAR(3),
    number_code CHAR(3),
    fast_access SMALLINT NOT NULL DEFAULT 0,
    unit_value INTEGER NOT NULL DEFAULT 1,
    rate {double} NOT NULL DEFAULT 1,
    av_for_pay SMALLINT NOT NULL DEFAULT 1,
    is_base SMALLINT NOT NULL DEFAULT 0,
    last_updated BIGINT
);
)"));

    m << catalogueSchemaMigration(3);
    m << operations::schemaMigration(4);
    m << archive::schemaMigration(5);
    m << operations::runningStockMigration(6);
    m << catalogueUniqueNamesMigration(7);
    m << orders::schemaMigration(8);
    m << reports::schemaMigration(10);

    // Append new migrations here, with the next number.
    return m;
}

// A fixed key that every server passes to lockKey, so all of them wait on the same lock.
constexpr qint64 kMigrationLockKey = 0x766f726c656e7461; // "vorlenta"

// Concurrent servers migrate one after another.
void lockForMigration(Db &db)
{
    db.sql().lockKey(db, kMigrationLockKey);
}

bool hasVersionTable(Db &db)
{
    return db.sql().tableExists(db, QStringLiteral("schema_version"));
}

} // namespace

Migration sqlMigration(int version, QString name, QString script)
{
    // The script is captured by copy, and its markers are expanded only when the migration runs,
    // against the dialect of the Db passed then.
    return Migration{version, std::move(name), [script](Db &db) { db.execScript(db.sql().expand(script)); }};
}

const QList<Migration> &allMigrations()
{
    // Built on the first call and shared afterwards, so the static list is the one that migrate
    // and any other caller see.
    static const QList<Migration> list = buildMigrations();
    return list;
}

int schemaVersion(Db &db)
{
    if (!hasVersionTable(db))
        return 0;
    const Value v = db.scalar(QStringLiteral("SELECT MAX(version) FROM schema_version"));
    // MAX over a table with no rows gives NULL, which reads as version 0, the same as a missing
    // table.
    return v.isNull() ? 0 : int(v.toInt());
}

int migrate(Db &db)
{
    // The table is created in its own locked transaction, so concurrent servers do not race to
    // create it and schemaVersion below can read it.
    inTransaction(db, [&] {
        lockForMigration(db);
        db.execScript(
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                           "version INTEGER PRIMARY KEY, name VARCHAR(100) NOT NULL, applied_at BIGINT NOT NULL)"));
    });
    // The last entry is taken as the newest, which holds only while the list stays in ascending
    // order.
    const int known = allMigrations().isEmpty() ? 0 : allMigrations().last().version;
    const int current = schemaVersion(db);
    if (current > known)
        throw DbError(QStringLiteral("the database has schema version %1, newer than this server knows (%2)")
                          .arg(current)
                          .arg(known));
    int applied = 0;
    // For example, with a database at version 6, versions 1 to 6 are skipped by the check below,
    // and 7, 8 and 10 run, so 3 is returned.
    for (const Migration &m : allMigrations()) {
        inTransaction(db, [&] {
            lockForMigration(db);
            // Another server may have applied it while we waited for the lock.
            if (!db.scalar(QStringLiteral("SELECT version FROM schema_version WHERE version = ?"), {m.version})
                     .isNull())
                return;
            m.up(db);
            db.exec(QStringLiteral("INSERT INTO schema_version (version, name, applied_at) VALUES (?, ?, ?)"),
                    {m.version, m.name, QDateTime::currentMSecsSinceEpoch()});
            // Only migrations that this server ran itself are counted; ones found already recorded
            // are not.
            ++applied;
        });
    }
    return applied;
}

} // namespace vl::server
