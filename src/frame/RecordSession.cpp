// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/RecordSession.h"

#include <algorithm>

namespace fantaro {

// The first frame lasts one tick. m_seen takes the current count, so the next tick adds a frame
// only if the canvas changed after this point.
std::unique_ptr<RecordSession> RecordSession::Start(const std::string& path, const RecordOptions& options,
                                                    const cv::Mat& picture, unsigned long long changes,
                                                    std::string& error) {
    std::unique_ptr<RecordQueue> queue = RecordQueue::Open(path, options, error);
    if (!queue) return nullptr;
    if (!queue->Push(picture, 1).ok) {
        error = queue->Error();
        return nullptr;
    }
    std::unique_ptr<RecordSession> session(new RecordSession());
    session->m_queue = std::move(queue);
    session->m_seen = changes;
    return session;
}

RecordSession::TickResult RecordSession::Tick(const cv::Mat& picture, unsigned long long changes, bool paused,
                                              bool busy) {
    if (paused) {
        // For example, 250 paused ticks since the last frame count as 100.
        m_paused = std::min(m_paused + 1, kMaxPausedTicks);
    } else {
        ++m_running;
    }
    if (busy) {
        TickResult counted;
        counted.ok = m_queue->Error().empty();
        return counted;
    }
    return Shown(picture, changes);
}

RecordSession::TickResult RecordSession::Shown(const cv::Mat& picture, unsigned long long changes) {
    TickResult result;
    if (changes != m_seen) {
        m_seen = changes;
        // The frame lasts the running ticks plus the capped paused ticks, and at least one. So a
        // change shown with nothing counted, such as Shown right after a frame, still lasts one
        // tick. Both counts then start again from zero.
        const RecordQueue::PushResult pushed = m_queue->Push(picture, std::max(1, m_running + m_paused));
        m_running = 0;
        m_paused = 0;
        result.ok = pushed.ok;
        result.waited = pushed.waited;
    }
    if (!m_queue->Error().empty()) result.ok = false;
    return result;
}

// A value below one is raised to one.
std::string RecordSession::Finish(int aloneTicks) { return m_queue->Finish(std::max(1, aloneTicks)); }

}  // namespace fantaro
