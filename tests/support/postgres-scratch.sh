#!/usr/bin/env bash
# tests/support/postgres-scratch.sh start OWNER_PID | stop DIR | pause DIR | resume DIR
# start: a private PostgreSQL server in a new folder below /tmp, listening on 127.0.0.1 only at a
#   free port, with password authentication for the user "vexmoor"; prints the folder and then the
#   connection URI of its "postgres" database, one a line. Run by root, the server runs as nobody.
#   Once the process OWNER_PID is gone, however it ended, the server is stopped and its folder
#   removed. Exits 77 when PostgreSQL is not installed.
# stop: stops that server at once and removes its folder.
# pause, resume: stops that server as an operator would (its clients are disconnected) and starts
#   it again on the same port with the same data.
set -euo pipefail
# Nothing the caller holds open (a lock, a test log) may live on in the server or its watcher;
# 255 is the shell's own hold on this script.
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  if [ "$fd" -gt 2 ] && [ "$fd" -ne 255 ]; then
    eval "exec $fd>&-" 2>/dev/null || true
  fi
done
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "PostgreSQL is not installed (no initdb under /usr/lib/postgresql/*/bin)" >&2
  exit 77
fi
as=()
if [ "$(id -u)" -eq 0 ]; then
  as=(runuser -u nobody --)
fi

options() {
  echo "-p $(cat "$1/port") -k $1 -c listen_addresses=127.0.0.1 -c max_connections=300"
}

scratch_dir() {
  case $1 in /tmp/vexmoor-pg.*) ;; *) echo "postgres-scratch.sh: not a scratch folder: $1" >&2; exit 2 ;; esac
}

stop_server() {
  "${as[@]}" "$bin/pg_ctl" -D "$1/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$1"
}

case ${1:-} in
start)
  owner=${2:?usage: postgres-scratch.sh start OWNER_PID}
  dir=$(mktemp -d /tmp/vexmoor-pg.XXXXXX)
  [ ${#as[@]} -eq 0 ] || chown nobody "$dir"
  password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
  printf '%s\n' "$password" >"$dir/password"
  [ ${#as[@]} -eq 0 ] || chown nobody "$dir/password"
  # No fsync during initdb only: the files it writes are thrown away with the folder anyway. The
  # server itself keeps fsync on, so commits are as durable as in production.
  if ! "${as[@]}" "$bin/initdb" -D "$dir/data" -U vexmoor --pwfile="$dir/password" -A scram-sha-256 \
      --no-sync >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  for _ in $(seq 20); do
    echo $((20000 + RANDOM % 40000)) >"$dir/port"
    port=$(cat "$dir/port")
    if "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 -o "$(options "$dir")" \
        start >/dev/null 2>&1; then
      # A killed test never runs its clean-up; this watcher does it instead. It holds none of
      # this script's output open, so whoever reads that sees its end now.
      setsid bash -c 'while kill -0 "$0" 2>/dev/null && [ -d "$1" ]; do sleep 1; done; "$2" stop "$1"' \
        "$owner" "$dir" "$0" </dev/null >/dev/null 2>&1 &
      printf '%s\npostgresql://vexmoor:%s@127.0.0.1:%s/postgres\n' "$dir" "$password" "$port"
      exit 0
    fi
  done
  cat "$dir/server.log" >&2
  rm -rf "$dir"
  exit 1
  ;;
stop)
  dir=${2:?usage: postgres-scratch.sh stop DIR}
  scratch_dir "$dir"
  stop_server "$dir"
  ;;
pause)
  dir=${2:?usage: postgres-scratch.sh pause DIR}
  scratch_dir "$dir"
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null
  ;;
resume)
  dir=${2:?usage: postgres-scratch.sh resume DIR}
  scratch_dir "$dir"
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 -o "$(options "$dir")" start >/dev/null
  ;;
*)
  echo "usage: postgres-scratch.sh start OWNER_PID | stop DIR | pause DIR | resume DIR" >&2
  exit 2
  ;;
esac
