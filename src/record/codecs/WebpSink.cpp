// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <webp/encode.h>
#include <webp/mux.h>

#include "platform/Clock.h"
#include "record/codecs/Sinks.h"

namespace fantaro {

namespace {

// libwebp's own animation encoder, used directly: it takes each frame's timestamp in
// milliseconds and the end of the last one, which is what our durations are.
class WebpSink final : public FrameSink {
    // libwebp's lossless effort, 0 (fastest) to 9; see docs/performance.md.
    static constexpr int kLosslessLevel = 0;

public:
    // m_enc is non-null only if Start got as far as creating the encoder.
    ~WebpSink() override {
        if (m_enc != nullptr) WebPAnimEncoderDelete(m_enc);
    }

    std::string Start(const std::string& path, cv::Size size, int channels) override {
        m_path = path;
        m_channels = channels;
        WebPAnimEncoderOptions options;
        // These Init calls fail when the libwebp headers and the library do not agree.
        if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&m_config) ||
            !WebPConfigLosslessPreset(&m_config, kLosslessLevel)) {
            return "this system's libwebp does not match the one the program was built with";
        }
        // loop_count 0 loops for ever. minimize_size and allow_mixed off keep libwebp from extra
        // key-frame searching and from lossy frames.
        options.anim_params.loop_count = 0;
        options.minimize_size = 0;
        options.allow_mixed = 0;
        m_config.exact = 1;  // colour under transparent pixels is kept as well
        if (size.width > WEBP_MAX_DIMENSION || size.height > WEBP_MAX_DIMENSION) {
            return "WebP allows at most " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side";
        }
        m_enc = WebPAnimEncoderNew(size.width, size.height, &options);
        // An empty reason means success.
        return m_enc == nullptr ? "out of memory" : "";
    }

    std::string Write(const cv::Mat& frame, long long startTick, int ticks) override {
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) return "libwebp cannot start a picture";
        picture.use_argb = 1;
        picture.width = frame.cols;
        picture.height = frame.rows;
        const int stride = static_cast<int>(frame.step[0]);
        // Converts the frame to ARGB, choosing BGRA or BGR from the channel count given at Start.
        const int ok = m_channels == 4 ? WebPPictureImportBGRA(&picture, frame.data, stride)
                                       : WebPPictureImportBGR(&picture, frame.data, stride);
        // With a kTickMs of 20, tick 150 starts at 3000 ms.
        const long long startMs = startTick * kTickMs;
        bool added = ok != 0 && WebPAnimEncoderAdd(m_enc, &picture, static_cast<int>(startMs), &m_config) != 0;
        WebPPictureFree(&picture);
        if (!added) {
            const char* why = WebPAnimEncoderGetError(m_enc);
            return std::string("the WebP encoder failed") + (why != nullptr && *why ? ": " : "") +
                   (why != nullptr ? why : "");
        }
        // The end of this frame, for example 3000 + 3 * 20 = 3060 ms. Finish passes the last such
        // end to libwebp as the final frame's end.
        m_endMs = static_cast<int>(startMs + static_cast<long long>(ticks) * kTickMs);
        return {};
    }

    std::string Finish() override {
        // A null picture with a time gives the last frame its duration.
        if (!WebPAnimEncoderAdd(m_enc, nullptr, m_endMs, nullptr)) return "the WebP encoder failed";
        WebPData data;
        WebPDataInit(&data);
        // The whole file is built in memory first, so an encoder failure never creates the output
        // file.
        if (!WebPAnimEncoderAssemble(m_enc, &data)) return "the WebP encoder cannot assemble the animation";
        std::string why;
        errno = 0;
        FILE* out = std::fopen(m_path.c_str(), "wb");
        if (out == nullptr) {
            why = std::strerror(errno);
        } else {
            const bool wrote = std::fwrite(data.bytes, 1, data.size, out) == data.size;
            // Saved before fclose can overwrite errno. A write error is reported in preference to
            // a close error.
            const int writeErrno = errno;
            const bool closed = std::fclose(out) == 0;
            if (!wrote || !closed) why = std::strerror(!wrote ? writeErrno : errno);
        }
        WebPDataClear(&data);
        return why;
    }

private:
    std::string m_path;
    int m_channels = 3;
    WebPConfig m_config{};
    WebPAnimEncoder* m_enc = nullptr;
    int m_endMs = 0;
};

}  // namespace

std::unique_ptr<FrameSink> MakeWebpSink() { return std::make_unique<WebpSink>(); }

}  // namespace fantaro
