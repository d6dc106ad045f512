// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "record/RecordQueue.h"

namespace fantaro {

// A recording of the canvas as the window makes it, in logical time: the picture when it
// starts, then one frame at every tick at which the canvas's change count moved, lasting the
// ticks since the frame before. Paused ticks count too, but at most kMaxPausedTicks of them
// per frame, so a long pause does not become a long still. No Qt: the frame drives it.
class RecordSession {
public:
    static constexpr int kMaxPausedTicks = 100;  // 2 s

    struct TickResult {
        bool ok = true;       // false: the recording failed, see Error
        bool waited = false;  // the encoder was behind and this tick waited for it
    };

    // Opens the file and queues the first frame. Null with error set on failure.
    [[nodiscard]] static std::unique_ptr<RecordSession> Start(const std::string& path, const RecordOptions& options,
                                                              const cv::Mat& picture, unsigned long long changes,
                                                              std::string& error);

    // One tick of the canvas, after its pass if it ran one. With a pass still running over the
    // picture (busy), the tick only counts: the change is taken when the pass shows (Shown).
    [[nodiscard]] TickResult Tick(const cv::Mat& picture, unsigned long long changes, bool paused, bool busy = false);
    // A change that showed between ticks (a pass the canvas ran on its worker): recorded as at
    // the tick before, which asked for it; no tick is counted.
    [[nodiscard]] TickResult Shown(const cv::Mat& picture, unsigned long long changes);
    // Finishes the file; aloneTicks is the only frame's duration. Empty on success.
    [[nodiscard]] std::string Finish(int aloneTicks);

    [[nodiscard]] std::string Error() const { return m_queue->Error(); }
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
};

}  // namespace fantaro
