// SPDX-License-Identifier: GPL-3.0-or-later
// The shake's draws and hit marks, and the noise's draws, with AVX-512's masks.
// Built with -mavx512f -mavx512bw -mavx512vl (CMakeLists.txt); run only where PassPath.h says
// the processor has them.
#include "pixels/PassWide.h"
#include "platform/Simd.h"

#if FANTARO_SSE2 && defined(FANTARO_PASS_WIDE)
// GCC 12 warns inside its own AVX-512 header (its placeholder for undefined lanes) wherever the
// functions are inlined; the warning concerns none of our code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include "pixels/ShakeMoves256.h"
#include "pixels/ShakeWalk.h"

namespace fantaro::pass {

namespace {

// AVX-512's mask registers and unsigned compares, on 256-bit registers: this processor family
// lowers its clock for 512-bit multiplies, which cost the pass more than the width gains
// (measured in docs/performance.md).
struct Avx512Isa : WordMoves256 {
    static void Advance64(std::uint16_t* lo, std::uint16_t* hi) {
        const __m256i jumpHigh = _mm256_set1_epi16(static_cast<short>(CDrawWindow::kJumpHigh));
        const __m256i incLow = _mm256_set1_epi16(static_cast<short>(CDrawWindow::kIncLow));
        const __m256i incHigh = _mm256_set1_epi16(static_cast<short>(CDrawWindow::kIncHigh));
        const __m256i carryFrom = _mm256_set1_epi16(static_cast<short>(0xffff - CDrawWindow::kIncLow));
        const __m256i one = _mm256_set1_epi16(1);
        for (int j = 0; j < 64; j += 16) {
            auto* plo = reinterpret_cast<__m256i*>(lo + j);
            auto* phi = reinterpret_cast<__m256i*>(hi + j);
            const __m256i low = _mm256_load_si256(plo);
            // lo + incLow carries exactly when lo > 0xffff - incLow.
            const __mmask16 carry = _mm256_cmpgt_epu16_mask(low, carryFrom);
            const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_load_si256(phi), incHigh),
                                                 _mm256_mullo_epi16(low, jumpHigh));
            _mm256_store_si256(phi, _mm256_mask_add_epi16(sum, carry, sum, one));
            _mm256_store_si256(plo, _mm256_add_epi16(low, incLow));
        }
    }
    template <int SHAKE>
    static std::uint64_t MarkHits(const std::uint16_t* high) {
        using Rule = HitRule<SHAKE>;
        const auto hits = [](const std::uint16_t* p) -> std::uint64_t {
            const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
            if constexpr (Rule::kOdd == 1) {
                return _mm256_testn_epi16_mask(v, _mm256_set1_epi16((1 << Rule::kShift) - 1));
            } else {
                __m256i m = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi16(0x7fff)),
                                               _mm256_set1_epi16(static_cast<short>(Rule::kInverse)));
                if constexpr (Rule::kShift == 1) m = _mm256_or_si256(m, _mm256_slli_epi16(m, 15));
                return _mm256_cmple_epu16_mask(m, _mm256_set1_epi16(static_cast<short>(Rule::kLimit)));
            }
        };
        return hits(high) | hits(high + 16) << 16 | hits(high + 32) << 32 | hits(high + 48) << 48;
    }
};

}  // namespace

std::uint64_t ShakeAvx512(unsigned char* data, int rows, int cols, std::size_t ch, int shake, std::uint32_t state) {
    return ShakeWith<Avx512Isa>(data, rows, cols, ch, shake, state);
}

std::uint32_t FillDrawsAvx512(std::uint32_t state, std::uint16_t* out, std::size_t n) {
    // Four vectors of eight lanes, lane j holding the state after j + 1 draws; each step jumps 32.
    constexpr RandomJump kStep = JumpAhead(32);
    alignas(32) std::uint32_t seeds[32];
    std::uint32_t seed = state;
    for (auto& lane : seeds) lane = seed = seed * CRandom::kMul + CRandom::kInc;
    __m256i lanes[4];
    for (int v = 0; v < 4; ++v) lanes[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(seeds + 8 * v));
    const __m256i mul = _mm256_set1_epi32(static_cast<int>(kStep.a));
    const __m256i inc = _mm256_set1_epi32(static_cast<int>(kStep.c));
    const __m256i drawBits = _mm256_set1_epi32(0x7fff);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int v = 0; v < 4; ++v) {
            const __m256i draws = _mm256_and_si256(_mm256_srli_epi32(lanes[v], 16), drawBits);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8 * v), _mm256_cvtepi32_epi16(draws));
            lanes[v] = _mm256_add_epi32(_mm256_mullo_epi32(lanes[v], mul), inc);
        }
    }
    CRandom rest(state);
    rest.Skip(i);
    for (; i < n; ++i) out[i] = static_cast<std::uint16_t>(rest.Next());
    return rest.State();
}

}  // namespace fantaro::pass

#else
#include <cstdlib>

#include "platform/Random.h"

// Not built for this processor family: PassPath.h never picks the path, so these never run.
namespace fantaro::pass {
std::uint64_t ShakeAvx512(unsigned char*, int, int, std::size_t, int, std::uint32_t) { std::abort(); }
std::uint32_t FillDrawsAvx512(std::uint32_t state, std::uint16_t* out, std::size_t n) { return FillDraws(state, out, n); }
}  // namespace fantaro::pass
#endif
