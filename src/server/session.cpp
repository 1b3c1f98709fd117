/*
 * Holds one connection's state: the chosen database, the logged-in user, and a Db handle opened on
 * first use and reopened when it becomes unusable. m_clientTxn marks a transaction the client
 * opened itself. Begin, commit and rollback go through it, and loseClientTransaction rolls back
 * while keeping the reason in m_lostWhy. Rights checks query user_rights through the same handle,
 * and the destructor rolls back whatever is still open and releases the login slot.
 */
#include "session.h"

#include "context.h"
#include "registry.h"

#include <chrono>

namespace vl::server {

// Starts on the default database; chooseDatabase may switch before login.
Session::Session(ServerContext &context, QString peer) : m_context(context), m_peer(std::move(peer))
{
    const DatabaseConfig &d = context.defaultDatabase();
    m_dbName = d.name;
    m_dbUrl = d.url;
}

Session::~Session()
{
    if (loggedIn())
        m_context.releaseSessionSlot();
    // A connection that ends with its transaction open leaves nothing of it behind.
    if (m_db && m_db->transactionDepth() > 0) {
        // Rolls back one nesting level at a time until none is left.
        while (m_db->transactionDepth() > 0)
            m_db->rollback();
    }
}

Db &Session::db()
{
    // A handle that reports itself unusable is dropped, and a new one is opened below. dropDb also
    // marks any client transaction as lost, since a new connection cannot hold it.
    if (m_db && !m_db->usable())
        dropDb();
    if (!m_db) {
        m_db = Db::open(m_dbUrl);
        // Each newly opened handle gets the configured lock wait.
        m_db->setLockWait(m_context.config().lockWaitMs);
    }
    return *m_db;
}

void Session::dropDb()
{
    if (m_clientTxn)
        loseClientTransaction(QStringLiteral("связь сервера с базой данных прервалась"));
    m_db.reset();
}

void Session::touch()
{
    // Steady-clock ms, the same clock serveConnection uses for the idle-transaction deadline.
    m_lastActivity =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

void Session::loseClientTransaction(const QString &why)
{
    abortClientTransaction();
    m_lostWhy = why;
}

void Session::chooseDatabase(const QString &name)
{
    const DatabaseConfig *d = m_context.database(name);
    if (!d)
        throw MethodFailed(QStringLiteral("База данных \"%1\" не найдена на сервере").arg(name));
    // Choosing the current database is a no-op even after login. Otherwise the handle is dropped,
    // so the next db() opens the new URL.
    if (d->name == m_dbName)
        return;
    if (loggedIn())
        throw MethodFailed(QStringLiteral("Базу данных нельзя сменить после входа в систему"));
    m_db.reset();
    m_dbName = d->name;
    m_dbUrl = d->url;
}

void Session::setUser(qint64 id, const QString &login, const QString &fullName, bool restricted)
{
    m_userId = id;
    m_login = login;
    m_fullName = fullName;
    m_restricted = restricted;
}

bool Session::hasRight(int function, const Value &business)
{
    if (!loggedIn())
        return false;
    // Without a business value, any right row for the function is enough. With one, the value must
    // parse as an integer and match a row for that business or a row whose business_id is NULL. A
    // non-integer value denies.
    if (business.isNullOrEmpty())
        return !db().scalar(QStringLiteral("SELECT 1 FROM user_rights WHERE user_id = ? AND function_code = ?"),
                            {m_userId, function})
                    .isNull();
    bool ok = false;
    const qint64 bsn = business.toInt(&ok);
    if (!ok)
        return false;
    return !db().scalar(QStringLiteral("SELECT 1 FROM user_rights WHERE user_id = ? AND function_code = ? "
                                       "AND (business_id IS NULL OR business_id = ?)"),
                        {m_userId, function, bsn})
                .isNull();
}

QString Session::functionName(int function)
{
    const Value v =
        db().scalar(QStringLiteral("SELECT name FROM functions WHERE code = ?"), {function}, FieldType::String);
    // Falls back to a generic name with the code when the functions table has no row for it.
    return v.isNull() ? QStringLiteral("Функция %1").arg(function) : v.toString();
}

void Session::requireRight(int function, const Value &business)
{
    if (!hasRight(function, business))
        throw AccessDenied(QStringLiteral("У вас нет прав на операцию \"%1\"").arg(functionName(function)));
}

void Session::beginClientTransaction()
{
    if (m_clientTxn)
        throw MethodFailed(QStringLiteral("Транзакция уже открыта"));
    // A new transaction clears the reason the previous one was lost.
    m_lostWhy.clear();
    db().begin();
    m_clientTxn = true;
    touch();
}

void Session::commitClientTransaction()
{
    // After a failed request rolled the transaction back, a commit must not look like success.
    if (!m_clientTxn)
        throw MethodFailed(QStringLiteral("Нет открытой транзакции: изменения не сохранены"));
    // Cleared before committing, so whatever the outcome, no client transaction remains open.
    m_clientTxn = false;
    try {
        while (db().transactionDepth() > 1)
            db().rollback(); // a savepoint left by an interrupted request
        db().commit();
    } catch (const DbError &e) {
        // Other permanent errors propagate unchanged. The handle is dropped only for Lost and
        // CommitUnknown, where its connection state cannot be relied on.
        if (!e.transient() && e.kind() != DbError::Kind::CommitUnknown)
            throw;
        // The commit work (totals under their locks) met another writer, or the connection broke:
        // the transaction is gone, and only the client can do it again.
        qWarning("[%s] commit failed: %s", qPrintable(m_peer), e.what());
        if (e.kind() == DbError::Kind::Lost || e.kind() == DbError::Kind::CommitUnknown)
            m_db.reset();
        if (e.kind() == DbError::Kind::CommitUnknown)
            throw Refused(QStringLiteral("transaction-lost"),
                          QStringLiteral("Связь сервера с базой данных прервалась во время сохранения: неизвестно, "
                                         "сохранены ли изменения. Проверьте данные, прежде чем повторять."));
        throw Refused(QStringLiteral("transaction-lost"),
                      e.kind() == DbError::Kind::Lost
                          ? QStringLiteral("Транзакция отменена: связь сервера с базой данных прервалась. Изменения "
                                           "не сохранены, повторите сохранение.")
                          : QStringLiteral("Транзакция отменена: запись столкнулась с одновременной записью другого "
                                           "пользователя. Изменения не сохранены, повторите сохранение."));
    }
}

void Session::rollbackClientTransaction()
{
    abortClientTransaction();
}

// Returns whether a client transaction was open. It rolls back every nesting level only when a
// handle exists, and it clears m_lostWhy, which is why loseClientTransaction sets the reason after
// calling it.
bool Session::abortClientTransaction()
{
    const bool was = m_clientTxn;
    m_clientTxn = false;
    m_lostWhy.clear();
    if (m_db)
        while (m_db->transactionDepth() > 0)
            m_db->rollback();
    return was;
}

} // namespace vl::server
