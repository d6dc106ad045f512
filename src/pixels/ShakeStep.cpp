// SPDX-License-Identifier: GPL-3.0-or-later
// The shake step of the animation pass. It must leave exactly the pixels and draws of this loop
// (the tests keep it as their oracle, tests/support/ReferencePass.cpp):
//
//     for (int x = 2; x <= cols - 3; ++x) {
//         for (int y = 2; y <= rows - 3; ++y) {
//             if (rng.Next() % shake != 0) continue;
//             if (rng.Next() % (shake / 2) == 0) { sy = y - 2 + rng.Next() % 5; sx = x - 1 + rng.Next() % 3; }
//             else                               { sy = y - 1 + rng.Next() % 3; sx = x - 2 + rng.Next() % 5; }
//             pixel(x, y) = pixel(sx, sy);
//         }
//     }
//
// The draws do not depend on the pixels, only on which draws hit: a pixel uses one draw, or four
// when its first draw is a multiple of the strength. So the draws come a window at a time, a bit
// per draw marks the multiples, and the walk hops from hit to hit, counting the misses in between
// as pixels that stay. Each word of 64 draws is moved on to the next window right after it is
// walked: vector work that runs alongside the walk's scalar work.
//
// Visiting a column touches a cache line and a page per row, so the walk only notes its moves;
// they are made a band of rows at a time across a group of columns, in an order that keeps every
// pair of moves that touch a common pixel in visiting order (Replay in ShakeWalk.h).
//
// The walk is written once (ShakeWalk.h) and built per instruction set: the plain and SSE2 ones
// here, AVX2 and AVX-512 in their own files with their own compiler flags; PassPath.h chooses.
#include <cstddef>
#include <cstdint>

#include "pixels/AnimationPass.h"
#include "pixels/PassMemory.h"
#include "pixels/PassPath.h"
#include "pixels/PassWide.h"
#include "pixels/ShakeWalk.h"
#include "platform/Simd.h"

