// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/codecs/OpenCvPictures.h"

#include <opencv2/imgcodecs.hpp>

namespace fantaro {

namespace {

class OpenCvCodec final : public PictureCodec {
public:
    cv::Mat Read(const std::string& path) const override { return cv::imread(path, cv::IMREAD_UNCHANGED); }
    cv::Mat Decode(const cv::Mat& bytes) const override { return cv::imdecode(bytes, cv::IMREAD_UNCHANGED); }
    bool Encode(const std::string& ext, const cv::Mat& image, std::vector<uchar>& bytes) const override {
        return cv::imencode(ext, image, bytes);
    }
    bool HaveWriter(const std::string& name) const override { return cv::haveImageWriter(name); }
};

}  // namespace

const PictureCodec& OpenCvPictures() {
    static const OpenCvCodec codec;
    return codec;
}

}  // namespace fantaro
