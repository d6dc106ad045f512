# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the window timings: a private Xvfb of the size given in $1, a home of its own
# (registered once, so the first timed start does not also write the registration), and
# $scratch for the caller's files. Needs $exe.
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$(basename "$0"): $tool is missing (apt-get install xvfb xdotool)" >&2; exit 2; }
done
scratch=$(mktemp -d)
exec 3> "$scratch/display"
Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$scratch/display")"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" XDG_RUNTIME_DIR="$scratch"
mkdir -p "$HOME"
FANTARO_TIMING=1 timeout 20 "$exe" -Register 2>/dev/null || true
