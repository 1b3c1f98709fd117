#pragma once

#include "db.h"
#include "value.h"

#include <QString>

#include <memory>

namespace vl::server {

class ServerContext;

// The state of one client connection. Lives on that connection's thread only.
class Session {
public:
    Session(ServerContext &context, QString peer);
    ~Session(); // rolls back an open transaction

    ServerContext &context() { return m_context; }
    const QString &peer() const { return m_peer; } // the client's address, without the port

    // The database chosen by LC_SetBaseName (the default one until then); opened on first use.
    Db &db();
    // Throws MethodFailed for an unknown name, or once a user is logged in (the user belongs
    // to the database he logged into).
    void chooseDatabase(const QString &name);
    const QString &databaseName() const { return m_dbName; }

    bool loggedIn() const { return m_userId >= 0; }
    qint64 userId() const { return m_userId; }
    const QString &login() const { return m_login; }
    const QString &fullName() const { return m_fullName; }
    bool isRestricted() const { return m_restricted; }
    void setUser(qint64 id, const QString &login, const QString &fullName, bool restricted);

    // Rights of the signed-in user: whether he holds the function for the business (a right
    // with no business counts for every business); for Null, whether he holds it anywhere.
    bool hasRight(int function, const Value &business = Value::null());
    // Throws AccessDenied with "У вас нет прав на операцию \"<function name>\"".
    void requireRight(int function, const Value &business = Value::null());
    QString functionName(int function);

    // The session transaction of BeginTruns / CommitTrans / RollbackTrans.
    bool clientTransactionOpen() const { return m_clientTxn; }
    void beginClientTransaction();
    void commitClientTransaction();
    void rollbackClientTransaction();
    // After an unexpected error: rolls back the session transaction and any savepoint inside it.
    // Returns true when a session transaction was open.
    bool abortClientTransaction();

private:
    ServerContext &m_context;
    QString m_peer;
    QString m_dbName;
    QString m_dbUrl;
    std::unique_ptr<Db> m_db;
    qint64 m_userId = -1;
    QString m_login;
    QString m_fullName;
    bool m_restricted = false;
    bool m_clientTxn = false;
};

} // namespace vl::server
