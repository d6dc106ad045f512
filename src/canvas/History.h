// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "canvas/CanvasEvent.h"
#include "canvas/CanvasParams.h"

namespace fantaro {

class CFantaroView;
class HistoryReplay;
class HistoryWriter;
class ByteSource;
class History;
std::string ReadHistory(ByteSource& source, History& history, bool tornTailOk);

inline constexpr const char* kHistoryBytesVariable = "FANTARO_HISTORY_BYTES";

// The memory a history may take: FANTARO_HISTORY_BYTES when it holds a whole number (0: no
// history), else the smaller of 1 GiB and a quarter of physical memory. An unusable value is
// named in *problem (when given) and the default is used.
[[nodiscard]] std::size_t HistoryBudget(std::string* problem = nullptr);

// Where checkpoints go. Costs are in pixel-steps (a pass over one pixel is one): the replay
// from a checkpoint costs at most denseCost within the last recentMs of drift, and at most
// sparseCost before that once older checkpoints are thinned.
struct HistoryConfig {
    std::size_t budgetBytes = 0;
    double denseCost = 150e6;
    double sparseCost = 900e6;
    long long recentMs = 120'000;
    int previewSide = 640;  // longest side of a checkpoint's preview
    bool worker = true;     // compress checkpoints on a thread of their own, else at once
};
[[nodiscard]] HistoryConfig DefaultHistoryConfig();

// One kept moment, rebuilt: what the canvas had right after the change that made it.
struct HistoryMoment {
    long long change = 0;   // 0 is the picture as loaded
    long long driftMs = 0;  // the passes' intervals added up, for m:ss
    cv::Mat picture;
    std::uint32_t random = 1;
    CanvasParams params;
    int elapsed = 0;  // milliseconds of drift since the last pass
    cv::Scalar penColor{0, 0, 0, 0};
    bool drawing = false;  // inside a stroke (between its press and release)
};

// The canvas's past as checkpoints plus the events between them: any kept moment rebuilds
// bit-exactly by replaying from the nearest checkpoint before it through the canvas's own
// event code (RunCanvasEvent). Change numbers count as the canvas's ChangeCount does, from the
// load: every pass, stroke segment, filter, contrast change and revert is one change; a
// stroke's press and release are kept but change nothing.
//
// Threads: one thread (the window's) uses a History; only checkpoint compression runs on its
// own worker, which nothing waits for (a rebuild takes a checkpoint still uncompressed as it is).
class History {
public:
    explicit History(HistoryConfig config = DefaultHistoryConfig());
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Observes a canvas through its onEvent (whatever was there before is still called first).
    // The canvas must outlive the attachment; Detach puts the old onEvent back.
    void Attach(CFantaroView& view);
    void Detach();

    // Feeding it directly: a picture just loaded (after the Load event), then every told event
    // with the canvas as it left it. Load restarts, Clear empties.
    struct Canvas {
        const cv::Mat& picture;
        std::uint32_t random;
        const CanvasParams& params;
        int elapsed;
        cv::Scalar penColor;
    };
    void Record(const CanvasEvent& event, const Canvas& now);
    // The live parameters and elapsed count after the last event (sliders moved, ticks that
    // made no pass), which the file keeps as the state to continue from.
    void SetTail(const CanvasParams& params, int elapsed);
    void Clear();

    [[nodiscard]] bool Empty() const { return m_checkpoints.empty(); }
    [[nodiscard]] bool Enabled() const { return m_config.budgetBytes > 0; }
    [[nodiscard]] long long FirstChange() const;
    [[nodiscard]] long long LastChange() const;
    [[nodiscard]] long long DriftMs(long long change) const;
    // The change kept at or before a drift time, for a timeline.
    [[nodiscard]] long long ChangeAt(long long driftMs) const;

    // The moment exactly; false when the change is not kept. The last moment carries the tail
    // (SetTail) as its parameters and elapsed count.
    [[nodiscard]] bool Rebuild(long long change, HistoryMoment& out) const;
    // Quickly, for scrubbing: the nearest checkpoint at or before the change, at most
    // previewSide pixels on its longest side. Empty when the change is not kept.
    [[nodiscard]] cv::Mat Preview(long long change) const;
    // A span cut out to be replayed apart from this history (on another thread), a change at
    // a time; empty (Valid false) when either end is not kept or to comes before from.
    [[nodiscard]] HistoryReplay Extract(long long from, long long to) const;
    // Forgets everything after the change (continuing from the past).
    void Truncate(long long change);

