// The operations archive: the list of operations and goods lines of a business over a period
// ("dsLcList"), the names of a business's extra values ("dsExtDataDict"), deleting an operation
// (LC_OP_DEL) and the accounting system's keys of operations (ExpSetID).
#pragma once

#include "migrations.h"
#include "registry.h"

namespace vl::server::archive {

// Table oper_ext_data_names: the names and archive visibility of the extra value slots of a
// business (type 1 numbers, 2 texts, 3 dates; slots 1-15).
Migration schemaMigration(int version);

// Names of some extra value slots of the demo businesses, and values in a few demo operations.
void demoExtData(Db &db);

void registerList(Registry &r);

// The fields of "dsLcList" and its statement for a comma list of kind codes (the kinds the user
// may see); the statement takes the business and the first and last date-time of the period.
// Open for benchmarks that read the same rows without the server.
const QList<FieldDesc> &listFields();
QString listSql(const QString &kinds);
void registerCommands(Registry &r);

} // namespace vl::server::archive
