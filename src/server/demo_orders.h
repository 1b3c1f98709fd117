#pragma once

#include "db.h"

namespace vl::server {

// Production orders of the demo database, in the first business: the four sections as
// manufactures with their codes, a production line per section with its actions and hour prices,
// raw materials and a semi-finished product as goods, and a few dozen orders over the last five
// months with work time and raw-material rows; older ones carry the plan visa, the oldest the
// fact visa with actual time and amounts, and some of those have their fact sent on. Needs the
// catalogue's demo rows and the demo users.
void demoOrders(Db &db);

} // namespace vl::server
