#pragma once

namespace vl::server {

class Registry;

// One function per subject module; registerAllModules (modules.cpp) calls them all.
void registerTransactionModule(Registry &registry); // BeginTruns, CommitTrans, RollbackTrans
void registerLoginModule(Registry &registry);       // login, rights, businesses
void registerCatalogueModule(Registry &registry);   // groups, LC objects, counteragent lists, goods
void registerOperationsModule(Registry &registry);  // operation record, goods lines, currencies, visa
void registerArchiveModule(Registry &registry);     // archive list, extra data names, delete, report keys
void registerOrdersModule(Registry &registry);      // production orders, their time and raw rows, visas
void registerReportsModule(Registry &registry);     // the warehouse state

} // namespace vl::server
