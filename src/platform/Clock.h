// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace fantaro {

// The drift's one clock. The canvas's timer, the recordings' frame times (window and renderer)
// and the encoders' time bases all count in these ticks.
inline constexpr int kTickMs = 20;
inline constexpr int kTicksPerSecond = 1000 / kTickMs;
static_assert(1000 % kTickMs == 0, "encoders take a whole number of ticks per second");

// The ticks from one pass to the next at an interval. The canvas adds a tick's length until
// the interval is reached, so part of a tick counts as a whole one (310 ms is 16 ticks).
[[nodiscard]] constexpr int IntervalTicks(int intervalMs) {
    return intervalMs <= kTickMs ? 1 : (intervalMs + kTickMs - 1) / kTickMs;
}

}  // namespace fantaro