    // Memory in use (checkpoints as stored now, previews and records), and checkpoints kept.
    [[nodiscard]] std::size_t Bytes() const;
    [[nodiscard]] std::size_t CheckpointCount() const { return m_checkpoints.size(); }
    // Checkpoints then take the canvas's picture as it is and copy it only when the canvas next
    // changes it (CFantaroView::beforeChange, which must call CompleteCopies): at the pass's start
    // on the worker, not on the window's thread. Attach sets it up.
    void DeferCopies(bool defer) { m_deferCopies = defer; }
    // Copies what was deferred; any thread, before the canvas's picture changes.
    void CompleteCopies() const;
    // Blocks until every checkpoint is compressed (files, tests, benchmarks).
    void Flush() const;

    // The file: written whole through ReplaceFile (empty string on success, else the reason),
    // read whole (the reason, empty on success, and this history replaced).
    [[nodiscard]] std::string Save(const std::string& path) const;
    // With tornTailOk (a journal), the first torn or damaged record ends the reading cleanly.
    [[nodiscard]] std::string Load(const std::string& path, bool tornTailOk = false);
    // For an incremental writer (a journal): appends the records not yet written through this
    // cursor (a fresh one after the writer's header), packing checkpoints not packed yet, then
    // a tail. A checkpoint thinned away after it was written stays in the file, harmless; after
    // a drop of the oldest moments, a truncation or a new load (Generation() changes) start a
    // new file with a fresh cursor.
    struct Cursor {
        std::size_t steps = 0;            // steps written, counted since the load
        long long checkpointChange = -1;  // the last checkpoint written
    };
    [[nodiscard]] std::string AppendTo(HistoryWriter& writer, Cursor& cursor) const;
    // The same in two halves, for a journal that must not hold up the history's thread: Gather
    // takes what AppendTo would write, up to the first checkpoint the worker has not packed yet
    // (steps copied, checkpoints shared, nothing packed or copied whole) and moves the cursor;
    // WriteGathered writes it on any thread.
    struct Gathered;
    [[nodiscard]] std::shared_ptr<const Gathered> Gather(Cursor& cursor) const;
    [[nodiscard]] static std::string WriteGathered(const Gathered& gathered, HistoryWriter& writer);
    [[nodiscard]] unsigned long long Generation() const { return m_generation; }

    struct Step;
    struct Checkpoint;

private:
    friend std::string ReadHistory(ByteSource& source, History& history, bool tornTailOk);
    void Start(const cv::Mat& picture, const Canvas& now);
    void AddCheckpoint(const cv::Mat& picture, const Canvas& now, bool pinned);
    void Enforce();
    [[nodiscard]] bool ThinOne();
    void DropOldest();
    [[nodiscard]] std::size_t MomentStep(long long change) const;
    [[nodiscard]] std::size_t CheckpointBefore(long long change) const;
    void Compress(const std::shared_ptr<Checkpoint>& checkpoint) const;
    void Queue(const std::shared_ptr<Checkpoint>& checkpoint) const;
    void WorkerLoop();

    HistoryConfig m_config;
    std::vector<Step> m_steps;               // from the first checkpoint on
    std::vector<std::size_t> m_momentSteps;  // steps run by each kept moment, from FirstChange
    std::vector<std::shared_ptr<Checkpoint>> m_checkpoints;
    long long m_firstChange = 0;
    std::size_t m_stepBase = 0;  // steps dropped with the oldest moments
    double m_costSince = 0;  // replay cost since the last checkpoint
    long long m_driftMs = 0;
    bool m_drawing = false;
    CanvasParams m_tailParams;
    int m_tailElapsed = 0;
    unsigned long long m_generation = 0;

    CFantaroView* m_view = nullptr;
    std::function<void(const CanvasEvent&)> m_previousOnEvent;

    mutable std::mutex m_queueMutex;
    mutable std::condition_variable m_queueWake;
    mutable std::condition_variable m_queueDone;
    mutable std::deque<std::shared_ptr<Checkpoint>> m_queue;
    bool m_deferCopies = false;
    mutable std::mutex m_pendingMutex;
    mutable std::vector<std::shared_ptr<Checkpoint>> m_pending;
    mutable int m_working = 0;
    mutable cv::Mat m_spare;  // a packed checkpoint's buffer, for the next one's copy
    bool m_stop = false;
    std::thread m_worker;
};

// The moments of a span one after the other: each step costs only its own events, where a
// rebuild of every moment would replay from a checkpoint each time.
class HistoryReplay {
public:
    HistoryReplay();
    ~HistoryReplay();
    HistoryReplay(HistoryReplay&&) noexcept;
    HistoryReplay& operator=(HistoryReplay&&) noexcept;

    [[nodiscard]] bool Valid() const;
    // The moment reached: its change and picture (first the span's start).
    [[nodiscard]] long long Change() const;
    [[nodiscard]] const cv::Mat& Picture() const;
    [[nodiscard]] long long Last() const;
    // The pass interval at the span's end, for a lone frame's length.
    [[nodiscard]] int EndInterval() const;
    // On to the next change; false when the span is done.
    bool Advance();

private:
    friend class History;
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace fantaro
