// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/RecordQueue.h"

#include <algorithm>
#include <exception>

#include "platform/OutOfMemory.h"

namespace fantaro {

std::unique_ptr<RecordQueue> RecordQueue::Open(const std::string& path, const RecordOptions& options,
                                               std::string& error, int buffers,
                                               std::function<void()> beforeEncode, Failure* failure) {
    std::unique_ptr<Recorder> recorder = Recorder::Open(path, options, error, failure);
    if (!recorder) return nullptr;
    std::unique_ptr<RecordQueue> queue(new RecordQueue);
    queue->m_recorder = std::move(recorder);
    queue->m_buffers = std::max(0, buffers);
    queue->m_beforeEncode = std::move(beforeEncode);
    if (queue->m_buffers > 0) queue->m_worker = std::thread([q = queue.get()] { q->Run(); });
    return queue;
}

RecordQueue::~RecordQueue() { Stop(); }

void RecordQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

namespace {

Failure ExceptionFailure(const std::string& path, const std::exception& e) {
    return {IsOutOfMemory(e) ? Failure::Kind::Memory : Failure::Kind::Other, 0, path, FailureText(e)};
}

}  // namespace

void RecordQueue::Fail(const std::exception& e) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Keep("cannot record '" + m_recorder->Path() + "': " + FailureText(e), ExceptionFailure(m_recorder->Path(), e));
}

void RecordQueue::Keep(const std::string& why, const Failure& failure) {
    if (why.empty() || !m_error.empty()) return;
    m_error = why;
    m_failure = failure;
}

RecordQueue::PushResult RecordQueue::Push(const cv::Mat& picture, int ticksSincePrevious) {
    PushResult result;
    if (m_buffers == 0) {
        // On this thread, nothing to copy; the recorder turns its own failures into errors.
        try {
            std::string why = m_recorder->AddFrame(picture, ticksSincePrevious);
            std::lock_guard<std::mutex> lock(m_mutex);
            Keep(why, m_recorder->Failed());
        } catch (const std::exception& e) {
            Fail(e);
        }
        result.ok = Error().empty();
        if (result.ok) {
            if (m_frames > 0) m_ticks += std::max(1, ticksSincePrevious);
            ++m_frames;
        }
        return result;
    }
    cv::Mat buffer;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_free.empty() && m_allocated >= m_buffers) {
            result.waited = true;
            m_callerWaiting = true;
            m_space.wait(lock, [this] { return !m_free.empty() || m_stop; });
            m_callerWaiting = false;
        }
        if (!m_error.empty() || m_stop) {
            result.ok = false;
            return result;
        }
        if (!m_free.empty()) {
            buffer = std::move(m_free.back());
            m_free.pop_back();
        } else {
            ++m_allocated;
        }
    }
    // The copy is the only cost on the caller's thread; a reused buffer of the same size
    // is not allocated again (figures in docs/performance.md).
    // Out of memory arrives as std::bad_alloc or, from OpenCV's allocator, as cv::Exception.
    try {
        picture.copyTo(buffer);
    } catch (const std::exception& e) {
        Fail(e);
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_allocated;
        result.ok = false;
        return result;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Item{std::move(buffer), ticksSincePrevious});
    }
    m_work.notify_one();
    if (m_frames > 0) m_ticks += std::max(1, ticksSincePrevious);
    ++m_frames;
    return result;
}

void RecordQueue::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_work.wait(lock, [this] { return !m_queue.empty() || m_stop; });
        if (m_queue.empty()) return;  // stopping, and nothing left to encode
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        const bool failed = !m_error.empty();
        lock.unlock();
        if (m_beforeEncode) m_beforeEncode();
        std::string why;
        Failure failure;
        try {
            if (!failed) why = m_recorder->AddFrame(item.picture, item.ticks);
            failure = m_recorder->Failed();
        } catch (const std::exception& e) {
            why = "cannot record '" + m_recorder->Path() + "': " + FailureText(e);
            failure = ExceptionFailure(m_recorder->Path(), e);
        }
        lock.lock();
        Keep(why, failure);
        m_free.push_back(std::move(item.picture));
        m_space.notify_one();
    }
}

std::string RecordQueue::Finish(int aloneTicks) {
    Stop();  // the worker drains the queue before it leaves
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_error.empty()) return m_error;
    }
    std::string why = m_recorder->Finish(aloneTicks);
    std::lock_guard<std::mutex> lock(m_mutex);
    Keep(why, m_recorder->Failed());
    if (why.empty()) m_ticks = m_recorder->Ticks();  // the last frame's own duration too
    return why;
}

bool RecordQueue::CallerWaiting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callerWaiting;
}

std::string RecordQueue::Error() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

}  // namespace fantaro

namespace fantaro {

Failure RecordQueue::Failed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

}  // namespace fantaro
