// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/RecordQueue.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <zstd.h>

#include "platform/FileName.h"
#include "platform/OutOfMemory.h"

namespace fantaro {

namespace {

// Raw pictures waiting to be scaled: a few frames of any size, and never less than one.
constexpr size_t kRawBytes = size_t{256} << 20;
// zstd's fastest regular level: a drifting frame takes a few milliseconds, about half its bytes
// (docs/performance.md).
constexpr int kSpoolLevel = 1;
constexpr int kLowestPriority = 19;

size_t DefaultMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    const size_t gib = size_t{1} << 30;
    if (pages <= 0 || page <= 0) return gib / 4;
    return std::min(gib, static_cast<size_t>(pages) * static_cast<size_t>(page) / 8);
}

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

}  // namespace

std::unique_ptr<RecordQueue> RecordQueue::Open(const std::string& path, const RecordOptions& options,
                                               std::string& error, int buffers,
                                               std::function<void()> beforeEncode, SpoolLimits limits) {
    std::unique_ptr<Recorder> recorder = Recorder::Open(path, options, error);
    if (!recorder) return nullptr;
    std::unique_ptr<RecordQueue> queue(new RecordQueue);
    queue->m_path = path;
    queue->m_format = recorder->Format();
    queue->m_options = options;
    queue->m_recorder = std::move(recorder);
    queue->m_buffers = std::max(0, buffers);
    queue->m_beforeEncode = std::move(beforeEncode);
    if (limits.memoryBytes == 0) limits.memoryBytes = DefaultMemory();
    if (limits.rawBytes == 0) limits.rawBytes = kRawBytes;
    queue->m_limits = limits;
    if (queue->m_buffers > 0) {
        queue->m_preparer = std::thread([q = queue.get()] { q->Prepare(); });
        queue->m_encoder = std::thread([q = queue.get()] { q->Encode(); });
    }
    return queue;
}

RecordQueue::~RecordQueue() { Stop(); }

void RecordQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancel = true;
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
        if (!m_finished && m_error.empty()) m_error = "cannot record " + Quoted(m_path) + ": cancelled";
    }
    Stop();
}

void RecordQueue::Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_error.empty()) m_error = why;
}

void RecordQueue::FailWith(const std::exception& e) {
    Fail("cannot record " + Quoted(m_path) + ": " + FailureText(e));
}

