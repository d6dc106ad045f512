// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/Filters.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/Simd.h"

namespace fantaro {

void ApplyFilter(cv::Mat& image, Filter filter) {
    switch (filter) {
        case Filter::Blur: BlurImage(image); break;
        case Filter::ContrastUp: RaiseContrast(image); break;
        case Filter::ContrastDown: LowerContrast(image); break;
        case Filter::Negative: NegateImage(image); break;
        case Filter::Unsharp: UnsharpImage(image); break;
    }
}

void BlurImage(cv::Mat& image) {
    if (image.empty()) return;
    cv::Mat blurred;
    cv::GaussianBlur(image, blurred, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
    blurred.copyTo(image);
}

void NegateImage(cv::Mat& image) {
    // OpenCV refuses the complement of an empty matrix; no picture means nothing to invert.
    if (image.empty()) return;
    cv::Mat negative = ~image;
    negative.copyTo(image);
}

void UnsharpMask(cv::Mat src, cv::Mat dst, float fAmount) {
    const float w = fAmount / -9.0f;
    const float m = fAmount * 8.0f / 9.0f + 1.0f;
    float weights[9] = {w, w, w, w, m, w, w, w, w};
    const cv::Mat kernel(3, 3, CV_32F, weights);
    cv::filter2D(src, dst, src.depth(), kernel, cv::Point(-1, -1), 0, cv::BORDER_DEFAULT);
}

void UnsharpImage(cv::Mat& image) {
    if (image.empty()) return;
    cv::Mat copy;
    image.copyTo(copy);
    UnsharpMask(copy, image, 0.5f);
}

GammaTable MakeGammaTable(float fGamma) {
    const double e = 1.0 / static_cast<double>(fGamma);
    GammaTable table{};
    for (int i = 0; i < 256; ++i) {
        table[static_cast<size_t>(i)] = static_cast<std::uint8_t>(
            static_cast<int>(std::pow(i / 255.0, e) * 255.0));
    }
    return table;
}

void ApplyLookup(cv::Mat& image, const GammaTable& table) {
    if (image.empty()) return;
    const size_t n = image.total() * image.elemSize();
    unsigned char* p = image.data;
    size_t i = 0;
    // Hand-written rather than cv::LUT, which runs as slowly as the plain loop: the pair table
    // below is several times faster on big pictures (figures in docs/performance.md, Contrast).
    // One byte at a time, the loop is bound by a store per byte. On a big picture it pays to
    // spread the table over every pair of bytes (128 KB, filled in a few tens of microseconds)
    // and map two bytes per look-up, writing eight or sixteen at once.
    constexpr size_t kPairsPayOff = size_t{1} << 20;
    if (n >= kPairsPayOff) {
        std::vector<std::uint16_t> pairs(65536);
        for (unsigned b0 = 0; b0 < 256; ++b0) {
            for (unsigned b1 = 0; b1 < 256; ++b1) {
                const unsigned char in[2] = {static_cast<unsigned char>(b0), static_cast<unsigned char>(b1)};
                const unsigned char out[2] = {table[b0], table[b1]};
                std::uint16_t key;
                std::memcpy(&key, in, 2);
                std::memcpy(&pairs[key], out, 2);
            }
        }
        const std::uint16_t* pair = pairs.data();
#if FANTARO_SSE2
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i r = _mm_cvtsi32_si128(pair[_mm_extract_epi16(v, 0)]);
            r = _mm_insert_epi16(r, pair[_mm_extract_epi16(v, 1)], 1);
            r = _mm_insert_epi16(r, pair[_mm_extract_epi16(v, 2)], 2);
            r = _mm_insert_epi16(r, pair[_mm_extract_epi16(v, 3)], 3);
            r = _mm_insert_epi16(r, pair[_mm_extract_epi16(v, 4)], 4);
            r = _mm_insert_epi16(r, pair[_mm_extract_epi16(v, 5)], 5);
            r = _mm_insert_epi16(r, pair[_mm_extract_epi16(v, 6)], 6);
            r = _mm_insert_epi16(r, pair[_mm_extract_epi16(v, 7)], 7);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), r);
        }
#endif
        for (; i + 8 <= n; i += 8) {
            std::uint16_t v[4];
            std::memcpy(v, p + i, 8);
            for (std::uint16_t& x : v) x = pair[x];
            std::memcpy(p + i, v, 8);
        }
    }
    for (; i < n; ++i) p[i] = table[p[i]];
}

void RaiseContrast(cv::Mat& image) { ApplyLookup(image, MakeGammaTable(kContrastUpGamma)); }

void LowerContrast(cv::Mat& image) { ApplyLookup(image, MakeGammaTable(kContrastDownGamma)); }

}  // namespace fantaro
