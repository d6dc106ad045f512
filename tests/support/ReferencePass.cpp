// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ReferencePass.h"

#include <cmath>
#include <cstring>

#if defined(__FAST_MATH__)
#error "The swirl needs IEEE single-precision steps: build without -ffast-math."
#endif

namespace fantaro::test {

namespace {

bool Present(const cv::Mat& image) {
    // Data, rows and columns are all checked, because the steps index rows and columns directly.
    return image.data != nullptr && image.rows > 0 && image.cols > 0;
}

}  // namespace

void ReferenceShakeStep(cv::Mat& image, int shake, CRandom& rng) {
    // Below 2 the divisors would be 0 or 1; the panel never goes there, so neither do we.
    if (shake >= 10 || shake < 2 || !Present(image)) return;
    const int rows = image.rows;
    const int cols = image.cols;
    const size_t ch = static_cast<size_t>(image.channels());
    unsigned char* data = image.data;
    const int h = shake / 2;
    // Only pixels at least two away from every edge are moved, so that source offsets of up to ±2
    // stay inside. Columns form the outer loop, and that order fixes which pixel receives which
    // draw from rng.
    for (int x = 2; x <= cols - 3; ++x) {
        for (int y = 2; y <= rows - 3; ++y) {
            // A pixel moves only when its draw is divisible by shake, roughly one pixel in shake.
            if (rng.Next() % shake != 0) continue;
            int sy;
            int sx;
            // With h = shake / 2 (3 for a shake of 6), one move in h reaches up to two rows and
            // one column away; the rest reach one row and up to two columns.
            if (rng.Next() % h == 0) {
                sy = y - 2 + rng.Next() % 5;
                sx = x - 1 + rng.Next() % 3;
            } else {
                sy = y - 1 + rng.Next() % 3;
                sx = x - 2 + rng.Next() % 5;
            }
            const size_t dst = (static_cast<size_t>(y) * cols + x) * ch;
            const size_t src = (static_cast<size_t>(sy) * cols + sx) * ch;
            // The copy happens in place, so later pixels may copy from pixels that have already
            // moved.
            std::memmove(data + dst, data + src, ch);
        }
    }
}

void ReferenceSwirlStep(cv::Mat& image, int swirl, CRandom& rng) {
    if (swirl == 0) return;
    const int rows = image.rows;
    const int cols = image.cols;
    const size_t ch = static_cast<size_t>(image.channels());
    unsigned char* data = image.data;
    const int s = swirl;
    const int cx = cols / 2;
    const int cy = rows / 2;
    const int n = (data != nullptr) ? cx + cy : 0;
    const float pi = 3.141592f;
    // The angle advances by s degrees until it leaves (-360, 360). A swirl of 2 gives 180 spokes
    // (0 to 358), and a swirl of -2 gives 180 spokes running downward.
    for (int b = 0; b > -360 && b < 360; b += s) {
        // The draw comes before the n check, so an empty picture still uses up the same number of
        // draws.
        const int f = rng.Next() % (s * 100);
        const float a = static_cast<float>(f) / 100.0f + static_cast<float>(b);
        const float ra = a * pi / 180.0f;
        // Pixels along a ray s degrees behind are copied onto the ray at angle a.
        const float rb = (a - static_cast<float>(s)) * pi / 180.0f;
        if (n <= 0) continue;
        // Cos and sin are computed in double and narrowed to float, keeping every step in single
        // precision.
        const float ca = static_cast<float>(std::cos(static_cast<double>(ra)));
        const float sa = static_cast<float>(std::sin(static_cast<double>(ra)));
        const float cb = static_cast<float>(std::cos(static_cast<double>(rb)));
        const float sb = static_cast<float>(std::sin(static_cast<double>(rb)));
        // The radius runs from 0 to cx + cy - 1. Casting to int truncates toward zero, and any
        // point falling outside the picture is skipped.
        for (int i = 0; i < n; ++i) {
            const float fi = static_cast<float>(i);
            const int xd = static_cast<int>(fi * ca + static_cast<float>(cx));
            const int yd = static_cast<int>(fi * sa + static_cast<float>(cy));
            const int xs = static_cast<int>(fi * cb + static_cast<float>(cx));
            const int ys = static_cast<int>(fi * sb + static_cast<float>(cy));
            if (xd < 0 || xd >= cols || xs < 0 || xs >= cols) continue;
            if (yd < 0 || yd >= rows || ys < 0 || ys >= rows) continue;
            const size_t dst = (static_cast<size_t>(yd) * cols + xd) * ch;
            const size_t src = (static_cast<size_t>(ys) * cols + xs) * ch;
            std::memmove(data + dst, data + src, ch);
        }
    }
}

void ReferenceNoiseStep(cv::Mat& image, int noise, CRandom& rng) {
    if (noise <= 0 || !Present(image)) return;
    const int rows = image.rows;
    const int cols = image.cols;
    const int ch = image.channels();
    unsigned char* data = image.data;
    for (int p = 0; p < noise; ++p) {
        // Each channel takes three draws, for value, row and column in that order, and writes only
        // that channel of that pixel. A noise of 200 on a 3-channel picture therefore takes 1800
        // draws.
        for (int k = 0; k < ch; ++k) {
            const int value = rng.Next() % 256;
            const int row = rng.Next() % rows;
            const int col = rng.Next() % cols;
            data[(static_cast<size_t>(row) * cols + col) * ch + k] = static_cast<unsigned char>(value);
        }
    }
}

void ReferenceRunPass(cv::Mat& image, const PassParams& params, CRandom& rng) {
    // All three steps share rng in this order, so each step's draws continue where the previous
    // step's draws stopped.
    ReferenceShakeStep(image, params.shake, rng);
    ReferenceSwirlStep(image, params.swirl, rng);
    ReferenceNoiseStep(image, params.noise, rng);
}

}  // namespace fantaro::test
