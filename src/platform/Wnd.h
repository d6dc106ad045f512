// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <string>

namespace fantaro {

struct CPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    [[nodiscard]] int Width() const { return right - left; }
    [[nodiscard]] int Height() const { return bottom - top; }
};

// What a view needs of the window it lives in. The Qt host implements it on a widget;
// the renderer and the tests implement it with no window at all.
class IWnd {
public:
    virtual ~IWnd() = default;
    virtual void SetTimer(unsigned id, unsigned periodMs) = 0;
    virtual void KillTimer(unsigned id) = 0;  // harmless when no such timer runs
    virtual void Invalidate() = 0;            // the whole client area, repainted later
    [[nodiscard]] virtual CRect GetClientRect() const = 0;
    // A window with an event loop runs a task there later; Post may be called from any
    // thread. It always queues: the task never runs on the spot, not even on the window's own
    // thread, so a caller may hold its state half-way while it posts (the canvas asserts this
    // in debug builds). Windows without a loop (the renderer's) say no, and their views do all
    // at once.
    [[nodiscard]] virtual bool CanPost() const { return false; }
    virtual void Post(std::function<void()> task) { (void)task; }
};

}  // namespace fantaro
