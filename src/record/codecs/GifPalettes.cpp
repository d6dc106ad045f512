// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/codecs/GifPalettes.h"
#include "record/codecs/Sinks.h"

#include <new>
#include <system_error>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace fantaro {

namespace {

// Per-frame palettes: each frame gets the best 256 colours for itself, and nothing waits for
// the end of the stream, so memory stays flat however long the recording runs. The colour
// statistics come from an area-averaged copy of a large frame, at least kStatsPixels big:
// counting every colour of a full frame took most of the time (docs/performance.md).
constexpr int kStatsPixels = 32768;

// Picks the divisor for the statistics copy. It doubles while halving the current size once more
// would still leave at least kStatsPixels, and it stops at 4. For 640x480, 320*240 = 76800 passes,
// so the divisor becomes 2; 160*120 = 19200 does not, so it stays 2. For 1920x1080 it reaches the
// cap of 4. For 200x150, 100*75 = 7500, so there is no scaling.
std::string GifFilter(cv::Size size) {
    int divisor = 1;
    while (divisor < 4 && static_cast<long long>(size.width / (divisor * 2)) * (size.height / (divisor * 2)) >=
                              kStatsPixels) {
        divisor *= 2;
    }
    const std::string stats = divisor == 1 ? std::string()
                                           : "scale=iw/" + std::to_string(divisor) + ":ih/" +
                                                 std::to_string(divisor) + ":flags=area,";
    // split feeds one copy to palettegen, where stats_mode=single makes a palette from that frame
    // alone, and the other copy [b] to paletteuse together with that palette [p]. new=1 has
    // paletteuse take each new palette rather than keep the first.
    return "split[a][b];[a]" + stats + "palettegen=stats_mode=single[p];[b][p]paletteuse=new=1";
}

// Frees each frame, which also nulls the pointer, and leaves the deque empty.
void FreeAll(std::deque<AVFrame*>& frames) {
    for (AVFrame*& frame : frames) av_frame_free(&frame);
    frames.clear();
}

}  // namespace

// m_stop is set under the mutex so that Run's wait predicate sees it. Run only looks at m_stop
// between frames, so a frame being filtered finishes before the join.
GifPalettes::~GifPalettes() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    for (int i = 0; i < 2; ++i) {
        FreeAll(m_ready[i]);
        FreeAll(m_lanes[i].done);
        av_frame_free(&m_lanes[i].input);
        avfilter_graph_free(&m_lanes[i].graph);
    }
}

std::string GifPalettes::StartLane(Lane& lane, cv::Size size) {
    lane.graph = avfilter_graph_alloc();
    lane.input = av_frame_alloc();
    if (lane.graph == nullptr || lane.input == nullptr) return "out of memory";
    const std::string args = "video_size=" + std::to_string(size.width) + "x" +
                             std::to_string(size.height) +
                             ":pix_fmt=" + std::to_string(AV_PIX_FMT_BGR24) +
                             ":time_base=1/100:pixel_aspect=1/1";
    // The names "in" and "out" are the labels that the open ends below hand to the parser.
    int err = avfilter_graph_create_filter(&lane.source, avfilter_get_by_name("buffer"), "in",
                                           args.c_str(), nullptr, lane.graph);
    if (err >= 0) {
        err = avfilter_graph_create_filter(&lane.sink, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, lane.graph);
    }
    if (err < 0) return "the GIF palette filters cannot be set up: " + AvError(err);
    // In the parser's terms, outputs is the source's free output, which feeds the description's
    // input, and inputs is the sink's free input.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (outputs == nullptr || inputs == nullptr) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return "out of memory";
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = lane.source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = lane.sink;
    // Links the source through the description to the sink. Whatever the parser leaves in the two
    // lists is freed just after.
    err = avfilter_graph_parse_ptr(lane.graph, GifFilter(size).c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (err >= 0) err = avfilter_graph_config(lane.graph, nullptr);
    if (err < 0) return "the GIF palette filters (scale, palettegen, paletteuse) failed: " + AvError(err);
    return {};
}

// Stops at the first lane that fails. Anything already allocated is left for the destructor to
// free.
std::string GifPalettes::Start(cv::Size size) {
    for (Lane& lane : m_lanes) {
        if (std::string why = StartLane(lane, size); !why.empty()) return why;
    }
    return {};
}

// Null frame: the end of the stream.
std::string GifPalettes::Filter(Lane& lane, const AVFrame* frame) {
    // KEEP_REF makes the source take its own reference, so the caller's frame stays valid. Then
    // the sink is drained until it wants more input (EAGAIN) or has ended (EOF).
    int err = av_buffersrc_add_frame_flags(lane.source, const_cast<AVFrame*>(frame), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (err < 0) return "the GIF palette filters failed: " + AvError(err);
    for (;;) {
        AVFrame* out = av_frame_alloc();
        if (out == nullptr) return "out of memory";
        if ((err = av_buffersink_get_frame(lane.sink, out)) < 0) {
            av_frame_free(&out);
            break;
        }
        // push_back can throw, and out would leak without this catch.
        try {
            lane.done.push_back(out);
        } catch (const std::bad_alloc&) {
            av_frame_free(&out);
            return "out of memory";
        }
    }
    if (err != AVERROR(EAGAIN) && err != AVERROR_EOF) return "the GIF palette filters failed: " + AvError(err);
    return {};
}

void GifPalettes::Take(Lane& lane, std::deque<AVFrame*>& into) {
    while (!lane.done.empty()) {
        into.push_back(lane.done.front());
        lane.done.pop_front();
    }
}

// Touches only lane 1, and filters with the lock released so the caller can work on lane 0 at the
// same time. bad_alloc is caught because an exception escaping a thread function ends the program.
void GifPalettes::Run() {
    Lane& lane = m_lanes[1];
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_busy; });
        if (m_stop) return;
        lock.unlock();
        std::string why;
        try {
            why = Filter(lane, lane.input);
        } catch (const std::bad_alloc&) {
            why = "out of memory";
        }
        // Drops the reference that Add took with av_frame_ref, so lane.input is empty for the next
        // frame.
        av_frame_unref(lane.input);
        lock.lock();
        if (m_error.empty()) m_error = std::move(why);
        m_busy = false;
        m_idle.notify_all();
    }
}

