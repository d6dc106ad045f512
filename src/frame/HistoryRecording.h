// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "canvas/History.h"
#include "record/RecordQueue.h"

namespace fantaro {

// One call the live recording would have had from the window: a tick (with the canvas paused,
// or a pass still running on the canvas's worker), or a pass shown between ticks. Tagged with
// the history's last change when it was made.
struct TickCall {
    long long change = 0;
    bool shown = false;
    bool paused = false;
    bool busy = false;
    int dropped = 0;  // like ticks after it, in the log only as this count
};

// The calls beside the history, trimmed as it is, so that any kept span can be recorded again
// exactly as a live recording over it was.
class TickLog {
public:
    // A new start at the change kept now (a load, an opened history): no calls before it.
    void Reset(long long change);
    // A paused tick like the kMaxPausedTicks before it is only counted: a recording counts no
    // more of them per frame, so a long pause costs no memory.
    void Add(const TickCall& call);
    // The history dropped its moments before first.
    void DropBefore(long long first);
    // The history goes on from change, forgetting what followed it.
    void DropAfter(long long change);

    // The calls up to the last one at or before change to, the last maxTicks ticks of them
    // (negative: all): the moment a recording of them starts from, and copies of the calls.
    struct Span {
        long long from = 0;
        std::vector<TickCall> calls;
    };
    [[nodiscard]] Span SpanTo(long long to, long long maxTicks) const;
    [[nodiscard]] std::size_t Size() const { return m_calls.size(); }

private:
    std::deque<TickCall> m_calls;
    long long m_base = 0;  // the change kept right before the first call
    int m_repeats = 0;     // the last call's like right before it
};

// A span of the history written as a recording on a thread of its own: the history's moments
// replayed one change at a time, handed to a RecordSession as the live calls were. Cancelled or
// failed, it leaves no file.
class HistoryRecording {
public:
    HistoryRecording(HistoryReplay replay, std::vector<TickCall> calls, std::string path, RecordOptions options);
    ~HistoryRecording();  // cancels what still runs
    HistoryRecording(const HistoryRecording&) = delete;
    HistoryRecording& operator=(const HistoryRecording&) = delete;

    // False once it is too late: the file is being finished and named.
    bool Cancel();
    [[nodiscard]] bool Done() const { return m_done.load(); }
    [[nodiscard]] int Progress() const { return m_progress.load(); }
    [[nodiscard]] int Total() const { return static_cast<int>(m_calls.size()); }
    [[nodiscard]] const std::string& Path() const { return m_path; }

    // Once Done (the thread has ended): empty on success.
    [[nodiscard]] bool Cancelled() const { return m_cancelled; }
    [[nodiscard]] const std::string& Error() const { return m_error; }
    [[nodiscard]] int Frames() const { return m_frames; }
    [[nodiscard]] long long Ticks() const { return m_ticks; }

private:
    void Run();

    HistoryReplay m_replay;
    std::vector<TickCall> m_calls;
    std::string m_path;
    RecordOptions m_options;
    std::mutex m_mutex;
    bool m_cancelled = false;
    bool m_finishing = false;
    std::atomic<int> m_progress{0};
    std::atomic<bool> m_done{false};
    std::string m_error;
    int m_frames = 0;
    long long m_ticks = 0;
    std::thread m_thread;
};

}  // namespace fantaro
