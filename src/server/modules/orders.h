// Production orders: the order list ("dsPrjList"), the order header ("dsPP") with its row version,
// the work time rows ("dsTime") and raw-material rows ("dsInvWare") of an order, the visas of plan
// and fact, deleting an order, and the production sections with their lines, actions and hour
// prices.
#pragma once

#include "codes.h"
#include "migrations.h"
#include "registry.h"
#include "session.h"

#include <optional>

namespace vl::server::orders {

// Tables: sections, production lines with actions and hour prices, orders, their time rows and
// raw-material rows, and the goods that are semi-finished products.
Migration schemaMigration(int version);

// Reading orders and their rows: any of the order rights; changing them: order costing.
void requireRead(Session &s);
void requireWrite(Session &s);

// What the server keeps of an order for the checks of its methods.
struct OrderHead {
    qint64 id = 0;
    Value prjNum;
    bool planVisa = false;
    bool factVisa = false;
    bool factSent = false;
    qint64 version = 0;
};
std::optional<OrderHead> readHead(Db &db, qint64 id);

// Takes the order's row lock and gives it a new row version, so that a window that loaded the
// order before this change cannot save over it. Every change of an order or of its rows calls it
// first: the order row is always locked before its rows. nullopt when there is no such order.
std::optional<OrderHead> lockOrder(Db &db, qint64 id);

// The next row version after `current`: the wall clock in ms, and always above the current one.
qint64 nextVersion(qint64 current);

// "Заказ № 12" (or the id when the order has no number), for messages.
QString orderTitle(const OrderHead &head);

// The order this session inserted last through "dsPP" (Getid_Project). Kept per connection
// thread: each session runs on a thread of its own.
void rememberInsert(Session &s, qint64 id, qint64 token);
qint64 lastInsert(Session &s);

// The row version as the client sees it: 8 bytes, big-endian.
QByteArray versionBytes(qint64 version);

void registerHeader(Registry &r);
void registerRows(Registry &r);
void registerCosts(Registry &r);

} // namespace vl::server::orders
