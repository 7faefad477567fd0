#!/usr/bin/env bash
# bench/leaderboard_kill.sh [BUILD_DIR]: kill -9 of the leaderboard service while it is taking
# inserts, LEADERBOARD_KILLS times (default 100) on each store (LEADERBOARD_KILL_STORES, default
# "sqlite postgres"). Four clients upload as fast as the service acknowledges; each kill comes 0.1 to
# 0.4 s after a start. Prints, per store, how many acknowledged scores are missing afterwards (must
# be 0) and the database's own check (SQLite's integrity_check).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
kills=${LEADERBOARD_KILLS:-100}
stores=${LEADERBOARD_KILL_STORES:-sqlite postgres}
clients=4
work=$(mktemp -d)
# shellcheck source=bench/lib/leaderboard_service.bash
. "$here/lib/leaderboard_service.bash"
trap leaderboard_cleanup EXIT
board='game=vexmoor&version=1.1&mode=Eternal&option=0'

# Uploads scores base, base+1, ... until the service stops answering "ack"; records each ack.
upload() {
  local base=$1 out=$2 i=0
  while [ "$(curl -s --max-time 5 "http://127.0.0.1:$port/ivranet2/leaderboards/insert.php?$board&name=k&score=$((base + i))")" = ack ]; do
    echo $((base + i)) >>"$out"
    i=$((i + 1))
  done
}

for store in $stores; do
  open_store "$store" || continue
  : >"$work/acked"
  for cycle in $(seq "$kills"); do
    start_service "$db"
    uploaders=()
    for c in $(seq $clients); do
      upload $((c * 100000000 + cycle * 100000)) "$work/acked" &
      uploaders+=($!)
    done
    sleep "0.$((1 + RANDOM % 4))"
    stop_services KILL
    wait "${uploaders[@]}" || true
  done
  sort -u "$work/acked" >"$work/acked.sorted"
  if [ "$store" = postgres ]; then
    psql -qAt "$db" -c "SELECT score + 9223372036854775807 + 1 FROM entries" | sort -u >"$work/stored"
    check="(PostgreSQL keeps its own checks)"
  else
    sqlite3 "$db" "SELECT score + 9223372036854775807 + 1 FROM entries" | sort -u >"$work/stored"
    check="integrity_check: $(sqlite3 "$db" "PRAGMA integrity_check")"
  fi
  missing=$(comm -23 "$work/acked.sorted" "$work/stored" | wc -l)
  printf '%s: %d kills, %d acknowledged, %d stored, %d acknowledged missing, %s\n' "$store" "$kills" \
    "$(wc -l <"$work/acked.sorted")" "$(wc -l <"$work/stored")" "$missing" "$check"
  close_store
done
