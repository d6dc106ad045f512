// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/PassWorker.h"

#include <exception>
#include <utility>

#include "platform/Random.h"

namespace fantaro {

// The thread starts in the initializer; m_thread is declared last so that everything Loop touches
// exists first.
CPassWorker::CPassWorker() : m_thread([this] { Loop(); }) {}

// Loop checks m_stop only between passes, so a pass already running completes before the join.
CPassWorker::~CPassWorker() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

// Assigning a cv::Mat shares its pixel buffer rather than copying it, so the pass writes into the
// caller's pixels in place.
void CPassWorker::Start(const cv::Mat& picture, const PassParams& params, CRandom& random,
                        std::function<void()> finished, std::function<void()> before) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_picture = picture;
        m_params = params;
        m_random = &random;
        m_onFinished = std::move(finished);
        m_before = std::move(before);
        m_finished = false;
        m_started = true;
    }
    m_wake.notify_one();
}

// Clearing m_finished means a result is handed out once, and the exchange leaves no stale failure
// for the next pass.
bool CPassWorker::Take(bool wait, std::exception_ptr& failure) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait) m_done.wait(lock, [this] { return m_finished; });
    if (!m_finished) return false;
    m_finished = false;
    failure = std::exchange(m_failure, nullptr);
    return true;
}

void CPassWorker::Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_started; });
        if (m_stop) return;
        m_started = false;
        // The picture header is moved out and released once the pass ends, so the worker holds no
        // reference to the pixels after reporting done.
        cv::Mat picture = std::move(m_picture);
        const PassParams params = m_params;
        CRandom& random = *m_random;
        const std::function<void()> before = std::move(m_before);
        m_before = nullptr;
        // The pass runs without the lock, so Take(false) can answer at once while it works.
        lock.unlock();

        // The thread must go on; the canvas takes the pixels as they are and reports the rest.
        std::exception_ptr failure;
        try {
            if (before) before();
            RunPass(picture, params, random);
        } catch (...) {
            failure = std::current_exception();
        }
        picture.release();

        lock.lock();
        m_failure = failure;
        // Told under the lock, so that whoever waits in Take cannot end the listener first.
        if (m_onFinished) m_onFinished();
        m_onFinished = nullptr;
        m_finished = true;
        m_done.notify_all();
    }
}

}  // namespace fantaro
