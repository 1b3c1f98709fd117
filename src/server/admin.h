#pragma once

#include "db.h"

#include <QStringList>

namespace vl::server {

// Administration of a database, shared by the `admin` command and the demo data.
// Each throws MethodFailed with a message for the administrator on a refusal.
qint64 addUser(Db &db, const QString &login, const QString &fullName, bool restricted, const QString &password);
void setPassword(Db &db, const QString &login, const QString &password);
qint64 addBusiness(Db &db, const QString &name, const QString &num);
// business Null: the right holds for every business. Granting twice changes nothing.
void grantRight(Db &db, qint64 userId, int function, const Value &business);
// Returns whether a right was removed.
bool revokeRight(Db &db, qint64 userId, int function, const Value &business);
qint64 userIdByLogin(Db &db, const QString &login);

// `vorlenta-server admin ...`: args are those after "admin". Returns the exit code.
int runAdmin(const QStringList &args);
QString adminHelp();

} // namespace vl::server
