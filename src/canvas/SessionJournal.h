// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "canvas/History.h"

namespace fantaro {

// The window's session kept on disk as it goes, so that a closed window or a killed process can
// be taken up again: a history file (docs/history-format.md) appended record by record, whose
// torn tail a reader ignores. One file per session (a picture loaded, a history opened or
// restored), in $XDG_STATE_HOME/fantaro (~/.local/state/fantaro); the newest kKeep sessions are
// kept, and fewer when they pass the disk budget.
//
// Threads: one thread (the window's) calls it; what Sync gathers is written by a thread of the
// journal's own, so that packing and disk never hold up the drift.
class SessionJournal {
public:
    static constexpr int kKeep = 3;
    static constexpr std::uint64_t kDefaultDiskBudget = 2ull << 30;

    // The folder: $XDG_STATE_HOME/fantaro, else ~/.local/state/fantaro; empty when neither is known.
    [[nodiscard]] static std::string DefaultFolder();

    explicit SessionJournal(std::string folder, std::uint64_t diskBudget = kDefaultDiskBudget);
    ~SessionJournal();
    SessionJournal(const SessionJournal&) = delete;
    SessionJournal& operator=(const SessionJournal&) = delete;

    // Hands what the history gained since the last call to the journal's thread. A new session (a load, the history
    // emptied or replaced) or a truncation (NewSession) starts a file of its own, written whole
    // under a hidden name and then named. Empty, or the reason the journal stopped (it then
    // stays off until the next session), told once.
    [[nodiscard]] std::string Sync(const History& history);
    // Waits until everything handed over is written: the end of the window, tests.
    void Wait();
    // The next Sync writes a new file: a new session (a load, a history opened), or the same one
    // truncated (replacesCurrent: this session's older file goes once the new one is named).
    void NewSession(bool replacesCurrent) {
        m_restart = true;
        m_replaceCurrent = replacesCurrent;
    }
    // Ends this session's file where it is (the history was emptied).
    void EndSession();

    // The newest session file other than this journal's own; empty when there is none.
    [[nodiscard]] std::string Previous() const;
    [[nodiscard]] const std::string& Current() const { return m_path; }
    [[nodiscard]] const std::string& Folder() const { return m_folder; }

    // Reads a session file, its torn tail ignored. Empty, or the reason.
    [[nodiscard]] static std::string Restore(const std::string& path, History& out);

private:
    struct Job;
    void Enqueue(std::unique_ptr<Job> job);
    void WorkerLoop();
    void Run(Job& job);
    void CloseFile();
    void Prune() const;
    [[nodiscard]] std::vector<std::string> Sessions() const;

    std::string m_folder;
    std::uint64_t m_diskBudget;
    std::string m_path;  // this session's file (named by the worker once whole)
    bool m_restart = true;
    bool m_replaceCurrent = false;
    bool m_told = false;
    History::Cursor m_cursor;

    // The worker's.
    int m_fd = -1;
    std::string m_writing;  // the file m_fd writes
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::unique_ptr<Job>> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::string m_error;
    std::thread m_worker;
};

}  // namespace fantaro
