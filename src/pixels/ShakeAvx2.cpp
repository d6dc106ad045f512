// SPDX-License-Identifier: GPL-3.0-or-later
// The shake's draws and hit marks, and the noise's draws, sixteen entries per instruction.
// Built with -mavx2 (CMakeLists.txt); run only where PassPath.h says the processor has AVX2.
#include "pixels/PassWide.h"
#include "platform/Simd.h"

#if FANTARO_SSE2 && defined(FANTARO_PASS_WIDE)
#include <immintrin.h>

#include "pixels/ShakeMoves256.h"
#include "pixels/ShakeWalk.h"

namespace fantaro::pass {

namespace {

struct Avx2Isa : WordMoves256 {
    static void Advance64(std::uint16_t* lo, std::uint16_t* hi) {
        const __m256i jumpHigh = _mm256_set1_epi16(static_cast<short>(CDrawWindow::kJumpHigh));
        const __m256i incLow = _mm256_set1_epi16(static_cast<short>(CDrawWindow::kIncLow));
        const __m256i incHigh = _mm256_set1_epi16(static_cast<short>(CDrawWindow::kIncHigh));
        // lo + incLow carries exactly when lo > 0xffff - incLow; compared signed, both biased by 2^15.
        const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8000));
        const __m256i limit = _mm256_set1_epi16(static_cast<short>((0xffff - CDrawWindow::kIncLow) ^ 0x8000));
        for (int j = 0; j < 64; j += 16) {
            auto* plo = reinterpret_cast<__m256i*>(lo + j);
            auto* phi = reinterpret_cast<__m256i*>(hi + j);
            const __m256i low = _mm256_load_si256(plo);
            const __m256i carry = _mm256_cmpgt_epi16(_mm256_xor_si256(low, bias), limit);
            const __m256i sum = _mm256_add_epi16(_mm256_load_si256(phi), _mm256_mullo_epi16(low, jumpHigh));
            _mm256_store_si256(phi, _mm256_sub_epi16(_mm256_add_epi16(sum, incHigh), carry));
            _mm256_store_si256(plo, _mm256_add_epi16(low, incLow));
        }
    }
    template <int SHAKE>
    static std::uint64_t MarkHits(const std::uint16_t* high) {
        using Rule = HitRule<SHAKE>;
        // Lanes of all ones where a draw misses (or, for powers of two, where it hits).
        const auto lanes = [](const std::uint16_t* p) {
            const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
            if constexpr (Rule::kOdd == 1) {
                return _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16((1 << Rule::kShift) - 1)),
                                          _mm256_setzero_si256());
            } else {
                __m256i m = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi16(0x7fff)),
                                               _mm256_set1_epi16(static_cast<short>(Rule::kInverse)));
                if constexpr (Rule::kShift == 1) m = _mm256_or_si256(m, _mm256_slli_epi16(m, 15));
                const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8000));
                return _mm256_cmpgt_epi16(_mm256_xor_si256(m, bias),
                                          _mm256_set1_epi16(static_cast<short>(Rule::kLimit ^ 0x8000)));
            }
        };
        std::uint64_t word = 0;
        for (int k = 0; k < 2; ++k) {
            const std::uint16_t* p = high + 32 * k;
            // The pack interleaves the halves of its two sources; the permute puts them back in order.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(lanes(p), lanes(p + 16)), 0xd8);
            const auto m = static_cast<std::uint32_t>(_mm256_movemask_epi8(packed));
            word |= static_cast<std::uint64_t>(m) << (32 * k);
        }
        return Rule::kOdd == 1 ? word : ~word;
    }
};

}  // namespace

std::uint64_t ShakeAvx2(unsigned char* data, int rows, int cols, std::size_t ch, int shake, std::uint32_t state) {
    return ShakeWith<Avx2Isa>(data, rows, cols, ch, shake, state);
}

std::uint32_t FillDrawsAvx2(std::uint32_t state, std::uint16_t* out, std::size_t n) {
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
        for (int v = 0; v < 4; v += 2) {
            const __m256i a = _mm256_and_si256(_mm256_srli_epi32(lanes[v], 16), drawBits);
            const __m256i b = _mm256_and_si256(_mm256_srli_epi32(lanes[v + 1], 16), drawBits);
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xd8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8 * v), packed);
        }
        for (auto& lane : lanes) lane = _mm256_add_epi32(_mm256_mullo_epi32(lane, mul), inc);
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
std::uint64_t ShakeAvx2(unsigned char*, int, int, std::size_t, int, std::uint32_t) { std::abort(); }
std::uint32_t FillDrawsAvx2(std::uint32_t state, std::uint16_t* out, std::size_t n) { return FillDraws(state, out, n); }
}  // namespace fantaro::pass
#endif