namespace fantaro {

namespace {

using pass::CDrawWindow;
using pass::HitRule;

// One entry at a time: the path the others are checked against.
struct PlainIsa {
    static void Advance64(std::uint16_t* lo, std::uint16_t* hi) {
        for (int j = 0; j < 64; ++j) CDrawWindow::AdvanceOne(lo[j], hi[j]);
    }
    // Bit k set when the draw of entry k of `high` hits, for 64 entries.
    template <int SHAKE>
    static std::uint64_t MarkHits(const std::uint16_t* high) {
        std::uint64_t word = 0;
        for (unsigned k = 0; k < 64; ++k) {
            word |= static_cast<std::uint64_t>(HitRule<SHAKE>::Hit(high[k] & 0x7fffu)) << k;
        }
        return word;
    }
    // No Moves64: one at a time, the moves of all 64 entries cost more than the look-ups of the
    // few hits.
    static constexpr bool kWordMoves = false;
};

#if FANTARO_SSE2
struct Sse2Isa {
    static void Advance64(std::uint16_t* lo, std::uint16_t* hi) {
        const __m128i jumpHigh = _mm_set1_epi16(static_cast<short>(CDrawWindow::kJumpHigh));
        const __m128i incLow = _mm_set1_epi16(static_cast<short>(CDrawWindow::kIncLow));
        const __m128i incHigh = _mm_set1_epi16(static_cast<short>(CDrawWindow::kIncHigh));
        // lo + incLow carries exactly when lo > 0xffff - incLow; compared signed, both biased by 2^15.
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i limit = _mm_set1_epi16(static_cast<short>((0xffff - CDrawWindow::kIncLow) ^ 0x8000));
        for (int j = 0; j < 64; j += 8) {
            auto* plo = reinterpret_cast<__m128i*>(lo + j);
            auto* phi = reinterpret_cast<__m128i*>(hi + j);
            const __m128i low = _mm_load_si128(plo);
            const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(low, bias), limit);
            const __m128i sum = _mm_add_epi16(_mm_load_si128(phi), _mm_mullo_epi16(low, jumpHigh));
            _mm_store_si128(phi, _mm_sub_epi16(_mm_add_epi16(sum, incHigh), carry));
            _mm_store_si128(plo, _mm_add_epi16(low, incLow));
        }
    }
    template <int SHAKE>
    static std::uint64_t MarkHits(const std::uint16_t* high) {
        using Rule = HitRule<SHAKE>;
        // Lanes of all ones where a draw misses (or, for powers of two, where it hits).
        const auto lanes = [](const std::uint16_t* p) {
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
            if constexpr (Rule::kOdd == 1) {
                return _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16((1 << Rule::kShift) - 1)),
                                       _mm_setzero_si128());
            } else {
                __m128i m = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi16(0x7fff)),
                                            _mm_set1_epi16(static_cast<short>(Rule::kInverse)));
                if constexpr (Rule::kShift == 1) m = _mm_or_si128(m, _mm_slli_epi16(m, 15));
                const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
                return _mm_cmpgt_epi16(_mm_xor_si128(m, bias),
                                       _mm_set1_epi16(static_cast<short>(Rule::kLimit ^ 0x8000)));
            }
        };
        std::uint64_t word = 0;
        for (int k = 0; k < 4; ++k) {
            const std::uint16_t* p = high + 16 * k;
            const auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lanes(p), lanes(p + 8))));
            word |= static_cast<std::uint64_t>(m) << (16 * k);
        }
        return Rule::kOdd == 1 ? word : ~word;
    }
    // As WordMoves256 (ShakeMoves256.h), eight entries per instruction. SSE2 has no unsigned
    // 16-bit minimum, so the divisibility by 3 compares values biased by 2^15.
    static constexpr bool kWordMoves = true;
    template <int SHAKE>
    static void Moves64(const std::uint16_t* high, std::uint16_t* out) {
        const __m128i drawBits = _mm_set1_epi16(0x7fff);
        const __m128i magic = _mm_set1_epi16(static_cast<short>(pass::kMod15Magic));
        const __m128i fifteen = _mm_set1_epi16(15);
        const auto draws = [&](const std::uint16_t* p) {
            return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), drawBits);
        };
        const auto mod15 = [&](__m128i d) {
            const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(d, magic), 3);
            return _mm_sub_epi16(d, _mm_mullo_epi16(q, fifteen));
        };
        constexpr unsigned half = SHAKE / 2;
        const __m128i vertical = _mm_set1_epi16(static_cast<short>(pass::kVertical));
        for (int j = 0; j < 64; j += 8) {
            const std::uint16_t* p = high + j;
            const __m128i r3 = mod15(draws(p + 2));
            const __m128i r4 = mod15(draws(p + 3));
            __m128i move = _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(r3, 4), r3), r4);
            if constexpr (half == 1) {
                move = _mm_add_epi16(move, vertical);
            } else {
                const __m128i d2 = draws(p + 1);
                __m128i is;
                if constexpr (half == 3) {
                    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
                    const __m128i m = _mm_mullo_epi16(d2, _mm_set1_epi16(static_cast<short>(pass::kInverse3)));
                    is = _mm_cmpgt_epi16(_mm_xor_si128(m, bias),
                                         _mm_set1_epi16(static_cast<short>(pass::kThirdLimit ^ 0x8000)));
                    move = _mm_add_epi16(move, _mm_andnot_si128(is, vertical));
                } else {
                    is = _mm_cmpeq_epi16(_mm_and_si128(d2, _mm_set1_epi16(half - 1)), _mm_setzero_si128());
                    move = _mm_add_epi16(move, _mm_and_si128(is, vertical));
                }
            }
            _mm_store_si128(reinterpret_cast<__m128i*>(out + j), move);
        }
    }
};
#endif

std::uint64_t ShakeOn(PassPath path, unsigned char* data, int rows, int cols, std::size_t ch, int shake,
                      std::uint32_t state) {
    switch (path) {
        case PassPath::Avx512: return pass::ShakeAvx512(data, rows, cols, ch, shake, state);
        case PassPath::Avx2: return pass::ShakeAvx2(data, rows, cols, ch, shake, state);
#if FANTARO_SSE2
        case PassPath::Sse2: return pass::ShakeWith<Sse2Isa>(data, rows, cols, ch, shake, state);
#endif
        default: return pass::ShakeWith<PlainIsa>(data, rows, cols, ch, shake, state);
    }
}

}  // namespace

void ShakeStep(cv::Mat& image, int shake, CRandom& rng) {
    // Below 2 the divisors would be 0 or 1; the panel never goes there, so neither do we.
    if (shake >= 10 || shake < 2 || image.data == nullptr) return;
    const int rows = image.rows;
    const int cols = image.cols;
    if (rows < 5 || cols < 5) return;
    const auto ch = static_cast<std::size_t>(image.channels());
    // Large pictures: the replay touches a page per row it visits. Once per picture buffer.
    constexpr std::size_t kLarge = std::size_t{4} << 20;
    const std::size_t bytes = image.total() * image.elemSize();
    thread_local const unsigned char* gathered = nullptr;
    thread_local std::size_t gatheredBytes = 0;
    if (bytes >= kLarge && (image.data != gathered || bytes != gatheredBytes)) {
        pass::GatherIntoHugePages(image.data, bytes);
        gathered = image.data;
        gatheredBytes = bytes;
    }
    rng.Skip(ShakeOn(ActivePassPath(), image.data, rows, cols, ch, shake, rng.State()));
}

}  // namespace fantaro
