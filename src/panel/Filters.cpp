/*
 * Pixel filters the panel's buttons run on the canvas picture: a 5×5 Gaussian blur, gamma contrast
 * through a 256-entry lookup, a bitwise negative and a 3×3 unsharp kernel. Each function that
 * takes one image by reference returns at once when there is no picture. ApplyFilter maps each
 * Filter to one of these, and sends the two contrast filters through the canvas's ApplyGamma.
 */
#include "panel/Filters.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "canvas/FantaroView.h"

namespace fantaro {

namespace {

bool Present(const cv::Mat& image) {
    // The product is taken in long long, so large dimensions cannot overflow int.
    return image.data != nullptr && static_cast<long long>(image.rows) * image.cols != 0;
}

}  // namespace

void BlurImage(cv::Mat& image) {
    if (!Present(image)) return;
    cv::Mat blurred;
    cv::GaussianBlur(image, blurred, cv::Size(5, 5), 0, 0, cv::BORDER_DEFAULT);
    blurred.copyTo(image);
}

void NegateImage(cv::Mat& image) {
    // OpenCV refuses the complement of an empty matrix; no picture means nothing to invert.
    if (!Present(image)) return;
    cv::Mat negative = ~image;
    negative.copyTo(image);
}

void UnsharpMask(cv::Mat src, cv::Mat dst, float fAmount) {
    // The nine weights sum to one. With fAmount 0.5, w ≈ -0.056 and m ≈ 1.444, so flat areas keep
    // their value and edges are pushed apart.
    const float w = fAmount / -9.0f;
    const float m = fAmount * 8.0f / 9.0f + 1.0f;
    float weights[9] = {w, w, w, w, m, w, w, w, w};
    const cv::Mat kernel(3, 3, CV_32F, weights);
    cv::filter2D(src, dst, src.depth(), kernel, cv::Point(-1, -1), 0, cv::BORDER_DEFAULT);
}

void UnsharpImage(cv::Mat& image) {
    if (!Present(image)) return;
    cv::Mat copy;
    // The copy is the source, so filter2D reads unfiltered pixels while it writes into image.
    image.copyTo(copy);
    UnsharpMask(copy, image, 0.5f);
}

GammaTable MakeGammaTable(float fGamma) {
    const double e = 1.0 / static_cast<double>(fGamma);
    GammaTable table{};
    for (int i = 0; i < 256; ++i) {
        // The result is truncated, not rounded. With gamma 2, entry 128 becomes 180, while 0 and
        // 255 stay the same.
        table[static_cast<size_t>(i)] = static_cast<std::uint8_t>(
            static_cast<int>(std::pow(i / 255.0, e) * 255.0));
    }
    return table;
}

void ApplyLookup(cv::Mat& image, const GammaTable& table) {
    if (!Present(image)) return;
    const size_t n = image.total() * image.elemSize();
    unsigned char* p = image.data;
    for (size_t i = 0; i < n; ++i) p[i] = table[p[i]];
}

void ApplyFilter(CFantaroView& canvas, Filter filter) {
    switch (filter) {
        case Filter::Blur: BlurImage(canvas.m_image); break;
        case Filter::ContrastUp: canvas.ApplyGamma(kContrastUpGamma); break;
        case Filter::ContrastDown: canvas.ApplyGamma(kContrastDownGamma); break;
        case Filter::Negative: NegateImage(canvas.m_image); break;
        case Filter::Unsharp: UnsharpImage(canvas.m_image); break;
    }
}

}  // namespace fantaro
