#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The drift as the real window shows it, under Xvfb: every paint of the canvas and every pass
# that finished, logged by the program itself (FANTARO_TIMING_FRAMES), for a while after the
# picture is up.
#   bench/window.sh [-b BUILD_DIR] [-i INTERVAL_MS] [-s SECONDS] [-f] [-o SCREENSHOT.png] [-r EXT] PICTURE ...
# -i sets the speed (20 is the fastest; none: the start value), -f fills the 1920x1080 screen
# with the window, -o takes one screenshot midway, -r records the whole logged time as EXT (gif,
# webp, apng, mp4; the default size cap) and adds a line: the recording's length (the written
# file's, its last frame included) against the drift's time, how long stop took, and how long the file took to finish after it. Prints one line per picture: painted frames
# per second, the longest gap between painted frames and how many exceed 40 ms, and passes per
# second (a frame repaints the last finished picture; only a pass makes a new one).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
interval=
seconds=8
fill=0
shot=
record=
while getopts "b:i:s:fo:r:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    i) interval=$OPTARG ;;
    s) seconds=$OPTARG ;;
    f) fill=1 ;;
    o) shot=$OPTARG ;;
    r) record=$OPTARG ;;
    *) echo "usage: bench/window.sh [-b BUILD_DIR] [-i INTERVAL_MS] [-s SECONDS] [-f] [-o PNG] [-r EXT] PICTURE ..." >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "window.sh: no picture given" >&2; exit 2; }
exe="$build/fantaro"
[ -x "$exe" ] || { echo "window.sh: $exe is not built" >&2; exit 2; }
. bench/xvfb.sh 1920x1080x24

for picture in "$@"; do
  [ -r "$picture" ] || { echo "window.sh: cannot read $picture" >&2; exit 2; }
  log="$scratch/run.log"
  recfile=
  if [ -n "$record" ]; then
    recfile="$scratch/rec.$record"
    rm -f "$recfile"
  fi
  # The recording stops a little after the logged time ends, so it spans all of it.
  FANTARO_TIMING=1 FANTARO_TIMING_FRAMES=1 FANTARO_TIMING_INTERVAL="$interval" \
    FANTARO_TIMING_RECORD="$recfile" FANTARO_TIMING_RECORD_STOP="$(awk -v s="$seconds" 'BEGIN { print s + 1.5 }')" \
    "$exe" "$picture" 2> "$log" & pid=$!
  for _ in $(seq 1200); do grep -q "fantaro-timing picture" "$log" && break; sleep 0.025; done
  win=$(xdotool search --sync --pid "$pid" --name "Pelidor" | head -n1)
  [ "$fill" = 1 ] && xdotool windowmove "$win" 0 0 windowsize --sync "$win" 1920 1080
  sleep 1  # settled in: the size taken, the first passes done
  start=$(date +%s%N)
  if [ -n "$shot" ]; then
    half=$(awk -v s="$seconds" 'BEGIN { print s / 2 }')
    sleep "$half"
    import -window root "$shot"
    sleep "$half"
  else
    sleep "$seconds"
  fi
  end=$(date +%s%N)
  size=$(xdotool getwindowgeometry "$win" | awk '/Geometry/ { print $2 }')
  if [ -n "$recfile" ]; then
    for _ in $(seq 36000); do grep -q "fantaro-timing written" "$log" && break; sleep 0.1; done
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v s="$start" -v e="$end" -v name="$(basename "$picture")" -v iv="${interval:-start}" -v size="$size" '
    $1 == "fantaro-timing" && $2 == "frame" && $3 >= s && $3 <= e {
      if (n > 0) { g = ($3 - t) / 1e6; if (g > max) max = g; if (g > 40) over++ }
      if (n == 0) { c0 = $4; t0 = $3 }
      t = $3; c = $4; n++
    }
    END {
      if (n < 2) { printf "%s interval %s: fewer than two painted frames\n", name, iv; exit 1 }
      span = (t - t0) / 1e9
      printf "%s interval %s window %s: %.1f painted frames/s, max gap %.0f ms, %d gaps over 40 ms, %.1f passes/s (%d frames, %d passes in %.1f s)\n",
        name, iv, size, (n - 1) / span, max, over, (c - c0) / span, n, c - c0, span
    }' "$log"
  if [ -n "$recfile" ]; then
    # "stopped NOW TOOK_NS 録画中 N フレーム S 秒 ...": the status bar's own figures at stop;
    # "written NOW NAME に録画しました（S 秒、N フレーム）": the file's, its last frame too.
    awk -v ext="$record" '
      $1 == "fantaro-timing" && $2 == "recording" { r = $3 }
      $1 == "fantaro-timing" && $2 == "stopped" { s = $3; took = $4; frames = $6; secs = $8 }
      $1 == "fantaro-timing" && $2 == "written" {
        w = $3
        if (match($0, /（[0-9.]+ /)) secs = substr($0, RSTART + length("（"), RLENGTH - length("（") - 1) + 0
      }
      END {
        if (!w) { printf "recording %s: not written\n", ext; exit 1 }
        drift = (s - r) / 1e9
        printf "recording %s: %d frames, %.2f s recorded over %.2f s of drift (%.3f), stop took %.1f ms, written %.1f s after stop\n",
          ext, frames, secs, drift, secs / drift, took / 1e6, (w - s) / 1e9
      }' "$log"
    ls -l "$recfile" | awk '{ print "  " $5 " bytes" }'
  fi
done
