#pragma once

#include "db.h"

namespace vl::server {

// Operations of the demo database for every business, over the last five months: the opening
// stock (the catalogue's stock rows become incoming operations), purchases, sales, transfers
// between own warehouses, issues to the manufacture, reserves with their shipments, corrections,
// some financial and offset operations; older ones carry a visa and the oldest are sent. The
// goods never go below zero, and ware_stock is rebuilt from the lines at the end. Also the
// formal and functional distribution lists. Needs the catalogue's demo rows.
void demoOperations(Db &db);

// Financial, offset and empty operations of every business over the same months, a few each
// fortnight up to today, with extra values in the slots the business names (so run it after the
// extra data names). Older ones carry a visa.
void demoMoneyOperations(Db &db);

// Benchmark operations of one business that has warehouses, representatives and goods:
// `count` warehouse operations (a few reserves among them) with one to three lines each, over the
// year before `end`, with stock moves and totals. One transaction (a savepoint inside an open one).
struct OperationsBench {
    qint64 business = 0;
    int operations = 0;
    int lines = 0;
};
OperationsBench generateOperationsBench(Db &db, qint64 business, int count, unsigned seed = 1);

} // namespace vl::server
