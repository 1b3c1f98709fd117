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

    // The database chosen by LC_SetBaseName (the default one until then); opened on first use,
    // and opened again when the connection broke (its transaction is then reported lost).
    Db &db();
    // Closes the connection (after it broke); the next db() opens a new one.
    void dropDb();
    bool hasDb() const { return m_db != nullptr; }
    // Takes a connection opened elsewhere (the login's) as the session's own.
    void adoptDb(std::unique_ptr<Db> db) { m_db = std::move(db); }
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
    // Rolls the session transaction back on the server's own account (idle too long, the
    // database connection broke, a deadlock); `why` is told to the client. Until the client
    // rolls back or begins again, every write and the commit are refused with it, so that the
    // rest of its save is not written outside the transaction.
    void loseClientTransaction(const QString &why);
    const QString &lostTransaction() const { return m_lostWhy; }
    void forgetLostTransaction() { m_lostWhy.clear(); }
    // When the session transaction was last used (steady clock, ms).
    qint64 lastActivityMs() const { return m_lastActivity; }
    void touch();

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
    QString m_lostWhy;
    qint64 m_lastActivity = 0;
};

} // namespace vl::server
