// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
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

// A Recorder behind two threads, for callers that must not wait for the encoder. Push copies
// the picture into a buffer and returns: a reused one, or while all of them wait a new one, up
// to a memory bound, and past it into an unnamed temporary file (a dearer copy, into the page
// cache). Behind it, a preparing thread scales the frames to the recording's
// size and an encoding thread encodes them, both at the lowest priority: they take only what
// the caller leaves of the processors and catch up behind it, and FinishInBackground lets them
// finish the file while the caller goes on. No frame is ever dropped: only when the file is
// at its bound does Push wait, and say so. With no buffers at all, Push encodes on the
// caller's thread (the renderer: one thread, its first error known at once).
// Bounds of a RecordQueue's spool: pictures in memory, then in the file.
struct SpoolLimits {
    size_t memoryBytes = 0;            // 0: the default, the smaller of 1 GiB and an eighth of memory
    unsigned long long fileBytes = 0;  // 0: the default, the smaller of 16 GiB and half the free space
    bool lowPriority = true;           // the threads yield to every other
};

class RecordQueue {
public:
    static constexpr int kDefaultBuffers = 3;

    struct PushResult {
        bool ok = true;       // false once the recording has failed (see Error)
        bool waited = false;  // the spool was full and the caller had to wait
    };

    // Opens the recorder at once (on the caller's thread), so a bad name or folder is known
    // before any frame. Null with error set on failure. buffers 0: no threads; otherwise how
    // many buffers are kept for reuse (more are made within the memory bound).
    // beforeEncode, for tests, runs on the encoding thread before each frame is encoded.
    [[nodiscard]] static std::unique_ptr<RecordQueue> Open(const std::string& path,
                                                           const RecordOptions& options,
                                                           std::string& error,
                                                           int buffers = kDefaultBuffers,
                                                           std::function<void()> beforeEncode = {},
                                                           SpoolLimits limits = {},
                                                           Failure* failure = nullptr);
    // Stops at once; without a successful Finish the file is discarded.
    ~RecordQueue();
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // Same meaning as Recorder::AddFrame; the picture is copied before it returns, or, with
    // DeferCopies, held until CompleteCopies.
    [[nodiscard]] PushResult Push(const cv::Mat& picture, int ticksSincePrevious);
    // Push then only keeps the picture's header, and the copy is made by CompleteCopies, which
    // the caller runs (on any thread) before the picture's pixels next change: for a canvas
    // that changes its picture on a worker, which then pays the copy instead of the window.
    // After FinishInBackground the caller's CompleteCopies (the canvas's next change) has a
    // second to make the last one; then the preparing thread makes it; either waits for the
    // other.
    void DeferCopies(bool defer) { m_defer = defer && m_buffers > 0; }
    void CompleteCopies();
    // Waits for the queued frames, then finishes the file. Empty on success, else the reason.
    [[nodiscard]] std::string Finish(int aloneTicks, int lastTicks = 0);
    // The same without waiting: no Push after it; Done says when it is over, Error how.
    void FinishInBackground(int aloneTicks, int lastTicks = 0);
    // Waits until the file is finished (or failed, or cancelled). Empty on success.
    [[nodiscard]] std::string Wait();
    // Stops encoding and discards the file (also while finishing in the background); Error
    // says it was cancelled from the moment it is asked.
    void Cancel();
    [[nodiscard]] bool Done() const;
    // Frames encoded so far against frames pushed, 0 to 1.
    [[nodiscard]] double Progress() const;

    // The first failure of the threads, empty while all is well. Safe to poll from the caller.
    [[nodiscard]] std::string Error() const;
    // The same failure as data, for the window to word.
    [[nodiscard]] Failure Failed() const;
    // Frames pushed and the ticks they cover so far (the last frame's own duration not counted).
    [[nodiscard]] int Frames() const { return m_frames; }
    [[nodiscard]] long long Ticks() const { return m_ticks; }
    [[nodiscard]] const std::string& Path() const { return m_path; }
    // Whether a caller is blocked in Push, waiting for room.
    [[nodiscard]] bool CallerWaiting() const;
    // Bytes of pictures in the spool file right now.
    [[nodiscard]] unsigned long long Spooled() const;

private:
    // A picture waiting to be prepared: in memory, or in the spool file at offset.
    struct Raw {
        cv::Mat picture;
        long long offset = -1;
        cv::Size size;
        int type = 0;
        int ticks = 0;
    };
    // A frame ready for the encoder.
    struct Ready {
        cv::Mat frame;
        cv::Size input;
        int inputType = 0;
        int ticks = 0;
    };

    RecordQueue() = default;
    void Prepare();
    void Encode();
    void Stop();
    void Fail(const std::string& why, const Failure& failure);
    void FailWith(const std::exception& e);
    [[nodiscard]] Failure ExceptionFailure(const std::exception& e) const;
    void Keep(const std::string& why, const Failure& failure);  // the first one sticks; m_mutex held
    // Writes the picture to the spool file; false with the lock held when it cannot (no file).
    [[nodiscard]] bool SpoolToFile(const cv::Mat& picture, int ticks, std::unique_lock<std::mutex>& lock,
                                   PushResult& result);
    [[nodiscard]] bool ReadBack(Raw& raw);
    // The copy into a buffer or the spool file, for the preparing thread; pushed: a deferred
    // copy of a frame pushed before the end.
    [[nodiscard]] PushResult Store(const cv::Mat& picture, int ticks, bool pushed = false);

    std::string m_path;
    RecordFormat m_format = RecordFormat::Gif;
    RecordOptions m_options;
    std::unique_ptr<Recorder> m_recorder;
    SpoolLimits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_rawReady;  // a picture was pushed, or the end
    std::condition_variable m_ready;     // a frame is ready for the encoder, or the end
    std::condition_variable m_space;     // a buffer, file room or a place for a prepared frame came back
    std::condition_variable m_done;
    std::deque<Raw> m_raw;
    std::vector<cv::Mat> m_free;
    int m_allocated = 0;        // buffers in use or free
    size_t m_memoryUsed = 0;    // and their bytes
    std::deque<Ready> m_queue;  // for the encoder, in order
    unsigned long long m_fileUsed = 0;
    long long m_fileEnd = 0;
    int m_file = -1;  // the spool file, opened when first needed
    bool m_noFile = false;
    int m_buffers = kDefaultBuffers;
    bool m_ending = false;    // no more pushes; the threads finish the file
    bool m_prepared = false;  // the preparing thread is done
    bool m_cancel = false;
    bool m_finished = false;  // the file is finished (or failed)
    int m_aloneTicks = 1;
    int m_lastTicks = 0;
    bool m_callerWaiting = false;
    std::function<void()> m_beforeEncode;
    std::string m_error;
    Failure m_failure;
    std::atomic<int> m_encoded{0};
    std::atomic<int> m_pushed{0};
    std::thread m_preparer;
    std::thread m_encoder;
    // The picture pushed last while copies are deferred, not copied yet.
    std::mutex m_pendingMutex;
    cv::Mat m_pending;
    int m_pendingTicks = 0;
    std::atomic<bool> m_waitedLater{false};  // a deferred copy waited for room
    std::atomic<bool> m_hasPending{false};   // m_pending holds a picture
    std::atomic<bool> m_failed{false};       // m_error is set
    std::atomic<bool> m_isDone{false};        // m_finished, without the lock
    std::atomic<bool> m_callerStopped{false};  // cancelled or ended: no more pushes
    bool m_defer = false;
    // Caller's side only.
    int m_frames = 0;
    long long m_ticks = 0;
};

}  // namespace fantaro
