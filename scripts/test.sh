#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test four ways: the release build (build), the whole suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), the tests with
# threads under ThreadSanitizer (build-tsan: the canvas's pass thread, the history's packing
# worker and the recording queue, only their two test programs built), and the libFuzzer targets
# over their seed corpus plus a bounded fuzz (build-fuzz, clang). Widget tests use Qt's offscreen platform.
# FANTARO_FUZZ_SECONDS sets the fuzzing time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

# Any sanitizer report fails the run, leaks included; nothing is suppressed.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# -O1 with line tables only: the sanitizers' own advice, and it compiles the instrumented trees in
# about a third of the time -O2 -g takes (docs/reliability.md, CI time); reports keep file:line.
checked_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
cmake -S . -B build-asan "${checked_flags[@]}" -DFANTARO_SANITIZE=ON \
  -DFANTARO_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

# Any race fails the run. Only what has threads of ours: a small tree, since CI time counts.
# The suppressions name only libraries we do not build, each with its reason.
cmake -S . -B build-tsan "${checked_flags[@]}" -DFANTARO_TSAN=ON \
  -DFANTARO_BUILD_BENCH=OFF -DFANTARO_BUILD_GUI=OFF "${launcher[@]}" >/dev/null
cmake --build build-tsan -j"$jobs" --target fantaro_core_tests fantaro_record_tests
suppressions="$(pwd)/tests/tsan.supp"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions" \
  ctest --output-on-failure --no-tests=error -j"$jobs" -R '^(CanvasThread|CanvasFailure|RecordQueue|History|HistoryFile|SessionJournal)\.')

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFANTARO_FUZZ=ON \
  -DFANTARO_BUILD_TESTS=OFF -DFANTARO_BUILD_BENCH=OFF -DFANTARO_BUILD_GUI=OFF \
  -DFANTARO_FUZZ_SECONDS="${FANTARO_FUZZ_SECONDS:-60}" "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure -j"$jobs")
