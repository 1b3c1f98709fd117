#include "session.h"

#include "context.h"
#include "registry.h"

namespace vl::server {

Session::Session(ServerContext &context, QString peer) : m_context(context), m_peer(std::move(peer))
{
    const DatabaseConfig &d = context.defaultDatabase();
    m_dbName = d.name;
    m_dbUrl = d.url;
}

Session::~Session()
{
    // A connection that ends with its transaction open leaves nothing of it behind.
    if (m_db && m_db->transactionDepth() > 0) {
        while (m_db->transactionDepth() > 0)
            m_db->rollback();
    }
}

Db &Session::db()
{
    if (!m_db)
        m_db = Db::open(m_dbUrl);
    return *m_db;
}

void Session::chooseDatabase(const QString &name)
{
    const DatabaseConfig *d = m_context.database(name);
    if (!d)
        throw MethodFailed(QStringLiteral("База данных \"%1\" не найдена на сервере").arg(name));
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
    db().begin();
    m_clientTxn = true;
}

void Session::commitClientTransaction()
{
    // After a failed request rolled the transaction back, a commit must not look like success.
    if (!m_clientTxn)
        throw MethodFailed(QStringLiteral("Нет открытой транзакции: изменения не сохранены"));
    m_clientTxn = false;
    while (db().transactionDepth() > 1)
        db().rollback(); // a savepoint left by an interrupted request
    db().commit();
}

void Session::rollbackClientTransaction()
{
    abortClientTransaction();
}

bool Session::abortClientTransaction()
{
    const bool was = m_clientTxn;
    m_clientTxn = false;
    if (m_db)
        while (m_db->transactionDepth() > 0)
            m_db->rollback();
    return was;
}

} // namespace vl::server
