#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders a grid of pictures and steps with fantaro-render and prints one line per run:
# the arguments, the exit status, the stderr text and the output's checksum. Two builds that
# print the same lines render the same bytes:
#   scripts/render-grid.sh build/fantaro-render > before.txt   (then after a change: diff)
set -u
render=$(realpath "${1:-build/fantaro-render}")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Inputs: grey, colour and colour with alpha, odd sizes, 16-bit and BMP.
convert "$here/assets/sample.png" -resize '61x47!' -colorspace Gray -depth 8 -type Grayscale grey.png
convert "$here/assets/sample.png" -resize '73x41!' -alpha off -depth 8 rgb.png
convert "$here/assets/sample.png" -resize '33x129!' -alpha set -channel A -fx '0.3+0.7*i/w' -depth 8 rgba.png
convert "$here/assets/sample.png" -resize '17x9!' -depth 16 deep.png
convert "$here/assets/sample.png" -resize '101x3!' -alpha off bmp3.bmp
cp "$here/assets/sample.png" sample.png
printf 'not a picture' > junk.png
mkdir folder.png

steps=(
  ""
  "--passes 1"
  "--shake 2 --passes 3"
  "--shake 3 --swirl 1 --passes 4"
  "--swirl -2 --passes 2"
  "--noise 1000 --passes 2"
  "--shake 2 --swirl 2 --noise 300 --interval 20 --ticks 17"
  "--interval 600 --ticks 31 --shake 10 --noise 5"
  "--filter blur --filter contrast-up --filter contrast-down"
  "--filter negative --filter unsharp --passes 1"
  "--stroke 0,0:5,5:8,2"
  "--canvas 400x300 --stroke 10,10:399,299 --passes 2 --stroke 3,4"
  "--shake 4 --passes 2 --stroke 1,1:2,2 --filter negative --swirl 1 --passes 2"
)
inputs=(grey.png rgb.png rgba.png deep.png bmp3.bmp)
n=0
for input in "${inputs[@]}"; do
  for s in "${steps[@]}"; do
    for ext in png bmp; do
      n=$((n + 1))
      out="out$n.$ext"
      # shellcheck disable=SC2086
      "$render" "$input" "$out" $s 2>err.txt >/dev/null
      rc=$?
      sum=$( [ -f "$out" ] && md5sum < "$out" | cut -c1-32 || echo none)
      echo "$input -> .$ext [$s] rc=$rc sum=$sum err=$(tr '\n' '|' < err.txt)"
    done
  done
done
"$render" sample.png big.png --shake 2 --swirl 1 --noise 100 --passes 10 --filter negative \
  --stroke 10,10:200,120 2>err.txt
echo "sample big rc=$? sum=$(md5sum < big.png | cut -c1-32) err=$(tr '\n' '|' < err.txt)"

# Errors: status and the one line on stderr.
errors=(
  ""
  "rgb.png"
  "rgb.png o.png --shake"
  "rgb.png o.png --shake 1"
  "rgb.png o.png --shake x"
  "rgb.png o.png --swirl 3"
  "rgb.png o.png --noise 1001"
  "rgb.png o.png --interval 19"
  "rgb.png o.png --filter sharpen"
  "rgb.png o.png --stroke 1,1:100,100"
  "rgb.png o.png --stroke a,b"
  "rgb.png o.png --canvas 0x3"
  "rgb.png o.png --canvas 10x10 --stroke 10,1"
  "rgb.png o.png --ticks 1000001"
  "rgb.png o.png --interval 600 --passes 40000"
  "rgb.png o.png --bogus 1"
  "rgb.png o.png extra"
  "missing.png o.png"
  "junk.png o.png"
  "folder.png o.png"
  "rgb.png nowhere/o.png"
  "rgb.png o.unknownext"
  "rgb.png --help"
  "--help"
)
for e in "${errors[@]}"; do
  # shellcheck disable=SC2086
  "$render" $e >out.txt 2>err.txt
  rc=$?
  echo "[$e] rc=$rc out=$(md5sum < out.txt | cut -c1-32) err=$(tr '\n' '|' < err.txt)"
done
"$render" rgb.png "" 2>err.txt; echo "[rgb.png ''] rc=$? err=$(tr '\n' '|' < err.txt)"
"$render" rgb.png o.png --stroke $'1,\x01' 2>err.txt; echo "[ctrl] rc=$? err=$(tr '\n' '|' < err.txt)"
"$render" --help | md5sum | sed 's/^/help /'
echo "runs: $n"
