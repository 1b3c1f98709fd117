# Sourced: pg_cluster_start creates and starts a PostgreSQL cluster in a temporary folder on a free
# loopback port and exports VL_TEST_PG; pg_cluster_stop stops it and removes the folder.
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
PG_DIR=""

_pg_as() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

_pg_free_port() {
  local p
  for p in $(shuf -i 20000-60000 -n 50); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}

pg_cluster_start() {
  PG_DIR=$(mktemp -d /tmp/vl-pg.XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres "$PG_DIR"
  _pg_as "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$PG_DIR/initdb.log" 2>&1 \
    || { cat "$PG_DIR/initdb.log" >&2; return 1; }
  local port tries=0
  while :; do
    port=$(_pg_free_port)
    if _pg_as "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 30 \
         -o "-p $port -k $PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c max_connections=200" \
         start >/dev/null; then
      break
    fi
    tries=$((tries + 1))
    [ $tries -ge 3 ] && { cat "$PG_DIR/server.log" >&2; return 1; }
  done
  VL_TEST_PG="host=127.0.0.1 port=$port user=postgres dbname=postgres"
  export VL_TEST_PG
  echo "PostgreSQL test cluster on 127.0.0.1:$port"
}

pg_cluster_stop() {
  [ -n "$PG_DIR" ] || return 0
  _pg_as "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$PG_DIR"
  PG_DIR=""
}
