// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "pixels/PictureHeader.h"

namespace fantaro {

// A picture is refused before decoding when its buffers would outgrow this many canvas pixels
// (4 bytes each): by default the smaller of 2^28 and a quarter of physical memory.
inline constexpr long long kDefaultMaxPixels = 1LL << 28;
inline constexpr const char* kMaxPixelsVariable = "FANTARO_MAX_PIXELS";

// The budget in force: the override if one was set, else FANTARO_MAX_PIXELS if it holds a
// positive whole number, else the default. Never above OpenCV's own limit, which it reads from
// OPENCV_IO_MAX_IMAGE_PIXELS once when the library loads, so that the limit we name is the one
// that applies.
[[nodiscard]] long long PixelBudget();
// "FANTARO_MAX_PIXELS 'abc': not a whole number of 1 or more" when the variable is set to
// anything else, in which case the budget ignores it; empty when it is unset or valid.
[[nodiscard]] std::string MaxPixelsVariableProblem();
// For --max-pixels; 0 removes the override.
void OverridePixelBudget(long long pixels);

// Pixels allowed for a picture with this header: deeper samples cost more than 4 bytes a pixel.
[[nodiscard]] long long PixelLimitFor(const PictureHeader& header, long long budget);

}  // namespace fantaro
