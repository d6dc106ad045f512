#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the help document's pictures from the real program under a virtual display:
#   docs/help/window.png          the window with the sample picture drifting
#   docs/help/animation-menu.png  the アニメーション menu, open
#   docs/help/record-dialog.png   the dialog of 録画開始...
# Needs a built build/fantaro and the packages xvfb, xdotool and imagemagick. There is no window
# manager: windows have no frames, and the keyboard goes where xdotool puts the focus.
set -euo pipefail
cd "$(dirname "$0")/.."
exe="$PWD/build/fantaro"
out=docs/help
[ -x "$exe" ] || { echo "help-screenshots: $exe is not built (run scripts/setup.sh)" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "help-screenshots: $tool is missing" >&2; exit 1; }
done

. scripts/xvfb-session.sh 1024x768x24

# window NAME: the id of the first visible window whose title holds NAME.
window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "help-screenshots: no window '$1'" >&2; exit 1; }
  echo "$id"
}

# Fewer colours and no metadata keep the files small enough to live in the repository.
save() { convert "$1" -strip +dither -colors 128 -define png:compression-level=9 "$out/$2.png"; }

# The picture is copied to a folder of its own, so that the dialogs show nothing else.
mkdir -p "$scratch/pictures"
cp assets/sample.png "$scratch/pictures/sample.png"
"$exe" "$scratch/pictures/sample.png" >/dev/null 2>&1 &
pids+=($!)
main=$(window "Pelidor Fantaro")
xdotool windowmove "$main" 0 0 windowsize "$main" 720 640
sleep 3
import -window "$main" "$scratch/window.png"
save "$scratch/window.png" window

# The menu is a window of its own: take the screen and cut out the window's corner.
xdotool windowfocus --sync "$main" key --clearmodifiers alt+a
sleep 1
import -window root -crop 470x300+0+0 +repage "$scratch/menu.png"
save "$scratch/menu.png" animation-menu
xdotool key Escape
sleep 0.5

xdotool key --clearmodifiers ctrl+shift+r
dialog=$(window "録画")
sleep 1
import -window "$dialog" "$scratch/dialog.png"
save "$scratch/dialog.png" record-dialog
xdotool key Escape

identify -format '%f %wx%h %b\n' "$out"/window.png "$out"/animation-menu.png "$out"/record-dialog.png
