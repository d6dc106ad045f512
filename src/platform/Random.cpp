// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Random.h"

namespace fantaro {

namespace {

// Lane j holds the state after j + 1 draws from state.
template <std::size_t N>
void SeedLanes(std::uint32_t state, std::uint32_t (&lanes)[N]) {
    for (std::size_t j = 0; j < N; ++j) {
        state = state * CRandom::kMul + CRandom::kInc;
        lanes[j] = state;
    }
}

}  // namespace

void CRandom::Skip(std::uint64_t n) {
    const RandomJump j = JumpAhead(n);
    m_state = j.a * m_state + j.c;
}

std::uint32_t FillDraws(std::uint32_t state, std::uint16_t* out, std::size_t n) {
    // Eight interleaved lanes, each jumping eight draws: independent products side by side,
    // where one generator would wait on each multiply in turn.
    constexpr std::size_t kLanes = 8;
    constexpr RandomJump kStep = JumpAhead(kLanes);
    std::uint32_t lanes[kLanes];
    SeedLanes(state, lanes);
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            out[i + j] = static_cast<std::uint16_t>((lanes[j] >> 16) & 0x7fffu);
            lanes[j] = lanes[j] * kStep.a + kStep.c;
        }
    }
    CRandom rest(state);
    rest.Skip(i);
    for (; i < n; ++i) out[i] = static_cast<std::uint16_t>(rest.Next());
    return rest.State();
}

CRandom& ProcessRandom() {
    static CRandom generator(1u);
    return generator;
}

}  // namespace fantaro
