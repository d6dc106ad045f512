// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/ImageLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "pixels/PictureCodec.h"
#include "pixels/PictureHeader.h"
#include "pixels/PixelBudget.h"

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

cv::Mat ToWritableFormat(const std::string& ext, const cv::Mat& image) {
    const int channels = image.channels();
    cv::Mat out = image;
    if (ext == ".pgm" || ext == ".pbm") {
        if (channels == 3) cv::cvtColor(image, out, cv::COLOR_BGR2GRAY);
        if (channels == 4) cv::cvtColor(image, out, cv::COLOR_BGRA2GRAY);
    } else if (ext == ".ppm" || ext == ".pnm" || ext == ".pfm" || ext == ".hdr" || ext == ".pic") {
        if (channels == 4) cv::cvtColor(image, out, cv::COLOR_BGRA2BGR);
        if (channels == 1 && ext == ".ppm") cv::cvtColor(image, out, cv::COLOR_GRAY2BGR);
    } else if (ext == ".exr" && image.depth() == CV_8U) {
        image.convertTo(out, CV_32F, 1.0 / 255.0);
    }
    return out;
}

namespace {

// Refuses by header, then decodes; every failure becomes a problem, never an exception.
template <typename Header, typename Decode>
LoadResult Load(Header readHeader, Decode decode) {
    LoadResult result;
    try {
        if (const std::optional<PictureHeader> header = readHeader()) {
            if (header->notRead != nullptr) {
                result.report.problem = LoadProblem::NotRead;
                result.report.format = header->notRead;
                return result;
            }
            if (header->width <= 0 || header->height <= 0) {
                result.report.problem = LoadProblem::Unreadable;
                return result;
            }
            const long long limit = PixelLimitFor(*header, PixelBudget());
            if (header->width > limit / header->height) {
                result.report = {LoadProblem::TooLarge, header->width, header->height, limit};
                return result;
            }
        }
        std::string why;
        const PictureCodec* codecs = PictureCodecs(why);
        if (codecs == nullptr) {
            result.report.problem = LoadProblem::NoCodecs;
            result.report.codecs = why;
            return result;
        }
        result.image = ToCanvasFormat(decode(*codecs));
    } catch (const std::bad_alloc&) {
        result.image.release();
        result.report.problem = LoadProblem::OutOfMemory;
    } catch (const cv::Exception& e) {
        result.image.release();
        result.report.problem = e.code == cv::Error::StsNoMem ? LoadProblem::OutOfMemory
                                                       : LoadProblem::Unreadable;
    }
    if (result.report.problem == LoadProblem::None && result.image.empty()) {
        result.report.problem = LoadProblem::Unreadable;
    }
    return result;
}

}  // namespace

LoadResult LoadCanvasPicture(const std::string& utf8Path) {
    if (utf8Path.empty()) return LoadResult{cv::Mat(), {LoadProblem::Unreadable}};
    // Opened without blocking and checked before any read: a pipe or a device would hang the
    // reader, and the decoder opens the path again only once it is known to be a file.
    const int fd = open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        return LoadResult{cv::Mat(), {LoadProblem::Unreadable}};
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(fd, "rb"), std::fclose);
    if (!file) {
        close(fd);
        return LoadResult{cv::Mat(), {LoadProblem::Unreadable}};
    }
    return Load([&] { return ReadPictureHeader(file.get()); },
                [&](const PictureCodec& codecs) { return codecs.Read(utf8Path); });
}

LoadResult DecodeCanvasPicture(const void* bytes, size_t size) {
    if (bytes == nullptr || size == 0) return LoadResult{cv::Mat(), {LoadProblem::Unreadable}};
    return Load([&] { return ReadPictureHeader(bytes, size); },
                [&](const PictureCodec& codecs) {
                    const cv::Mat raw(1, static_cast<int>(std::min<size_t>(size, INT_MAX)), CV_8U,
                                      const_cast<void*>(bytes));
                    return codecs.Decode(raw);
                });
}

cv::Mat LoadCanvasImage(const std::string& utf8Path) { return LoadCanvasPicture(utf8Path).image; }

std::string LoadProblemText(const LoadReport& report) {
    switch (report.problem) {
        case LoadProblem::None: return {};
        case LoadProblem::TooLarge:
            return "picture too large (" + std::to_string(report.width) + "\u00d7" +
                   std::to_string(report.height) + ", limit " + std::to_string(report.limit) +
                   " pixels)";
        case LoadProblem::OutOfMemory: return "out of memory";
        case LoadProblem::NoCodecs: return report.codecs;
        case LoadProblem::NotRead: return report.format + " pictures are not read";
        case LoadProblem::Unreadable: break;
    }
    return "cannot be read as a picture";
}

}  // namespace fantaro
