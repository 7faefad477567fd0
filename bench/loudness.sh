#!/usr/bin/env bash
# bench/loudness.sh BUILD_DIR: what a listener hears. Plays each music module through the game's music
# player into OpenAL Soft's file backend for a minute (the three at once) and prints its integrated
# loudness (EBU R128) and true peak as ffmpeg's ebur128 filter measures them.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${LOUDNESS_SECONDS:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "I LUFS  true-peak dBTP" of a WAV file.
measure() {
  ffmpeg -nostats -hide_banner -i "$1" -af ebur128=peak=true -f null - 2>&1 |
    sed -n '/Summary/,$p' | awk '/I:/ {i=$2} /Peak:/ {p=$2} END {print i, p}'
}

capture() { # name file volume
  printf '[general]\ndrivers = wave\n[wave]\nfile = %s\n' "$work/$1.wav" >"$work/$1.conf"
  ALSOFT_CONF="$work/$1.conf" "$build/bench/render_music" "$2" "$seconds" "$3"
}

for track in title game boss; do
  capture "$track" "$build/data/music/$track.xm" 1 &
done
wait
printf '%-8s %12s %12s\n' module 'I (LUFS)' 'peak (dBTP)'
lo=999 hi=-999
for track in title game boss; do
  read -r i p < <(measure "$work/$track.wav")
  printf '%-8s %12s %12s\n' "$track" "$i" "$p"
  lo=$(awk -v a="$lo" -v b="$i" 'BEGIN {print (b < a) ? b : a}')
  hi=$(awk -v a="$hi" -v b="$i" 'BEGIN {print (b > a) ? b : a}')
done
awk -v lo="$lo" -v hi="$hi" 'BEGIN {printf "spread of the modules: %.1f LU (target within 2)\n", hi - lo}'
