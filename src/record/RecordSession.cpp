// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/RecordSession.h"

#include <algorithm>

#include "platform/Clock.h"

namespace fantaro {

std::unique_ptr<RecordSession> RecordSession::Start(const std::string& path, const RecordOptions& options,
                                                    const cv::Mat& picture, unsigned long long changes,
                                                    std::string& error, int buffers, Failure* failure) {
    std::unique_ptr<RecordSession> session = Open(path, options, error, buffers, failure);
    // When the first frame fails, the error and failure are copied out first, because returning
    // null drops the session and the queue it holds; a null session from Open has set them
    // already.
    if (session && !session->Begin(picture, changes).ok) {
        error = session->Error();
        if (failure != nullptr) *failure = session->Failed();
        return nullptr;
    }
    return session;
}

std::unique_ptr<RecordSession> RecordSession::Open(const std::string& path, const RecordOptions& options,
                                                   std::string& error, int buffers, Failure* failure) {
    std::unique_ptr<RecordQueue> queue = RecordQueue::Open(path, options, error, buffers, {}, {}, failure);
    if (!queue) return nullptr;
    std::unique_ptr<RecordSession> session(new RecordSession());
    session->m_queue = std::move(queue);
    return session;
}

RecordSession::TickResult RecordSession::Begin(const cv::Mat& picture, unsigned long long changes) {
    // Clearing the counters makes the first frame go out with max(1, 0) = 1 tick.
    m_running = 0;
    m_paused = 0;
    m_lent = 0;
    return Frame(picture, changes);
}

RecordSession::TickResult RecordSession::Tick(const cv::Mat& picture, unsigned long long changes, bool paused,
                                              bool busy) {
    if (paused) {
        m_paused = std::min(m_paused + 1, kMaxPausedTicks);
    } else {
        ++m_running;
    }
    // A busy tick is only counted: Shown records the change it asked for later, so here ok only
    // reports whether the queue has failed.
    if (busy) {
        TickResult counted;
        counted.ok = m_queue->Error().empty();
        return counted;
    }
    return Shown(picture, changes);
}

RecordSession::TickResult RecordSession::Shown(const cv::Mat& picture, unsigned long long changes) {
    if (changes != m_seen) {
        // No tick was counted since the last frame, which already took the tick that asked for
        // this change, so one tick is borrowed to give this frame a duration, to be repaid later.
        if (m_running + m_paused == 0) {
            ++m_lent;
            m_running = 1;
        }
        return Frame(picture, changes);
    }
    TickResult result;
    result.ok = m_queue->Error().empty();
    return result;
}

RecordSession::TickResult RecordSession::Frame(const cv::Mat& picture, unsigned long long changes) {
    TickResult result;
    m_seen = changes;
    // Lent ticks are repaid from the ticks pushed, always leaving at least one. E.g. running 3 and
    // lent 1: ticks 3, repaid min(1, 2) = 1, pushed 2, lent 0.
    int ticks = std::max(1, m_running + m_paused);
    const int repaid = std::min(m_lent, ticks - 1);
    ticks -= repaid;
    m_lent -= repaid;
    const RecordQueue::PushResult pushed = m_queue->Push(picture, ticks);
    m_running = 0;
    m_paused = 0;
    result.ok = pushed.ok;
    result.waited = pushed.waited;
    if (!m_queue->Error().empty()) result.ok = false;
    return result;
}

std::string RecordSession::Finish(int intervalMs, bool seen) {
    // When seen, the ticks counted since the last frame, minus any still lent and floored at 0,
    // are passed on; otherwise 0 is passed.
    return m_queue->Finish(IntervalTicks(intervalMs), seen ? std::max(0, m_running + m_paused - m_lent) : 0);
}

void RecordSession::FinishInBackground(int intervalMs, bool seen) {
    m_queue->FinishInBackground(IntervalTicks(intervalMs), seen ? std::max(0, m_running + m_paused - m_lent) : 0);
}

}  // namespace fantaro
