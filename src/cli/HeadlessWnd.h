// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Wnd.h"

namespace fantaro {

// A window with no screen behind it: no timer runs (the renderer ticks the view itself) and
// nothing is shown; it only has a client area of the size it is given.
class HeadlessWnd final : public IWnd {
public:
    void SetTimer(unsigned, unsigned) override {}
    void KillTimer(unsigned) override {}
    void Invalidate() override {}
    [[nodiscard]] CRect GetClientRect() const override { return CRect{0, 0, m_width, m_height}; }

    void SetClientSize(int width, int height) {
        m_width = width;
        m_height = height;
    }

private:
    int m_width = 0;
    int m_height = 0;
};

}  // namespace fantaro
