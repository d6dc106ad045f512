// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/RecordQueue.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/FileName.h"
#include "platform/OutOfMemory.h"

namespace fantaro {

namespace {

// Frames prepared and waiting for the encoder: enough to keep it busy.
constexpr size_t kPrepared = 2;
constexpr int kLowestPriority = 19;
// How long the last frame's copy is left to the caller after the end.
constexpr std::chrono::milliseconds kLastCopyWait{1000};

std::string TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// An unnamed file for the spool, so that nothing is left behind whatever happens.
int OpenSpoolFile(const std::string& folder) {
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = folder + "/.fantaro-spool-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

unsigned long long DefaultFileBytes(const std::string& folder) {
    struct statvfs fs {};
    if (statvfs(folder.c_str(), &fs) != 0) return 0;
    const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return std::min(16ULL << 30, free / 2);
}



size_t Bytes(const cv::Mat& m) { return m.total() * m.elemSize(); }

// A new buffer's memory in huge pages where the system allows: the copy into it then takes a
// few page faults instead of one per 4 KiB, which cost more than the copy itself
// (docs/performance.md). Only whole 2 MiB pages inside it can be huge.
void AdviseHugePages(const cv::Mat& buffer) {
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<uintptr_t>(buffer.data);
    const uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t last = (begin + Bytes(buffer)) & ~(kHuge - 1);
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

size_t DefaultMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    const size_t gib = size_t{1} << 30;
    if (pages <= 0 || page <= 0) return gib / 4;
    return std::min(gib, static_cast<size_t>(pages) * static_cast<size_t>(page) / 8);
}

void LowerPriority() {
    // Threads started from here (x264's) inherit it.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kLowestPriority);
}

}  // namespace

std::unique_ptr<RecordQueue> RecordQueue::Open(const std::string& path, const RecordOptions& options,
                                               std::string& error, int buffers,
                                               std::function<void()> beforeEncode, SpoolLimits limits,
                                               Failure* failure) {
    std::unique_ptr<Recorder> recorder = Recorder::Open(path, options, error, failure);
    if (!recorder) return nullptr;
    std::unique_ptr<RecordQueue> queue(new RecordQueue);
    queue->m_path = path;
    queue->m_format = recorder->Format();
    queue->m_options = options;
    queue->m_recorder = std::move(recorder);
    queue->m_buffers = std::max(0, buffers);
    queue->m_beforeEncode = std::move(beforeEncode);
    if (limits.memoryBytes == 0) limits.memoryBytes = DefaultMemory();
    queue->m_limits = limits;
    if (queue->m_buffers > 0) {
        queue->m_preparer = std::thread([q = queue.get()] { q->Prepare(); });
        queue->m_encoder = std::thread([q = queue.get()] { q->Encode(); });
    }
    return queue;
}

RecordQueue::~RecordQueue() { Stop(); }

void RecordQueue::Stop() {
    m_callerStopped = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancel = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.release();
        m_hasPending = false;
    }
    m_rawReady.notify_all();
    m_ready.notify_all();
    m_space.notify_all();
    if (m_preparer.joinable()) m_preparer.join();
    if (m_encoder.joinable()) m_encoder.join();
    m_recorder.reset();  // an unfinished file goes with it
    if (m_file >= 0) close(m_file);
    m_file = -1;
}

void RecordQueue::Cancel() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_finished) Keep("cannot record " + Quoted(m_path) + ": cancelled", {Failure::Kind::Other, 0, m_path, "cancelled"});
    }
    Stop();
}

void RecordQueue::Fail(const std::string& why, const Failure& failure) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Keep(why, failure);
}

Failure RecordQueue::ExceptionFailure(const std::exception& e) const {
    return {IsOutOfMemory(e) ? Failure::Kind::Memory : Failure::Kind::Other, 0, m_path, FailureText(e)};
}

void RecordQueue::FailWith(const std::exception& e) {
    Fail("cannot record " + Quoted(m_path) + ": " + FailureText(e), ExceptionFailure(e));
}

void RecordQueue::Keep(const std::string& why, const Failure& failure) {
    if (why.empty() || !m_error.empty()) return;
    m_error = why;
    m_failure = failure;
    m_failed = true;
}

Failure RecordQueue::Failed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

