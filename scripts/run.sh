#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and starts Fantaro on the bundled sample picture.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/fantaro "$PWD/assets/sample.png" "$@"
