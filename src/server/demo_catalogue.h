#pragma once

#include "db.h"

namespace vl::server {

// Catalogue demo rows for every business of an empty demo database: groups of the five kinds,
// three warehouses, two accounts, a manufacture, counteragents with representatives, measures, a
// goods category tree three levels deep with a few hundred goods, some stock; and the groups
// given to the restricted demo user. Needs the businesses, currencies and users.
void demoCatalogue(Db &db);

// Rows of the catalogue for demo and benchmark data of other subjects; each returns the new id.
qint64 addGroup(Db &db, int kind, qint64 business, const QString &name, const Value &parent = Value::null(),
                bool showInRoot = false);
qint64 addObject(Db &db, const QString &table, qint64 business, const QString &name, const Value &group);
qint64 addCategory(Db &db, qint64 business, const Value &parent, const QString &name, bool disabled = false);
qint64 addGoods(Db &db, qint64 business, qint64 category, const QString &name, double price, const Value &measure,
                bool disabled, const DateTime &updated);

// Benchmark goods for one business: a category tree of `categories` nodes (ten roots, each node
// with up to eight children, so a few levels deep) and one more root category holding `goods`
// goods items. Runs in one transaction (a savepoint inside an open one).
struct GoodsBench {
    qint64 business = 0;
    qint64 bigCategory = 0; // the category holding the goods
    int categories = 0;     // including bigCategory
    int goods = 0;
};
GoodsBench generateGoodsBench(Db &db, qint64 business, int categories, int goods, unsigned seed = 1);

} // namespace vl::server
