// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/History.h"
#include "platform/ThreadPriority.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <opencv2/imgproc.hpp>
#include <zstd.h>

#include "canvas/CanvasStep.h"
#include "canvas/FantaroView.h"
#include "canvas/HistoryItems.h"

namespace fantaro {

namespace {

// The budget is never more than 1 GiB unless the environment variable overrides it.
constexpr std::size_t kDefaultCap = std::size_t{1} << 30;

}  // namespace

std::size_t HistoryBudget(std::string* problem) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    std::size_t budget = kDefaultCap;
    if (pages > 0 && pageSize > 0) {
        // The page count is divided before the multiply: 4,000,000 pages of 4096 bytes give
        // 1,000,000 × 4096 ≈ 4.1 GB, so the 1 GiB cap stands.
        budget = std::min(budget, static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize));
    }
    // When the variable is set and valid, its value replaces the computed budget outright, with no
    // cap applied.
    const char* text = std::getenv(kHistoryBytesVariable);
    if (text == nullptr) return budget;
    unsigned long long value = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    // The whole text must parse as an unsigned number without overflow: "", "1G", "-5" and " 5"
    // all fall through to the default.
    if (ptr == end && ec == std::errc() && *text != '\0') return static_cast<std::size_t>(value);
    if (problem != nullptr) {
        *problem = std::string(kHistoryBytesVariable) + "=\"" + text +
                   "\" is not a whole number of bytes; the default " + std::to_string(budget) + " is used";
    }
    return budget;
}

HistoryConfig DefaultHistoryConfig() {
    HistoryConfig config;
    config.budgetBytes = HistoryBudget();
    return config;
}

History::History(HistoryConfig config) : m_config(config) {
    // Without a worker, Queue compresses each checkpoint on the caller's thread.
    if (m_config.worker) m_worker = std::thread([this] { WorkerLoop(); });
}

History::~History() {
    // Detaching first puts the view's previous onEvent back, so the view stops calling into a
    // history that is being destroyed.
    Detach();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stop = true;
        // Queued checkpoints are dropped uncompressed, and the worker returns as soon as it sees
        // m_stop.
        m_queue.clear();
    }
    m_queueWake.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

void History::Attach(CFantaroView& view) {
    Detach();
    m_view = &view;
    // The handler that was there before keeps being called first, and Detach restores it.
    m_previousOnEvent = view.onEvent;
    view.onEvent = [this, &view, previous = m_previousOnEvent](const CanvasEvent& event) {
        if (previous) previous(event);
        // A view with no picture is recorded with an empty Mat. A Load of nothing then reaches
        // Start, which clears and records nothing.
        static const cv::Mat kNone;
        const bool hasPicture = view.HasImage();
        Record(event, Canvas{hasPicture ? view.Picture() : kNone, view.Random().State(), view.Params(),
                             view.Elapsed(), view.m_penColor});
    };
}

void History::Detach() {
    if (m_view == nullptr) return;
    m_view->onEvent = m_previousOnEvent;
    m_view = nullptr;
    m_previousOnEvent = nullptr;
}

void History::Clear() {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
        // The spare buffer is released too, so its memory goes with the history.
        m_spare.release();
    }
    m_steps.clear();
    m_momentSteps.clear();
    m_checkpoints.clear();
    m_firstChange = 0;
    m_stepBase = 0;
    m_costSince = 0;
    m_driftMs = 0;
    m_drawing = false;
    // Every clear, oldest-drop or truncate bumps m_generation, because change numbers and steps
    // then no longer mean what they did.
    ++m_generation;
}

void History::Start(const cv::Mat& picture, const Canvas& now) {
    Clear();
    if (!Enabled() || picture.empty()) return;
    m_tailParams = now.params;
    m_tailElapsed = now.elapsed;
    // m_momentSteps[c - m_firstChange] is the number of steps after which change c holds. Change 0
    // holds before any step.
    m_momentSteps.push_back(0);
    AddCheckpoint(picture, now, true);
}

