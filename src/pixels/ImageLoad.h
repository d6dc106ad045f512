#pragma once
#include <string>

#include <opencv2/core.hpp>

namespace fantaro {

// Reads a picture as the canvas holds it: unchanged where it already is 8 bits per channel
// with 1, 3 or 4 channels; deeper samples brought to 8 bits and grey-plus-alpha to four
// channels otherwise. Any file that cannot be read gives an empty matrix, never an exception.
[[nodiscard]] cv::Mat LoadCanvasImage(const std::string& utf8Path);

// The conversion on its own, for a matrix as the reader gives it.
[[nodiscard]] cv::Mat ToCanvasFormat(const cv::Mat& image);

}  // namespace fantaro
