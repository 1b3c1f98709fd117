#pragma once

#include "db.h"
#include "value.h"

#include <QString>

#include <memory>

namespace vl::server {

class ServerContext; // configured databases, registry, login throttle (shared, thread-safe)

// The state of one client connection. Lives on that connection's thread only.
class Session {
public:
    Session(ServerContext &context, QString peer);
    ~Session(); // rolls back an open transaction

    ServerContext &context() { return m_context; }
    const QString &peer() const { return m_peer; }

    // The database chosen by LC_SetBaseName (the default one until then); opened on first use.
    Db &db();
    void chooseDatabase(const QString &name); // throws MethodFailed for an unknown name
    const QString &databaseName() const { return m_dbName; }

    bool loggedIn() const { return m_userId >= 0; }
    qint64 userId() const { return m_userId; }
    const QString &login() const { return m_login; }
    const QString &fullName() const { return m_fullName; }
    bool isRestricted() const { return m_restricted; }
    void setUser(qint64 id, const QString &login, const QString &fullName, bool restricted);

    // Rights: whether the user holds the function, for a business (Null: any / not per business).
    bool hasRight(int function, const Value &business = Value::null());
    // Throws AccessDenied with "У вас нет прав на операцию \"<function name>\"".
    void requireRight(int function, const Value &business = Value::null());

    // The session transaction of BeginTruns / CommitTrans / RollbackTrans.
    bool clientTransactionOpen() const { return m_clientTxn; }
    void beginClientTransaction();
    void commitClientTransaction();
    void rollbackClientTransaction();

private:
    ServerContext &m_context;
    QString m_peer;
    QString m_dbName;
    std::unique_ptr<Db> m_db;
    qint64 m_userId = -1;
    QString m_login;
    QString m_fullName;
    bool m_restricted = false;
    bool m_clientTxn = false;
};

} // namespace vl::server
