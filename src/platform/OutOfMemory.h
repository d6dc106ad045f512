// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <exception>
#include <string>

namespace fantaro {

// Memory running out reaches us two ways: std::bad_alloc from the library, and cv::Exception
// with StsNoMem from OpenCV when a cv::Mat cannot be allocated. Every place that catches one
// asks here, so both are handled alike.
[[nodiscard]] bool IsOutOfMemory(const std::exception& e);
// A failure in words: "out of memory", OpenCV's own short message, or what() of the rest.
[[nodiscard]] std::string FailureText(const std::exception& e);

}  // namespace fantaro
