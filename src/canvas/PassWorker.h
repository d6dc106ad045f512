// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <opencv2/core.hpp>

#include "pixels/AnimationPass.h"

namespace fantaro {

// One thread that runs the canvas's passes off the GUI thread. A pass works on a copy of the
// finished picture, so whoever owns the finished one may keep reading it meanwhile, but must
// neither write it nor draw from the process generator until the result is taken.
class CPassWorker {
public:
    CPassWorker();
    ~CPassWorker();  // lets a running pass finish, then ends the thread
    CPassWorker(const CPassWorker&) = delete;
    CPassWorker& operator=(const CPassWorker&) = delete;

    struct Result {
        cv::Mat picture;
        bool copied = false;  // false: no memory for the copy; nothing ran, the generator is untouched
        bool passed = false;  // false with copied: the pass failed half-way, picture is not to be shown
    };

    // One pass at a time: the previous result must have been taken. spare is reused for the
    // copy when it fits and nothing else holds it. finished runs on the worker thread once
    // Take can have the result, and before Take(true) returns.
    void Start(const cv::Mat& picture, cv::Mat spare, const PassParams& params, std::function<void()> finished);
    // The result of the pass started last; waits for it when wait, else nothing while it runs.
    [[nodiscard]] std::optional<Result> Take(bool wait);

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    bool m_stop = false;
    bool m_started = false;
    bool m_finished = false;
    cv::Mat m_source;
    cv::Mat m_target;
    PassParams m_params;
    std::function<void()> m_onFinished;
    Result m_result;
    std::thread m_thread;  // last: starts once everything above exists
};

}  // namespace fantaro
