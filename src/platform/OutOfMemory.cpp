// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OutOfMemory.h"

#include <new>

#include <opencv2/core.hpp>

namespace fantaro {

bool IsOutOfMemory(const std::exception& e) {
    // This is the standard library's allocation failure.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return true;
    const auto* cv = dynamic_cast<const cv::Exception*>(&e);
    // OpenCV reports its allocation failures with code StsNoMem.
    return cv != nullptr && cv->code == cv::Error::StsNoMem;
}

std::string FailureText(const std::exception& e) {
    if (IsOutOfMemory(e)) return "out of memory";
    // The err member holds OpenCV's message without the file and line that what() adds.
    if (const auto* cv = dynamic_cast<const cv::Exception*>(&e)) return cv->err;
    return e.what();
}

}  // namespace fantaro
