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
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "startup.sh: $tool is missing (apt-get install xvfb xdotool)" >&2; exit 2; }
done

scratch=$(mktemp -d)
exec 3> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$scratch/display")"
# A home of its own, registered once before timing: the first start also writes the registration.
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" XDG_RUNTIME_DIR="$scratch"
mkdir -p "$HOME"
FANTARO_TIMING=1 timeout 20 "$exe" -Register 2>/dev/null || true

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
