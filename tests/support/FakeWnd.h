// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Random.h"
#include "platform/Wnd.h"

namespace fantaro::test {

// A window with nothing behind it: records the timer calls in order, counts invalidations,
// and reports whatever client size the test sets.
class FakeWnd : public IWnd {
public:
    void SetTimer(unsigned id, unsigned periodMs) override {
        timerLog.push_back("Set " + std::to_string(id) + " " + std::to_string(periodMs));
        timerRunning = true;
    }
    void KillTimer(unsigned id) override {
        timerLog.push_back("Kill " + std::to_string(id));
        timerRunning = false;
    }
    void Invalidate() override { ++invalidates; }
    [[nodiscard]] CRect GetClientRect() const override { return client; }

    CRect client{0, 0, 100, 100};
    std::vector<std::string> timerLog;
    bool timerRunning = false;
    int invalidates = 0;
};

// A window with an event loop that the test turns by hand: posted tasks wait until Pump.
class PostingWnd : public FakeWnd {
public:
    [[nodiscard]] bool CanPost() const override { return true; }
    void Post(std::function<void()> task) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    void Pump() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            tasks.swap(m_tasks);
        }
        for (auto& task : tasks) task();
    }

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_tasks;
};

// Puts the process generator in a known state for one test and back afterwards, so tests
// that draw from it do not depend on the order they run in.
class ScopedProcessRandom {
public:
    explicit ScopedProcessRandom(std::uint32_t state) : m_saved(ProcessRandom().State()) {
        ProcessRandom().SetState(state);
    }
    ~ScopedProcessRandom() { ProcessRandom().SetState(m_saved); }
    ScopedProcessRandom(const ScopedProcessRandom&) = delete;
    ScopedProcessRandom& operator=(const ScopedProcessRandom&) = delete;

private:
    std::uint32_t m_saved;
};

// The generator state after n draws from state, counted one draw at a time.
[[nodiscard]] inline std::uint32_t StateAfter(std::uint32_t state, int n) {
    CRandom rng(state);
    for (int i = 0; i < n; ++i) rng.Next();
    return rng.State();
}

}  // namespace fantaro::test
