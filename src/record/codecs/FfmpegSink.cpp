// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "platform/Clock.h"
#include "record/codecs/GifPalettes.h"
#include "record/codecs/Sinks.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace fantaro {

std::string AvError(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

namespace {

struct FormatInfo {
    RecordFormat format;
    const char* encoder;
    const char* muxer;
    int unitsPerTick;  // stream time units per 20 ms tick
};
// GIF counts delays in 1/100 s, so a tick is 2 units; the others count ticks.
constexpr FormatInfo kInfos[] = {
    {RecordFormat::Gif, "gif", "gif", 2},
    {RecordFormat::Apng, "apng", "apng", 1},
    {RecordFormat::Mp4, "libx264", "mp4", 1},
};

const FormatInfo& InfoFor(RecordFormat format) {
    for (const FormatInfo& info : kInfos) {
        if (info.format == format) return info;
    }
    return kInfos[0];
}

class FfmpegSink final : public FrameSink {
public:
    explicit FfmpegSink(RecordFormat format) : m_info(InfoFor(format)) {}
    ~FfmpegSink() override;

    std::string Start(const std::string& path, cv::Size size, int channels) override;
    std::string Write(const cv::Mat& frame, long long startTick, int ticks) override;
    std::string Finish() override;

private:
    std::string Encode(AVFrame* frame);
    int WritableFrame();
    std::string Written() const;

    const FormatInfo& m_info;
    AVFormatContext* m_fmt = nullptr;
    AVCodecContext* m_enc = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    std::unique_ptr<GifPalettes> m_palettes;
    std::map<int64_t, int64_t> m_durations;  // pts → duration, both in encoder units
    int64_t m_lastDuration = 0;
    bool m_headerWritten = false;
    bool m_trailerWritten = false;
    AVPixelFormat m_input = AV_PIX_FMT_BGR24;
};

FfmpegSink::~FfmpegSink() {
    m_palettes.reset();  // stops its thread first
    if (m_fmt != nullptr) {
        // A muxer frees some of its state only in its trailer (the GIF muxer its held packet),
        // so a recording that failed half-way still ends with one; the file is discarded anyway.
        if (m_headerWritten && !m_trailerWritten && m_fmt->pb != nullptr) av_write_trailer(m_fmt);
        if (m_fmt->pb != nullptr) avio_closep(&m_fmt->pb);
        avformat_free_context(m_fmt);
    }
    avcodec_free_context(&m_enc);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    sws_freeContext(m_sws);
}

std::string FfmpegSink::Start(const std::string& path, cv::Size size, int channels) {
    const AVCodec* codec = avcodec_find_encoder_by_name(m_info.encoder);
    if (codec == nullptr) return std::string("this system's FFmpeg has no ") + m_info.encoder + " encoder";
    int err = avformat_alloc_output_context2(&m_fmt, nullptr, m_info.muxer, path.c_str());
    if (err < 0 || m_fmt == nullptr) return std::string("no ") + m_info.muxer + " writer: " + AvError(err);
    m_enc = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (m_enc == nullptr || m_frame == nullptr || m_packet == nullptr) return "out of memory";

    m_enc->width = size.width;
    m_enc->height = size.height;
    m_enc->time_base = AVRational{1, kTicksPerSecond * m_info.unitsPerTick};
    m_enc->framerate = AVRational{kTicksPerSecond, 1};
    m_enc->sample_aspect_ratio = AVRational{1, 1};
    AVPixelFormat frameFormat = AV_PIX_FMT_BGR24;
    switch (m_info.format) {
        case RecordFormat::Gif:
            m_enc->pix_fmt = AV_PIX_FMT_PAL8;
            // Cropping and transparency compare palette indices between frames, which is wrong
            // when every frame has its own palette: whole frames are written instead.
            av_opt_set_int(m_enc->priv_data, "gifflags", 0, 0);
            break;
        case RecordFormat::Apng:
            m_enc->pix_fmt = channels == 1 ? AV_PIX_FMT_GRAY8 : channels == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
            // zlib's fastest levels: about twice the speed of the default for a tenth more bytes
            // on a noisy drift (docs/performance.md); the encoder tries several blends per frame.
            m_enc->compression_level = 1;
            frameFormat = m_enc->pix_fmt;
            m_input = channels == 1 ? AV_PIX_FMT_GRAY8 : channels == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
            break;
        case RecordFormat::Mp4:
            m_enc->pix_fmt = AV_PIX_FMT_YUV420P;
            frameFormat = AV_PIX_FMT_YUV420P;
            av_opt_set(m_enc->priv_data, "preset", "veryfast", 0);
            av_opt_set(m_enc->priv_data, "crf", "18", 0);
            break;
        case RecordFormat::WebP: break;
    }
    if ((m_fmt->oformat->flags & AVFMT_GLOBALHEADER) != 0) m_enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((err = avcodec_open2(m_enc, codec, nullptr)) < 0) {
        return std::string("the ") + m_info.encoder + " encoder refused the frames: " + AvError(err);
    }
    m_stream = avformat_new_stream(m_fmt, nullptr);
    if (m_stream == nullptr) return "out of memory";
    m_stream->time_base = m_enc->time_base;
    if ((err = avcodec_parameters_from_context(m_stream->codecpar, m_enc)) < 0) return AvError(err);

    m_frame->format = frameFormat;
    m_frame->width = size.width;
    m_frame->height = size.height;
    if ((err = av_frame_get_buffer(m_frame, 0)) < 0) return AvError(err);
    if (m_info.format == RecordFormat::Gif) std::memset(m_frame->buf[0]->data, 0, m_frame->buf[0]->size);
    if (m_info.format == RecordFormat::Mp4) {
        m_sws = sws_getContext(size.width, size.height, AV_PIX_FMT_BGR24, size.width, size.height,
                               AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (m_sws == nullptr) return "no colour conversion to H.264's 4:2:0";
    }
    if (m_info.format == RecordFormat::Gif) {
        m_palettes = std::make_unique<GifPalettes>();
        if (std::string why = m_palettes->Start(size); !why.empty()) return why;
    }

    if ((err = avio_open(&m_fmt->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return AvError(err);
    // Animations loop for ever, as people expect of a shared GIF.
    if (m_info.format == RecordFormat::Apng) av_opt_set_int(m_fmt->priv_data, "plays", 0, 0);
    if ((err = avformat_write_header(m_fmt, nullptr)) < 0) return AvError(err);
    m_headerWritten = true;
    return Written();
}

std::string FfmpegSink::Written() const {
    if (m_fmt != nullptr && m_fmt->pb != nullptr && m_fmt->pb->error < 0) return AvError(m_fmt->pb->error);
    return {};
}

// The area scaling for a GIF's palette statistics reads past an odd side into the frame's
// padding, which is kept zero so that the same frames always make the same file: a frame the
// filters still hold gets a new zeroed buffer instead of a copy of the old one.
int FfmpegSink::WritableFrame() {
    if (m_info.format != RecordFormat::Gif) return av_frame_make_writable(m_frame);
    if (av_frame_is_writable(m_frame)) return 0;
    av_frame_unref(m_frame);
    m_frame->format = AV_PIX_FMT_BGR24;
    m_frame->width = m_enc->width;
    m_frame->height = m_enc->height;
    const int err = av_frame_get_buffer(m_frame, 0);
    if (err >= 0) std::memset(m_frame->buf[0]->data, 0, m_frame->buf[0]->size);
    return err;
}

std::string FfmpegSink::Write(const cv::Mat& frame, long long startTick, int ticks) {
    int err = WritableFrame();
    if (err < 0) return AvError(err);
    if (m_info.format == RecordFormat::Mp4) {
        const uint8_t* src[1] = {frame.data};
        const int stride[1] = {static_cast<int>(frame.step[0])};
        sws_scale(m_sws, src, stride, 0, frame.rows, m_frame->data, m_frame->linesize);
    } else {
        cv::Mat target(frame.rows, frame.cols, frame.type(), m_frame->data[0],
                       static_cast<size_t>(m_frame->linesize[0]));
        if (m_input == AV_PIX_FMT_BGR24 && m_info.format == RecordFormat::Apng) {
            cv::cvtColor(frame, target, cv::COLOR_BGR2RGB);
        } else if (m_input == AV_PIX_FMT_BGRA) {
            cv::cvtColor(frame, target, cv::COLOR_BGRA2RGBA);
        } else {
            frame.copyTo(target);
        }
    }
    m_frame->pts = startTick * m_info.unitsPerTick;
    m_lastDuration = static_cast<int64_t>(ticks) * m_info.unitsPerTick;
    m_durations[m_frame->pts] = m_lastDuration;
    if (m_info.format != RecordFormat::Gif) return Encode(m_frame);
    return m_palettes->Add(m_frame, [this](AVFrame* filtered) { return Encode(filtered); });
}

std::string FfmpegSink::Encode(AVFrame* frame) {
    int err = avcodec_send_frame(m_enc, frame);
    if (err < 0) return std::string("the ") + m_info.encoder + " encoder failed: " + AvError(err);
    while ((err = avcodec_receive_packet(m_enc, m_packet)) >= 0) {
        // Each packet lasts as its frame does; the muxers turn that into the delays.
        if (const auto it = m_durations.find(m_packet->pts); it != m_durations.end()) {
            m_packet->duration = it->second;
            m_durations.erase(it);
        }
        av_packet_rescale_ts(m_packet, m_enc->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        err = av_interleaved_write_frame(m_fmt, m_packet);
        if (err < 0) return AvError(err);
        if (std::string why = Written(); !why.empty()) return why;
    }
    if (err != AVERROR(EAGAIN) && err != AVERROR_EOF) {
        return std::string("the ") + m_info.encoder + " encoder failed: " + AvError(err);
    }
    return {};
}

std::string FfmpegSink::Finish() {
    std::string why = m_info.format == RecordFormat::Gif
                          ? m_palettes->Finish([this](AVFrame* filtered) { return Encode(filtered); })
                          : std::string();
    if (why.empty()) why = Encode(nullptr);
    if (!why.empty()) return why;
    // The last frame's delay, which the muxers cannot see from a following frame.
    if (m_info.format == RecordFormat::Gif) {
        av_opt_set_int(m_fmt->priv_data, "final_delay", m_lastDuration, 0);
    } else if (m_info.format == RecordFormat::Apng) {
        av_opt_set_q(m_fmt->priv_data, "final_delay", AVRational{static_cast<int>(m_lastDuration), kTicksPerSecond}, 0);
    }
    int err = av_write_trailer(m_fmt);
    m_trailerWritten = true;
    if (err < 0) return AvError(err);
    if (why = Written(); !why.empty()) return why;
    avio_flush(m_fmt->pb);
    if (why = Written(); !why.empty()) return why;
    err = avio_closep(&m_fmt->pb);
    if (err < 0) return AvError(err);
    return {};
}

}  // namespace

std::string FfmpegMissingEncoder(RecordFormat format) {
    const FormatInfo& info = InfoFor(format);
    if (avcodec_find_encoder_by_name(info.encoder) == nullptr) {
        return std::string("this system's FFmpeg has no ") + info.encoder + " encoder";
    }
    if (format == RecordFormat::Gif &&
        (avfilter_get_by_name("palettegen") == nullptr || avfilter_get_by_name("paletteuse") == nullptr)) {
        return "this system's FFmpeg has no palettegen/paletteuse filters";
    }
    return {};
}

std::unique_ptr<FrameSink> MakeFfmpegSink(RecordFormat format) {
    av_log_set_level(AV_LOG_QUIET);  // reasons come back as messages, not library chatter
    return std::make_unique<FfmpegSink>(format);
}

}  // namespace fantaro
