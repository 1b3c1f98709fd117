#pragma once

#include "migrations.h"
#include "registry.h"

namespace vl::server::reports {

// Indexes that find the goods lines of one warehouse.
Migration schemaMigration(int version);

void registerWarehouseState(Registry &r);

} // namespace vl::server::reports