// Takes the second lane's finished frames once it is idle (waiting for that, if asked).
std::string GifPalettes::Collect(bool wait) {
    // Without wait, returns nothing while lane 1 is busy. m_error is never cleared, so a failure
    // is reported by every later call.
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait) m_idle.wait(lock, [this] { return !m_busy; });
    if (m_busy) return {};
    if (!m_error.empty()) return m_error;
    Take(m_lanes[1], m_ready[1]);
    return {};
}

// Frame n went into lane n % 2, so the parity of m_encoded picks whose turn it is. An empty turn
// stops the loop even when the other lane has frames. With frame 0 encoded and frame 2 in
// m_ready[0], frame 2 waits until frame 1 arrives in m_ready[1].
std::string GifPalettes::EncodeReady(const Encode& encode) {
    for (;;) {
        std::deque<AVFrame*>& ready = m_ready[m_encoded % 2];
        if (ready.empty()) return {};
        AVFrame* frame = ready.front();
        ready.pop_front();
        std::string why = encode(frame);
        // The frame is freed whether or not encoding failed. On failure m_encoded does not
        // advance.
        av_frame_free(&frame);
        if (!why.empty()) return why;
        ++m_encoded;
    }
}

std::string GifPalettes::Add(const AVFrame* frame, const Encode& encode) {
    const int index = static_cast<int>(m_added % 2);
    // Waits only before reusing lane 1, since lane.input holds at most one frame.
    if (std::string why = Collect(index == 1); !why.empty()) return why;
    if (index == 0) {
        if (std::string why = Filter(m_lanes[0], frame); !why.empty()) return why;
        Take(m_lanes[0], m_ready[0]);
    } else {
        Lane& lane = m_lanes[1];
        const int err = av_frame_ref(lane.input, frame);
        if (err < 0) return "the GIF palette filters failed: " + AvError(err);
        // The thread starts on the first odd frame. If it cannot be created, every later odd frame
        // is filtered inline.
        if (!m_thread.joinable() && !m_inline) {
            // Started here, not in Start, so that it inherits the priority of the thread that
            // encodes (nice 19 behind the window).
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                m_inline = true;
            }
        }
        if (m_inline) {
            std::string why = Filter(lane, lane.input);
            av_frame_unref(lane.input);
            if (!why.empty()) return why;
            Take(lane, m_ready[1]);
        } else {
            {
                // m_busy is set under the mutex before the notify so that Run's predicate sees it.
                // From here on, lane 1 belongs to the thread.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_busy = true;
            }
            m_wake.notify_all();
        }
    }
    // Counted only once accepted, so a failure leaves the lane parity unchanged.
    ++m_added;
    return EncodeReady(encode);
}

std::string GifPalettes::Finish(const Encode& encode) {
    // Once lane 1 is idle, the caller may flush it too. A null frame drains what each graph still
    // holds.
    if (std::string why = Collect(true); !why.empty()) return why;
    for (int i = 0; i < 2; ++i) {
        if (std::string why = Filter(m_lanes[i], nullptr); !why.empty()) return why;
        Take(m_lanes[i], m_ready[i]);
    }
    return EncodeReady(encode);
}

}  // namespace fantaro
