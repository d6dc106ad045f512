// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/codecs/OpenCvPictures.h"

#include <cctype>

#include <opencv2/imgcodecs.hpp>

namespace fantaro {

namespace {

// Every override hands its work to one imgcodecs call; reading and decoding with IMREAD_UNCHANGED
// keep the file's own channel count and depth, alpha included, instead of converting to 8-bit
// colour.
class OpenCvCodec final : public PictureCodec {
public:
    cv::Mat Read(const std::string& path) const override { return cv::imread(path, cv::IMREAD_UNCHANGED); }
    cv::Mat Decode(const cv::Mat& bytes) const override { return cv::imdecode(bytes, cv::IMREAD_UNCHANGED); }
    bool Encode(const std::string& ext, const cv::Mat& image, std::vector<uchar>& bytes) const override {
        return cv::imencode(ext, image, bytes);
    }
    bool HaveWriter(const std::string& name) const override {
        // This build's JPEG 2000 encoder fails on every picture ("Can not start compression").
        const std::string::size_type dot = name.rfind('.');
        // The extension runs from the last dot to the end, so "a.b.JP2" gives ".JP2"; a name with
        // no dot gives an empty extension and goes straight to OpenCV.
        std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
        // Lower-cased byte by byte through unsigned char, so ".JP2" and ".Jp2" are refused like
        // ".jp2".
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".jp2") return false;
        return cv::haveImageWriter(name);
    }
};

}  // namespace

// A function-local static, built on the first call; every caller gets the same codec.
const PictureCodec& OpenCvPictures() {
    static const OpenCvCodec codec;
    return codec;
}

}  // namespace fantaro
