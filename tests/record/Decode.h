// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace fantaro::test {

// An animation read back: every frame as a whole BGRA picture, and how long it shows.
struct Animation {
    std::vector<cv::Mat> frames;
    std::vector<int> durationsMs;
    std::string error;  // empty when the file could be read
};

// Through FFmpeg's demuxers and decoders (GIF, APNG, MP4).
[[nodiscard]] Animation DecodeWithFfmpeg(const std::string& path);
// Through libwebp's animation decoder: FFmpeg 5.1 cannot decode animated WebP.
[[nodiscard]] Animation DecodeWebp(const std::string& path);
[[nodiscard]] Animation Decode(const std::string& path);

}  // namespace fantaro::test
