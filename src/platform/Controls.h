// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace fantaro {

// A horizontal slider as the panel uses it. The Qt adapter wraps a QSlider.
class CSliderCtrl {
public:
    virtual ~CSliderCtrl() = default;
    virtual void SetRange(int nMin, int nMax) = 0;  // the minimum first, then the maximum
    virtual void SetPos(int nPos) = 0;              // moves the thumb and repaints it
    [[nodiscard]] virtual int GetPos() const = 0;
};

}  // namespace fantaro
