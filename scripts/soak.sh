#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the real window under Xvfb for N minutes: random strokes, clicks on the panel (filter
# buttons and sliders), slider keys, opens through the open dialog (now and then a picture bomb,
# which must be refused), and window resizes. Samples the program's resident memory every 10 s
# and fails when the last samples grow more than THRESHOLD_MB above the level after warm-up.
#   scripts/soak.sh [MINUTES=10] [THRESHOLD_MB=64]     (build/fantaro must exist)
# Writes the samples to soak-rss.csv in the current folder; not part of scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${1:-10}"
threshold_mb="${2:-64}"
exe="$root/build/fantaro"
[ -x "$exe" ] || { echo "soak: $exe is missing; build it first" >&2; exit 2; }
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing" >&2; exit 2; }
done

work="$(mktemp -d)"
display="${SOAK_DISPLAY:-:$((90 + RANDOM % 100))}"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Pictures to open: the sample, a larger one, a 16-bit one and a bomb that must be refused.
python3 - "$root" "$work" <<'PY'
import sys, pathlib, shutil
sys.path.insert(0, sys.argv[1] + "/tests/fuzz")
import make_pictures as mp
work = pathlib.Path(sys.argv[2]) / "pictures"
work.mkdir()
shutil.copy(sys.argv[1] + "/assets/sample.png", work / "a.png")
(work / "b.png").write_bytes(mp.honest(1600, 1200))
(work / "c.png").write_bytes(mp.honest(300, 200, 16, 6))
(work / "bomb.png").write_bytes(mp.png(20000, 20000, 8, 2, b"x" * 100))
PY
pictures=("$work/pictures/a.png" "$work/pictures/b.png" "$work/pictures/c.png" "$work/pictures/bomb.png")

Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# The open dialog starts in the program's folder, so a copy of the program sits with the pictures.
cp "$exe" "$work/pictures/fantaro"
XDG_DATA_HOME="$work/data" "$work/pictures/fantaro" "${pictures[0]}" >"$work/fantaro.log" 2>&1 &
app=$!
pids+=("$app")
win=""
for _ in $(seq 100); do
  win="$(xdotool search --pid "$app" --onlyvisible --name Fantaro 2>/dev/null | head -1 || true)"
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "soak: the window did not appear" >&2; exit 1; }
xdotool windowmove "$win" 0 0 windowsize "$win" 1100 760

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$app/status"; }
# The file dialog's window, if one is up (matched by its exact title).
open_dialog() {
  local id
  for id in $(xdotool search --pid "$app" --onlyvisible --name Open 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Open" ] && { echo "$id"; return; }
  done
}

counts=(0 0 0 0 0 0 0)
count() { counts[$1]=$((counts[$1] + 1)); }
rand() { echo $(( $1 + RANDOM % ($2 - $1 + 1) )); }

# Window geometry in screen coordinates; the panel is the left 250 pixels below the bars.
geometry() { eval "$(xdotool getwindowgeometry --shell "$win")"; }

action() {
  geometry
  case $((RANDOM % 20)) in
    0|1|2|3|4|5|6)  # a stroke over the canvas
      local x=$((X + $(rand 300 $((WIDTH - 20))))) y=$((Y + $(rand 90 $((HEIGHT - 40)))))
      xdotool mousemove "$x" "$y" mousedown 1
      for _ in 1 2 3 4 5; do
        x=$((X + $(rand 300 $((WIDTH - 20))))); y=$((Y + $(rand 90 $((HEIGHT - 40)))))
        xdotool mousemove "$x" "$y"
      done
      xdotool mouseup 1
      count 0 ;;
    7|8|9|10|11)  # a click on the panel: filter buttons below the sliders, or a slider
      xdotool mousemove $((X + $(rand 15 230))) $((Y + $(rand 80 620))) click 1
      count 1 ;;
    12|13|14)  # slider keys on whatever panel control has the focus (Qt under a bare Xvfb may
               # not take synthetic keys; the clicks above move the sliders either way)
      xdotool mousemove $((X + $(rand 20 200))) $((Y + $(rand 80 330))) click 1
      xdotool key --delay 20 $(shuf -n 4 -e Left Right Up Down Prior Next Home End)
      count 2 ;;
    15|16)  # open a picture through the dialog: toolbar button, then a double click on a file
      xdotool mousemove $((X + 72)) $((Y + 45)) click 1
      sleep 0.8
      local dialog
      dialog="$(open_dialog)"
      if [ -n "$dialog" ]; then
        eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/D/')"
        # The list shows the program's folder: a.png, b.png, bomb.png, c.png, 18 pixels a row.
        xdotool mousemove $((DX + 140)) $((DY + 69 + 18 * (RANDOM % 4))) click --repeat 2 1
        sleep 0.5
        # Still up (the click missed): Cancel.
        if [ -n "$(open_dialog)" ]; then
          xdotool mousemove $((DX + 561)) $((DY + 386)) click 1
          count 4
        else
          count 3
        fi
      fi ;;
    17|18)  # resize
      xdotool windowsize "$win" "$(rand 500 1500)" "$(rand 400 950)"
      count 5 ;;
    19)  # let the drift run
      sleep 1
      count 6 ;;
  esac
}

echo "seconds,rss_kb" >soak-rss.csv
start=$(date +%s)
end=$((start + minutes * 60))
next_sample=$start
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$app" 2>/dev/null || { echo "soak: the program died" >&2; cat "$work/fantaro.log" >&2; exit 1; }
  now=$(date +%s)
  if [ "$now" -ge "$next_sample" ]; then
    echo "$((now - start)),$(rss_kb)" >>soak-rss.csv
    next_sample=$((next_sample + 10))
  fi
  action || true
  sleep 0.05
done

echo "soak: ${counts[*]} (strokes, panel clicks, key bursts, opens, opens cancelled, resizes, pauses)"
# Warm-up is the first two minutes (or the first third of a short run); the level after it is
# the median of the next six samples, and the last three samples may not exceed it by more
# than the threshold.
python3 - "$threshold_mb" <<'PY'
import csv, statistics, sys
rows = [(int(r["seconds"]), int(r["rss_kb"])) for r in csv.DictReader(open("soak-rss.csv"))]
warm = min(120, rows[-1][0] // 3)
after = [kb for s, kb in rows if s >= warm]
level = statistics.median(after[:6])
last = max(kb for _, kb in rows[-3:])
lo, hi = min(kb for _, kb in rows), max(kb for _, kb in rows)
print(f"soak: {len(rows)} samples over {rows[-1][0]} s; RSS {lo/1024:.0f}-{hi/1024:.0f} MB, "
      f"level after warm-up {level/1024:.0f} MB, last {last/1024:.0f} MB")
sys.exit(1 if last - level > float(sys.argv[1]) * 1024 else 0)
PY