RecordQueue::PushResult RecordQueue::Push(const cv::Mat& picture, int ticksSincePrevious) {
    PushResult result;
    if (m_buffers == 0) {
        // On this thread, nothing to copy; the recorder turns its own failures into errors.
        try {
            if (m_recorder) {
                std::string why = m_recorder->AddFrame(picture, ticksSincePrevious);
                if (!why.empty()) Fail(why);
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
    const size_t bytes = Bytes(picture);
    cv::Mat buffer;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto full = [&] { return m_rawBytes > 0 && m_rawBytes + bytes > m_limits.rawBytes; };
        if (full() && m_error.empty() && !m_cancel) {
            result.waited = true;
            m_callerWaiting = true;
            m_space.wait(lock, [&] { return !full() || m_cancel || !m_error.empty(); });
            m_callerWaiting = false;
        }
        if (!m_error.empty() || m_cancel || m_ending) {
            result.ok = false;
            return result;
        }
        if (!m_free.empty()) {
            buffer = std::move(m_free.back());
            m_free.pop_back();
        }
        m_rawBytes += bytes;
    }
    // The copy is the only cost on the caller's thread; a reused buffer of the same size
    // is not allocated again (figures in docs/performance.md).
    // Out of memory arrives as std::bad_alloc or, from OpenCV's allocator, as cv::Exception.
    try {
        picture.copyTo(buffer);
    } catch (const std::exception& e) {
        FailWith(e);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rawBytes -= bytes;
        result.ok = false;
        return result;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raw.push_back(Raw{std::move(buffer), ticksSincePrevious});
        ++m_pushed;
    }
    m_rawReady.notify_one();
    if (m_frames > 0) m_ticks += std::max(1, ticksSincePrevious);
    ++m_frames;
    return result;
}

void RecordQueue::Prepare() {
    ZSTD_CCtx* zstd = nullptr;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_rawReady.wait(lock, [this] { return !m_raw.empty() || m_ending || m_cancel; });
        if (m_cancel || m_raw.empty()) break;
        Raw raw = std::move(m_raw.front());
        m_raw.pop_front();
        const bool failed = !m_error.empty();
        lock.unlock();
        Ready ready;
        ready.input = raw.picture.size();
        ready.inputType = raw.picture.type();
        ready.ticks = raw.ticks;
        try {
            // A picture the recorder does not take stays empty; the encoder's recorder says why.
            if (!failed) (void)Recorder::Prepare(raw.picture, m_format, m_options, ready.frame);
        } catch (const std::exception& e) {
            FailWith(e);
        }
        const size_t rawBytes = Bytes(raw.picture);
        lock.lock();
        m_rawBytes -= rawBytes;
        if (m_free.size() < 2) m_free.push_back(std::move(raw.picture));
        m_space.notify_all();
        if (!m_error.empty()) continue;  // the rest is only drained
        if (m_live >= m_buffers && !ready.frame.empty()) {
            if (zstd == nullptr) zstd = ZSTD_createCCtx();
            lock.unlock();
            const size_t size = Bytes(ready.frame);
            bool packed = false;
            if (zstd != nullptr && ready.frame.isContinuous()) {
                try {
                    ready.packed.resize(ZSTD_compressBound(size));
                    const size_t n = ZSTD_compressCCtx(zstd, ready.packed.data(), ready.packed.size(),
                                                       ready.frame.data, size, kSpoolLevel);
                    packed = ZSTD_isError(n) == 0;
                    if (packed) ready.packed.resize(n);
                } catch (const std::exception& e) {
                    FailWith(e);
                }
            }
            lock.lock();
            if (packed) {
                ready.rows = ready.frame.rows;
                ready.cols = ready.frame.cols;
                ready.type = ready.frame.type();
                ready.frame.release();
                if (!Spool(ready, lock)) continue;
            } else if (m_error.empty()) {
                Fail("cannot record " + Quoted(m_path) + ": the frame cannot be compressed for the encoder");
                continue;
            }
        } else {
            ++m_live;
        }
        m_queue.push_back(std::move(ready));
        m_ready.notify_one();
    }
    m_prepared = true;
    lock.unlock();
    m_ready.notify_all();
    ZSTD_freeCCtx(zstd);
}

// Puts a compressed frame in memory or in the file, waiting while both are full. Called and
// returns with the lock held; false when the recording ended or failed meanwhile.
bool RecordQueue::Spool(Ready& ready, std::unique_lock<std::mutex>& lock) {
    const size_t size = ready.packed.size();
    while (true) {
        if (m_cancel || !m_error.empty()) return false;
        if (m_memoryUsed == 0 || m_memoryUsed + size <= m_limits.memoryBytes) {
            m_memoryUsed += size;
            ready.bytes = size;
            ++m_spooled;
            return true;
        }
        if (m_file < 0 && m_fileEnd == 0) {
            const std::string folder = TempFolder();
            m_file = OpenSpoolFile(folder);
            if (m_limits.fileBytes == 0) m_limits.fileBytes = DefaultFileBytes(folder);
            m_fileEnd = m_file < 0 ? -1 : 0;  // -1: no file, memory only
        }
        if (m_file >= 0 && m_fileUsed + size <= m_limits.fileBytes) {
            const long long offset = m_fileEnd;
            m_fileEnd += static_cast<long long>(size);
            m_fileUsed += size;
            lock.unlock();
            size_t done = 0;
            while (done < size) {
                const ssize_t n = pwrite(m_file, ready.packed.data() + done, size - done,
                                         static_cast<off_t>(offset + static_cast<long long>(done)));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            const int err = errno;
            lock.lock();
            if (done < size) {
                m_fileUsed -= size;
                if (m_error.empty()) {
                    m_error = "cannot record " + Quoted(m_path) + ": cannot keep frames for the encoder in " +
                              Quoted(TempFolder()) + ": " + std::strerror(err != 0 ? err : ENOSPC);
                }
                return false;
            }
            std::vector<char>().swap(ready.packed);
            ready.offset = offset;
            ready.bytes = size;
            ++m_spooled;
            return true;
        }
        // Everything is full: wait for the encoder, and so, soon, does the caller.
        m_space.wait(lock);
    }
}

// Back from the spool into a frame; on the encoding thread, without the lock.
bool RecordQueue::Unspool(Ready& ready) {
    if (ready.offset >= 0) {
        ready.packed.resize(ready.bytes);
        size_t done = 0;
        while (done < ready.bytes) {
            const ssize_t n = pread(m_file, ready.packed.data() + done, ready.bytes - done,
                                    static_cast<off_t>(ready.offset + static_cast<long long>(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        // The file gives the room back as it is read.
        (void)fallocate(m_file, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(ready.offset),
                        static_cast<off_t>(ready.bytes));
    }
    ready.frame.create(ready.rows, ready.cols, ready.type);
    const size_t n = ZSTD_decompress(ready.frame.data, Bytes(ready.frame), ready.packed.data(), ready.packed.size());
    std::vector<char>().swap(ready.packed);
    return ZSTD_isError(n) == 0 && n == Bytes(ready.frame);
}

void RecordQueue::Encode() {
    if (m_limits.lowPriority) {
        // Threads the encoder starts (x264's) inherit it.
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kLowestPriority);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_ready.wait(lock, [this] { return !m_queue.empty() || m_prepared || m_cancel; });
        if (m_cancel || m_queue.empty()) break;
        Ready ready = std::move(m_queue.front());
        m_queue.pop_front();
        const bool spooled = ready.bytes > 0;
        if (!spooled) --m_live;
        const bool failed = !m_error.empty();
        lock.unlock();
        std::string why;
        try {
            if (!failed && spooled && !Unspool(ready)) {
                why = "cannot record " + Quoted(m_path) + ": a frame kept for the encoder was lost";
            }
        } catch (const std::exception& e) {
            why = "cannot record " + Quoted(m_path) + ": " + FailureText(e);
        }
        if (spooled) {
            lock.lock();
            --m_spooled;
            if (ready.offset >= 0) {
                m_fileUsed -= ready.bytes;
            } else {
                m_memoryUsed -= ready.bytes;
            }
            lock.unlock();
            m_space.notify_all();
        }
        if (m_beforeEncode) m_beforeEncode();
        try {
            if (!failed && why.empty()) why = m_recorder->AddPrepared(ready.frame, ready.input, ready.inputType, ready.ticks);
        } catch (const std::exception& e) {
            why = "cannot record " + Quoted(m_path) + ": " + FailureText(e);
        }
        ready.frame.release();
        ++m_encoded;
        lock.lock();
        if (!why.empty() && m_error.empty()) m_error = why;
    }
    if (!m_cancel && m_prepared && m_error.empty()) {
        const int alone = m_aloneTicks;
        lock.unlock();
        const std::string why = m_recorder->Finish(alone);
        lock.lock();
        if (!why.empty() && m_error.empty()) m_error = why;
    }
    // A failed or cancelled recording leaves nothing, not even until the queue is gone.
    if (!m_error.empty() || m_cancel) {
        lock.unlock();
        m_recorder.reset();
        lock.lock();
    }
    m_finished = true;
    lock.unlock();
    m_done.notify_all();
    m_space.notify_all();
}

void RecordQueue::FinishInBackground(int aloneTicks) {
    if (m_buffers == 0) {
        std::string why = m_recorder ? m_recorder->Finish(aloneTicks) : std::string();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!why.empty() && m_error.empty()) m_error = why;
        m_ending = true;
        m_finished = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ending || m_cancel) return;
        m_ending = true;
        m_aloneTicks = aloneTicks;
    }
    m_rawReady.notify_all();
}

std::string RecordQueue::Finish(int aloneTicks) {
    FinishInBackground(aloneTicks);
    return Wait();
}

std::string RecordQueue::Wait() {
    if (m_buffers > 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_finished || m_cancel; });
    }
    if (m_preparer.joinable()) m_preparer.join();
    if (m_encoder.joinable()) m_encoder.join();
    return Error();
}

bool RecordQueue::Done() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

double RecordQueue::Progress() const {
    const int pushed = m_pushed.load();
    if (pushed == 0) return Done() ? 1.0 : 0.0;
    return std::min(1.0, static_cast<double>(m_encoded.load()) / pushed);
}

bool RecordQueue::CallerWaiting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callerWaiting;
}

RecordQueue::SpoolState RecordQueue::Spooled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return SpoolState{m_spooled, m_memoryUsed, m_fileUsed};
}

std::string RecordQueue::Error() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

}  // namespace fantaro
