// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/HistoryItems.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>
#include <zstd.h>

namespace fantaro {

namespace {
// Fast enough for a checkpoint every few seconds of a 12-megapixel drift on a busy core.
constexpr int kZstdLevel = 1;
}  // namespace

// A stroke's segment touches little; a filter reads and writes the picture more than once.
double StepCostOf(CanvasEvent::Kind kind, double pixels) {
    using Kind = CanvasEvent::Kind;
    // Costs scale with the picture except a stroke segment's, which is flat; on a 12-megapixel
    // picture a Filter costs 24 million, a Gamma 3 million and a segment 2000 whatever the size,
    // while kinds not listed cost nothing.
    switch (kind) {
        case Kind::Pass: return pixels;
        case Kind::Filter: return 2 * pixels;
        case Kind::Gamma: return pixels / 4;
        case Kind::StrokeSegment: return 2000;
        default: return 0;
    }
}

// Sums the four stores under the lock, since another thread may be moving the picture from raw to
// packed meanwhile; a 1000 x 1000 three-channel raw picture alone counts 3,000,000 bytes.
std::size_t History::Checkpoint::Bytes() const {
    std::lock_guard<std::mutex> lock(mutex);
    return raw.total() * raw.elemSize() + pending.total() * pending.elemSize() + packed.size() +
           preview.total() * preview.elemSize();
}

// Clones, so that the caller's copy stays valid after the lock is gone; if unpacking fails, out is
// returned empty.
cv::Mat History::Checkpoint::Picture() const {
    std::lock_guard<std::mutex> lock(mutex);
    if (!raw.empty()) return raw.clone();
    if (!pending.empty()) return pending.clone();
    cv::Mat out;
    // Packed by us and checked when read from a file: it unpacks.
    (void)UnpackPicture(packed.data(), packed.size(), rows, cols, channels, out);
    return out;
}

History::Step StepOf(const CanvasEvent& event) {
    History::Step step;
    step.kind = event.kind;
    step.pass = event.params;
    step.from = event.from;
    step.to = event.to;
    step.filter = event.filter;
    step.gamma = event.gamma;
    return step;
}

CanvasEvent EventOf(const History::Step& step) {
    CanvasEvent event = CanvasEvent::Make(step.kind);
    event.params = step.pass;
    event.from = step.from;
    event.to = step.to;
    event.filter = step.filter;
    event.gamma = step.gamma;
    return event;
}

// Each row is turned into differences before compression, so a row 10, 12, 15 in one channel
// becomes 10, 2, 3, and 5 followed by 3 becomes 254 by unsigned wrap-around. The output is one
// contiguous buffer even when the picture's rows are not.
std::vector<unsigned char> PackPicture(const cv::Mat& picture) {
    const int channels = picture.channels();
    const std::size_t rowBytes = static_cast<std::size_t>(picture.cols) * static_cast<std::size_t>(channels);
    std::vector<unsigned char> delta(rowBytes * static_cast<std::size_t>(picture.rows));
    for (int y = 0; y < picture.rows; ++y) {
        const unsigned char* in = picture.ptr<unsigned char>(y);
        unsigned char* out = delta.data() + rowBytes * static_cast<std::size_t>(y);
        // The first pixel of each row is kept as is; the min keeps a row of zero width from
        // copying past it.
        std::copy(in, in + std::min<std::size_t>(static_cast<std::size_t>(channels), rowBytes), out);
        for (std::size_t i = static_cast<std::size_t>(channels); i < rowBytes; ++i) {
            out[i] = static_cast<unsigned char>(in[i] - in[i - static_cast<std::size_t>(channels)]);
        }
    }
    // The worst-case bound lets one call always fit, and the buffer is cut to the real size
    // afterwards.
    std::vector<unsigned char> packed(ZSTD_compressBound(delta.size()));
    const std::size_t size = ZSTD_compress(packed.data(), packed.size(), delta.data(), delta.size(), kZstdLevel);
    if (ZSTD_isError(size)) throw std::bad_alloc();  // only its work space can fail
    packed.resize(size);
    packed.shrink_to_fit();
    return packed;
}

bool UnpackPicture(const unsigned char* data, std::size_t size, int rows, int cols, int channels, cv::Mat& out) {
    if (rows <= 0 || cols <= 0 || (channels != 1 && channels != 3 && channels != 4)) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(cols) * static_cast<std::size_t>(channels);
    const std::size_t total = rowBytes * static_cast<std::size_t>(rows);
    // The frame must declare exactly the bytes a rows x cols x channels picture needs, so data of
    // another size is refused before anything is allocated or written.
    if (ZSTD_getFrameContentSize(data, size) != total) return false;
    out.create(rows, cols, CV_8UC(channels));
    // A freshly created Mat is continuous, so the whole picture decompresses into this one buffer
    // of total bytes.
    unsigned char* bytes = out.ptr<unsigned char>(0);
    const std::size_t got = ZSTD_decompress(bytes, total, data, size);
    if (ZSTD_isError(got) || got != total) {
        out.release();
        return false;
    }
    // Undoes the differences left to right, each byte adding its already restored neighbour one
    // pixel back: 10, 2, 3 becomes 10, 12, 15 again.
    for (int y = 0; y < rows; ++y) {
        unsigned char* row = out.ptr<unsigned char>(y);
        for (std::size_t i = static_cast<std::size_t>(channels); i < rowBytes; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + row[i - static_cast<std::size_t>(channels)]);
        }
    }
    return true;
}

// A 4000 x 3000 picture with side 256 scales by 0.064 to 256 x 192; sizes are truncated, and the
// max keeps a very thin picture from shrinking to zero.
cv::Mat MakePreview(const cv::Mat& picture, int side) {
    if (picture.empty()) return {};
    const int longest = std::max(picture.cols, picture.rows);
    if (longest <= side) return picture.clone();
    const double scale = static_cast<double>(side) / longest;
    cv::Mat preview;
    cv::resize(picture, preview,
               cv::Size(std::max(1, static_cast<int>(picture.cols * scale)), std::max(1, static_cast<int>(picture.rows * scale))),
               0, 0, cv::INTER_AREA);
    return preview;
}

}  // namespace fantaro
