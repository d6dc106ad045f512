// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The history's own pieces, shared by its memory and its file (canvas room, internal).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "canvas/History.h"

namespace fantaro {

// One told event, and the moment after it.
struct History::Step {
    CanvasEvent::Kind kind = CanvasEvent::Kind::Pass;
    PassParams pass;
    cv::Point from;
    cv::Point to;
    Filter filter = Filter::Blur;
    float gamma = 1.0f;
    CanvasParams params;   // in force after it
    int elapsed = 0;
    long long driftMs = 0;
    bool drawing = false;
};

struct History::Checkpoint {
    long long change = 0;
    std::size_t step = 0;  // steps run before it, counted from the first checkpoint
    long long driftMs = 0;
    std::uint32_t random = 1;
    CanvasParams params;
    int elapsed = 0;
    cv::Scalar penColor{0, 0, 0, 0};
    bool drawing = false;
    bool pinned = false;      // a load or revert: its picture came from outside, never thinned
    double costBefore = 0;    // replay cost from the checkpoint before it
    int rows = 0;
    int cols = 0;
    int channels = 0;

    // The picture as taken until the worker has packed it, then packed, with its preview.
    mutable std::mutex mutex;
    cv::Mat raw;
    // Deferred: the canvas's own picture, untouched until its next change copies it into raw.
    cv::Mat pending;
    std::vector<unsigned char> packed;
    cv::Mat preview;

    [[nodiscard]] std::size_t Bytes() const;
    // The picture, whole: a copy of the raw one, or unpacked.
    [[nodiscard]] cv::Mat Picture() const;
};

struct History::Gathered {
    std::vector<std::shared_ptr<Checkpoint>> checkpoints;  // packed: never changed again
    std::vector<std::size_t> checkpointAt;                 // for each, the gathered steps before it
    std::vector<Step> steps;
    std::vector<unsigned char> tail;
};

// What replaying an event costs, in pixel-steps, over a picture of this many pixels.
[[nodiscard]] double StepCostOf(CanvasEvent::Kind kind, double pixels);

[[nodiscard]] History::Step StepOf(const CanvasEvent& event);
[[nodiscard]] CanvasEvent EventOf(const History::Step& step);

// Lossless: each byte less the same channel's byte to its left, row by row, then zstd. A
// photograph packs to about 57 % instead of 89 % through zstd alone (docs/performance.md).
[[nodiscard]] std::vector<unsigned char> PackPicture(const cv::Mat& picture);
// False when the bytes do not unpack to exactly a rows x cols picture of that many channels.
[[nodiscard]] bool UnpackPicture(const unsigned char* data, std::size_t size, int rows, int cols, int channels,
                                 cv::Mat& out);
[[nodiscard]] cv::Mat MakePreview(const cv::Mat& picture, int side);

}  // namespace fantaro
