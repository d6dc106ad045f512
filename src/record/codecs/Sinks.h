// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include "record/FrameSink.h"

namespace fantaro {

[[nodiscard]] std::string FfmpegMissingEncoder(RecordFormat format);
[[nodiscard]] std::unique_ptr<FrameSink> MakeFfmpegSink(RecordFormat format);
[[nodiscard]] std::unique_ptr<FrameSink> MakeWebpSink();
// FFmpeg's words for one of its error codes.
[[nodiscard]] std::string AvError(int err);

}  // namespace fantaro
