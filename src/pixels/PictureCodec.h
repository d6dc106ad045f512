// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace fantaro {

// OpenCV's picture codecs (imgcodecs), as the program reads and writes pictures. imgcodecs
// brings a hundred-odd shared libraries (GDAL and its formats among them) that would load
// before the window's first paint; so the window opens them as a module when it first reads or
// writes a picture (pixels/codecs/PicturesModule.cpp, fantaro-pictures.so), while the renderer,
// which needs them at once, and the tests link them (PicturesLinked.cpp).
class PictureCodec {
public:
    virtual ~PictureCodec() = default;
    // cv::imread and cv::imdecode with IMREAD_UNCHANGED; they may throw cv::Exception.
    [[nodiscard]] virtual cv::Mat Read(const std::string& path) const = 0;
    [[nodiscard]] virtual cv::Mat Decode(const cv::Mat& bytes) const = 0;
    // cv::imencode: ext with its dot (".png"); may throw cv::Exception.
    [[nodiscard]] virtual bool Encode(const std::string& ext, const cv::Mat& image, std::vector<uchar>& bytes) const = 0;
    // cv::haveImageWriter: whether a file of that name can be written.
    [[nodiscard]] virtual bool HaveWriter(const std::string& name) const = 0;
};

// The program's picture codecs. Null with error set, one line, when they cannot be had (the
// window's module is missing or not this version's).
[[nodiscard]] const PictureCodec* PictureCodecs(std::string& error);

inline constexpr const char* kPictureModuleFile = "fantaro-pictures.so";
inline constexpr const char* kPictureModuleVariable = "FANTARO_PICTURES";
inline constexpr const char* kPictureEntryName = "fantaro_picture_entry";

}  // namespace fantaro
