#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from an already built tree into a scratch folder and checks it:
# name, exactly the expected files (nothing missing, nothing extra), the installed desktop
# entry, dependencies that come from the linked libraries (and the encoders' module) as well as
# the named ones, and the installed modules at work: a recording, and a picture in the window.
#   check_deb.sh BUILD_DIR EXPECTED_FILE_LIST
set -euo pipefail
build="$1"
expected="$2"
scratch="$build/packaging-test"
rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2; exit 1; }
deb="$scratch/fantaro_0.2-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "no $deb; cpack made: $(ls "$scratch")" >&2; exit 1; }

fail=0
# Debian's own package checks: no error and no warning (tags of lower levels are advice).
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
  { echo "lintian:" >&2; grep -v -e "^N:" -e "root privileges" "$scratch/lintian.log" >&2; fail=1; }
# No maintainer script calls ldconfig: the modules are opened by path.
dpkg-deb -e "$deb" "$scratch/control"
if grep -l ldconfig "$scratch"/control/post* 2>/dev/null; then echo "a maintainer script calls ldconfig" >&2; fail=1; fi
# Files and links only: folders are shared with other packages.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$scratch/files.txt"
sort "$expected" >"$scratch/expected.txt"
if ! diff -u "$scratch/expected.txt" "$scratch/files.txt" >"$scratch/files.diff"; then
  echo "package contents differ from $expected (- missing, + unexpected):" >&2
  cat "$scratch/files.diff" >&2
  fail=1
fi
# Nothing outside /usr, and nothing owned by anyone but root.
if dpkg-deb -c "$deb" | awk '$2 != "root/root" || $6 !~ /^\.\/(usr\/.*)?$/' | grep .; then
  echo "entries above are outside /usr or not owned by root" >&2
  fail=1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = fantaro ] || { echo "Package: $(field Package)" >&2; fail=1; }
[ "$(field Version)" = 0.2-1 ] || { echo "Version: $(field Version)" >&2; fail=1; }
depends=$(field Depends)
for dep in fonts-noto-cjk qt6-translations-l10n qt6-qpa-plugins libqt6svg6 \
           libqt6widgets6 libqt6gui6 libqt6core6 libopencv-core libopencv-imgproc \
           libopencv-imgcodecs libstdc++6 libc6 \
           libavcodec libavformat libavfilter libswscale libavutil libwebpmux; do
  # A library package may carry its soname version (libopencv-core406).
  grep -Eq "(^|, )${dep//+/\\+}[0-9a-z.]*( |,|$)" <<<"$depends" ||
    { echo "Depends lacks $dep: $depends" >&2; fail=1; }
done

dpkg-deb -x "$deb" "$scratch/root"
# The installed renderer records through the installed encoders' module, found from its own folder.
printf 'P3 2 2 255 0 0 0 255 255 255 9 9 9 200 100 50\n' >"$scratch/in.ppm"
env -u FANTARO_CODECS "$scratch/root/usr/bin/fantaro-render" "$scratch/in.ppm" "$scratch/out.png" \
  --passes 1 --record "$scratch/drift.gif" && [ -s "$scratch/drift.gif" ] ||
  { echo "the installed fantaro-render does not record" >&2; fail=1; }
# The installed window shows a picture through the installed picture module.
log="$scratch/window.log"
env -u FANTARO_PICTURES HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" QT_QPA_PLATFORM=offscreen \
  FANTARO_TIMING=1 "$scratch/root/usr/bin/fantaro" "$scratch/in.ppm" 2>"$log" &
window=$!
for _ in $(seq 100); do grep -q "fantaro-timing picture" "$log" && break; sleep 0.1; done
grep -q "fantaro-timing picture" "$log" || { echo "the installed fantaro shows no picture:" >&2; cat "$log" >&2; fail=1; }
kill "$window" 2>/dev/null; wait "$window" 2>/dev/null || true
entry="$scratch/root/usr/share/applications/fantaro.desktop"
grep -qx 'Exec=/usr/bin/fantaro %f' "$entry" || { echo "$entry: Exec is not /usr/bin/fantaro" >&2; fail=1; }
desktop-file-validate "$entry" || fail=1
for f in "$scratch"/root/usr/share/icons/hicolor/*x*/*/*.png; do
  size=$(basename "$(dirname "$(dirname "$f")")")
  # Width and height from the PNG header, big-endian at bytes 16 and 20.
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$f")
  actual="${w}x${h}"
  [ "$actual" = "$size" ] || { echo "$f is $actual, not $size" >&2; fail=1; }
done
exit $fail
