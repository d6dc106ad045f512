// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include <opencv2/core.hpp>

namespace fantaro {

// Why a picture did not load.
enum class LoadProblem { None, Unreadable, TooLarge, OutOfMemory, NoCodecs, NotRead };

struct LoadReport {
    LoadProblem problem = LoadProblem::None;
    long long width = 0;  // TooLarge: the header's size and the limit that refused it
    long long height = 0;
    long long limit = 0;
    std::string codecs{};  // NoCodecs: why the picture codecs cannot be had (PictureCodecs)
    std::string format{};  // NotRead: the format the program does not read
    int err = 0;              // Unreadable: errno when the file could not be opened
    bool knownFormat = false;  // Unreadable: it starts as a format the reader knows, so it is damaged
};

struct LoadResult {
    cv::Mat image;  // empty unless report.problem is None
    LoadReport report;
};

// Reads a picture as the canvas holds it: unchanged where it already is 8 bits per channel
// with 1, 3 or 4 channels; deeper samples brought to 8 bits and grey-plus-alpha to four
// channels otherwise. A picture whose header claims more than the pixel budget allows is
// refused before decoding, and so is anything but a regular file (opened without blocking, so
// that a pipe never stalls the caller). Never throws.
[[nodiscard]] LoadResult LoadCanvasPicture(const std::string& utf8Path);
[[nodiscard]] LoadResult DecodeCanvasPicture(const void* bytes, size_t size);

// As LoadCanvasPicture, the picture alone: empty on any problem.
[[nodiscard]] cv::Mat LoadCanvasImage(const std::string& utf8Path);

// The conversion on its own, for a matrix as the reader gives it.
[[nodiscard]] cv::Mat ToCanvasFormat(const cv::Mat& image);

// The canvas's picture as the format of ext (".pgm", lower case) takes it, where OpenCV's
// encoder would refuse it as it is: grey for PGM and PBM, colour without alpha for PPM, PNM,
// PFM and Radiance HDR, floating point for OpenEXR. Otherwise the picture itself.
[[nodiscard]] cv::Mat ToWritableFormat(const std::string& ext, const cv::Mat& image);

// "picture too large (W×H, limit N pixels)", "out of memory", "cannot be read as a picture",
// "DICOM pictures are not read", the system's reason a file could not be opened, or why the picture
// codecs cannot be had.
[[nodiscard]] std::string LoadProblemText(const LoadReport& report);

}  // namespace fantaro
