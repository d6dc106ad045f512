#include "pixels/ImageLoad.h"

#include <opencv2/imgcodecs.hpp>

#include <vector>

namespace fantaro {

namespace {

cv::Mat To8Bit(const cv::Mat& image) {
    cv::Mat out;
    switch (image.depth()) {
        case CV_8U: return image;
        case CV_8S: image.convertTo(out, CV_8U, 1.0, 128.0); break;
        case CV_16U: image.convertTo(out, CV_8U, 1.0 / 257.0); break;
        case CV_16S: image.convertTo(out, CV_8U, 1.0 / 257.0, 32768.0 / 257.0); break;
        case CV_32S: image.convertTo(out, CV_8U, 1.0 / 16843009.0, 2147483648.0 / 16843009.0); break;
        default: image.convertTo(out, CV_8U, 255.0); break;  // floating point: 0..1 is the range
    }
    return out;
}

}  // namespace

cv::Mat ToCanvasFormat(const cv::Mat& image) {
    if (image.empty() || image.dims != 2) return cv::Mat();
    cv::Mat out = To8Bit(image);
    const int channels = out.channels();
    if (channels == 2) {
        // Grey plus alpha: grey into each colour channel, alpha kept as the fourth.
        std::vector<cv::Mat> planes;
        cv::split(out, planes);
        cv::Mat bgra;
        cv::merge(std::vector<cv::Mat>{planes[0], planes[0], planes[0], planes[1]}, bgra);
        out = bgra;
    } else if (channels > 4) {
        std::vector<cv::Mat> planes;
        cv::split(out, planes);
        planes.resize(4);
        cv::merge(planes, out);
    }
    if (!out.isContinuous()) out = out.clone();
    return out;
}

cv::Mat LoadCanvasImage(const std::string& utf8Path) {
    if (utf8Path.empty()) return cv::Mat();
    try {
        return ToCanvasFormat(cv::imread(utf8Path, cv::IMREAD_UNCHANGED));
    } catch (const cv::Exception&) {
        return cv::Mat();
    } catch (const std::bad_alloc&) {
        return cv::Mat();
    }
}

}  // namespace fantaro
