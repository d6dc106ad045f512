// The shake's draws and hit marks, and the noise's draws, thirty-two entries per instruction.
// Built with -mavx512f -mavx512bw -mavx512vl (CMakeLists.txt); run only where PassPath.h says
// the processor has them.
#include "canvas/PassWide.h"
#include "platform/Simd.h"

#if FANTARO_SSE2 && defined(FANTARO_PASS_WIDE)
#include <immintrin.h>

#include "canvas/ShakeWalk.h"

namespace fantaro::pass {

namespace {

struct Avx512Isa {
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
    constexpr __mmask16 kAll = 0xffff;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int v = 0; v < 2; ++v) {
            // The zero-masked forms with a full mask: GCC 12's plain ones warn inside its own header.
            const __m512i draws = _mm512_and_si512(_mm512_maskz_srli_epi32(kAll, lanes[v], 16), drawBits);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16 * v), _mm512_maskz_cvtepi32_epi16(kAll, draws));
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
