// The shake's draws and hit marks, and the noise's draws, thirty-two entries per instruction.
// Built with -mavx512f -mavx512bw -mavx512vl (CMakeLists.txt); run only where PassPath.h says
// the processor has them.
#include "canvas/PassWide.h"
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

#include "canvas/ShakeWordWalk.h"

namespace fantaro::pass {

namespace {

struct Avx512Isa {
    static constexpr bool kWordMoves = true;

    static void Advance64(std::uint16_t* lo, std::uint16_t* hi) {
        const __m512i jumpHigh = _mm512_set1_epi16(static_cast<short>(CDrawWindow::kJumpHigh));
        const __m512i incLow = _mm512_set1_epi16(static_cast<short>(CDrawWindow::kIncLow));
        const __m512i incHigh = _mm512_set1_epi16(static_cast<short>(CDrawWindow::kIncHigh));
        const __m512i one = _mm512_set1_epi16(1);
        for (int j = 0; j < 64; j += 32) {
            const __m512i low = _mm512_load_si512(lo + j);
            // lo + incLow carries exactly when lo > 0xffff - incLow.
            const __mmask32 carry =
                _mm512_cmpgt_epu16_mask(low, _mm512_set1_epi16(static_cast<short>(0xffff - CDrawWindow::kIncLow)));
            __m512i sum = _mm512_add_epi16(_mm512_load_si512(hi + j), _mm512_mullo_epi16(low, jumpHigh));
            sum = _mm512_add_epi16(sum, incHigh);
            _mm512_store_si512(hi + j, _mm512_mask_add_epi16(sum, carry, sum, one));
            _mm512_store_si512(lo + j, _mm512_add_epi16(low, incLow));
        }
    }
    template <int SHAKE>
    static std::uint64_t MarkHits(const std::uint16_t* high) {
        using Rule = HitRule<SHAKE>;
        const auto hits = [](const std::uint16_t* p) -> std::uint32_t {
            const __m512i v = _mm512_load_si512(p);
            if constexpr (Rule::kOdd == 1) {
                return _mm512_testn_epi16_mask(v, _mm512_set1_epi16((1 << Rule::kShift) - 1));
            } else {
                __m512i m = _mm512_mullo_epi16(_mm512_and_si512(v, _mm512_set1_epi16(0x7fff)),
                                               _mm512_set1_epi16(static_cast<short>(Rule::kInverse)));
                if constexpr (Rule::kShift == 1) m = _mm512_or_si512(m, _mm512_slli_epi16(m, 15));
                return _mm512_cmple_epu16_mask(m, _mm512_set1_epi16(static_cast<short>(Rule::kLimit)));
            }
        };
        return hits(high) | static_cast<std::uint64_t>(hits(high + 32)) << 32;
    }

