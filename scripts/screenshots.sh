#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the software-centre screenshots from the real program under a virtual display:
#   docs/screenshots/welcome.png    a start without a picture
#   docs/screenshots/drifting.png   the sample picture after some seconds of drift
# Needs a built build/fantaro and the packages xvfb, imagemagick and x11-utils.
set -euo pipefail
cd "$(dirname "$0")/.."
exe="$PWD/build/fantaro"
out=docs/screenshots
[ -x "$exe" ] || { echo "screenshots: $exe is not built (run scripts/setup.sh)" >&2; exit 1; }
for tool in Xvfb import xwininfo; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done

. scripts/xvfb-session.sh 1280x1024x24

# shot NAME SECONDS [ARG]: starts the program, lets it run, and takes its top-level window.
shot() {
  local name=$1 seconds=$2
  shift 2
  "$exe" "$@" >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  local id=""
  for _ in $(seq 100); do
    id=$(xwininfo -root -children 2>/dev/null | awk '/Pelidor Fantaro/ { print $1; exit }')
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "screenshots: no window for $name" >&2; exit 1; }
  sleep "$seconds"
  # Fewer colours and no metadata keep the files small enough to live in the repository.
  import -window "$id" -strip +dither -colors 256 -define png:compression-level=9 "$out/$name.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

mkdir -p "$out"
shot welcome 1
shot drifting 3 "$PWD/assets/sample.png"
identify -format '%f %wx%h %b\n' "$out"/welcome.png "$out"/drifting.png
