// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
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
};

}  // namespace fantaro
