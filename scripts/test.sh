#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: unit and end-to-end tests on SQLite, the server
# suite again on a throwaway PostgreSQL cluster, and a short run of the fuzz targets.
# Usage: scripts/test.sh [--no-fuzz] [--fuzz-seconds N]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

FUZZ=1
FUZZ_SECONDS=${VL_FUZZ_SECONDS:-15}
while [ $# -gt 0 ]; do
  case "$1" in
    --no-fuzz) FUZZ=0 ;;
    --fuzz-seconds) FUZZ_SECONDS=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/setup-debian.sh

BUILD=${VL_BUILD_DIR:-$ROOT/build-test}
JOBS=$(nproc)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_BUILD_TESTS=ON -DVL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS"

# A throwaway PostgreSQL cluster of our own on a free loopback port, removed at the end.
source scripts/pg-cluster.sh
pg_cluster_start
trap pg_cluster_stop EXIT

export QT_QPA_PLATFORM=offscreen
export VL_TEST_PG
status=0
(cd "$BUILD" && ctest --output-on-failure -j"$JOBS" --timeout 600) || status=$?

if [ "$FUZZ" = 1 ] && [ -x tests/fuzz/run.sh ]; then
  bash tests/fuzz/run.sh "$ROOT/build-fuzz" "$FUZZ_SECONDS" || status=$?
fi
exit $status