RecordQueue::PushResult RecordQueue::Push(const cv::Mat& picture, int ticksSincePrevious) {
    PushResult result;
    if (m_buffers == 0) {
        // On this thread, nothing to copy; the recorder turns its own failures into errors.
        try {
            if (m_recorder) {
                std::string why = m_recorder->AddFrame(picture, ticksSincePrevious);
                if (!why.empty()) Fail(why, m_recorder->Failed());
            }
        } catch (const std::exception& e) {
            FailWith(e);
        }
        result.ok = Error().empty();
        if (result.ok) {
            if (m_frames > 0) m_ticks += std::max(1, ticksSincePrevious);
            ++m_frames;
        }
        return result;
    }
    if (m_defer) {
        CompleteCopies();  // one behind the other, in order
        // Without the queue's lock (see Error); cancel and the end are the caller's own.
        if (m_failed.load() || m_callerStopped) {
            result.ok = false;
            return result;
        }
        {
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            m_pending = picture;
            m_pendingTicks = ticksSincePrevious;
            m_hasPending = true;
        }
        result.waited = m_waitedLater.exchange(false);
    } else {
        result = Store(picture, ticksSincePrevious);
        if (!result.ok) return result;
    }
    if (m_frames > 0) m_ticks += std::max(1, ticksSincePrevious);
    ++m_frames;
    return result;
}

void RecordQueue::CompleteCopies() {
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    if (m_pending.empty()) return;
    const PushResult stored = Store(m_pending, m_pendingTicks, true);
    m_pending.release();
    {
        // Told under the queue's lock, so that the preparing thread's wait cannot miss it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hasPending = false;
    }
    m_rawReady.notify_all();
    if (stored.waited) m_waitedLater = true;
}

RecordQueue::PushResult RecordQueue::Store(const cv::Mat& picture, int ticksSincePrevious, bool pushed) {
    PushResult result;
    cv::Mat buffer;
    const size_t bytes = Bytes(picture);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            if (!m_error.empty() || m_cancel || (m_ending && !pushed)) {
                result.ok = false;
                return result;
            }
            if (!m_free.empty() || m_allocated < m_buffers || m_memoryUsed + bytes <= m_limits.memoryBytes) break;
            // Every buffer waits: the picture goes to the file, unless it is full too.
            if (SpoolToFile(picture, ticksSincePrevious, lock, result)) return result;
            result.waited = true;
            m_callerWaiting = true;
            m_space.wait(lock);
            m_callerWaiting = false;
        }
        if (!m_free.empty()) {
            buffer = std::move(m_free.back());
            m_free.pop_back();
            m_memoryUsed -= Bytes(buffer);
        } else {
            ++m_allocated;
        }
        m_memoryUsed += bytes;  // what the buffer holds once the copy made it fit
    }
    // The copy is the only cost on the caller's thread; a reused buffer of the same size
    // is not allocated again (figures in docs/performance.md).
    // Out of memory arrives as std::bad_alloc or, from OpenCV's allocator, as cv::Exception.
    try {
        if (buffer.size() != picture.size() || buffer.type() != picture.type()) {
            buffer.create(picture.size(), picture.type());
            AdviseHugePages(buffer);
        }
        picture.copyTo(buffer);
    } catch (const std::exception& e) {
        FailWith(e);
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_allocated;
        m_memoryUsed -= bytes;
        result.ok = false;
        return result;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Raw raw;
        raw.size = buffer.size();
        raw.type = buffer.type();
        raw.picture = std::move(buffer);
        raw.ticks = ticksSincePrevious;
        m_raw.push_back(std::move(raw));
        ++m_pushed;
    }
    m_rawReady.notify_one();
    return result;
}

