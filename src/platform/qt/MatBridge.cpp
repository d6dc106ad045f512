#include "platform/qt/MatBridge.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace fantaro {

namespace {

template <int Channels>
void StretchRow(const std::uint8_t* src, const std::int32_t* xoff, std::uint32_t* dst, int width) {
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = src + xoff[x];
        if constexpr (Channels == 1) {
            dst[x] = 0xff000000u | (std::uint32_t{p[0]} * 0x010101u);
        } else {
            dst[x] = 0xff000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
    }
}

}  // namespace

void StretchToImage(const cv::Mat& image, QImage& target) {
    const int w = target.width();
    const int h = target.height();
    if (w <= 0 || h <= 0 || image.empty() || image.depth() != CV_8U) return;
    const int ch = image.channels();
    if (ch != 1 && ch != 3 && ch != 4) return;
    const int cols = image.cols;
    const int rows = image.rows;

    // Kept between calls: the paint runs 50 times a second and the table only changes with size.
    thread_local std::vector<std::int32_t> xoff;
    xoff.resize(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        xoff[static_cast<size_t>(x)] =
            static_cast<std::int32_t>(static_cast<std::int64_t>(x) * cols / w) * ch;
    }

    int prevRow = -1;
    for (int y = 0; y < h; ++y) {
        const int sy = static_cast<int>(static_cast<std::int64_t>(y) * rows / h);
        auto* dst = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
        if (sy == prevRow) {
            // Enlarged pictures repeat rows: copy the one just made.
            std::memcpy(dst, target.constScanLine(y - 1), static_cast<size_t>(w) * 4u);
            continue;
        }
        prevRow = sy;
        const std::uint8_t* src = image.ptr<std::uint8_t>(sy);
        switch (ch) {
            case 1: StretchRow<1>(src, xoff.data(), dst, w); break;
            case 3: StretchRow<3>(src, xoff.data(), dst, w); break;
            default: StretchRow<4>(src, xoff.data(), dst, w); break;
        }
    }
}

QImage StretchedImage(const cv::Mat& image, int w, int h) {
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Qt::black);
    StretchToImage(image, out);
    return out;
}

}  // namespace fantaro
