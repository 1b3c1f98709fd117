#pragma once

#include "fielddef.h"

#include <QList>
#include <QString>

struct sqlite3;

namespace vl::bench {

// About a hundred fields shaped like a row of the operations archive, with a realistic share of
// Null texts and numbers (budget strings and numbers are mostly empty).
QList<FieldDesc> archiveFields();

// Creates table bench_archive (columns as archiveFields(); date-times as BIGINT ms, booleans 0/1)
// and fills it with `rows` deterministic rows of one business over one year, indexed by operation.
void generateArchive(sqlite3 *db, int rows, unsigned seed = 1);

// SELECT of every column in field order.
QString archiveSelectSql();

} // namespace vl::bench
