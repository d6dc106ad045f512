// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "record/RecordQueue.h"

namespace fantaro {

// A recording of the canvas in logical time, as the window and the renderer make it: the
// picture when it starts, then one frame at every tick at which the canvas's change count
// moved (and, for the renderer, after every stroke and filter), lasting the ticks since the
// frame before. Paused ticks count too, but at most kMaxPausedTicks of them per frame, so a
// long pause does not become a long still. A lone frame lasts its pass interval's ticks
// (IntervalTicks), the last one as long as the one before it.
class RecordSession {
public:
    static constexpr int kMaxPausedTicks = 100;  // 2 s

    struct TickResult {
        bool ok = true;       // false: the recording failed, see Error
        bool waited = false;  // the encoder was behind and this tick waited for it
    };

    // Opens the file and queues the first frame. Null with error set (and failure, if given)
    // on failure. buffers as for RecordQueue: 0 encodes on the caller's thread.
    [[nodiscard]] static std::unique_ptr<RecordSession> Start(const std::string& path, const RecordOptions& options,
                                                              const cv::Mat& picture, unsigned long long changes,
                                                              std::string& error,
                                                              int buffers = RecordQueue::kDefaultBuffers,
                                                              Failure* failure = nullptr);
    // Start in two halves, for the renderer, which checks the file before the work: the file
    // only, then (Begin) the first frame.
    [[nodiscard]] static std::unique_ptr<RecordSession> Open(const std::string& path, const RecordOptions& options,
                                                             std::string& error, int buffers,
                                                             Failure* failure = nullptr);
    [[nodiscard]] TickResult Begin(const cv::Mat& picture, unsigned long long changes);

    // One tick of the canvas, after its pass if it ran one. With a pass still running over the
    // picture (busy), the tick only counts: the change is taken when the pass shows (Shown).
    [[nodiscard]] TickResult Tick(const cv::Mat& picture, unsigned long long changes, bool paused, bool busy = false);
    // A change that showed between ticks (a pass the canvas ran on its worker): recorded as at
    // the tick before, which asked for it; no tick is counted. When the frame before took that
    // tick already, this one borrows one from the next.
    [[nodiscard]] TickResult Shown(const cv::Mat& picture, unsigned long long changes);
    // A frame now, whether or not the count moved: the renderer's frame after a stroke or filter.
    [[nodiscard]] TickResult Frame(const cv::Mat& picture, unsigned long long changes);
    // Finishes the file; a lone frame lasts the ticks of the pass interval. Empty on success.
    // Seen: the last frame lasts the ticks counted since it (if any), as it was seen in a
    // window, rather than as long as the one before it.
    [[nodiscard]] std::string Finish(int intervalMs, bool seen = false);
    // The same without waiting for the encoder: the file is finished behind the caller, who
    // polls Done and Progress, and may Cancel (nothing is left). No Tick or Frame after it.
    void FinishInBackground(int intervalMs, bool seen = false);
    [[nodiscard]] std::string Wait() { return m_queue->Wait(); }
    void Cancel() { m_queue->Cancel(); }
    [[nodiscard]] bool Done() const { return m_queue->Done(); }
    [[nodiscard]] double Progress() const { return m_queue->Progress(); }

    // As for RecordQueue: frames copied where the picture next changes.
    void DeferCopies(bool defer) { m_queue->DeferCopies(defer); }
    void CompleteCopies() { m_queue->CompleteCopies(); }

    [[nodiscard]] std::string Error() const { return m_queue->Error(); }
    [[nodiscard]] Failure Failed() const { return m_queue->Failed(); }
    [[nodiscard]] int Frames() const { return m_queue->Frames(); }
    // Ticks recorded so far, the current frame's own not counted.
    [[nodiscard]] long long Ticks() const { return m_queue->Ticks(); }
    [[nodiscard]] const std::string& Path() const { return m_queue->Path(); }

private:
    RecordSession() = default;

    std::unique_ptr<RecordQueue> m_queue;
    unsigned long long m_seen = 0;
    int m_running = 0;  // ticks since the last frame while drifting
    int m_paused = 0;   // and while paused, capped
    // Ticks lent to frames that showed without one of their own (a pass that had waited behind
    // another shows right after it): paid back from the frames after, so that the recording
    // stays as long as the ticks that passed.
    int m_lent = 0;
};

}  // namespace fantaro
