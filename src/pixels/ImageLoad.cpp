// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/ImageLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "pixels/PictureCodec.h"
#include "pixels/PictureHeader.h"
#include "pixels/PixelBudget.h"

namespace fantaro {

namespace {

// Maps each integer depth's full range onto 0..255 by a scale and an offset, with convertTo
// rounding and saturating: 16-bit unsigned divides by 257 (65535 → 255), the signed types first
// shift their minimum to zero (8-bit -128 → 0, 16-bit -32768 → 0), and 32-bit signed divides by
// 16843009 so the shifted 4294967295 lands on 255. An 8-bit image is returned as it is, sharing
// its data.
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
    // Empty or multi-dimensional input gives an empty matrix, which Load then reports as
    // Unreadable.
    if (image.empty() || image.dims != 2) return cv::Mat();
    cv::Mat out = To8Bit(image);
    const int channels = out.channels();
    // One, three and four channels pass unchanged; two become BGRA, and more than four are cut
    // down.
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
        // Keeps the first four planes and drops the rest.
        planes.resize(4);
        cv::merge(planes, out);
    }
    // Callers get one continuous block; a view with gaps between rows is copied.
    if (!out.isContinuous()) out = out.clone();
    return out;
}

cv::Mat ToWritableFormat(const std::string& ext, const cv::Mat& image) {
    const int channels = image.channels();
    // A header sharing image's data, so the cases below that convert nothing hand back the picture
    // itself.
    cv::Mat out = image;
    if (ext == ".pgm" || ext == ".pbm") {
        if (channels == 3) cv::cvtColor(image, out, cv::COLOR_BGR2GRAY);
        if (channels == 4) cv::cvtColor(image, out, cv::COLOR_BGRA2GRAY);
    } else if (ext == ".ppm" || ext == ".pnm" || ext == ".pfm" || ext == ".hdr" || ext == ".pic") {
        if (channels == 4) cv::cvtColor(image, out, cv::COLOR_BGRA2BGR);
        // Grey is widened to colour only for .ppm; .pnm, .pfm, .hdr and .pic keep a single
        // channel.
        if (channels == 1 && ext == ".ppm") cv::cvtColor(image, out, cv::COLOR_GRAY2BGR);
    } else if (ext == ".exr" && image.depth() == CV_8U) {
        // 8-bit samples become floats in 0..1: 255 → 1.0, 128 → about 0.502.
        image.convertTo(out, CV_32F, 1.0 / 255.0);
    }
    return out;
}

namespace {

// Whether bytes start as a format this system's reader knows; when such a file does not
// decode, it is damaged rather than of an unknown kind.
bool KnownSignature(const unsigned char* b, size_t n) {
    const auto starts = [&](const char* magic, size_t size, size_t at = 0) {
        return n >= at + size && std::memcmp(b + at, magic, size) == 0;
    };
    return starts("\x89PNG", 4) || starts("\xFF\xD8\xFF", 3) || starts("BM", 2) ||
           (starts("RIFF", 4) && starts("WEBP", 4, 8)) || starts("II*\0", 4) || starts("MM\0*", 4) ||
           (n >= 2 && b[0] == 'P' && std::strchr("1234567Ff", b[1]) != nullptr && b[1] != '\0') ||
           starts("\x59\xA6\x6A\x95", 4) || starts("\x76\x2F\x31\x01", 4) || starts("#?RADIANCE", 10) ||
           starts("#?RGBE", 6) || starts("\0\0\0\x0CjP  ", 8) || starts("\xFF\x4F\xFF\x51", 4);
}

// Refuses by header, then decodes; every failure becomes a problem, never an exception.
template <typename Header, typename Decode>
LoadResult Load(Header readHeader, Decode decode) {
    LoadResult result;
    try {
        // A format the header reader does not know gives no header, and the decoder is then tried
        // without any size check.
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
            // Dividing keeps width × height from overflowing and gives the same answer: with a
            // limit of 100000000 and a height of 10000, any width above 10000 is refused.
            if (header->width > limit / header->height) {
                result.report = {LoadProblem::TooLarge, header->width, header->height, limit};
                return result;
            }
        }
        std::string why;
        // Sought only after the header checks pass, so a refused picture never needs the codecs.
        const PictureCodec* codecs = PictureCodecs(why);
        if (codecs == nullptr) {
            result.report.problem = LoadProblem::NoCodecs;
            result.report.codecs = why;
            return result;
        }
        // The conversion runs inside the try, so an allocation failure while converting is caught
        // as well.
        result.image = ToCanvasFormat(decode(*codecs));
    } catch (const std::bad_alloc&) {
        result.image.release();
        result.report.problem = LoadProblem::OutOfMemory;
    } catch (const cv::Exception& e) {
        result.image.release();
        // OpenCV's out-of-memory code counts as OutOfMemory; any other OpenCV error means a
        // picture that cannot be decoded.
        result.report.problem = e.code == cv::Error::StsNoMem ? LoadProblem::OutOfMemory
                                                       : LoadProblem::Unreadable;
    }
    // A decoder that returns nothing without throwing still leaves a problem, so an empty image
    // never comes back with None.
    if (result.report.problem == LoadProblem::None && result.image.empty()) {
        result.report.problem = LoadProblem::Unreadable;
    }
    return result;
}

}  // namespace

