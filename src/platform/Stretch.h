// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace fantaro {

// The one nearest-neighbour mapping between a picture and the screen it is stretched over:
// position `at` of a target `targetSize` long shows source position at * sourceSize /
// targetSize. Painting, the copy shown during a pass and a stroke's points all use it, so they
// agree to the pixel. 64-bit: a wide picture times a wide client overflows 32 bits.
[[nodiscard]] constexpr int NearestSource(long long at, int sourceSize, int targetSize) {
    return static_cast<int>(at * sourceSize / targetSize);
}

}  // namespace fantaro
