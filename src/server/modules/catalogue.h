#pragma once

#include "migrations.h"

namespace vl::server {

// The LC objects and goods catalogues (registerCatalogueModule in modules.h): groups of the five
// kinds, warehouses, manufactures, accounts, counteragents and representatives as the lists and
// selectors need them, goods categories, goods, their measures, stock and the finder.

// The tables of the catalogues (groups, objects, counteragents with representatives, contacts
// and comments, measures, goods categories, goods, goods measures, stock).
Migration catalogueSchemaMigration(int version);
// Counteragent names unique per business, goods names unique per category and goods codes
// unique: the duplicate checks of the dialogs hold also for two clients saving at once.
Migration catalogueUniqueNamesMigration(int version);

} // namespace vl::server
