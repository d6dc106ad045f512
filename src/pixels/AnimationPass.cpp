// SPDX-License-Identifier: GPL-3.0-or-later
// The swirl and noise steps of the animation pass, and the pass itself. The shake step has its
// own file.
#include "pixels/AnimationPass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "pixels/PassPath.h"
#include "pixels/PassPixels.h"
#include "pixels/PassWide.h"
#include "platform/Simd.h"

#if defined(__FAST_MATH__)
#error "The swirl needs IEEE single-precision steps: build without -ffast-math."
#endif

namespace fantaro {

namespace {

using pass::CopyPixel;
using pass::CountTrailingZeros;

bool Present(const cv::Mat& image) {
    return image.data != nullptr && image.rows > 0 && image.cols > 0;
}

// --- swirl ----------------------------------------------------------------------------------

constexpr int kRayChunk = 256;

// Pixel indices, row * cols + column, of the destination and the source of each point.
struct RayPoints {
    alignas(16) std::int64_t dst[kRayChunk];
    alignas(16) std::int64_t src[kRayChunk];
};

struct Ray {
    float ca, sa, cb, sb, cx, cy;
    int cols, rows;
};

// Points i0 .. i0 + count - 1 of a ray, their coordinates as the single-precision steps give
// them, up to the first one that leaves the picture. Every coordinate is monotonic in i (each
// rounding step is), and point 0 is the centre, so the points inside form a prefix of the ray:
// past the first point outside there is no other. Returns how many points lie inside.
int RayChunk(const Ray& ray, int i0, int count, bool vector, RayPoints& pts) {
    int i = 0;
#if FANTARO_SSE2
    // Coordinates that fit in 16 bits let one multiply-add give row * cols + column.
    if (vector && ray.cols <= 0x7fff && ray.rows <= 0x7fff) {
        const __m128 ca = _mm_set1_ps(ray.ca), sa = _mm_set1_ps(ray.sa);
        const __m128 cb = _mm_set1_ps(ray.cb), sb = _mm_set1_ps(ray.sb);
        const __m128 cx = _mm_set1_ps(ray.cx), cy = _mm_set1_ps(ray.cy);
        // 0 <= v < limit as one signed comparison of values biased by 2^31.
        const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
        const __m128i cols = _mm_xor_si128(_mm_set1_epi32(ray.cols), bias);
        const __m128i rows = _mm_xor_si128(_mm_set1_epi32(ray.rows), bias);
        const __m128i weights = _mm_set1_epi32(ray.cols << 16 | 1);  // column * 1 + row * cols
        const __m128i zero = _mm_setzero_si128();
        const auto index = [&](__m128i x, __m128i y) {
            const __m128i packed = _mm_packs_epi32(x, y);  // inside points fit; others don't matter
            return _mm_madd_epi16(_mm_unpacklo_epi16(packed, _mm_srli_si128(packed, 8)), weights);
        };
        __m128i iv = _mm_add_epi32(_mm_set1_epi32(i0), _mm_setr_epi32(0, 1, 2, 3));
        for (; i + 4 <= count; i += 4) {
            const __m128 fi = _mm_cvtepi32_ps(iv);
            const __m128i xd = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(fi, ca), cx));
            const __m128i yd = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(fi, sa), cy));
            const __m128i xs = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(fi, cb), cx));
            const __m128i ys = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(fi, sb), cy));
            const __m128i inside = _mm_and_si128(
                _mm_and_si128(_mm_cmplt_epi32(_mm_xor_si128(xd, bias), cols),
                              _mm_cmplt_epi32(_mm_xor_si128(xs, bias), cols)),
                _mm_and_si128(_mm_cmplt_epi32(_mm_xor_si128(yd, bias), rows),
                              _mm_cmplt_epi32(_mm_xor_si128(ys, bias), rows)));
            const __m128i dst = index(xd, yd);
            const __m128i src = index(xs, ys);
            _mm_store_si128(reinterpret_cast<__m128i*>(pts.dst + i), _mm_unpacklo_epi32(dst, zero));
            _mm_store_si128(reinterpret_cast<__m128i*>(pts.dst + i + 2), _mm_unpackhi_epi32(dst, zero));
            _mm_store_si128(reinterpret_cast<__m128i*>(pts.src + i), _mm_unpacklo_epi32(src, zero));
            _mm_store_si128(reinterpret_cast<__m128i*>(pts.src + i + 2), _mm_unpackhi_epi32(src, zero));
            const int mask = _mm_movemask_ps(_mm_castsi128_ps(inside));
            if (mask != 0xf) return i + CountTrailingZeros(static_cast<std::uint64_t>(~mask));
            iv = _mm_add_epi32(iv, _mm_set1_epi32(4));
        }
    }
#else
    (void)vector;
#endif
    for (; i < count; ++i) {
        const float fi = static_cast<float>(i0 + i);
        const int xd = static_cast<int>(fi * ray.ca + ray.cx);
        const int yd = static_cast<int>(fi * ray.sa + ray.cy);
        const int xs = static_cast<int>(fi * ray.cb + ray.cx);
        const int ys = static_cast<int>(fi * ray.sb + ray.cy);
        if (xd < 0 || xd >= ray.cols || xs < 0 || xs >= ray.cols) return i;
        if (yd < 0 || yd >= ray.rows || ys < 0 || ys >= ray.rows) return i;
        pts.dst[i] = static_cast<std::int64_t>(yd) * ray.cols + xd;
        pts.src[i] = static_cast<std::int64_t>(ys) * ray.cols + xs;
    }
    return count;
}

