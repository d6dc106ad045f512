// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace fantaro {

// Gives each frame of a GIF its own palette and maps the frame to it (palettegen, paletteuse),
// most of a GIF's time. A frame's palette and dithering depend on that frame alone, so two filter
// graphs take alternate frames, the second on a thread of its own; the frames come back in the
// order they went in. At most one frame waits in each graph.
class GifPalettes {
public:
    // Takes a filtered frame (PAL8, its pts kept); a non-empty reason stops the recording.
    using Encode = std::function<std::string(AVFrame*)>;

    GifPalettes() = default;
    ~GifPalettes();  // waits for the frame in hand, if any
    GifPalettes(const GifPalettes&) = delete;
    GifPalettes& operator=(const GifPalettes&) = delete;

    // Sets up both graphs for BGR24 frames of this size.
    [[nodiscard]] std::string Start(cv::Size size);
    // Filters frame (a reference to it is kept while needed) and hands every frame finished so
    // far, in order, to encode. A failure on the second thread comes back here or at Finish.
    [[nodiscard]] std::string Add(const AVFrame* frame, const Encode& encode);
    // Flushes both graphs and hands the rest to encode.
    [[nodiscard]] std::string Finish(const Encode& encode);

private:
    struct Lane {
        AVFilterGraph* graph = nullptr;
        AVFilterContext* source = nullptr;
        AVFilterContext* sink = nullptr;
        AVFrame* input = nullptr;   // the second lane's frame in hand
        std::deque<AVFrame*> done;  // filtered, not yet taken
    };

    static std::string StartLane(Lane& lane, cv::Size size);
    static std::string Filter(Lane& lane, const AVFrame* frame);
    static void Take(Lane& lane, std::deque<AVFrame*>& into);
    void Run();
    std::string Collect(bool wait);
    std::string EncodeReady(const Encode& encode);

    Lane m_lanes[2];
    std::deque<AVFrame*> m_ready[2];  // each lane's finished frames, on the caller's side
    long long m_added = 0;
    long long m_encoded = 0;
    bool m_inline = false;  // no second thread could be started: the caller filters both lanes

    // The second lane belongs to its thread while m_busy, to the caller otherwise.
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_busy = false;
    bool m_stop = false;
    std::string m_error;  // the second lane's first failure
};

}  // namespace fantaro
