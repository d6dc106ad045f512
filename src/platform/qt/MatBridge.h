// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>

#include <opencv2/core.hpp>

namespace fantaro {

// The one place where canvas pixels become screen pixels.
//
// Stretches the whole image over target (nearest neighbour, width and height scaled apart,
// row 0 at the top). Channels are blue, green, red[, alpha]: alpha is ignored, one channel
// is shown grey. The work is proportional to the target's size, not the image's.
// ASSUMPTION: image is 8 bits per channel with 1, 3 or 4 channels; target holds 32-bit pixels
// (RGB32, or ARGB32_Premultiplied: every pixel written is opaque).
// Hand-written rather than cv::resize plus a colour conversion, or a scaled QPainter draw: one
// pass from the picture straight into the target, with no picture- or frame-sized copy on the
// way (figures in docs/performance.md, "Stretch into a 1920x1080 target").
void StretchToImage(const cv::Mat& image, QImage& target);

// The picture as a QImage of its own size, for the clipboard: a deep copy, grey as grey,
// colour as colour, alpha kept (not premultiplied). Null for an empty picture.
// ASSUMPTION: image is 8 bits per channel with 1, 3 or 4 channels.
[[nodiscard]] QImage PictureToImage(const cv::Mat& image);

// Convenience for tests and tools: the image stretched to a new w x h RGB32 QImage.
[[nodiscard]] QImage StretchedImage(const cv::Mat& image, int w, int h);

}  // namespace fantaro
