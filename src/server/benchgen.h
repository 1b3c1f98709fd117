#pragma once

#include "db.h"

namespace vl::server {

// Benchmark data: table bench_rows (created when missing) with `rows` more deterministic rows
// of mixed types and a share of Nulls, in one transaction. Benchmarks extend it with their own
// shapes; an embedding program serves them through a provider of its own (Server::registry()).
void generateBench(Db &db, int rows, unsigned seed = 1);

} // namespace vl::server
