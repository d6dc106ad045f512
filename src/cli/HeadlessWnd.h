#pragma once
#include "platform/Wnd.h"

namespace fantaro {

// A window with no screen behind it: it only remembers what the view asked of it, and has a
// client area of the size it is given.
class HeadlessWnd final : public IWnd {
public:
    void SetTimer(unsigned id, unsigned periodMs) override {
        m_timerId = id;
        m_periodMs = periodMs;
        m_timerRunning = true;
        ++m_timerStarts;
    }
    void KillTimer(unsigned id) override {
        if (m_timerRunning && id == m_timerId) m_timerRunning = false;
    }
    void Invalidate() override { ++m_invalidations; }
    [[nodiscard]] CRect GetClientRect() const override { return CRect{0, 0, m_width, m_height}; }

    void SetClientSize(int width, int height) {
        m_width = width;
        m_height = height;
    }

    [[nodiscard]] bool TimerRunning() const { return m_timerRunning; }
    [[nodiscard]] unsigned TimerPeriodMs() const { return m_periodMs; }
    [[nodiscard]] int TimerStarts() const { return m_timerStarts; }
    [[nodiscard]] long long Invalidations() const { return m_invalidations; }

private:
    unsigned m_timerId = 0;
    unsigned m_periodMs = 0;
    bool m_timerRunning = false;
    int m_timerStarts = 0;
    long long m_invalidations = 0;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace fantaro
