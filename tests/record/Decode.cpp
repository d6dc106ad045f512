// SPDX-License-Identifier: GPL-3.0-or-later
#include "Decode.h"

#include <fstream>
#include <iterator>

#include <webp/demux.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace fantaro::test {

namespace {

// Owns the FFmpeg objects for one decode. Its destructor frees them on every return path of
// DecodeWithFfmpeg, so the early error returns need no cleanup of their own.
struct Reader {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Reader() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
};

// Converts one decoded frame, at its own size with point sampling, into a whole BGRA picture and
// appends it. It also records the frame's start in milliseconds. lastDuration is overwritten on
// each call, so after decoding it holds the last frame's packet duration.
void Take(Animation& anim, AVFrame* frame, AVRational tb, std::vector<long long>& starts,
          long long& lastDuration) {
    cv::Mat bgra(frame->height, frame->width, CV_8UC4);
    SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    uint8_t* dst[1] = {bgra.data};
    const int stride[1] = {static_cast<int>(bgra.step[0])};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
    sws_freeContext(sws);
    anim.frames.push_back(bgra);
    // Stream ticks become milliseconds; with a time base of 1/90000, a timestamp of 27000 gives
    // 300.
    starts.push_back(av_rescale_q(frame->best_effort_timestamp, tb, AVRational{1, 1000}));
    lastDuration = av_rescale_q(frame->pkt_duration, tb, AVRational{1, 1000});
}

}  // namespace

Animation DecodeWithFfmpeg(const std::string& path) {
    Animation anim;
    Reader r;
    if (avformat_open_input(&r.fmt, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(r.fmt, nullptr) < 0) {
        anim.error = "cannot open";
        return anim;
    }
    const int index = av_find_best_stream(r.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        anim.error = "no video";
        return anim;
    }
    AVStream* stream = r.fmt->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    r.dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(r.dec, stream->codecpar);
    r.dec->pkt_timebase = stream->time_base;
    if (avcodec_open2(r.dec, codec, nullptr) < 0) {
        anim.error = "no decoder";
        return anim;
    }
    std::vector<long long> starts;
    long long lastDuration = 0;
    // Collects every frame the decoder has ready. It runs after each packet because one packet can
    // yield no frame or several.
    auto drain = [&] {
        while (avcodec_receive_frame(r.dec, r.frame) >= 0) {
            Take(anim, r.frame, stream->time_base, starts, lastDuration);
            av_frame_unref(r.frame);
        }
    };
    while (av_read_frame(r.fmt, r.packet) >= 0) {
        // Packets of other streams are not decoded but are still unreferenced below.
        if (r.packet->stream_index == index) avcodec_send_packet(r.dec, r.packet);
        av_packet_unref(r.packet);
        drain();
    }
    // An empty packet marks the end of input so the decoder hands over the frames it held back;
    // the drain after it collects them.
    avcodec_send_packet(r.dec, nullptr);
    drain();
    // MP4 times its samples in decoding order; the last frame shown ends where the stream does.
    if (std::string(r.fmt->iformat->name).find("mp4") != std::string::npos && !starts.empty() &&
        stream->duration > 0) {
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        // The stream's end minus the last start: a start of 0, a duration of 420 ms and a last
        // start of 360 give 60.
        lastDuration = av_rescale_q(start + stream->duration, stream->time_base, AVRational{1, 1000}) - starts.back();
    }
    // Each frame lasts until the next one starts and the last lasts lastDuration. For example,
    // starts 0, 300 and 360 with lastDuration 60 give 300, 60, 60.
    for (size_t i = 0; i < starts.size(); ++i) {
        anim.durationsMs.push_back(static_cast<int>(i + 1 < starts.size() ? starts[i + 1] - starts[i] : lastDuration));
    }
    return anim;
}

Animation DecodeWebp(const std::string& path) {
    Animation anim;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // data points into bytes, which must outlive the decoder.
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // BGRA, as the FFmpeg path produces, so both decoders compare alike.
    options.color_mode = MODE_BGRA;
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
    if (dec == nullptr) {
        anim.error = "not a WebP animation";
        return anim;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(dec, &info);
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        uint8_t* pixels = nullptr;
        // Timestamps mark where frames end, so each duration is the gap to the previous end; ends
        // 300, 360 and 420 give 300, 60, 60.
        int timestamp = 0;  // the end of the frame
        if (!WebPAnimDecoderGetNext(dec, &pixels, &timestamp)) {
            anim.error = "broken frame";
            // Stops with the frames decoded so far kept beside the error.
            break;
        }
        // The decoder owns pixels and reuses them on the next call, so the wrapping Mat is cloned.
        anim.frames.push_back(cv::Mat(static_cast<int>(info.canvas_height), static_cast<int>(info.canvas_width),
                                      CV_8UC4, pixels).clone());
        anim.durationsMs.push_back(timestamp - previous);
        previous = timestamp;
    }
    WebPAnimDecoderDelete(dec);
    return anim;
}

Animation Decode(const std::string& path) {
    // The check is case-sensitive and needs something before the suffix, so ".webp" alone or
    // "a.WEBP" goes to FFmpeg.
    const bool webp = path.size() > 5 && path.compare(path.size() - 5, 5, ".webp") == 0;
    return webp ? DecodeWebp(path) : DecodeWithFfmpeg(path);
}

}  // namespace fantaro::test
