// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shake's supply of draws. Internal to src/pixels.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Random.h"

namespace fantaro::pass {

// kSize consecutive generator states, kept as 16-bit halves. kMul is 5 modulo 8, so a jump of
// 2^14 draws multiplies by a number that is 1 modulo 2^16: moving a state on by kSize draws
// takes one 16-bit product and the carry out of the low half, and every entry moves on its own.
class CDrawWindow {
public:
    static constexpr std::size_t kSize = std::size_t{1} << 14;
    // Entries kSize .. kSize + kTail - 1 of High() repeat entries 0 .. kTail - 1, so a reader
    // that works through the window as a ring, moving each part on behind it, can look a few
    // draws past the end and find the ones that follow.
    static constexpr std::size_t kTail = 8;

    static constexpr RandomJump kJump = JumpAhead(kSize);
    static_assert((kJump.a & 0xffffu) == 1u);
    static constexpr auto kJumpHigh = static_cast<std::uint16_t>(kJump.a >> 16);
    static constexpr auto kIncLow = static_cast<std::uint16_t>(kJump.c);
    static constexpr auto kIncHigh = static_cast<std::uint16_t>(kJump.c >> 16);

    // One state moved on by kSize draws: x' = x + ((kJumpHigh * lo) mod 2^16) * 2^16 + c, since
    // the jump's low half is 1. The vector paths do the same eight to thirty-two at a time.
    static void AdvanceOne(std::uint16_t& lo, std::uint16_t& hi) {
        const auto carry = static_cast<std::uint16_t>(lo > 0xffffu - kIncLow ? 1 : 0);
        hi = static_cast<std::uint16_t>(hi + static_cast<std::uint16_t>(std::uint32_t{lo} * kJumpHigh) + kIncHigh +
                                        carry);
        lo = static_cast<std::uint16_t>(lo + kIncLow);
    }

    // Entry i becomes the state after i + 1 draws from state.
    void Start(std::uint32_t state);
    // Moves entries [begin, end) on by kSize draws, one at a time.
    void Advance(std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) AdvanceOne(m_lo[i], m_hi[i]);
        if (begin < kTail) MirrorHead();
    }
    // The same for the 64 entries from i, a multiple of 64, with the instruction set Isa.
    template <class Isa>
    void Advance64(std::size_t i) {
        Isa::Advance64(m_lo.data() + i, m_hi.data() + i);
        if (i < kTail) MirrorHead();
    }

    [[nodiscard]] std::uint32_t State(std::size_t i) const {
        return (std::uint32_t{m_hi[i]} << 16) | m_lo[i];
    }
    [[nodiscard]] int Draw(std::size_t i) const { return m_hi[i] & 0x7fff; }
    // High halves of the states: the draws, with bit 15 still set where the state's bit 31 is.
    [[nodiscard]] const std::uint16_t* High() const { return m_hi.data(); }

private:
    void MirrorHead() {
        for (std::size_t i = 0; i < kTail; ++i) m_hi[kSize + i] = m_hi[i];
    }

    // 64-byte alignment: the widest path moves 32 entries per instruction.
    alignas(64) std::array<std::uint16_t, kSize> m_lo{};
    alignas(64) std::array<std::uint16_t, kSize + kTail> m_hi{};
};

}  // namespace fantaro::pass