void History::Record(const CanvasEvent& event, const Canvas& now) {
    using Kind = CanvasEvent::Kind;
    // A Load restarts the history with the loaded picture as its first change.
    if (event.kind == Kind::Load) {
        Start(now.picture, now);
        return;
    }
    if (event.kind == Kind::Clear) {
        Clear();
        return;
    }
    // Showing a kept moment again is no change of its own: whoever shows it truncates what
    // follows once the canvas goes on from there.
    if (Empty() || event.kind == Kind::Restore) return;
    Step step = StepOf(event);
    if (event.kind == Kind::StrokePress) m_drawing = true;
    if (event.kind == Kind::StrokeRelease) m_drawing = false;
    // A pass always starts the elapsed count again, though the canvas resets it after telling.
    const int elapsed = event.kind == Kind::Pass ? 0 : now.elapsed;
    // m_driftMs adds one interval per pass: three passes at 500 ms give 1500.
    if (event.kind == Kind::Pass) m_driftMs += now.params.interval;
    step.params = now.params;
    step.elapsed = elapsed;
    step.driftMs = m_driftMs;
    step.drawing = m_drawing;
    m_steps.push_back(step);
    m_tailParams = now.params;
    m_tailElapsed = elapsed;
    // Cost grows with the step kind and the picture's pixel count. Once it reaches denseCost a
    // checkpoint is taken, which bounds how much Rebuild must replay.
    m_costSince += StepCostOf(event.kind, static_cast<double>(now.picture.total()));
    // Presses and releases are kept as steps but make no change number of their own.
    if (!event.ChangesPicture()) return;
    // The new change holds after the step just pushed, so its entry is the new step count.
    m_momentSteps.push_back(m_steps.size());
    // A revert's picture comes from outside: only a checkpoint can bring it back.
    if (event.kind == Kind::Revert || m_costSince >= m_config.denseCost) {
        AddCheckpoint(now.picture, now, event.kind == Kind::Revert);
    }
    Enforce();
}

void History::SetTail(const CanvasParams& params, int elapsed) {
    m_tailParams = params;
    m_tailElapsed = elapsed;
}

void History::AddCheckpoint(const cv::Mat& picture, const Canvas& now, bool pinned) {
    auto checkpoint = std::make_shared<Checkpoint>();
    // The checkpoint stores the moment of the change just recorded. At Start, m_momentSteps has
    // one entry, so this is the first change.
    checkpoint->change = LastChange();
    checkpoint->step = m_steps.size();
    checkpoint->driftMs = m_driftMs;
    checkpoint->random = now.random;
    checkpoint->params = now.params;
    // The last step's elapsed is used because a pass records 0 there, while the canvas's count may
    // not have been reset yet.
    checkpoint->elapsed = m_steps.empty() ? now.elapsed : m_steps.back().elapsed;
    checkpoint->penColor = now.penColor;
    checkpoint->drawing = m_drawing;
    checkpoint->pinned = pinned;
    // The cost of the steps since the previous checkpoint is kept so ThinOne can judge merging two
    // spans.
    checkpoint->costBefore = m_costSince;
    checkpoint->rows = picture.rows;
    checkpoint->cols = picture.cols;
    checkpoint->channels = picture.channels();
    m_costSince = 0;
    m_checkpoints.push_back(checkpoint);
    // Assigning a cv::Mat copies no pixels, so pending shares the canvas's buffer until
    // CompleteCopies copies it.
    if (m_deferCopies) {
        {
            std::lock_guard<std::mutex> lock(checkpoint->mutex);
            checkpoint->pending = picture;
        }
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.push_back(checkpoint);
        return;
    }
    // The canvas goes on changing its own in place. A buffer the worker is done with takes the
    // copy several times faster than fresh memory, whose pages fault in on the caller's thread.
    cv::Mat copy;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Taking the spare buffer lets copyTo reuse it when size and type match; otherwise copyTo
        // allocates afresh.
        copy = std::move(m_spare);
    }
    picture.copyTo(copy);
    checkpoint->raw = std::move(copy);
    Queue(checkpoint);
}

void History::CompleteCopies() const {
    std::vector<std::shared_ptr<Checkpoint>> pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        pending.swap(m_pending);
    }
    for (const auto& checkpoint : pending) {
        {
            std::lock_guard<std::mutex> lock(checkpoint->mutex);
            // A checkpoint whose pending picture is already empty has nothing to copy and is not
            // queued again.
            if (checkpoint->pending.empty()) continue;
            cv::Mat copy;
            {
                std::lock_guard<std::mutex> spare(m_queueMutex);
                copy = std::move(m_spare);
            }
            checkpoint->pending.copyTo(copy);
            checkpoint->raw = std::move(copy);
            checkpoint->pending.release();
        }
        // Queue runs outside the checkpoint's lock: without a worker it calls Compress, which
        // takes that same lock.
        Queue(checkpoint);
    }
}

