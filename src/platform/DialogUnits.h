// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include "platform/Wnd.h"

namespace fantaro {

// Dialog units of a font: a horizontal unit is a quarter of the average character width,
// a vertical unit an eighth of the character height.
struct DialogBaseUnits {
    int cx = 0;  // average character width, pixels
    int cy = 0;  // character height, pixels
};

// A rectangle given in dialog units (x, y, width, height) in pixels, rounded as the
// platform's MulDiv rounds.
[[nodiscard]] CRect DialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits base);

// The text whose mean glyph width is the average character width.
inline constexpr const char* kAverageWidthSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// One entry of a file dialog's filter: what the list shows and the patterns it matches.
struct FileFilter {
    std::string text;
    std::vector<std::string> patterns;
};
// Splits a filter in the "text|patterns|text|patterns|" form; patterns are ';'-separated.
[[nodiscard]] std::vector<FileFilter> ParseFilterString(const std::string& filter);

}  // namespace fantaro
