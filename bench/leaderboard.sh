#!/usr/bin/env bash
# bench/leaderboard.sh [BUILD_DIR]: load on vexmoor-leaderboard over loopback with wrk. Prints
# queries per second and p50, p99 and max latency of the top-ten query with 1,000 and with
# 1,000,000 stored entries (bulk-loaded straight into SQLite in one transaction), then acknowledged
# inserts per second at 1, 16 and 256 concurrent clients, and the top-ten query from one client
# without and then while the service verifies 3 replays a second. The queries run again while 1,000 idle
# connections are held open (bench/hold_connections): each such run starts as they are opened and
# lasts longer than the service's idle time-out, so that their arrival, their closing together and
# their reopening all fall inside it. LEADERBOARD_SERVER names another service binary to
# measure, such as an older build, and LEADERBOARD_SERVER_FLAGS its options (by default no limit of
# connections per address, since every client here comes from 127.0.0.1).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${LEADERBOARD_BENCH_SECONDS:-5}
# The service's default idle time-out is 5 s.
idle_seconds=${LEADERBOARD_BENCH_IDLE_SECONDS:-7}
threads=4
connections=16
work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$holder_pid" ]; then
    kill -TERM "$holder_pid" 2>/dev/null || true
    wait "$holder_pid" 2>/dev/null || true
  fi
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

server=${LEADERBOARD_SERVER:-$build/vexmoor-leaderboard}
# Load from one address: neither its connections nor its inserts are limited as a player's are.
read -r -a server_flags <<<"${LEADERBOARD_SERVER_FLAGS---max-per-address 0 --insert-rate 0}"
holder_pid=
board='game=vexmoor&version=1.1&mode=Story&option=0'
db="$work/scores.db"

start_server() {
  : >"$work/server.log"
  "$server" --port 0 --db "$db" "${server_flags[@]}" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 200); do
    port=$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$work/server.log" | grep -o '[0-9]*$' || true)
    [ -n "$port" ] && return 0
    sleep 0.01
  done
  echo "leaderboard.sh: the service did not start" >&2
  cat "$work/server.log" >&2
  exit 1
}

stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid" || true
  server_pid=
}

# Holds $1 idle connections open to the service until release_idle, reopening those it closes.
hold_idle() {
  "$build/bench/hold_connections" "$port" "$1" >"$work/holder.log" 2>&1 &
  holder_pid=$!
  for _ in $(seq 1500); do
    if grep -q '^holding' "$work/holder.log"; then
      sed -n 's/^holding/  idle connections held:/p' "$work/holder.log"
      return 0
    fi
    sleep 0.01
  done
  echo "leaderboard.sh: the idle connections could not be opened" >&2
  cat "$work/holder.log" >&2
  exit 1
}

release_idle() {
  kill -TERM "$holder_pid"
  wait "$holder_pid" || true
  holder_pid=
  sed -n 's/^reopened/  idle connections reopened:/p' "$work/holder.log"
}

