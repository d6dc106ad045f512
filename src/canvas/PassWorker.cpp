// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/PassWorker.h"

#include <new>
#include <utility>

#include "platform/Random.h"

namespace fantaro {

CPassWorker::CPassWorker() : m_thread([this] { Loop(); }) {}

CPassWorker::~CPassWorker() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CPassWorker::Start(const cv::Mat& picture, cv::Mat spare, const PassParams& params,
                        std::function<void()> finished) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_source = picture;
        m_target = std::move(spare);
        m_params = params;
        m_onFinished = std::move(finished);
        m_finished = false;
        m_started = true;
    }
    m_wake.notify_one();
}

std::optional<CPassWorker::Result> CPassWorker::Take(bool wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait) m_done.wait(lock, [this] { return m_finished; });
    if (!m_finished) return std::nullopt;
    m_finished = false;
    return std::move(m_result);
}

namespace {

// A buffer the copy may overwrite: the same shape, continuous, and held by no one else
// (a caller may still hold a header of a picture shown earlier).
bool Reusable(const cv::Mat& spare, const cv::Mat& picture) {
    return spare.size == picture.size && spare.type() == picture.type() && spare.isContinuous() &&
           spare.u != nullptr && spare.u->refcount == 1;
}

}  // namespace

void CPassWorker::Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_started; });
        if (m_stop) return;
        m_started = false;
        cv::Mat source = std::move(m_source);
        cv::Mat target = std::move(m_target);
        const PassParams params = m_params;
        lock.unlock();

        Result result;
        try {
            if (!Reusable(target, source)) target = cv::Mat();
            source.copyTo(target);
            result.copied = true;
        } catch (const std::bad_alloc&) {
        } catch (const cv::Exception&) {
        }
        source.release();
        // The copy is made: from here until Take the generator belongs to this thread.
        if (result.copied) {
            try {
                RunPass(target, params, ProcessRandom());
                result.passed = true;
            } catch (const std::exception&) {
            }
        }
        result.picture = std::move(target);

        lock.lock();
        m_result = std::move(result);
        // Told under the lock, so that whoever waits in Take cannot end the listener first.
        if (m_onFinished) m_onFinished();
        m_onFinished = nullptr;
        m_finished = true;
        m_done.notify_all();
    }
}

}  // namespace fantaro
