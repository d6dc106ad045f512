// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The moves of 64 entries with 256-bit integer vectors, for the AVX2 and AVX-512 paths (each
// includes this into its own file, built with its own flags). Internal to src/pixels.
#include <immintrin.h>

#include <cstdint>

#include "pixels/ShakeWalk.h"

namespace fantaro::pass {
namespace {

// The word moves of both 256-bit paths: their Isa derives from this.
struct WordMoves256 {
    static constexpr bool kWordMoves = true;
    // out[k] = MoveIndex<SHAKE>(high + k) for k in [0, 64); reads high[1 .. 66].
    template <int SHAKE>
    static void Moves64(const std::uint16_t* high, std::uint16_t* out);
};

template <int SHAKE>
inline void WordMoves256::Moves64(const std::uint16_t* high, std::uint16_t* out) {
    const __m256i drawBits = _mm256_set1_epi16(0x7fff);
    const __m256i magic = _mm256_set1_epi16(static_cast<short>(kMod15Magic));
    const __m256i fifteen = _mm256_set1_epi16(15);
    const auto draws = [&](const std::uint16_t* p) {
        return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), drawBits);
    };
    const auto mod15 = [&](__m256i d) {
        const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(d, magic), 3);
        return _mm256_sub_epi16(d, _mm256_mullo_epi16(q, fifteen));
    };
    constexpr unsigned half = SHAKE / 2;
    for (int j = 0; j < 64; j += 16) {
        const std::uint16_t* p = high + j;
        const __m256i r3 = mod15(draws(p + 2));
        const __m256i r4 = mod15(draws(p + 3));
        __m256i move = _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(r3, 4), r3), r4);
        const __m256i vertical = _mm256_set1_epi16(static_cast<short>(kVertical));
        if constexpr (half == 1) {
            move = _mm256_add_epi16(move, vertical);
        } else {
            const __m256i d2 = draws(p + 1);
            __m256i is;
            if constexpr (half == 3) {
                const __m256i m = _mm256_mullo_epi16(d2, _mm256_set1_epi16(static_cast<short>(kInverse3)));
                is = _mm256_cmpeq_epi16(_mm256_min_epu16(m, _mm256_set1_epi16(kThirdLimit)), m);
            } else {
                is = _mm256_cmpeq_epi16(_mm256_and_si256(d2, _mm256_set1_epi16(half - 1)), _mm256_setzero_si256());
            }
            move = _mm256_add_epi16(move, _mm256_and_si256(is, vertical));
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + j), move);
    }
}

}  // namespace
}  // namespace fantaro::pass
