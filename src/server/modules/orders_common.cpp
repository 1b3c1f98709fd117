// What the parts of the orders module share: rights, the order head, the row lock and version,
// and the order a session inserted last.
#include "orders.h"

#include "catalogue_common.h"

#include <QDateTime>
#include <QtEndian>

namespace vl::server::orders {

void requireRead(Session &s)
{
    catalogue::requireAnyRight(s, {RightOrderCosting, RightOrderCostReport, RightOrderComparison}, Value::null());
}

void requireWrite(Session &s)
{
    s.requireRight(RightOrderCosting);
}

std::optional<OrderHead> readHead(Db &db, qint64 id)
{
    auto rows = db.query(QStringLiteral("SELECT prj_num, check_date, check_date_fact, send_fact, last_updated "
                                        "FROM orders WHERE id = ?"),
                         {id});
    if (!rows->next())
        return std::nullopt;
    OrderHead h;
    h.id = id;
    h.prjNum = rows->value(0, FieldType::LargeInt);
    h.planVisa = !rows->isNull(1);
    h.factVisa = !rows->isNull(2);
    h.factSent = !rows->isNull(3);
    h.version = rows->int64(4);
    return h;
}

qint64 nextVersion(qint64 current)
{
    return std::max(current + 1, QDateTime::currentMSecsSinceEpoch());
}

std::optional<OrderHead> lockOrder(Db &db, qint64 id)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The UPDATE takes the row lock (PostgreSQL waits here for another writer of the order); what
    // is read after it is what that writer committed.
    if (db.exec(QStringLiteral("UPDATE orders SET last_updated = CASE WHEN last_updated >= ? THEN last_updated + 1 "
                               "ELSE ? END WHERE id = ?"),
                {now, now, id})
        == 0)
        return std::nullopt;
    return readHead(db, id);
}

QString orderTitle(const OrderHead &head)
{
    return QStringLiteral("Заказ № %1").arg(head.prjNum.isNull() ? QString::number(head.id) : head.prjNum.toString());
}

namespace {

// One session per connection thread (server.cpp): the thread's last insert belongs to the
// session running on it. The session's address guards against a thread that served another.
struct LastInsert {
    const Session *session = nullptr;
    qint64 id = -1;
    qint64 token = 0;
};
thread_local LastInsert t_lastInsert;

} // namespace

void rememberInsert(Session &s, qint64 id, qint64 token)
{
    t_lastInsert = {&s, id, token};
}

qint64 lastInsert(Session &s)
{
    if (t_lastInsert.session != &s || t_lastInsert.id < 0)
        return -1;
    // An insert that was rolled back is gone, and its id may since have gone to another
    // session's order: the token tells them apart.
    const Value found = s.db().scalar(QStringLiteral("SELECT id FROM orders WHERE id = ? AND insert_token = ?"),
                                      {t_lastInsert.id, t_lastInsert.token});
    return found.isNull() ? -1 : found.toInt();
}

QByteArray versionBytes(qint64 version)
{
    QByteArray b(8, '\0');
    qToBigEndian(version, b.data());
    return b;
}

} // namespace vl::server::orders
