#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-program timings of the real window under Xvfb: launch to the window's first paint,
# launch to the picture on screen, and the last window closing to the process ending.
#   bench/startup.sh [-n RUNS] [-b BUILD_DIR] [PICTURE ...]     (no picture: the welcome page)
# Needs Xvfb and xdotool. Prints one line per run and the range per case, in milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
build=build
while getopts "n:b:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: bench/startup.sh [-n RUNS] [-b BUILD_DIR] [PICTURE ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
exe="$build/fantaro"
[ -x "$exe" ] || { echo "startup.sh: $exe is not built" >&2; exit 2; }
. bench/xvfb.sh 1600x1000x24

now() { date +%s%N; }
ms() { echo $(( ($1) / 1000000 )); }
field() { awk -v k="$1" '$1 == "fantaro-timing" && $2 == k { print $3; exit }' "$2"; }

[ $# -gt 0 ] || set -- ""
for picture in "$@"; do
  name=${picture:-"(none)"}
  for run in $(seq "$runs"); do
    log="$scratch/run.log"
    launch=$(now)
    if [ -n "$picture" ]; then
      FANTARO_TIMING=1 "$exe" "$picture" 2> "$log" & pid=$!
    else
      FANTARO_TIMING=1 "$exe" 2> "$log" & pid=$!
    fi
    shown=picture
    [ -n "$picture" ] || shown=painted
    for _ in $(seq 400); do grep -q "fantaro-timing $shown" "$log" && break; sleep 0.025; done
    sleep 0.5  # let it drift a little before closing
    win=$(xdotool search --sync --pid "$pid" --name "Pelidor" | head -n1)
    xdotool windowfocus --sync "$win" key --window "$win" alt+f
    sleep 0.3
    xdotool key x
    wait "$pid" || true
    gone=$(now)
    painted=$(field painted "$log"); pic=$(field "$shown" "$log"); closed=$(field closed "$log")
    printf '%s run %d: first paint %d ms, %s %d ms, close to exit %d ms\n' "$name" "$run" \
      "$(ms painted-launch)" "$shown" "$(ms pic-launch)" "$(ms gone-closed)"
  done
done
