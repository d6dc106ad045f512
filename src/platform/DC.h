// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>

#include "platform/Wnd.h"

namespace cv {
class Mat;
}

namespace fantaro {

// A paint surface for one paint of a view.
class CDC {
public:
    virtual ~CDC() = default;
    virtual void FillSolidRect(const CRect& rect, std::uint32_t rgb) = 0;
    // Top-left corner of the text at (x, y), in the surface's default font, bold or not.
    virtual void TextOut(int x, int y, const std::string& utf8, bool bold) = 0;
    // The whole image stretched onto (0, 0)-(cx, cy), upright, width and height scaled apart.
    virtual void DrawImage(const cv::Mat& image, int cx, int cy) = 0;
    // The pixels DrawImage(image, cx, cy) fills, as (0, 0)-(width, height): device pixels,
    // more than cx x cy on a dense screen.
    [[nodiscard]] virtual CRect ImageArea(int cx, int cy) { return CRect{0, 0, cx, cy}; }
};

inline constexpr std::uint32_t RGB(unsigned r, unsigned g, unsigned b) {
    return (r & 0xffu) | ((g & 0xffu) << 8) | ((b & 0xffu) << 16);
}

}  // namespace fantaro
