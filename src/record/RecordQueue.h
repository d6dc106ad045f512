// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "record/Recorder.h"

namespace fantaro {

// A Recorder on a worker thread, for callers that must not wait for the encoder. Push copies
// the picture into one of a few reused buffers and returns; the worker scales and encodes.
// When every buffer is waiting to be encoded, Push waits for one and says so: no frame is ever
// dropped, the caller is slowed down instead. With no buffers at all, Push encodes on the
// caller's thread (the renderer: one thread, its first error known at once).
class RecordQueue {
public:
    static constexpr int kDefaultBuffers = 3;

    struct PushResult {
        bool ok = true;       // false once the recording has failed (see Error)
        bool waited = false;  // the encoder was behind and the caller had to wait
    };

    // Opens the recorder at once (on the caller's thread), so a bad name or folder is known
    // before any frame. Null with error set on failure. buffers 0: no worker thread.
    // beforeEncode, for tests, runs on the worker before each frame is encoded: a test holds
    // the encoder there until the caller has blocked (CallerWaiting).
    [[nodiscard]] static std::unique_ptr<RecordQueue> Open(const std::string& path,
                                                           const RecordOptions& options,
                                                           std::string& error,
                                                           int buffers = kDefaultBuffers,
                                                           std::function<void()> beforeEncode = {},
                                                           Failure* failure = nullptr);
    // Stops the worker; without a successful Finish the file is discarded.
    ~RecordQueue();
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // Same meaning as Recorder::AddFrame; the picture is copied before it returns.
    [[nodiscard]] PushResult Push(const cv::Mat& picture, int ticksSincePrevious);
    // Waits for the queued frames, then finishes the file. Empty on success, else the reason.
    [[nodiscard]] std::string Finish(int aloneTicks);

    // The first failure of the worker, empty while all is well. Safe to poll from the caller.
    [[nodiscard]] std::string Error() const;
    // The same failure as data.
    [[nodiscard]] Failure Failed() const;
    // Frames pushed and the ticks they cover so far (the last frame's own duration not counted
    // until Finish succeeded).
    [[nodiscard]] int Frames() const { return m_frames; }
    [[nodiscard]] long long Ticks() const { return m_ticks; }
    [[nodiscard]] const std::string& Path() const { return m_recorder->Path(); }
    // Whether a caller is blocked in Push, waiting for a buffer.
    [[nodiscard]] bool CallerWaiting() const;

private:
    struct Item {
        cv::Mat picture;
        int ticks = 0;
    };

    RecordQueue() = default;
    void Run();
    void Stop();
    void Fail(const std::exception& e);
    void Keep(const std::string& why, const Failure& failure);  // the first one sticks; m_mutex held

    std::unique_ptr<Recorder> m_recorder;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;   // an item was queued, or the worker must stop
    std::condition_variable m_space;  // a buffer came back
    std::deque<Item> m_queue;
    std::vector<cv::Mat> m_free;
    int m_buffers = kDefaultBuffers;
    int m_allocated = 0;
    bool m_stop = false;
    bool m_callerWaiting = false;
    std::function<void()> m_beforeEncode;
    std::string m_error;
    Failure m_failure;
    std::thread m_worker;
    // Caller's side only.
    int m_frames = 0;
    long long m_ticks = 0;
};

}  // namespace fantaro