LoadResult LoadCanvasPicture(const std::string& utf8Path) {
    if (utf8Path.empty()) return LoadResult{cv::Mat(), {LoadProblem::Unreadable}};
    // Opened without blocking and checked before any read: a pipe or a device would hang the
    // reader, and the decoder opens the path again only once it is known to be a file. A file
    // that cannot be opened is told by the system's reason and never reaches the reader, which
    // would complain on standard error.
    const auto refused = [](int err) {
        LoadResult result;
        result.report.problem = LoadProblem::Unreadable;
        result.report.err = err;
        return result;
    };
    const int fd = open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refused(errno);
    struct stat st {};
    // A failed fstat leaves st zeroed, so it reports no errno and gets the generic text; a
    // directory reports EISDIR, so the text gives the system's reason.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : 0;
        close(fd);
        return refused(err);
    }
    unsigned char magic[16] = {};
    // pread leaves the descriptor's offset at the start for the header reader; a short or failed
    // read only shortens n, down to zero.
    const ssize_t got = pread(fd, magic, sizeof magic, 0);
    const size_t n = got > 0 ? static_cast<size_t>(got) : 0;
    // From here the FILE owns fd, and fclose closes it.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(fd, "rb"), std::fclose);
    if (!file) {
        const int err = errno;
        // fdopen failed, so the descriptor is still ours to close.
        close(fd);
        return refused(err);
    }
    // The header is read through the open FILE, while the codecs decode by opening utf8Path again.
    LoadResult result = Load([&] { return ReadPictureHeader(file.get()); },
                             [&](const PictureCodec& codecs) { return codecs.Read(utf8Path); });
    // knownFormat is only worked out for Unreadable, telling a damaged file of a known kind from
    // one of no known kind.
    if (result.report.problem == LoadProblem::Unreadable) result.report.knownFormat = KnownSignature(magic, n);
    return result;
}

LoadResult DecodeCanvasPicture(const void* bytes, size_t size) {
    if (bytes == nullptr || size == 0) return LoadResult{cv::Mat(), {LoadProblem::Unreadable}};
    LoadResult result = Load([&] { return ReadPictureHeader(bytes, size); },
                [&](const PictureCodec& codecs) {
                    // Wraps the caller's bytes as one row without copying; the width is an int, so
                    // a buffer above INT_MAX bytes is seen only through its first INT_MAX.
                    const cv::Mat raw(1, static_cast<int>(std::min<size_t>(size, INT_MAX)), CV_8U,
                                      const_cast<void*>(bytes));
                    return codecs.Decode(raw);
                });
    if (result.report.problem == LoadProblem::Unreadable) {
        result.report.knownFormat = KnownSignature(static_cast<const unsigned char*>(bytes), size);
    }
    return result;
}

cv::Mat LoadCanvasImage(const std::string& utf8Path) { return LoadCanvasPicture(utf8Path).image; }

std::string LoadProblemText(const LoadReport& report) {
    switch (report.problem) {
        case LoadProblem::None: return {};
        case LoadProblem::TooLarge:
            // For 4000×3000 against a limit of 10000000 this gives "picture too large (4000×3000,
            // limit 10000000 pixels)".
            return "picture too large (" + std::to_string(report.width) + "\u00d7" +
                   std::to_string(report.height) + ", limit " + std::to_string(report.limit) +
                   " pixels)";
        case LoadProblem::OutOfMemory: return "out of memory";
        case LoadProblem::NoCodecs: return report.codecs;
        case LoadProblem::NotRead: return report.format + " pictures are not read";
        case LoadProblem::Unreadable:
            // With no errno, the Unreadable case falls through to the generic text below.
            if (report.err != 0) return std::strerror(report.err);
            break;
    }
    return "cannot be read as a picture";
}

}  // namespace fantaro
