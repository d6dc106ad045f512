// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DialogUnits.h"

#include <cstdint>
#include <sstream>

namespace fantaro {

namespace {

// a * b / c rounded half away from zero, as the platform's MulDiv; c is positive here.
int MulDiv(int a, int b, int c) {
    // The product is taken in 64 bits, so a coordinate times a base unit cannot overflow int
    // before the division.
    if (c <= 0) return 0;
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = c / 2;
    // Division truncates toward zero, so half is added for a positive product and subtracted for a
    // negative one: MulDiv(5, 7, 4) gives (35 + 2) / 4 = 9, and MulDiv(-5, 7, 4) gives (-35 - 2) /
    // 4 = -9.
    return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

}  // namespace

CRect DialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits base) {
    CRect r;
    r.left = MulDiv(x, base.cx, 4);
    r.top = MulDiv(y, base.cy, 8);
    // The far edges come from x + width and y + height, rounded on their own, so with base.cx 7, x
    // 1 and width 1 the left edge is 2 and the right edge is 4.
    r.right = MulDiv(x + width, base.cx, 4);
    r.bottom = MulDiv(y + height, base.cy, 8);
    return r;
}

std::vector<FileFilter> ParseFilterString(const std::string& filter) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(filter);
    while (std::getline(in, field, '|')) fields.push_back(field);
    std::vector<FileFilter> result;
    // Fields are taken in pairs, and a display text with no patterns after it is dropped.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        // An empty display text ends the list, as a "||" would.
        if (fields[i].empty()) break;
        FileFilter f;
        f.text = fields[i];
        std::istringstream patterns(fields[i + 1]);
        std::string p;
        while (std::getline(patterns, p, ';')) {
            // Empty patterns, from ";;" or a trailing ';', are skipped.
            if (!p.empty()) f.patterns.push_back(p);
        }
        result.push_back(f);
    }
    return result;
}

}  // namespace fantaro
