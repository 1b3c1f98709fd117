#!/usr/bin/env bash
# Sets up and runs the demo: builds, starts vorlenta-server on a demo SQLite database in the
# user's data folder on a free loopback port, points the client's INI file at it, runs the client,
# and stops the server when the client ends.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup-debian.sh --gui

BUILD=${VL_BUILD_DIR:-$ROOT/build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_BUILD_TESTS=OFF -DVL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target vorlenta vorlenta-server

DATA=${XDG_DATA_HOME:-$HOME/.local/share}/vorlenta
mkdir -p "$DATA"
LOG="$DATA/demo-server.log"
FIFO=$(mktemp -u)
mkfifo "$FIFO"
"$BUILD/src/server/vorlenta-server" --listen 127.0.0.1:0 --db "VorlentaBase=sqlite:$DATA/demo.sqlite" --demo \
  >"$FIFO" 2>"$LOG" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null; wait $SERVER 2>/dev/null; rm -f "$FIFO"' EXIT

exec 3<"$FIFO"
read -r -t 60 line <&3 || { echo "the server did not start; see $LOG" >&2; exit 1; }
cat <&3 >>"$LOG" & # keep the pipe drained
ADDR=${line##* }
PORT=${ADDR##*:}
echo "vorlenta-server: $line (database $DATA/demo.sqlite, log $LOG)"

CLIENT="$BUILD/src/client/vorlenta"
cat >"$CLIENT.ini" <<INI
[AppServer]
HostName=127.0.0.1
Port=$PORT
DBName=VorlentaBase
INI

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the client under Xvfb (:99)." >&2
  Xvfb :99 -screen 0 1280x1024x24 >/dev/null 2>&1 &
  XVFB=$!
  trap 'kill $SERVER $XVFB 2>/dev/null; rm -f "$FIFO"' EXIT
  export DISPLAY=:99
  sleep 1
fi
"$CLIENT"
