// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/PixelBudget.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace fantaro {

namespace {

// Zero means no override is set. OverridePixelBudget clamps negative values to zero, so a stored
// value is never negative.
std::atomic<long long> g_override{0};

// Returns the number only when all of the text is a decimal whole number above zero. "12x", "-3",
// "0" and values too large for long long (from_chars reports out of range) all give 0.
long long PositiveWhole(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    long long value = 0;
    const char* last = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, last, value);
    return ec == std::errc() && ptr == last && value > 0 ? value : 0;
}

long long QuarterOfMemoryInPixels() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kDefaultMaxPixels;
    // Takes a quarter of memory in bytes, then divides by 4 bytes per canvas pixel. Dividing pages
    // before multiplying keeps the product small. For example, 2^34 bytes gives 2^30 pixels, so
    // the 2^28 default wins.
    return static_cast<long long>(pages) / 4 * pageSize / 4;
}

// OpenCV refuses more than this itself (its default when the variable is unset).
long long DecoderLimit() {
    const long long set = PositiveWhole(std::getenv("OPENCV_IO_MAX_IMAGE_PIXELS"));
    return set > 0 ? set : 1LL << 30;
}

}  // namespace

// Priority runs override, then the variable, then the default. Every source is then capped at
// OpenCV's limit.
long long PixelBudget() {
    long long budget = g_override.load();
    if (budget <= 0) budget = PositiveWhole(std::getenv(kMaxPixelsVariable));
    if (budget <= 0) budget = std::min(kDefaultMaxPixels, QuarterOfMemoryInPixels());
    return std::min(budget, DecoderLimit());
}

std::string MaxPixelsVariableProblem() {
    const char* text = std::getenv(kMaxPixelsVariable);
    if (text == nullptr || PositiveWhole(text) > 0) return {};
    std::string shown;
    for (const char* c = text; *c != '\0' && shown.size() < 40; ++c) {
        // Shows at most 40 characters, with control characters replaced by '?'.
        shown += static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f ? '?' : *c;
    }
    return std::string(kMaxPixelsVariable) + " '" + shown + "': not a whole number of 1 or more";
}

void OverridePixelBudget(long long pixels) { g_override = std::max(0LL, pixels); }

long long PixelLimitFor(const PictureHeader& header, long long budget) {
    // Rounds bytes per pixel up to 4-byte units. At 8 bytes the weight is 2, which halves the
    // pixels allowed; 0 to 4 bytes give a weight of 1.
    const long long weight = std::max(1, (header.bytesPerPixel + 3) / 4);
    return budget / weight;
}

}  // namespace fantaro