void History::Queue(const std::shared_ptr<Checkpoint>& checkpoint) const {
    if (!m_config.worker) {
        Compress(checkpoint);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(checkpoint);
    }
    m_queueWake.notify_one();
}

void History::Compress(const std::shared_ptr<Checkpoint>& checkpoint) const {
    cv::Mat raw;
    {
        std::lock_guard<std::mutex> lock(checkpoint->mutex);
        if (checkpoint->raw.empty()) return;
        raw = checkpoint->raw;  // never changed once made, so read without the lock
    }
    // Packing and the preview are made without the lock held, so Rebuild and Preview are not held
    // up meanwhile.
    std::vector<unsigned char> packed = PackPicture(raw);
    cv::Mat preview = MakePreview(raw, m_config.previewSide);
    {
        std::lock_guard<std::mutex> lock(checkpoint->mutex);
        checkpoint->packed = std::move(packed);
        checkpoint->preview = std::move(preview);
        checkpoint->raw.release();
    }
    // Only raw holds the buffer now (a rebuild or a preview takes copies): the next checkpoint's.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // The buffer just freed becomes the spare for the next checkpoint's copy.
    m_spare = std::move(raw);
}

void History::WorkerLoop() {
    LowerThisThreadPriority();
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (true) {
        m_queueWake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) return;
        std::shared_ptr<Checkpoint> next = std::move(m_queue.front());
        m_queue.pop_front();
        // m_working counts a checkpoint that has left the queue but is not yet compressed, so
        // Flush waits for it as well.
        ++m_working;
        // The queue lock is released while compressing, so Queue calls from the canvas do not
        // block.
        lock.unlock();
        Compress(next);
        lock.lock();
        --m_working;
        m_queueDone.notify_all();
    }
}

void History::Flush() const {
    if (!m_config.worker) return;
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // Flush returns only once nothing is queued and no compression is running.
    m_queueDone.wait(lock, [this] { return m_queue.empty() && m_working == 0; });
}

std::size_t History::Bytes() const {
    std::size_t bytes = m_steps.size() * sizeof(Step) + m_momentSteps.size() * sizeof(std::size_t);
    for (const auto& checkpoint : m_checkpoints) bytes += checkpoint->Bytes();
    return bytes;
}

void History::Enforce() {
    // The loop stops below two checkpoints, so the last one always survives even if the budget is
    // still exceeded.
    while (m_checkpoints.size() >= 2 && Bytes() > m_config.budgetBytes) {
        // Merging checkpoints is tried first; whole old history is dropped only when no pair can
        // merge.
        if (!ThinOne()) DropOldest();
    }
}

