#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Simd.h"

namespace fantaro {

// The C run-time's rand() as the program relies on it: a 32-bit linear congruential state,
// yielding bits 16..30. The sequence is part of the program's behaviour, so it is ours,
// not the libc's.
class CRandom {
public:
    static constexpr std::uint32_t kMul = 214013u;
    static constexpr std::uint32_t kInc = 2531011u;

    explicit CRandom(std::uint32_t state = 1u) : m_state(state) {}

    int Next() {
        m_state = m_state * kMul + kInc;
        return static_cast<int>((m_state >> 16) & 0x7fffu);
    }

    [[nodiscard]] std::uint32_t State() const { return m_state; }
    void SetState(std::uint32_t state) { m_state = state; }

    // Moves the state on by n draws without producing them.
    void Skip(std::uint64_t n);

private:
    std::uint32_t m_state;
};

// Coefficients of the jump x(k) = a * x(0) + c (mod 2^32) over k draws.
struct RandomJump {
    std::uint32_t a = 1u;
    std::uint32_t c = 0u;
};
constexpr RandomJump JumpAhead(std::uint64_t k) {
    // Square-and-multiply over the affine map x -> kMul * x + kInc.
    RandomJump result;
    RandomJump step{CRandom::kMul, CRandom::kInc};
    while (k != 0) {
        if (k & 1u) result = {step.a * result.a, step.a * result.c + step.c};
        step = {step.a * step.a, step.a * step.c + step.c};
        k >>= 1u;
    }
    return result;
}

// Fills out[0 .. n) with the next n draws after state and returns the state after them,
// as n calls of CRandom::Next would; several draws are stepped at once.
std::uint32_t FillDraws(std::uint32_t state, std::uint16_t* out, std::size_t n);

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

    // Entry i becomes the state after i + 1 draws from state.
    void Start(std::uint32_t state);
    // Moves entries [begin, end) on by kSize draws.
    void Advance(std::size_t begin, std::size_t end);
    // The same for the 64 entries from i, a multiple of 64; inline for callers that interleave it.
    void Advance64(std::size_t i);

    [[nodiscard]] std::uint32_t State(std::size_t i) const {
        return (std::uint32_t{m_hi[i]} << 16) | m_lo[i];
    }
    [[nodiscard]] int Draw(std::size_t i) const { return m_hi[i] & 0x7fff; }
    // High halves of the states: the draws, with bit 15 still set where the state's bit 31 is.
    [[nodiscard]] const std::uint16_t* High() const { return m_hi.data(); }

private:
    static constexpr RandomJump kJump = JumpAhead(kSize);
    static_assert((kJump.a & 0xffffu) == 1u);
    static constexpr auto kJumpHigh = static_cast<std::uint16_t>(kJump.a >> 16);
    static constexpr auto kIncLow = static_cast<std::uint16_t>(kJump.c);
    static constexpr auto kIncHigh = static_cast<std::uint16_t>(kJump.c >> 16);

    void AdvanceOne(std::size_t i) {
        // x' = x + ((kJumpHigh * lo) mod 2^16) * 2^16 + c, since the jump's low half is 1.
        const std::uint16_t lo = m_lo[i];
        const auto carry = static_cast<std::uint16_t>(lo > 0xffffu - kIncLow ? 1 : 0);
        m_lo[i] = static_cast<std::uint16_t>(lo + kIncLow);
        m_hi[i] = static_cast<std::uint16_t>(m_hi[i] + static_cast<std::uint16_t>(std::uint32_t{lo} * kJumpHigh) +
                                             kIncHigh + carry);
    }
    void MirrorHead() {
        for (std::size_t i = 0; i < kTail; ++i) m_hi[kSize + i] = m_hi[i];
    }

    alignas(16) std::array<std::uint16_t, kSize> m_lo{};
    alignas(16) std::array<std::uint16_t, kSize + kTail> m_hi{};
};

inline void CDrawWindow::Advance64(std::size_t i) {
#if FANTARO_SSE2
    const __m128i jumpHigh = _mm_set1_epi16(static_cast<short>(kJumpHigh));
    const __m128i incLow = _mm_set1_epi16(static_cast<short>(kIncLow));
    const __m128i incHigh = _mm_set1_epi16(static_cast<short>(kIncHigh));
    // lo + incLow carries exactly when lo > 0xffff - incLow; compared signed, both biased by 2^15.
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i limit = _mm_set1_epi16(static_cast<short>((0xffff - kIncLow) ^ 0x8000));
    for (std::size_t j = i; j < i + 64; j += 8) {
        auto* plo = reinterpret_cast<__m128i*>(m_lo.data() + j);
        auto* phi = reinterpret_cast<__m128i*>(m_hi.data() + j);
        const __m128i lo = _mm_load_si128(plo);
        const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(lo, bias), limit);
        const __m128i sum = _mm_add_epi16(_mm_load_si128(phi), _mm_mullo_epi16(lo, jumpHigh));
        _mm_store_si128(phi, _mm_sub_epi16(_mm_add_epi16(sum, incHigh), carry));
        _mm_store_si128(plo, _mm_add_epi16(lo, incLow));
    }
#else
    for (std::size_t j = i; j < i + 64; ++j) AdvanceOne(j);
#endif
    if (i < kTail) MirrorHead();
}

// The one generator of the process: state 1 at start, never reseeded.
CRandom& ProcessRandom();

}  // namespace fantaro
