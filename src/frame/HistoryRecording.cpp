// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/HistoryRecording.h"

#include <algorithm>
#include <utility>

#include "record/RecordSession.h"

namespace fantaro {

// Logs the calls a live recording got, trimmed along with the history, and replays a chosen span
// of them into a recording on a worker thread. TickLog folds each run of like paused ticks into a
// count on the last kept call, follows the history's trims through DropBefore and DropAfter, and
// SpanTo walks back from a change to collect the last ticks, expanding the counts into copies.
// HistoryRecording runs those copies on its thread, advancing a HistoryReplay to each call's
// change before handing its picture to a RecordSession. Cancel and the end of Run share a mutex,
// so cancelling stops working once finishing begins; the window reads progress and done through
// atomics.
void TickLog::Reset(long long change) {
    m_calls.clear();
    m_repeats = 0;
    m_base = change;
}

void TickLog::Add(const TickCall& call) {
    const bool same = !m_calls.empty() && call.paused && !call.shown && m_calls.back().paused &&
                      !m_calls.back().shown && m_calls.back().change == call.change && m_calls.back().busy == call.busy;
    // m_repeats counts the like calls just before this one. With kMaxPausedTicks at 2, four like
    // calls give repeats 0, 1, 2, 3: the first two are stored, and the last two raise the second
    // one's dropped to 2.
    m_repeats = same ? m_repeats + 1 : 0;
    if (m_repeats >= RecordSession::kMaxPausedTicks) {
        ++m_calls.back().dropped;
        return;
    }
    m_calls.push_back(call);
    m_calls.back().dropped = 0;
}

void TickLog::DropBefore(long long first) {
    while (!m_calls.empty() && m_calls.front().change < first) m_calls.pop_front();
    // A recording of what is left starts at the oldest moment kept, as one started then would.
    m_base = std::max(m_base, first);
}

void TickLog::DropAfter(long long change) {
    while (!m_calls.empty() && m_calls.back().change > change) m_calls.pop_back();
    m_base = std::min(m_base, change);
    m_repeats = 0;
}

TickLog::Span TickLog::SpanTo(long long to, long long maxTicks) const {
    std::size_t end = m_calls.size();
    while (end > 0 && m_calls[end - 1].change > to) --end;
    std::size_t begin = end;
    long long ticks = 0;
    long long partial = -1;  // the ticks taken of the first call's, when not all of them
    // Shown calls cost nothing toward maxTicks but are kept when they lie inside the span.
    while (begin > 0) {
        const TickCall& call = m_calls[begin - 1];
        const bool tick = !call.shown;
        if (tick && maxTicks >= 0 && ticks == maxTicks) break;
        --begin;
        if (!tick) continue;
        const long long weight = 1LL + call.dropped;
        // A call whose count would overshoot is cut. With maxTicks 5, a newest tick of weight 3
        // and then one of weight 4 gives partial 2, so the older call adds 2 copies.
        if (maxTicks >= 0 && ticks + weight > maxTicks) {
            partial = maxTicks - ticks;
            ticks = maxTicks;
            break;
        }
        ticks += weight;
    }
    Span span;
    // The span starts at the change of the call just before it, or at m_base when it reaches the
    // log's start.
    span.from = begin > 0 ? m_calls[begin - 1].change : std::min(m_base, to);
    // The counted ticks come back as calls, as many as can still count: past the cap a paused
    // tick changes nothing.
    for (std::size_t i = begin; i < end; ++i) {
        TickCall call = m_calls[i];
        const long long all = i == begin && partial >= 0 ? partial : 1LL + call.dropped;
        call.dropped = 0;
        const long long copies = std::min<long long>(all, 1LL + RecordSession::kMaxPausedTicks);
        for (long long k = 0; k < copies; ++k) span.calls.push_back(call);
    }
    return span;
}

HistoryRecording::HistoryRecording(HistoryReplay replay, std::vector<TickCall> calls, std::string path,
                                   RecordOptions options)
    : m_replay(std::move(replay)), m_calls(std::move(calls)), m_path(std::move(path)), m_options(options) {
    // Started in the body, once every member is set, because Run reads them at once.
    m_thread = std::thread([this] { Run(); });
}

HistoryRecording::~HistoryRecording() {
    // Cancelling first stops the loop at its next call instead of letting it run to the end; past
    // that point, join waits for Finish.
    Cancel();
    if (m_thread.joinable()) m_thread.join();
}

bool HistoryRecording::Cancel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_finishing) return false;
    m_cancelled = true;
    return true;
}

void HistoryRecording::Run() {
    const auto cancelled = [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cancelled;
    };
    std::string error;
    // No queue: this thread is the encoder's, and the drift never waits for it.
    std::unique_ptr<RecordSession> session =
        RecordSession::Start(m_path, m_options, m_replay.Picture(), static_cast<unsigned long long>(m_replay.Change()),
                             error, 0);
    if (!session) {
        m_error = error;
        m_done = true;
        return;
    }
    const cv::Mat none;
    for (const TickCall& call : m_calls) {
        if (cancelled()) break;
        // Advance returning false ends at the last kept moment, so a call tagged later uses that
        // moment.
        while (m_replay.Change() < call.change && m_replay.Advance()) {
        }
        const auto changes = static_cast<unsigned long long>(m_replay.Change());
        const RecordSession::TickResult result =
            call.shown ? session->Shown(m_replay.Picture(), changes)
                       : session->Tick(call.busy ? none : m_replay.Picture(), changes, call.paused, call.busy);
        if (!result.ok) {
            m_error = session->Error();
            break;
        }
        ++m_progress;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so once it is true, Cancel returns false.
        m_finishing = !m_cancelled && m_error.empty();
    }
    if (m_finishing) {
        m_frames = session->Frames();
        m_ticks = session->Ticks();
        m_error = session->Finish(m_replay.EndInterval(), true);
    }
    session.reset();  // unfinished, its temporary goes with it
    m_done = true;
}

}  // namespace fantaro
