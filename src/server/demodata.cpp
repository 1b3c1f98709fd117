/*
 * Fills a database that has no users and no businesses with demo data: two businesses, three
 * currencies, three users with their rights, then the catalogue, operations, extra data, money
 * operations and orders. fillDemoIfEmpty calls the subject functions in an order set by their
 * dependencies, all inside one transaction.
 */
#include "demodata.h"

#include "admin.h"
#include "archive.h"
#include "codes.h"
#include "demo_catalogue.h"
#include "demo_operations.h"
#include "demo_orders.h"

namespace vl::server {

namespace {
// Every function right: admin receives all of them, and manager receives all but the order cost
// report and the order comparison.
const int kAllFunctions[] = {RightWareOper,     RightFinOper,         RightServicesOper,  RightOffsetOper,
                             RightArchive,      RightCatalogueEdit,   RightExtData,       RightOrderCostReport,
                             RightOrderCosting, RightOrderComparison, RightWarehouseState};
}

bool fillDemoIfEmpty(Db &db)
{
    // The check and the whole fill share one transaction, so a database that already has users or
    // businesses is left unchanged and the call returns false.
    return inTransaction(db, [&] {
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt() > 0
            || db.scalar(QStringLiteral("SELECT COUNT(*) FROM businesses")).toInt() > 0)
            return false;
        // Order matters: users take the first business, orders need the catalogue and the users,
        // and money operations come after the extra data names.
        demoBusinesses(db);
        demoCurrencies(db);
        demoUsers(db);
        demoCatalogue(db);
        demoOperations(db);
        archive::demoExtData(db);
        demoMoneyOperations(db);
        demoOrders(db);
        return true;
    });
}

void demoBusinesses(Db &db)
{
    addBusiness(db, QStringLiteral("ООО «Вектор»"), QStringLiteral("10"));
    addBusiness(db, QStringLiteral("ООО «Меридиан»"), QStringLiteral("20"));
}

void demoCurrencies(Db &db)
{
    // av_for_pay is always 1. The rouble is the one row with is_base set, and the other rates are
    // given against it.
    const QString sql = QStringLiteral(
        "INSERT INTO currencies (name, short_name, iso_code, number_code, fast_access, unit_value, rate, "
        "av_for_pay, is_base, last_updated) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?)");
    const DateTime updated = DateTime::fromParts(2026, 1, 12);
    db.exec(sql, {QStringLiteral("Российский рубль"), QStringLiteral("руб"), QStringLiteral("RUB"),
                  QStringLiteral("643"), 1, 1, 1.0, 1, updated});
    db.exec(sql, {QStringLiteral("Доллар США"), QStringLiteral("USD"), QStringLiteral("USD"), QStringLiteral("840"), 1,
                  1, 78.25, 0, updated});
    db.exec(sql, {QStringLiteral("Евро"), QStringLiteral("EUR"), QStringLiteral("EUR"), QStringLiteral("978"), 1, 1,
                  91.4, 0, updated});
}

void demoUsers(Db &db)
{
    const qint64 admin =
        addUser(db, QStringLiteral("admin"), QStringLiteral("Администратор"), false, QStringLiteral("admin"));
    const qint64 manager = addUser(db, QStringLiteral("manager"), QStringLiteral("Петров Иван Сергеевич"), false,
                                   QStringLiteral("manager"));
    const qint64 restricted = addUser(db, QStringLiteral("restricted"), QStringLiteral("Сидорова Анна Павловна"), true,
                                      QStringLiteral("restricted"));
    for (int f : kAllFunctions) {
        // These rights are granted with a null business, unlike the restricted user's, which carry
        // the first business id.
        grantRight(db, admin, f, Value::null());
        if (f != RightOrderCostReport && f != RightOrderComparison)
            grantRight(db, manager, f, Value::null());
    }
    // The restricted user works in the first business only.
    const Value firstBusiness = db.scalar(QStringLiteral("SELECT MIN(id) FROM businesses"));
    // The restricted user has only these four rights.
    for (int f : {RightWareOper, RightFinOper, RightArchive, RightCatalogueEdit})
        grantRight(db, restricted, f, firstBusiness);
}

} // namespace vl::server
