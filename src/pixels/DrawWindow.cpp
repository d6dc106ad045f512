// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/DrawWindow.h"

namespace fantaro::pass {

void CDrawWindow::Start(std::uint32_t state) {
    // 64 lanes, each jumping 64 draws: independent products instead of one long chain.
    constexpr std::size_t kLanes = 64;
    constexpr RandomJump kStep = JumpAhead(kLanes);
    std::uint32_t lanes[kLanes];
    // Lane j starts at the state after j + 1 draws.
    for (std::size_t j = 0; j < kLanes; ++j) {
        state = state * CRandom::kMul + CRandom::kInc;
        lanes[j] = state;
    }
    for (std::size_t i = 0; i < kSize; i += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            m_lo[i + j] = static_cast<std::uint16_t>(lanes[j]);
            m_hi[i + j] = static_cast<std::uint16_t>(lanes[j] >> 16);
            // Each round fills 64 entries, then moves every lane on 64 draws: entry 65 is lane 1
            // after one jump, 2 + 64 = 66 draws.
            lanes[j] = lanes[j] * kStep.a + kStep.c;
        }
    }
    // Copies the first high halves past the end for ring readers.
    MirrorHead();
}

}  // namespace fantaro::pass