bool History::ThinOne() {
    // A checkpoint whose successor lies within recentMs of the present may merge only under
    // denseCost. Older pairs get the looser sparseCost.
    const long long recentFrom = m_driftMs - m_config.recentMs;
    // Index 0 and the last checkpoint are never thinned: the first anchors every rebuild, and the
    // last covers the newest changes.
    for (std::size_t i = 1; i + 1 < m_checkpoints.size(); ++i) {
        const Checkpoint& here = *m_checkpoints[i];
        const Checkpoint& next = *m_checkpoints[i + 1];
        if (here.pinned) continue;
        const double limit = next.driftMs >= recentFrom ? m_config.denseCost : m_config.sparseCost;
        // Costs 3 and 4 against a limit of 6 total 7 and are kept. Against a limit of 10 the first
        // is removed and its successor's cost becomes 7.
        if (here.costBefore + next.costBefore > limit) continue;
        m_checkpoints[i + 1]->costBefore += here.costBefore;
        m_checkpoints.erase(m_checkpoints.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

void History::DropOldest() {
    m_checkpoints.erase(m_checkpoints.begin());
    // After the erase, the new front checkpoint becomes the base, and every step before its step
    // goes.
    Checkpoint& first = *m_checkpoints.front();
    const std::size_t dropped = first.step;
    m_steps.erase(m_steps.begin(), m_steps.begin() + static_cast<std::ptrdiff_t>(dropped));
    m_momentSteps.erase(m_momentSteps.begin(),
                        m_momentSteps.begin() + static_cast<std::ptrdiff_t>(first.change - m_firstChange));
    // Step indices shift down by the number of steps dropped, while m_stepBase keeps the running
    // total dropped.
    for (std::size_t& s : m_momentSteps) s -= dropped;
    for (const auto& checkpoint : m_checkpoints) checkpoint->step -= dropped;
    m_firstChange = first.change;
    m_stepBase += dropped;
    // Nothing lies before the new front, so it carries no cost.
    first.costBefore = 0;
    ++m_generation;
}

long long History::FirstChange() const { return m_firstChange; }

long long History::LastChange() const {
    // An empty m_momentSteps gives m_firstChange - 1, which is below FirstChange, so the range
    // checks reject every change.
    return m_firstChange + static_cast<long long>(m_momentSteps.size()) - 1;
}

std::size_t History::MomentStep(long long change) const {
    // There is no bounds check here; callers first check that change lies between FirstChange and
    // LastChange.
    return m_momentSteps[static_cast<std::size_t>(change - m_firstChange)];
}

long long History::DriftMs(long long change) const {
    if (Empty() || change < FirstChange() || change > LastChange()) return 0;
    const std::size_t step = MomentStep(change);
    // A step count of 0 means the moment precedes all steps, so it takes the front checkpoint's
    // drift.
    return step == 0 ? m_checkpoints.front()->driftMs : m_steps[step - 1].driftMs;
}

long long History::ChangeAt(long long driftMs) const {
    if (Empty()) return 0;
    long long lo = FirstChange();
    long long hi = LastChange();
    while (lo < hi) {  // the last change whose drift time is at or before driftMs
        // Rounding mid up keeps the loop moving when lo = mid: lo 2, hi 3 gives mid 3. The search
        // relies on drift never decreasing along the changes.
        const long long mid = lo + (hi - lo + 1) / 2;
        if (DriftMs(mid) <= driftMs) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    // A drift time earlier than the first change still returns FirstChange.
    return lo;
}

std::size_t History::CheckpointBefore(long long change) const {
    const auto after = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), change,
                                        [](long long c, const std::shared_ptr<Checkpoint>& k) { return c < k->change; });
    // upper_bound finds the first checkpoint past change, and one before it is the last at or
    // before change. The front checkpoint's change is FirstChange, so an in-range change never
    // gives index -1.
    return static_cast<std::size_t>(after - m_checkpoints.begin()) - 1;
}

bool History::Rebuild(long long change, HistoryMoment& out) const {
    if (Empty() || change < FirstChange() || change > LastChange()) return false;
    const Checkpoint& from = *m_checkpoints[CheckpointBefore(change)];
    // The last moment is the canvas as it is now: a press or release after the change counts.
    const bool last = change == LastChange();
    // The last change replays every step, including presses and releases after it, because it
    // stands for the canvas as it is now.
    const std::size_t until = last ? m_steps.size() : MomentStep(change);
    out = HistoryMoment{};
    out.change = change;
    out.picture = from.Picture();
    // The generator restarts from the checkpoint's state and advances through the replayed steps
    // exactly as the canvas's did.
    CRandom random(from.random);
    out.params = from.params;
    out.elapsed = from.elapsed;
    out.penColor = from.penColor;
    out.drawing = from.drawing;
    out.driftMs = from.driftMs;
    for (std::size_t s = from.step; s < until; ++s) {
        const Step& step = m_steps[s];
        RunCanvasEvent(EventOf(step), out.picture, random, out.penColor);
        out.params = step.params;
        out.elapsed = step.elapsed;
        out.drawing = step.drawing;
        out.driftMs = step.driftMs;
    }
    out.random = random.State();
    if (last) {
        // The last moment takes the tail values, which SetTail may have moved after the last step.
        out.params = m_tailParams;
        out.elapsed = m_tailElapsed;
    }
    return true;
}

cv::Mat History::Preview(long long change) const {
    if (Empty() || change < FirstChange() || change > LastChange()) return {};
    const Checkpoint& from = *m_checkpoints[CheckpointBefore(change)];
    std::lock_guard<std::mutex> lock(from.mutex);
    if (!from.preview.empty()) return from.preview;
    // Until the worker has made a preview, one is made on the spot from raw, or from pending if
    // the copy has not happened yet.
    return MakePreview(from.raw.empty() ? from.pending : from.raw, m_config.previewSide);
}

struct HistoryReplay::State {
    HistoryMoment moment;
    // Extract overwrites this from the rebuilt moment's generator state.
    CRandom random{1};
    std::vector<History::Step> steps;
    // A revert's picture is only in its checkpoint, which stays alive here though the history
    // may drop it meanwhile.
    std::vector<std::shared_ptr<const History::Checkpoint>> reverts;
    std::size_t nextRevert = 0;
    std::size_t next = 0;
    long long last = 0;
    int endInterval = 0;
};

HistoryReplay::HistoryReplay() = default;
HistoryReplay::~HistoryReplay() = default;
HistoryReplay::HistoryReplay(HistoryReplay&&) noexcept = default;
HistoryReplay& HistoryReplay::operator=(HistoryReplay&&) noexcept = default;

bool HistoryReplay::Valid() const { return m_state != nullptr; }
long long HistoryReplay::Change() const { return m_state->moment.change; }
const cv::Mat& HistoryReplay::Picture() const { return m_state->moment.picture; }
long long HistoryReplay::Last() const { return m_state->last; }
int HistoryReplay::EndInterval() const { return m_state->endInterval; }

bool HistoryReplay::Advance() {
    State& s = *m_state;
    // The replay never goes past the change it was extracted up to.
    if (s.moment.change >= s.last) return false;
    // Presses and releases on the way run too: they set the pen for the segments after them.
    while (s.next < s.steps.size()) {
        const History::Step& step = s.steps[s.next++];
        const CanvasEvent event = EventOf(step);
        // A revert's picture cannot be recomputed, so it comes from the next pinned checkpoint.
        // Once those run out, the event runs as recorded.
        if (event.kind == CanvasEvent::Kind::Revert && s.nextRevert < s.reverts.size()) {
            s.moment.picture = s.reverts[s.nextRevert++]->Picture();
        } else {
            RunCanvasEvent(event, s.moment.picture, s.random, s.moment.penColor);
        }
        if (event.ChangesPicture()) {
            ++s.moment.change;
            return true;
        }
    }
    // The steps ran out before another picture change.
    return false;
}

HistoryReplay History::Extract(long long from, long long to) const {
    HistoryReplay replay;
    // A bad range returns a replay with no state: Valid is false, and the other accessors must not
    // be called.
    if (Empty() || from < FirstChange() || to > LastChange() || to < from) return replay;
    auto state = std::make_unique<HistoryReplay::State>();
    if (!Rebuild(from, state->moment)) return replay;
    // The replay changes its picture in place, apart from the history's.
    state->moment.picture = state->moment.picture.clone();
    state->random = CRandom(state->moment.random);
    // The copied steps run from the from moment up to the step that makes change to. Any press or
    // release after to is left out.
    const std::size_t begin = MomentStep(from);
    const std::size_t end = MomentStep(to);
    state->steps.assign(m_steps.begin() + static_cast<std::ptrdiff_t>(begin),
                        m_steps.begin() + static_cast<std::ptrdiff_t>(end));
    for (const auto& checkpoint : m_checkpoints) {
        // Only pinned checkpoints after from are taken. The first checkpoint's change is
        // FirstChange, so it never passes change > from.
        if (checkpoint->pinned && checkpoint->change > from && checkpoint->change <= to) {
            state->reverts.push_back(checkpoint);
        }
    }
    state->last = to;
    if (to == LastChange()) {
        state->endInterval = m_tailParams.interval;
    } else {
        // This is the interval in force at change to. With no steps before that moment, it comes
        // from the front checkpoint.
        state->endInterval = end == 0 ? m_checkpoints.front()->params.interval : m_steps[end - 1].params.interval;
    }
    replay.m_state = std::move(state);
    return replay;
}

void History::Truncate(long long change) {
    // After the last change only a press or release may follow, and they are the present.
    if (Empty() || change < FirstChange() || change >= LastChange()) return;
    const std::size_t until = MomentStep(change);
    while (m_checkpoints.back()->change > change) m_checkpoints.pop_back();
    m_steps.resize(until);
    m_momentSteps.resize(static_cast<std::size_t>(change - m_firstChange) + 1);
    const Checkpoint& last = *m_checkpoints.back();
    // The running state comes back from the last kept step, or from the base checkpoint when no
    // step remains.
    m_driftMs = until == 0 ? m_checkpoints.front()->driftMs : m_steps.back().driftMs;
    m_drawing = until == 0 ? last.drawing : m_steps.back().drawing;
    m_tailParams = until == 0 ? last.params : m_steps.back().params;
    m_tailElapsed = until == 0 ? last.elapsed : m_steps.back().elapsed;
    m_costSince = 0;
    const double pixels = static_cast<double>(last.rows) * last.cols;
    // The cost since the last kept checkpoint is recomputed from its dimensions, so the next
    // checkpoint comes as far along as it would have.
    for (std::size_t s = last.step; s < m_steps.size(); ++s) m_costSince += StepCostOf(m_steps[s].kind, pixels);
    ++m_generation;
}

}  // namespace fantaro
