#!/usr/bin/env bash
# bench/leaderboard_scale.sh [BUILD_DIR]: the leaderboard service on each store, SQLite and
# PostgreSQL (a scratch server started and removed here), in one run. For each store and each size
# of the Story board (10^3, 10^6, 10^7 rows, bulk-loaded): p50/p99 of the top-ten query and of a
# player's best-and-rank query (one in the middle of the board, and one at its very bottom), 16
# connections; then acknowledged inserts per second at 256 clients through one process, and through
# two processes over the same database (128 clients each). Rows are loaded straight into the
# database as an older service stored them, and the database is marked of that older layout, so the
# service counts them into its rank bands as it opens it (the time that takes is printed too).
# LEADERBOARD_SCALE_SIZES and LEADERBOARD_SCALE_STORES ("sqlite postgres") narrow the run;
# LEADERBOARD_SERVER_FLAGS are the service's options (by default no limit of connections per
# address, since every client here comes from 127.0.0.1).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
seconds=${LEADERBOARD_BENCH_SECONDS:-5}
sizes=${LEADERBOARD_SCALE_SIZES:-1000 1000000 10000000}
stores=${LEADERBOARD_SCALE_STORES:-sqlite postgres}
work=$(mktemp -d)
# shellcheck source=bench/lib/leaderboard_service.bash
. "$here/lib/leaderboard_service.bash"
trap leaderboard_cleanup EXIT
read -r -a server_flags <<<"${LEADERBOARD_SERVER_FLAGS---max-per-address 0}"

board='game=vexmoor&version=1.1&mode=Story&option=0'
top_target="/ivranet2/leaderboards/query.php?$board&limit=10"
player_target="/api/v1/player?game=vexmoor&mode=Story&name=Player%20500"
bottom_target="/api/v1/player?game=vexmoor&mode=Story&name=Bottom"
insert_target="/ivranet2/leaderboards/insert.php?$board&name=Bench%20Player&score=4242"

# Grows the Story board of $1 to $2 rows; stored scores carry their top bit flipped.
fill_to() {
  local db=$1 rows=$2 have
  if [[ $db == postgresql://* ]]; then
    have=$(psql -qAt "$db" -c "SELECT count(*) FROM entries")
    psql -q "$db" -c "INSERT INTO entries(game, version, mode, option, name, score, extra)
      SELECT 'vexmoor', '1.1', 'Story', '0', 'Player ' || i,
             (random() * 100000000)::bigint - 9223372036854775807 - 1, ''
      FROM generate_series($have + 1, $rows) AS i" >/dev/null
    psql -q "$db" -c "VACUUM ANALYZE entries" >/dev/null
    psql -q "$db" -c "DROP TABLE score_bands; DROP TABLE replays; UPDATE leaderboard_schema SET version = 2" \
      >/dev/null
  else
    have=$(sqlite3 "$db" "SELECT count(*) FROM entries")
    sqlite3 "$db" <<SQL
BEGIN;
WITH RECURSIVE n(i) AS (SELECT $have + 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO entries(game, version, mode, option, name, score, extra, created)
  SELECT 'vexmoor', '1.1', 'Story', '0', 'Player ' || i, (abs(random()) % 100000000) - 9223372036854775807 - 1,
         '', strftime('%s', 'now') FROM n;
COMMIT;
ANALYZE;
DROP TABLE score_bands;
DROP TABLE replays;
PRAGMA user_version = 2;
SQL
  fi
}

# wrk on one target; prints "requests/s p50 p99 non-2xx".
run_wrk() {
  local threads=$1 connections=$2 target=$3 out
  out=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "http://127.0.0.1:$4$target")
  awk '/^Requests\/sec:/ {rate = $2} $1 == "50%" {p50 = $2} $1 == "99%" {p99 = $2}
       /Non-2xx or 3xx responses:/ {bad = $NF}
       END {printf "%s %s %s %s\n", rate, p50, p99, bad + 0}' <<<"$out"
}

report() {
  read -r rate p50 p99 bad <<<"$2"
  printf '%-52s %10s requests/s   p50 %8s   p99 %8s%s\n' "$1" "$rate" "$p50" "$p99" \
    "$([ "$bad" = 0 ] || echo "   NON-2XX: $bad")"
}

echo "wrk, loopback, ${seconds}s per run; queries with 4 threads and 16 connections"
for store in $stores; do
  open_store "$store" || continue
  # The first start creates the schema.
  start_service "$db"
  stop_services
  for rows in $sizes; do
    begun=$(date +%s.%N)
    fill_to "$db" "$rows"
    awk -v s="$store" -v n="$rows" -v a="$begun" -v b="$(date +%s.%N)" \
      'BEGIN { printf "%s: bulk load to %d rows: %.1fs\n", s, n, b - a }'
    begun=$(date +%s.%N)
    start_service "$db"
    awk -v s="$store" -v n="$rows" -v a="$begun" -v b="$(date +%s.%N)" \
      'BEGIN { printf "%s: open, counting %d rows into the rank bands: %.1fs\n", s, n, b - a }'
    # The lowest score there is: the last place of the board.
    curl -fsS "http://127.0.0.1:$port/ivranet2/leaderboards/insert.php?$board&name=Bottom&score=0" >/dev/null
    report "$store: query top 10, $rows rows" "$(run_wrk 4 16 "$top_target" "$port")"
    report "$store: player best and rank, $rows rows" "$(run_wrk 4 16 "$player_target" "$port")"
    report "$store: bottom player's exact rank, $rows rows" "$(run_wrk 4 16 "$bottom_target" "$port")"
    stop_services
  done
  start_service "$db"
  report "$store: insert, 256 clients, one process" "$(run_wrk 8 256 "$insert_target" "$port")"
  first=$port
  start_service "$db"
  second=$port
  run_wrk 4 128 "$insert_target" "$first" >"$work/a" &
  other=$!
  run_wrk 4 128 "$insert_target" "$second" >"$work/b"
  wait "$other"
  read -r rate_a p50_a p99_a bad_a <"$work/a"
  read -r rate_b p50_b p99_b bad_b <"$work/b"
  printf '%-52s %10.2f requests/s   (%s + %s)%s\n' "$store: insert, 2 x 128 clients, two processes" \
    "$(awk -v a="$rate_a" -v b="$rate_b" 'BEGIN {print a + b}')" "$rate_a" "$rate_b" \
    "$([ $((bad_a + bad_b)) = 0 ] || echo "   NON-2XX: $((bad_a + bad_b))")"
  stop_services
  close_store
done
