#pragma once

#include "connection.h"
#include "db.h"

#include <QList>
#include <QString>

namespace vl::server {

// How a provider's fields map onto one table, for applying client changes without hand-written
// SQL. Column and table names come from here (server code), never from the client: a field the
// mapping does not know refuses the row.
struct TableMapping {
    QString table;
    struct Column {
        QString field;        // as the client names it ("id_business"), matched without regard to case
        QString column;       // in the table
        bool key = false;     // identifies the row in updates and deletes
        bool writable = true; // may be set by insert/update
    };
    QList<Column> columns;
};

// Applies one change: INSERT of the writable fields in `new`; UPDATE of the changed writable
// fields where the key columns equal `old`; DELETE where the keys equal `old`. An update or
// delete that finds no row is refused ("the record was changed or deleted by another user").
// Returns the new id for an insert into a table whose key is an identity column, else 0.
// Throws MethodFailed to refuse the row.
qint64 applyToTable(Db &db, const TableMapping &mapping, const Change &change);

} // namespace vl::server