// Called and returns with the lock held. True when the picture was written (or writing it
// failed: result.ok false), false when there is no room in the file, or no file.
bool RecordQueue::SpoolToFile(const cv::Mat& picture, int ticks, std::unique_lock<std::mutex>& lock,
                              PushResult& result) {
    if (m_file < 0 && !m_noFile) {
        const std::string folder = TempFolder();
        m_file = OpenSpoolFile(folder);
        m_noFile = m_file < 0;
        if (m_limits.fileBytes == 0) m_limits.fileBytes = DefaultFileBytes(folder);
    }
    const size_t rowBytes = static_cast<size_t>(picture.cols) * picture.elemSize();
    const size_t bytes = rowBytes * static_cast<size_t>(picture.rows);
    if (m_file < 0 || m_fileUsed + bytes > m_limits.fileBytes) {
        // At least one picture fits, or nothing would ever move.
        if (m_file < 0 || m_fileUsed > 0) return false;
    }
    const long long offset = m_fileEnd;
    m_fileEnd += static_cast<long long>(bytes);
    m_fileUsed += bytes;
    lock.unlock();
    int err = 0;
    auto writeAll = [&](const char* data, size_t size, long long at) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(m_file, data + done, size - done, static_cast<off_t>(at + static_cast<long long>(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                err = n < 0 ? errno : ENOSPC;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    };
    bool written = true;
    if (picture.isContinuous()) {
        written = writeAll(reinterpret_cast<const char*>(picture.data), bytes, offset);
    } else {
        for (int y = 0; y < picture.rows && written; ++y) {
            written = writeAll(reinterpret_cast<const char*>(picture.ptr(y)), rowBytes,
                               offset + static_cast<long long>(rowBytes) * y);
        }
    }
    lock.lock();
    if (!written) {
        m_fileUsed -= bytes;
        Keep("cannot record " + Quoted(m_path) + ": cannot keep frames for the encoder in " + Quoted(TempFolder()) +
                 ": " + std::strerror(err),
             {Failure::Kind::Folder, err, TempFolder(), {}});
        result.ok = false;
        return true;
    }
    Raw raw;
    raw.offset = offset;
    raw.size = picture.size();
    raw.type = picture.type();
    raw.ticks = ticks;
    m_raw.push_back(std::move(raw));
    ++m_pushed;
    m_rawReady.notify_one();
    return true;
}

void RecordQueue::Prepare() {
    if (m_limits.lowPriority) LowerPriority();
    cv::Mat scratch;  // a picture read back from the file
    bool lastCopied = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_rawReady.wait(lock, [this] { return !m_raw.empty() || m_ending || m_cancel; });
        if (m_raw.empty() && m_ending && !m_cancel && !lastCopied && m_hasPending) {
            // The last frame pushed waits for its copy still. The canvas's next change makes it
            // at its own priority, mostly within a pass interval; without one (paused), it is
            // made here, so that stop does not make it on the caller's thread. The picture does
            // not change before it is made: the caller's CompleteCopies would wait for this one.
            if (m_rawReady.wait_for(lock, kLastCopyWait, [this] { return !m_hasPending || m_cancel; })) continue;
            lastCopied = true;
            lock.unlock();
            CompleteCopies();
            lock.lock();
            continue;
        }
        if (m_cancel || m_raw.empty()) break;
        Raw raw = std::move(m_raw.front());
        m_raw.pop_front();
        const bool failed = !m_error.empty();
        lock.unlock();
        Ready ready;
        ready.input = raw.size;
        ready.inputType = raw.type;
        ready.ticks = raw.ticks;
        std::string why;
        Failure failure;
        try {
            if (raw.offset >= 0) {
                if (!failed && !ReadBack(raw)) {
                    why = "cannot record " + Quoted(m_path) + ": a frame kept for the encoder could not be read back";
                    failure = {Failure::Kind::Other, 0, m_path, "a frame kept for the encoder could not be read back"};
                }
            }
            // A picture the recorder does not take stays empty; the encoder's recorder says why.
            if (!failed && why.empty()) (void)Recorder::Prepare(raw.picture, m_format, m_options, ready.frame);
        } catch (const std::exception& e) {
            why = "cannot record " + Quoted(m_path) + ": " + FailureText(e);
            failure = ExceptionFailure(e);
        }
        lock.lock();
        if (raw.offset >= 0) {
            m_fileUsed -= static_cast<unsigned long long>(raw.size.area()) * CV_ELEM_SIZE(raw.type);
        } else if (static_cast<int>(m_free.size()) < m_buffers || !m_ending) {
            // Kept while pictures still come, within the memory bound: a buffer given back and
            // made again costs the process's memory map lock twice (unmapping, then mapping
            // and faulting in), and the window's thread waits on that lock at its own faults.
            m_free.push_back(std::move(raw.picture));
        } else {
            // Made for a burst: given back.
            m_memoryUsed -= Bytes(raw.picture);
            --m_allocated;
        }
        m_space.notify_all();
        Keep(why, failure);
        if (!m_error.empty()) continue;  // the rest is only drained
        m_space.wait(lock, [this] { return m_queue.size() < kPrepared || m_cancel; });
        if (m_cancel) break;
        m_queue.push_back(std::move(ready));
        m_ready.notify_one();
    }
    m_prepared = true;
    lock.unlock();
    m_ready.notify_all();
}

// A picture back from the spool file, whose room is then given back. Without the lock.
bool RecordQueue::ReadBack(Raw& raw) {
    raw.picture.create(raw.size, raw.type);
    const size_t bytes = Bytes(raw.picture);
    auto* data = reinterpret_cast<char*>(raw.picture.data);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = pread(m_file, data + done, bytes - done, static_cast<off_t>(raw.offset + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    (void)fallocate(m_file, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(raw.offset),
                    static_cast<off_t>(bytes));
    return true;
}

void RecordQueue::Encode() {
    if (m_limits.lowPriority) LowerPriority();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_ready.wait(lock, [this] { return !m_queue.empty() || m_prepared || m_cancel; });
        if (m_cancel || m_queue.empty()) break;
        Ready ready = std::move(m_queue.front());
        m_queue.pop_front();
        const bool failed = !m_error.empty();
        lock.unlock();
        m_space.notify_all();
        if (m_beforeEncode) m_beforeEncode();
        std::string why;
        Failure failure;
        try {
            if (!failed) why = m_recorder->AddPrepared(ready.frame, ready.input, ready.inputType, ready.ticks);
            failure = m_recorder->Failed();
        } catch (const std::exception& e) {
            why = "cannot record " + Quoted(m_path) + ": " + FailureText(e);
            failure = ExceptionFailure(e);
        }
        ready.frame.release();
        ++m_encoded;
        lock.lock();
        Keep(why, failure);
    }
    if (!m_cancel && m_prepared && m_error.empty()) {
        const int alone = m_aloneTicks;
        const int last = m_lastTicks;
        lock.unlock();
        const std::string why = m_recorder->Finish(alone, last);
        const Failure failure = m_recorder->Failed();
        lock.lock();
        Keep(why, failure);
    }
    // A failed or cancelled recording leaves nothing, not even until the queue is gone.
    if (!m_error.empty() || m_cancel) {
        lock.unlock();
        m_recorder.reset();
        lock.lock();
    }
    m_finished = true;
    m_isDone = true;
    lock.unlock();
    m_done.notify_all();
    m_space.notify_all();
}

void RecordQueue::FinishInBackground(int aloneTicks, int lastTicks) {
    m_callerStopped = true;
    if (m_buffers == 0) {
        std::string why = m_recorder ? m_recorder->Finish(aloneTicks, lastTicks) : std::string();
        std::lock_guard<std::mutex> lock(m_mutex);
        Keep(why, m_recorder ? m_recorder->Failed() : Failure{});
        m_ending = true;
        m_finished = true;
        m_isDone = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ending || m_cancel) return;
        m_ending = true;
        m_aloneTicks = aloneTicks;
        m_lastTicks = lastTicks;
    }
    m_rawReady.notify_all();
}

std::string RecordQueue::Finish(int aloneTicks, int lastTicks) {
    FinishInBackground(aloneTicks, lastTicks);
    return Wait();
}

std::string RecordQueue::Wait() {
    if (m_buffers > 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_finished || m_cancel; });
    }
    if (m_preparer.joinable()) m_preparer.join();
    if (m_encoder.joinable()) m_encoder.join();
    const std::string why = Error();
    // The last frame's own duration too, now that the file is whole.
    if (why.empty() && m_recorder) m_ticks = m_recorder->Ticks();
    return why;
}

bool RecordQueue::Done() const { return m_isDone.load(); }

double RecordQueue::Progress() const {
    const int pushed = m_pushed.load();
    if (pushed == 0) return Done() ? 1.0 : 0.0;
    return std::min(1.0, static_cast<double>(m_encoded.load()) / pushed);
}

bool RecordQueue::CallerWaiting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callerWaiting;
}

unsigned long long RecordQueue::Spooled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileUsed;
}

std::string RecordQueue::Error() const {
    // Asked at every tick: no lock while all is well, which a thread at the lowest priority
    // could hold, preempted, for as long as the scheduler leaves it waiting.
    if (!m_failed.load()) return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

}  // namespace fantaro
