# Sourced by the leaderboard benchmarks: services started over a store, and the store itself, a
# SQLite file in $work or a scratch PostgreSQL server. The script sets $build and $work first, may
# set server_flags, and calls leaderboard_cleanup from its EXIT trap.
scratch="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tests/support/postgres-scratch.sh"
services=()
pg_dir=
server_flags=()

# Starts a service over database $1 with server_flags; sets $port. The load comes from a few
# loopback addresses, which a player's rate limit would hold to one insert a second.
start_service() {
  local log="$work/service.$RANDOM.log"
  "$build/vexmoor-leaderboard" --port 0 --db "$1" --insert-rate 0 "${server_flags[@]}" >"$log" 2>&1 &
  services+=($!)
  # Opening a database of an older layout first counts its ranks: minutes at 10^7 rows.
  for _ in $(seq 60000); do
    port=$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    [ -n "$port" ] && return 0
    kill -0 "${services[-1]}" 2>/dev/null || break
    sleep 0.01
  done
  echo "$(basename "$0"): the service did not start" >&2
  cat "$log" >&2
  exit 1
}

# Stops every service started, with signal $1 (TERM unless given), and waits for each.
stop_services() {
  local pid
  for pid in "${services[@]}"; do
    kill -"${1:-TERM}" "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  services=()
}

# Sets $db to a database of store $1, "sqlite" or "postgres"; false, with a line saying so, when
# the scratch PostgreSQL server does not start.
open_store() {
  if [ "$1" = postgres ]; then
    local out
    if ! out=$("$scratch" start $$); then
      echo "postgres: skipped, the scratch server did not start"
      return 1
    fi
    pg_dir=$(head -n 1 <<<"$out")
    db=$(tail -n 1 <<<"$out")
  else
    db="$work/scores.db"
  fi
}

close_store() {
  [ -z "$pg_dir" ] || "$scratch" stop "$pg_dir"
  pg_dir=
}

leaderboard_cleanup() {
  stop_services KILL
  close_store
  rm -rf "$work"
}
