// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "record/Recorder.h"

namespace fantaro {

// One encoder and container behind the Recorder. Frames arrive already sized and in the
// channel layout the format takes; reasons come back as short texts, empty on success.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Opens the file at path for frames of this size and channel count (1, 3 or 4).
    [[nodiscard]] virtual std::string Start(const std::string& path, cv::Size size, int channels) = 0;
    // One frame from startTick, lasting ticks.
    [[nodiscard]] virtual std::string Write(const cv::Mat& frame, long long startTick, int ticks) = 0;
    // Flushes the encoder and closes the file.
    [[nodiscard]] virtual std::string Finish() = 0;
};

// The encoders as the codec module (record/codecs) offers them.
class SinkFactory {
public:
    virtual ~SinkFactory() = default;
    // Why the format cannot be written on this system (e.g. a missing encoder); empty if it can.
    [[nodiscard]] virtual std::string MissingEncoder(RecordFormat format) const = 0;
    [[nodiscard]] virtual std::unique_ptr<FrameSink> MakeSink(RecordFormat format) const = 0;
};

// The codec module's one exported function (a ModuleEntry) returns its SinkFactory.
inline constexpr const char* kCodecEntryName = "fantaro_codec_entry";

}  // namespace fantaro
