// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/SessionJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "canvas/HistoryFile.h"
#include "canvas/HistoryItems.h"
#include "platform/FileName.h"
#include "platform/ThreadPriority.h"

namespace fantaro {

namespace fs = std::filesystem;

namespace {

// A session is named session-<stamp>-<serial>.fnth and is written first as
// .session-<stamp>-<serial>.fnth.part; the leading dot and the suffix keep part files out of
// IsSessionName.
constexpr const char* kPrefix = "session-";
constexpr const char* kPartPrefix = ".session-";
constexpr const char* kPartSuffix = ".part";

std::atomic<int> g_serial{0};  // two sessions begun in the same millisecond still differ

bool IsSessionName(const std::string& name) {
    return name.rfind(kPrefix, 0) == 0 && name.size() > std::strlen(kHistoryExtension) &&
           name.compare(name.size() - std::strlen(kHistoryExtension), std::string::npos, kHistoryExtension) == 0;
}

// Loops over partial writes and retries after EINTR; it returns the error text, or empty once
// every byte is written.
std::string WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::strerror(errno);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Local time to the millisecond and the process: names that sort as the sessions began.
std::string Stamp() {
    // The milliseconds are the remainder of epoch time modulo 1000, and zero-padded fields make
    // names sort in time order.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03ld-%ld", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, static_cast<long>(::getpid()));
    return text;
}

}  // namespace

// Only absolute paths are taken; an empty result leaves the journal with no worker, and Sync then
// does nothing.
std::string SessionJournal::DefaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/fantaro";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/fantaro";
    return {};
}

struct SessionJournal::Job {
    enum class Kind { Start, Append, Close } kind = Kind::Append;
    std::shared_ptr<const History::Gathered> gathered;
    std::string part;  // Start: written here, then named path
    std::string path;
    std::string old;  // Start: this session's earlier file, removed once the new one is named
};

// With an empty folder no thread starts, so every other method treats the journal as switched off.
SessionJournal::SessionJournal(std::string folder, std::uint64_t diskBudget)
    : m_folder(std::move(folder)), m_diskBudget(diskBudget) {
    if (!m_folder.empty()) m_worker = std::thread([this] { WorkerLoop(); });
}

// Waits for the queue first, so that every job enqueued before destruction is written before the
// thread is stopped and the file closed.
SessionJournal::~SessionJournal() {
    if (!m_worker.joinable()) return;
    Wait();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_worker.join();
    CloseFile();
}

void SessionJournal::Enqueue(std::unique_ptr<Job> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SessionJournal::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

// Each job runs without the lock, so Sync can enqueue meanwhile; m_busy lets Wait tell an empty
// queue from a job still running. The loop exits only once stopping and the queue is empty.
void SessionJournal::WorkerLoop() {
    LowerThisThreadPriority();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) return;  // stopping, everything written
        std::unique_ptr<Job> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        Run(*job);
        // The job holds the gathered checkpoints through a shared pointer, so it is dropped here
        // before the lock is taken again.
        job.reset();  // the checkpoints it shared may go now
        lock.lock();
        m_busy = false;
        m_done.notify_all();
    }
}

// Clearing m_writing stops Prune from sparing the closed file.
void SessionJournal::CloseFile() {
    if (m_fd >= 0) {
        ::fdatasync(m_fd);
        ::close(m_fd);
    }
    m_fd = -1;
    m_writing.clear();
}

// The next Sync starts a new file; clearing m_path lets Previous return the one just ended, and
// m_replaceCurrent is reset so that file is kept.
void SessionJournal::EndSession() {
    if (m_worker.joinable()) {
        auto job = std::make_unique<Job>();
        job->kind = Job::Kind::Close;
        Enqueue(std::move(job));
    }
    m_path.clear();
    m_restart = true;
    m_replaceCurrent = false;
}

// m_failed is set on the worker thread; m_told makes the error reach the caller only once.
std::string SessionJournal::Sync(const History& history) {
    if (m_folder.empty() || history.Empty()) return {};
    if (m_failed.load()) {
        if (m_told) return {};
        m_told = true;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_error.empty() ? std::string("the session journal stopped") : m_error;
    }
    // Past its share of the budget, the session is written again whole: the history keeps less
    // than the file, which also holds what was thinned or dropped since.
    if (!m_restart && m_written.load() > m_diskBudget / SessionJournal::kKeep) {
        m_restart = true;
        m_replaceCurrent = true;
    }
    auto job = std::make_unique<Job>();
    if (m_restart) {
        m_restart = false;
        const std::string name = std::string(kPrefix) + Stamp() + "-" + std::to_string(++g_serial) + kHistoryExtension;
        job->kind = Job::Kind::Start;
        job->part = m_folder + "/" + kPartPrefix + name.substr(std::strlen(kPrefix)) + kPartSuffix;
        job->path = m_folder + "/" + name;
        job->old = m_replaceCurrent ? m_path : std::string();
        m_replaceCurrent = false;
        m_path = job->path;
        // The cursor is reset, so the new file gathers the history again from a fresh cursor
        // rather than from where the old file stopped.
        m_cursor = History::Cursor{};
    }
    // Gathering happens on the caller's thread; the worker only receives the gathered data,
    // read-only.
    job->gathered = history.Gather(m_cursor);
    Enqueue(std::move(job));
    return {};
}