# Grows the Story board to $1 entries; stored scores carry their top bit flipped.
fill_to() {
  local have
  have=$(sqlite3 "$db" "SELECT count(*) FROM entries")
  sqlite3 "$db" <<SQL
BEGIN;
WITH RECURSIVE n(i) AS (SELECT $have + 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
INSERT INTO entries(game, version, mode, option, name, score, extra, created)
  SELECT 'vexmoor', '1.1', 'Story', '0', 'Player ' || i, (abs(random()) % 100000000) - 9223372036854775807 - 1,
         '', strftime('%s', 'now') FROM n;
COMMIT;
SQL
}

# Runs wrk on a target (through a wrk script, when given) and prints "label: N requests/s, p50 X,
# p99 Y, max Z".
measure() {
  local label=$1 target=$2 script=${3:-} out
  out=$(TARGET="$target" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency ${script:+-s "$script"} \
    "http://127.0.0.1:$port$target")
  local rate p50 p99 max bad errors
  rate=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  max=$(awk '$1 == "Latency" {print $4; exit}' <<<"$out")
  bad=$(awk '/Non-2xx or 3xx responses:/ {print $NF}' <<<"$out")
  errors=$(awk '/Socket errors:/ {sub(/^ *Socket errors: */, ""); print}' <<<"$out")
  printf '%-50s %10s requests/s   p50 %8s   p99 %8s   max %8s%s%s\n' "$label" "$rate" "$p50" "$p99" "$max" \
    "${bad:+   NON-2XX: $bad}" "${errors:+   SOCKET ERRORS: $errors}"
}

# The first start creates the database and its schema.
start_server
stop_server
echo "wrk: $threads threads, $connections connections, ${seconds}s per run, loopback"
for entries in ${LEADERBOARD_BENCH_SIZES:-1000 1000000}; do
  load_start=$(date +%s.%N)
  fill_to "$entries"
  load_end=$(date +%s.%N)
  awk -v n="$entries" -v a="$load_start" -v b="$load_end" 'BEGIN { printf "bulk load to %d entries: %.1fs\n", n, b - a }'
  start_server
  query_target="/ivranet2/leaderboards/query.php?$board&limit=10"
  measure "query top 10, $entries entries" "$query_target"
  connections=1 threads=1 measure "  one client at a time" "$query_target"
  hold_idle 1000
  seconds=$idle_seconds measure "  with 1,000 idle connections held" "$query_target"
  release_idle
  hold_idle 1000
  seconds=$idle_seconds connections=1 threads=1 measure "  with 1,000 idle held, one client at a time" "$query_target"
  release_idle
  stop_server
done
# Acknowledged inserts at each number of concurrent clients; every ack is a committed transaction.
insert_target="/ivranet2/leaderboards/insert.php?$board&name=Bench%20Player&score=4242"
start_server
for clients in ${LEADERBOARD_BENCH_CLIENTS:-1 16 256}; do
  connections=$clients threads=$((clients < 8 ? clients : 8))
  measure "insert (synchronous=FULL), $clients clients" "$insert_target"
done
# The same with a fresh id on every insert, as the game sends them: the id's unique index is kept too.
cat >"$work/ids.lua" <<'LUA'
local threads, counter = 0, 0
function setup(thread) threads = threads + 1; thread:set("tid", threads) end
function request()
  counter = counter + 1
  return wrk.format(nil, os.getenv("TARGET") .. string.format("&id=%08x%024x", tid, counter))
end
LUA
connections=256 threads=8
measure "insert with id, 256 clients" "$insert_target" "$work/ids.lua"
stop_server
# Queries while the service verifies replays at 3 a second (the same honest bot game for a new score
# each time), against the same queries without: the verifier is started without copying the service.
"$build/vexmoor" --bot --headless --mode story-easy --seed 2026 --record "$work/bot.vxr" >"$work/bot.txt"
stored=$(awk '{print $2 * 3 + 57}' "$work/bot.txt")
start_server
connections=1 threads=1 measure "query top 10, one client, no verification" "$query_target"
(
  for i in $(seq 100000); do
    id=$(printf '%032x' $((7000000 + i)))
    curl -fsS "http://127.0.0.1:$port/ivranet2/leaderboards/insert.php?game=vexmoor&version=1.1&mode=Story-Easy&option=0&name=v&score=$stored&id=$id" >/dev/null
    curl -fsS -H 'Content-Type: application/octet-stream' --data-binary "@$work/bot.vxr" \
      "http://127.0.0.1:$port/ivranet2/leaderboards/replay.php?game=vexmoor&version=1.1&mode=Story-Easy&option=0&id=$id" >/dev/null
    sleep 0.3
  done
) &
uploader=$!
connections=1 threads=1 measure "  while verifying 3 replays a second" "$query_target"
kill "$uploader"
wait "$uploader" 2>/dev/null || true
grep -c ': verified (reproduced)' "$work/server.log" | sed 's/^/  replays verified meanwhile: /'
stop_server
