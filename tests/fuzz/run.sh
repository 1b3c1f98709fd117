#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while over a copy of its seed
# corpus (the committed corpus is never written to).
# Usage: tests/fuzz/run.sh [BUILD_DIR] [SECONDS_PER_TARGET]
#   BUILD_DIR defaults to build-fuzz in the repository, SECONDS_PER_TARGET to 20.
#   VL_JOBS sets the build parallelism (default: the number of processors).
# A crash leaves its input in BUILD_DIR/artifacts/ and makes the script fail.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${1:-$ROOT/build-fuzz}
SECONDS_PER_TARGET=${2:-20}
JOBS=${VL_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DVL_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$JOBS"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$BUILD/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
ran=0
for seeds in "$HERE"/corpus/*/; do
  target=$(basename "$seeds")
  exe="$BUILD/tests/fuzz/$target"
  if [ ! -x "$exe" ]; then
    echo "fuzz: $target is not built in this tree, skipped"
    continue
  fi
  cp -r "$seeds" "$WORK/$target"
  echo "fuzz: $target for ${SECONDS_PER_TARGET}s"
  if "$exe" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$target-" "$WORK/$target" \
      >"$WORK/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|Done [0-9]+ runs' "$WORK/$target.log" || true
  else
    status=1
    echo "fuzz: $target FAILED; the input is in $BUILD/artifacts/" >&2
    tail -n 60 "$WORK/$target.log" >&2
  fi
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "fuzz: no target ran" >&2; exit 1; }
exit $status
