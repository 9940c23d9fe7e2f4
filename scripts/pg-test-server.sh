#!/usr/bin/env bash
# Starts or stops the private PostgreSQL server of a test run.
#   pg-test-server.sh start DIR PORT   fresh cluster in DIR, socket in DIR/socket
#   pg-test-server.sh stop DIR         immediate stop, as a crash would
#   pg-test-server.sh resume DIR       start the stopped cluster again
#   pg-test-server.sh freeze DIR       stop every process of the server with
#                                      SIGSTOP: it accepts connections (the
#                                      kernel does) but never answers
#   pg-test-server.sh thaw DIR         let a frozen server run on
# The server listens on its unix socket only. Under root it runs as "nobody",
# since the server refuses to run as root. A server left running by an
# aborted run in DIR is stopped and its cluster replaced. Writes skip fsync
# (tests only need crash safety against a killed server, not a lost machine)
# unless VELORIX_PG_FSYNC=on.
set -euo pipefail

action=${1:?start or stop}
dir=${2:?folder}
port=${3:-54329}
bin=${VELORIX_PG_BIN:-/usr/lib/postgresql/15/bin}
data=$dir/data
socket=$dir/socket

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

postmaster_pid() {
  head -n 1 "$data/postmaster.pid" 2>/dev/null || true
}

# The postmaster and its children (each child leads a session of its own, so
# no one process group holds them all). The postmaster first: stopped, it
# starts no child the list would miss.
signal_server() { # <signal>
  local pid child
  pid=$(postmaster_pid)
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "-$1" "$pid"
  for child in $(ps -o pid= --ppid "$pid"); do
    kill "-$1" "$child" 2>/dev/null || true
  done
}

stop_server() {
  [ -f "$data/postmaster.pid" ] || return 0
  # A frozen server hears no stop.
  signal_server CONT
  as_owner "$bin/pg_ctl" -D "$data" -m immediate -w -t 10 stop >/dev/null 2>&1 || true
  # A postmaster that ignored the stop still holds its socket and port.
  local pid
  pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
  fi
}

case $action in
start)
  stop_server
  rm -rf "$dir"
  mkdir -p "$data" "$socket"
  chmod 700 "$dir"
  [ "$(id -u)" -ne 0 ] || chown -R nobody "$dir"
  as_owner "$bin/initdb" -D "$data" -U velorix -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  cat >>"$data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$socket'
port = $port
max_connections = 200
fsync = ${VELORIX_PG_FSYNC:-off}
CONF
  # The password role proves a wrong password is refused; everyone else is trusted.
  { echo "local all velorix_pw scram-sha-256"; echo "local all all trust"; } >"$data/pg_hba.conf"
  as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 30 start >/dev/null \
    || { cat "$dir/server.log" >&2; exit 1; }
  psql=("$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$socket" -p "$port" -U velorix -d postgres)
  as_owner "${psql[@]}" -c "CREATE DATABASE velorix_test"
  as_owner "${psql[@]}" -c "CREATE ROLE velorix_pw LOGIN PASSWORD 'lab-secret'"
  as_owner "${psql[@]}" -c "GRANT ALL ON DATABASE velorix_test TO velorix_pw"
  as_owner "${psql[@]}" -d velorix_test -c "GRANT ALL ON SCHEMA public TO velorix_pw"
  echo "test server on $socket, port $port"
  ;;
stop)
  stop_server
  ;;
resume)
  as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 30 start >/dev/null \
    || { cat "$dir/server.log" >&2; exit 1; }
  ;;
freeze)
  signal_server STOP
  ;;
thaw)
  signal_server CONT
  ;;
*)
  echo "usage: $0 start DIR PORT | stop DIR | resume DIR | freeze DIR | thaw DIR" >&2
  exit 2
  ;;
esac