template <int CH>
void SwirlRays(unsigned char* data, int rows, int cols, std::size_t runtimeCh, int s, CRandom& rng) {
    const std::size_t ch = CH != 0 ? static_cast<std::size_t>(CH) : runtimeCh;
    const int cx = cols / 2;
    const int cy = rows / 2;
    const int n = (data != nullptr) ? cx + cy : 0;
    // The angles have always been taken with this pi; a closer one would turn the rays and so
    // change the pixels.
    const float pi = 3.141592f;
    const bool vector = ActivePassPath() != PassPath::Plain;
    RayPoints pts;
    for (int b = 0; b > -360 && b < 360; b += s) {
        const int f = rng.Next() % (s * 100);
        const float a = static_cast<float>(f) / 100.0f + static_cast<float>(b);
        const float ra = a * pi / 180.0f;
        const float rb = (a - static_cast<float>(s)) * pi / 180.0f;
        // With no picture the rays still take their draws: the generator moves on the same way
        // whether a picture is open or not, and later draws depend on where it stands.
        if (n <= 0) continue;
        Ray ray;
        ray.ca = static_cast<float>(std::cos(static_cast<double>(ra)));
        ray.sa = static_cast<float>(std::sin(static_cast<double>(ra)));
        ray.cb = static_cast<float>(std::cos(static_cast<double>(rb)));
        ray.sb = static_cast<float>(std::sin(static_cast<double>(rb)));
        ray.cx = static_cast<float>(cx);
        ray.cy = static_cast<float>(cy);
        ray.cols = cols;
        ray.rows = rows;
        // Copies stay in ray order: near the centre a point reads what an earlier one wrote.
        for (int i0 = 0; i0 < n; i0 += kRayChunk) {
            const int count = std::min(kRayChunk, n - i0);
            const int inside = RayChunk(ray, i0, count, vector, pts);
            for (int k = 0; k < inside; ++k) {
                CopyPixel<CH>(data + static_cast<std::size_t>(pts.dst[k]) * ch,
                              data + static_cast<std::size_t>(pts.src[k]) * ch, ch);
            }
            if (inside < count) break;
        }
    }
}

// --- noise -------------------------------------------------------------------------------

// x % d for 15-bit x by a product and a shift: the error of the rounded-up reciprocal stays
// below one part in 2^32 over 15-bit values.
struct Remainder {
    explicit Remainder(std::uint64_t divisor)
        : d(divisor), m(((std::uint64_t{1} << 47) + divisor - 1) / divisor) {}
    [[nodiscard]] std::uint64_t Of(std::uint64_t x) const { return x - ((x * m) >> 47) * d; }
    std::uint64_t d = 1;
    std::uint64_t m = 1;
};

}  // namespace

void SwirlStep(cv::Mat& image, int swirl, CRandom& rng) {
    if (swirl == 0) return;
    const auto ch = static_cast<std::size_t>(image.channels());
    switch (ch) {
        case 1: SwirlRays<1>(image.data, image.rows, image.cols, ch, swirl, rng); break;
        case 3: SwirlRays<3>(image.data, image.rows, image.cols, ch, swirl, rng); break;
        case 4: SwirlRays<4>(image.data, image.rows, image.cols, ch, swirl, rng); break;
        default: SwirlRays<0>(image.data, image.rows, image.cols, ch, swirl, rng); break;
    }
}

void NoiseStep(cv::Mat& image, int noise, CRandom& rng) {
    if (noise <= 0 || !Present(image)) return;
    const auto cols = static_cast<std::size_t>(image.cols);
    const auto ch = static_cast<std::size_t>(image.channels());
    const Remainder byRow(static_cast<std::uint64_t>(image.rows));
    const Remainder byCol(cols);
    unsigned char* data = image.data;
    constexpr std::size_t kBuffer = 3072;
    static_assert(kBuffer >= 3 * CV_CN_MAX, "a point's draws fit whatever the channel count");
    std::uint16_t draws[kBuffer];
    const std::size_t perPoint = 3 * ch;
    const std::size_t pointsPerFill = std::max<std::size_t>(1, kBuffer / perPoint);
    std::uint32_t (*fill)(std::uint32_t, std::uint16_t*, std::size_t) = FillDraws;
    if (ActivePassPath() == PassPath::Avx512) fill = pass::FillDrawsAvx512;
    if (ActivePassPath() == PassPath::Avx2) fill = pass::FillDrawsAvx2;
    std::uint32_t state = rng.State();
    for (std::size_t done = 0; done < static_cast<std::size_t>(noise);) {
        const std::size_t points = std::min(pointsPerFill, static_cast<std::size_t>(noise) - done);
        state = fill(state, draws, points * perPoint);
        const std::uint16_t* d = draws;
        for (std::size_t p = 0; p < points; ++p) {
            for (std::size_t k = 0; k < ch; ++k, d += 3) {
                const std::size_t row = byRow.Of(d[1]);
                const std::size_t col = byCol.Of(d[2]);
                data[(row * cols + col) * ch + k] = static_cast<unsigned char>(d[0] & 0xff);
            }
        }
        done += points;
    }
    rng.SetState(state);
}

void RunPass(cv::Mat& image, const PassParams& params, CRandom& rng) {
    ShakeStep(image, params.shake, rng);
    SwirlStep(image, params.swirl, rng);
    NoiseStep(image, params.noise, rng);
}

}  // namespace fantaro