// A failure records its reason, sets m_failed and closes the file; every Append after that is
// skipped until a Start or Close job clears m_failed.
void SessionJournal::Run(Job& job) {
    const auto fail = [this](const std::string& why) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_error = why;
        }
        m_failed = true;
        CloseFile();
    };
    // Only bytes that were written count toward m_written, the figure Sync compares with the
    // budget.
    const auto sink = [this](const void* data, std::size_t size) {
        std::string problem = WriteAll(m_fd, data, size);
        if (problem.empty()) m_written += size;
        return problem;
    };
    switch (job.kind) {
        case Job::Kind::Close:
            CloseFile();
            m_failed = false;
            return;
        case Job::Kind::Append: {
            if (m_fd < 0 || m_failed) return;
            HistoryWriter writer(sink);
            if (std::string problem = History::WriteGathered(*job.gathered, writer); !problem.empty()) {
                fail("cannot write the session " + Quoted(m_writing) + ": " + problem);
            }
            return;
        }
        case Job::Kind::Start: break;
    }
    CloseFile();
    m_failed = false;
    m_written = 0;
    std::error_code error;
    fs::create_directories(m_folder, error);
    if (error) return fail("cannot make the folder " + Quoted(m_folder) + ": " + error.message());
    // O_EXCL refuses an existing part file rather than writing into it, and 0600 keeps the file to
    // its owner.
    m_fd = ::open(job.part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0) return fail("cannot write " + Quoted(job.part) + ": " + std::strerror(errno));
    m_writing = job.path;
    HistoryWriter writer(sink);
    std::string problem = writer.Header();
    if (problem.empty()) problem = History::WriteGathered(*job.gathered, writer);
    // Named only once whole, so that a session file always reads up to its tail.
    if (problem.empty() && ::fdatasync(m_fd) != 0) problem = std::strerror(errno);
    // Data is synced before the rename, so a name without the .part suffix only ever points at a
    // complete file.
    if (problem.empty() && ::rename(job.part.c_str(), job.path.c_str()) != 0) problem = std::strerror(errno);
    if (!problem.empty()) {
        ::unlink(job.part.c_str());
        return fail("cannot write the session " + Quoted(job.path) + ": " + problem);
    }
    // The replaced file is removed only after the new one has its name, so a session always has
    // one readable file on disk.
    if (!job.old.empty() && job.old != job.path) ::unlink(job.old.c_str());
    Prune();
}

// Any directory error just ends the listing, so a missing folder yields an empty list.
std::vector<std::string> SessionJournal::Sessions() const {
    struct Entry {
        fs::file_time_type time;
        std::string path;
    };
    std::vector<Entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!IsSessionName(name) || !it->is_regular_file(error)) continue;
        entries.push_back({it->last_write_time(error), it->path().string()});
    }
    // Newest first; the name breaks ties (it sorts as the sessions began).
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time > b.time : a.path > b.path;
    });
    std::vector<std::string> paths;
    for (const Entry& e : entries) paths.push_back(e.path);
    return paths;
}

// Newest first, the file being written is always kept, plus at most kKeep - 1 others whose running
// total stays within the budget. Each file is tested on its own, so one too large to fit is
// removed while an older, smaller one may still be kept.
void SessionJournal::Prune() const {
    std::uint64_t total = 0;
    int kept = 0;
    for (const std::string& path : Sessions()) {
        std::error_code error;
        const std::uint64_t size = fs::file_size(path, error);
        const bool mine = path == m_writing;
        if (mine || (kept < kKeep - 1 && total + size <= m_diskBudget)) {
            total += size;
            if (!mine) ++kept;
            continue;
        }
        fs::remove(path, error);
    }
    // Halves left by a process killed while it wrote a session whole.
    std::error_code error;
    // The process id sits between the milliseconds and the serial in each name, so "-<pid>-" picks
    // out this process's part files, which are never removed here.
    const std::string mine = "-" + std::to_string(static_cast<long>(::getpid())) + "-";
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kPartPrefix, 0) != 0 || name.find(mine) != std::string::npos) continue;
        // Another window may be writing one right now.
        const auto age = fs::file_time_type::clock::now() - it->last_write_time(error);
        // Only part files untouched for over a minute are removed, which leaves one that another
        // process is still writing.
        if (!error && age > std::chrono::minutes(1)) fs::remove(it->path(), error);
    }
}

// Returns the newest session other than the one this journal writes, or empty when there is none.
std::string SessionJournal::Previous() const {
    for (const std::string& path : Sessions()) {
        if (path != m_path) return path;
    }
    return {};
}

std::string SessionJournal::Restore(const std::string& path, History& out) { return out.Load(path, true); }

}  // namespace fantaro