    // Notes the moves of the pixels whose first draws are the entries of `taken`, entries of the
    // 64 from `draws`: the j-th one (from 0), at entry e, in row rowBase + e - 3 j. Writes up to
    // 8 entries past the last move. In 256-bit registers: with 512-bit ones this processor
    // family gives up a port and clock speed, which cost more than the width gains here.
    template <int SHAKE>
    static void NoteWord(const std::uint16_t* draws, std::uint64_t taken, std::uint32_t rowBase,
                         std::uint32_t* rowOut, std::uint16_t* moveOut) {
        const __m256i drawBits = _mm256_set1_epi16(0x7fff);
        // x % 15 and x % 3 for 15-bit x by a product with the rounded-up reciprocal, exact there.
        const auto mod15 = [](__m256i x) {
            const __m256i quotient = _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(-30583)), 3);
            return _mm256_sub_epi16(x, _mm256_mullo_epi16(quotient, _mm256_set1_epi16(15)));
        };
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i threeLanes = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
        const __m256i entryBits = _mm256_set1_epi32(0xffff);
        std::uint32_t before = 0;  // moves noted from this word so far
        for (int quarter = 0; quarter < 4; ++quarter) {
            const std::uint16_t* p = draws + 16 * quarter;
            const __m256i d2 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), drawBits);
            const __m256i d3 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)), drawBits);
            const __m256i d4 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 3)), drawBits);
            __m256i move = _mm256_add_epi16(_mm256_mullo_epi16(mod15(d3), _mm256_set1_epi16(15)), mod15(d4));
            // Vertical when d2 % (SHAKE / 2) == 0, as VerticalIndex says.
            constexpr int kHalf = SHAKE / 2;
            __mmask16 vertical = 0xffff;
            if constexpr (kHalf == 2 || kHalf == 4) {
                vertical = _mm256_testn_epi16_mask(d2, _mm256_set1_epi16(kHalf - 1));
            } else if constexpr (kHalf == 3) {
                const __m256i third = _mm256_srli_epi16(_mm256_mulhi_epu16(d2, _mm256_set1_epi16(-21845)), 1);
                const __m256i rest = _mm256_sub_epi16(d2, _mm256_mullo_epi16(third, _mm256_set1_epi16(3)));
                vertical = _mm256_testn_epi16_mask(rest, rest);
            }
            move = _mm256_mask_add_epi16(move, vertical, move, _mm256_set1_epi16(kVertical));
            // Eight entries at a time: move << 16 | entry in 32-bit lanes, the taken ones packed
            // to the front, then split into rows and moves.
            for (int eighth = 0; eighth < 2; ++eighth) {
                const int first = 16 * quarter + 8 * eighth;
                const auto mask = static_cast<__mmask8>(taken >> first);
                const __m128i part = eighth ? _mm256_extracti128_si256(move, 1) : _mm256_castsi256_si128(move);
                const __m256i both = _mm256_or_si256(_mm256_slli_epi32(_mm256_cvtepu16_epi32(part), 16),
                                                     _mm256_add_epi32(lane, _mm256_set1_epi32(first)));
                const __m256i packed = _mm256_maskz_compress_epi32(mask, both);
                const __m256i row = _mm256_sub_epi32(
                    _mm256_add_epi32(_mm256_and_si256(packed, entryBits),
                                     _mm256_set1_epi32(static_cast<int>(rowBase - 3 * before))),
                    threeLanes);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(rowOut + before), row);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(moveOut + before),
                                 _mm256_cvtepi32_epi16(_mm256_srli_epi32(packed, 16)));
                before += static_cast<std::uint32_t>(__builtin_popcount(mask));
            }
        }
    }
};

}  // namespace

std::uint64_t ShakeAvx512(unsigned char* data, int rows, int cols, std::size_t ch, int shake, std::uint32_t state) {
    return ShakeWith<Avx512Isa>(data, rows, cols, ch, shake, state);
}

std::uint32_t FillDrawsAvx512(std::uint32_t state, std::uint16_t* out, std::size_t n) {
    // Two vectors of sixteen lanes, lane j holding the state after j + 1 draws; each step jumps 32.
    constexpr RandomJump kStep = JumpAhead(32);
    alignas(64) std::uint32_t seeds[32];
    std::uint32_t seed = state;
    for (auto& lane : seeds) lane = seed = seed * CRandom::kMul + CRandom::kInc;
    __m512i lanes[2] = {_mm512_load_si512(seeds), _mm512_load_si512(seeds + 16)};
    const __m512i mul = _mm512_set1_epi32(static_cast<int>(kStep.a));
    const __m512i inc = _mm512_set1_epi32(static_cast<int>(kStep.c));
    const __m512i drawBits = _mm512_set1_epi32(0x7fff);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int v = 0; v < 2; ++v) {
            const __m512i draws = _mm512_and_si512(_mm512_srli_epi32(lanes[v], 16), drawBits);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16 * v), _mm512_cvtepi32_epi16(draws));
            lanes[v] = _mm512_add_epi32(_mm512_mullo_epi32(lanes[v], mul), inc);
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
