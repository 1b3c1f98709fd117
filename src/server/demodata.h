#pragma once

#include "db.h"

namespace vl::server {

// Fills an empty database (no users, no businesses) with the demo data in one transaction;
// returns false and changes nothing otherwise. Demo users' passwords equal their logins: this is
// for the demo database only.
bool fillDemoIfEmpty(Db &db);

// One function per subject; later subjects append theirs and call them from fillDemoIfEmpty.
void demoBusinesses(Db &db);
void demoCurrencies(Db &db);
void demoUsers(Db &db); // needs the businesses

} // namespace vl::server
