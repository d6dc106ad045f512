#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs whatever of Fantaro's build and run dependencies is missing (Debian 12 packages only),
# then configures and builds into ./build. Safe to run again: installed packages are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ make pkg-config
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  qt6-base-dev qt6-qpa-plugins libqt6svg6 qt6-translations-l10n libgl-dev libx11-dev
  libpng-dev libjpeg-dev libwebp-dev libzstd-dev zlib1g-dev
  libgtest-dev libbenchmark-dev
  libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libavutil-dev
  clang libclang-rt-14-dev
  fonts-noto-cjk shared-mime-info desktop-file-utils
  scdoc librsvg2-bin dpkg-dev file appstream libxml2-utils lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "fantaro: installing ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq </dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Release}" >/dev/null
cmake --build build -j"$(nproc)"
