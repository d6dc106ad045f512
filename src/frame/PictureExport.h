// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/Failure.h"

namespace fantaro {

// Extensions the picture can be exported under, as this system's OpenCV writes them; "png" first.
[[nodiscard]] const std::vector<std::string>& ExportExtensions();

// A new name beside the opened picture: "name-fantaro-001.ext", counting up past every name
// that exists. Never the opened picture itself. opened empty: the name goes in folder.
[[nodiscard]] std::string ProposeBeside(const std::string& opened, const std::string& folder, const std::string& ext,
                                        const std::function<bool(const std::string&)>& exists);

// Why an export to path went wrong, if it did.
enum class ExportProblem { None, UnknownType, OpenedPicture, WriteFailed };
struct ExportResult {
    ExportProblem problem = ExportProblem::None;
    std::string detail;  // the system's reason for a failed write
    Failure failure;     // the same as data, for the window's words
};

// The problem an export to path would have before anything is written: an extension that is
// not one of ExportExtensions, or the opened picture itself. None otherwise.
[[nodiscard]] ExportProblem CheckExportPath(const std::string& path, const std::string& opened);
// Whether the two names reach the same file, also for a name that does not exist yet.
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

// Writes picture (8-bit, 1, 3 or 4 channels) under path in the format of its extension, with
// alpha where the format has it: encoded first, then written beside path and renamed over it,
// so nothing half-written is ever left under the name. Never writes over opened.
[[nodiscard]] ExportResult ExportPicture(const cv::Mat& picture, const std::string& path, const std::string& opened);

}  // namespace fantaro
