// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/MatBridge.h"

#include <QSysInfo>

#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/Stretch.h"

namespace fantaro {

namespace {

constexpr std::uint32_t kOpaque = 0xff000000u;
// Blue, green, red in memory is 0x..RRGGBB when read as one little-endian word.
constexpr bool kWordLoads = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

inline std::uint32_t LoadWord(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One pixel as 0xffRRGGBB. Wide reads one whole word, so for three channels it also reads the
// first byte of the next pixel; that is only safe away from the end of the buffer.
template <int Channels, bool Wide>
inline std::uint32_t Pixel(const std::uint8_t* p) {
    if constexpr (Channels == 1) {
        return kOpaque | (std::uint32_t{p[0]} * 0x010101u);
    } else if constexpr (Wide && kWordLoads) {
        return kOpaque | (LoadWord(p) & 0x00ffffffu);
    } else {
        return kOpaque | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
}

template <int Channels, bool Wide>
void StretchRow(const std::uint8_t* src, const std::int32_t* xoff, std::uint32_t* dst, int width) {
    int x = 0;
    // Four independent loads per step keep the gathers in flight together.
    for (; x + 4 <= width; x += 4) {
        const std::uint32_t a = Pixel<Channels, Wide>(src + xoff[x]);
        const std::uint32_t b = Pixel<Channels, Wide>(src + xoff[x + 1]);
        const std::uint32_t c = Pixel<Channels, Wide>(src + xoff[x + 2]);
        const std::uint32_t d = Pixel<Channels, Wide>(src + xoff[x + 3]);
        dst[x] = a;
        dst[x + 1] = b;
        dst[x + 2] = c;
        dst[x + 3] = d;
    }
    for (; x < width; ++x) dst[x] = Pixel<Channels, Wide>(src + xoff[x]);
}

// Two source rows at a time, so that two streams of loads from memory are in flight at once.
template <int Channels, bool Wide>
void StretchTwoRows(const std::uint8_t* src0, const std::uint8_t* src1, const std::int32_t* xoff,
                    std::uint32_t* dst0, std::uint32_t* dst1, int width) {
    int x = 0;
    for (; x + 2 <= width; x += 2) {
        const std::int32_t o0 = xoff[x];
        const std::int32_t o1 = xoff[x + 1];
        const std::uint32_t a = Pixel<Channels, Wide>(src0 + o0);
        const std::uint32_t b = Pixel<Channels, Wide>(src0 + o1);
        const std::uint32_t c = Pixel<Channels, Wide>(src1 + o0);
        const std::uint32_t d = Pixel<Channels, Wide>(src1 + o1);
        dst0[x] = a;
        dst0[x + 1] = b;
        dst1[x] = c;
        dst1[x + 1] = d;
    }
    if (x < width) {
        dst0[x] = Pixel<Channels, Wide>(src0 + xoff[x]);
        dst1[x] = Pixel<Channels, Wide>(src1 + xoff[x]);
    }
}

template <int Channels>
void StretchRows(const cv::Mat& image, const std::int32_t* xoff, QImage& target) {
    const int w = target.width();
    const int h = target.height();
    const int rows = image.rows;
    const size_t rowBytes = static_cast<size_t>(w) * 4u;
    const auto rowOf = [&](int y) { return NearestSource(y, rows, h); };
    const auto src = [&](int y) { return image.ptr<std::uint8_t>(rowOf(y)); };
    const auto dst = [&](int y) { return reinterpret_cast<std::uint32_t*>(target.scanLine(y)); };
    // The end of the run of target rows from y that show the same picture row.
    const auto runEnd = [&](int y) {
        const int sy = rowOf(y);
        int end = y + 1;
        while (end < h && rowOf(end) == sy) ++end;
        return end;
    };
    // Enlarged pictures repeat rows: the rest of a run is a copy of its first row.
    const auto repeat = [&](int first, int end) {
        for (int r = first + 1; r < end; ++r) std::memcpy(target.scanLine(r), target.constScanLine(first), rowBytes);
    };

    // A word read past the end of a row stays inside the buffer for every row but the last,
    // which is read byte by byte.
    int y = 0;
    while (y < h) {
        const int next = runEnd(y);
        if (next < h && rowOf(next) + 1 < rows) {
            const int end = runEnd(next);
            StretchTwoRows<Channels, true>(src(y), src(next), xoff, dst(y), dst(next), w);
            repeat(y, next);
            repeat(next, end);
            y = end;
        } else {
            if (rowOf(y) + 1 < rows) {
                StretchRow<Channels, true>(src(y), xoff, dst(y), w);
            } else {
                StretchRow<Channels, false>(src(y), xoff, dst(y), w);
            }
            repeat(y, next);
            y = next;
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

    // Kept between calls: the paint runs 50 times a second and the table only changes with size.
    thread_local std::vector<std::int32_t> xoff;
    xoff.resize(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        xoff[static_cast<size_t>(x)] =
            static_cast<std::int32_t>(NearestSource(x, cols, w)) * ch;
    }

    switch (ch) {
        case 1: StretchRows<1>(image, xoff.data(), target); break;
        case 3: StretchRows<3>(image, xoff.data(), target); break;
        default: StretchRows<4>(image, xoff.data(), target); break;
    }
}

QImage StretchedImage(const cv::Mat& image, int w, int h) {
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Qt::black);
    StretchToImage(image, out);
    return out;
}

QImage PictureToImage(const cv::Mat& image) {
    if (image.empty()) return {};
    const int step = static_cast<int>(image.step);
    switch (image.channels()) {
        case 1: return QImage(image.data, image.cols, image.rows, step, QImage::Format_Grayscale8).copy();
        case 3: return QImage(image.data, image.cols, image.rows, step, QImage::Format_BGR888).copy();
        default: {
            // RGBA8888 is byte-ordered, so this holds on any machine.
            cv::Mat rgba;
            cv::cvtColor(image, rgba, cv::COLOR_BGRA2RGBA);
            return QImage(rgba.data, rgba.cols, rgba.rows, static_cast<int>(rgba.step), QImage::Format_RGBA8888).copy();
        }
    }
}

}  // namespace fantaro
