// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>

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

// The one generator of the process: state 1 at start, never reseeded.
CRandom& ProcessRandom();

}  // namespace fantaro
