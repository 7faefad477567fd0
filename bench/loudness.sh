#!/usr/bin/env bash
# bench/loudness.sh BUILD_DIR: what a listener hears, measured with ffmpeg's ebur128 filter (EBU R128
# integrated loudness, true peak, momentary loudness) on what OpenAL Soft's file backend wrote.
#   - each music module through the game's music player for a minute (the three at once);
#   - a minute of early Eternal play in the real game, driven by X input, three times at once: the
#     full mix, the effects alone (music volume 0) and the music alone (effects volume 0).
# Targets: the modules within 2 LU of each other; the play mix's true peak below -1 dBTP; the effects'
# loud moments (90th percentile of momentary loudness) above the music's.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${LOUDNESS_SECONDS:-60}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# "I TP M10 M50 M90" of a WAV file from `from` seconds on: integrated loudness, true peak and
# percentiles of the momentary loudness.
measure() {
  local log
  log=$(ffmpeg -nostats -hide_banner -ss "${2:-0}" -t "$seconds" -i "$1" -af ebur128=peak=true -f null - 2>&1)
  local summary
  summary=$(sed -n '/Summary/,$p' <<<"$log")
  local moments
  moments=$(sed -n '/Summary/q; s/.* M: *\(-\{0,1\}[0-9.]*\) .*/\1/p' <<<"$log" | awk '$1 > -70' | sort -g)
  local n
  n=$(wc -l <<<"$moments")
  at() { sed -n "$(awk -v n="$n" -v q="$1" 'BEGIN {print int((n - 1) * q) + 1}')p" <<<"$moments"; }
  echo "$(awk '/I:/ {print $2}' <<<"$summary") $(awk '/Peak:/ {print $2}' <<<"$summary") $(at .1) $(at .5) $(at .9)"
}

device() { # conf-path wav-path
  printf '[general]\ndrivers = wave\n[wave]\nfile = %s\n' "$2" >"$1"
}

# One run of the game in its own X server: title, "Game", "Play Game", "Eternal", then a minute of
# moving in a square while firing round a circle (Mouse + Keyboard controls). Writes NAME.wav and
# NAME.start, the output time at which play began.
play() { # name extra-settings
  local dir="$work/$1"
  mkdir -p "$dir/config/ivra/Vexmoor"
  printf '[Settings]\nFirst Run=false\n[Controls]\nType=1\n[Network]\nUpload=false\nServer=http://127.0.0.1:9\n%b' \
    "$2" >"$dir/config/ivra/Vexmoor/settings.ini"
  device "$dir/alsoft.conf" "$work/$1.wav"
  HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" ALSOFT_CONF="$dir/alsoft.conf" \
    PLAY_SECONDS="$seconds" WAV="$work/$1.wav" START="$work/$1.start" BUILD="$build" \
    xvfb-run -a -s "-screen 0 640x480x24" bash -c '
      cd "$BUILD" && ./vexmoor >/dev/null 2>&1 & game=$!
      for i in $(seq 100); do xdotool search --name Vexmoor >/dev/null 2>&1 && break; sleep 0.1; done
      sleep 4
      click() { xdotool mousemove "$1" "$2"; sleep 0.1; xdotool mousedown 1; sleep 0.08; xdotool mouseup 1; sleep 1; }
      click 315 370; click 320 85; click 320 250
      # The file backend writes 32-bit float stereo at 44100 Hz after a 44-byte header.
      echo "$(( ($(stat -c %s "$WAV") - 44) / 352800 ))" >"$START"
      xdotool mousedown 1
      end=$((SECONDS + PLAY_SECONDS)) k=0 keys=(w d s a)
      while [ $SECONDS -lt $end ]; do
        xdotool keydown ${keys[$((k % 4))]}
        for a in 0 1 2 3 4 5 6 7; do
          xdotool mousemove $(awk -v a=$a "BEGIN {printf \"%d %d\", 320 + 200 * cos(a * 0.785), 240 + 160 * sin(a * 0.785)}")
          sleep 0.1
        done
        xdotool keyup ${keys[$((k % 4))]}
        k=$((k + 1))
      done
      xdotool mouseup 1
      kill $game; wait $game' &
  pids+=($!)
}

for track in title game boss; do
  device "$work/$track.conf" "$work/$track.wav"
  ALSOFT_CONF="$work/$track.conf" "$build/bench/render_music" "$build/data/music/$track.xm" "$seconds" 1 &
  pids+=($!)
done
play mix ""
play effects '[Sound]\nMusic Volume=0\n'
play music '[Sound]\nEffects Volume=0\n'
for pid in "${pids[@]}"; do wait "$pid" || true; done
pids=()

printf '%-26s %10s %12s %12s %8s %8s\n' "" 'I (LUFS)' 'true peak' 'M p10' 'M p50' 'M p90'
lo=999 hi=-999
for track in title game boss; do
  read -r i p m10 m50 m90 < <(measure "$work/$track.wav")
  printf '%-26s %10s %8s dBTP %8s %8s %8s\n' "module $track" "$i" "$p" "$m10" "$m50" "$m90"
  lo=$(awk -v a="$lo" -v b="$i" 'BEGIN {print (b < a) ? b : a}')
  hi=$(awk -v a="$hi" -v b="$i" 'BEGIN {print (b > a) ? b : a}')
done
for run in mix effects music; do
  read -r i p m10 m50 m90 < <(measure "$work/$run.wav" "$(cat "$work/$run.start")")
  printf '%-26s %10s %8s dBTP %8s %8s %8s\n' "play, $run" "$i" "$p" "$m10" "$m50" "$m90"
  eval "${run}_p=$p ${run}_m90=$m90 ${run}_m50=$m50"
done
awk -v lo="$lo" -v hi="$hi" 'BEGIN {printf "modules: spread of integrated loudness %.1f LU (target <= 2)\n", hi - lo}'
echo "play: true peak of the mix ${mix_p} dBTP (target < -1)"
awk -v e="$effects_m90" -v m="$music_m90" -v b="$music_m50" \
  'BEGIN {printf "play: effects loud moments (M p90) %+.1f LU over the music'"'"'s p90, %+.1f LU over its median\n", e - m, e - b}'
