#pragma once

#include "db.h"

#include <QList>
#include <QString>

#include <functional>

namespace vl::server {

// A numbered schema change. Each runs in its own transaction and is recorded in schema_version;
// the numbers only grow, and a released migration is never edited (append a new one instead).
struct Migration {
    int version = 0;
    QString name;
    std::function<void(Db &)> up;
};

// A migration made of SQL text with the `{id}`, `{blob}` and `{double}` markers of SqlDialect.
Migration sqlMigration(int version, QString name, QString script);

// Every migration of the server, in order (migrations.cpp).
const QList<Migration> &allMigrations();

// Brings the database to the newest version; safe to run again and from several servers at once
// (PostgreSQL: an advisory lock; SQLite: the write lock of BEGIN IMMEDIATE). Refuses a database
// whose version is newer than this server knows. Returns the number of migrations applied.
int migrate(Db &db);
int schemaVersion(Db &db); // 0 for a database without schema

} // namespace vl::server
