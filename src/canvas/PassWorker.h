// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include <opencv2/core.hpp>

#include "pixels/AnimationPass.h"
#include "platform/Random.h"

namespace fantaro {

// One thread that runs the canvas's passes off the GUI thread, in place.
// The hand-over: from Start until Take has returned true, the picture's pixels and the
// generator handed to Start are the worker's. Whoever started the pass neither reads nor
// writes the one nor draws from the other meanwhile (the canvas queues whatever would); Take
// gives both back, and what the worker did to them is then seen by the taker.
class CPassWorker {
public:
    CPassWorker();
    ~CPassWorker();  // lets a running pass finish, then ends the thread
    CPassWorker(const CPassWorker&) = delete;
    CPassWorker& operator=(const CPassWorker&) = delete;

    // One pass at a time: the previous result must have been taken. finished runs on the
    // worker thread once Take can have the result, and before Take(true) returns.
    // before, when given, runs on the worker thread first, the picture still as handed over.
    void Start(const cv::Mat& picture, const PassParams& params, CRandom& random, std::function<void()> finished,
               std::function<void()> before = {});
    // Takes the result of the pass started last, waiting for it when wait; false while it runs.
    // A pass that threw half-way counts as done (it changed pixels all the same); what it threw
    // goes to failure, for the canvas to report.
    [[nodiscard]] bool Take(bool wait, std::exception_ptr& failure);

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    bool m_stop = false;
    bool m_started = false;
    bool m_finished = false;
    cv::Mat m_picture;
    PassParams m_params;
    CRandom* m_random = nullptr;
    std::exception_ptr m_failure;
    std::function<void()> m_onFinished;
    std::function<void()> m_before;
    std::thread m_thread;  // last: starts once everything above exists
};

}  // namespace fantaro
