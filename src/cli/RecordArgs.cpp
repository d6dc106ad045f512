// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RecordArgs.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cli/RenderArgs.h"

namespace fantaro {

namespace {

// A lone "-" is not an option.
bool IsOption(const std::string& arg) { return arg.size() >= 2 && arg[0] == '-'; }

// from_chars into an unsigned type takes no sign, so "-1" or "+5" is not a whole number; "12x"
// fails because ptr stops before the end.
std::string ParseSeed(const std::string& value, std::uint32_t& seed) {
    unsigned long long n = 0;
    const char* last = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), last, n);
    if (value.empty() || ptr != last || ec == std::errc::invalid_argument) {
        return "--seed " + Quoted(value) + ": not a whole number";
    }
    // Every state of the generator starts a full cycle, 0 included.
    if (ec == std::errc::result_out_of_range || n > std::numeric_limits<std::uint32_t>::max()) {
        return "--seed " + Quoted(value) + ": outside 0..4294967295";
    }
    seed = static_cast<std::uint32_t>(n);
    return {};
}

// Reads "%[flags][width][.precision]conv" from pattern[i] == '%'; i ends on the conversion.
bool ReadConversion(const std::string& pattern, std::size_t& i, char& conversion) {
    ++i;
    while (i < pattern.size() && std::strchr("-+ 0", pattern[i]) != nullptr && pattern[i] != '\0') ++i;
    auto digits = [&] {
        std::size_t n = 0;
        for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i) ++n;
        // Three or more digits fail, so "%123d" is refused.
        return n <= 2;  // no runaway widths
    };
    if (!digits()) return false;
    if (i < pattern.size() && pattern[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    // A pattern that ends inside the specification, such as "frame-%0", has no conversion.
    if (i >= pattern.size()) return false;
    conversion = pattern[i];
    return conversion == 'd' || conversion == 'i' || conversion == 'u';
}

}  // namespace

std::string CheckFramePattern(const std::string& pattern) {
    const std::string prefix = "--frames " + Quoted(pattern) + ": ";
    int conversions = 0;
    // i is advanced by ReadConversion, so after each conversion the scan resumes past it.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // "%%" is a literal percent sign and counts as no conversion.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        char conversion = 0;
        const std::size_t start = i;
        if (!ReadConversion(pattern, i, conversion)) {
            // The quoted text runs from the '%' to where reading stopped, e.g. "%s" for a pattern
            // holding "%s".
            return prefix + "only an integer conversion such as %04d may follow %, not " +
                   Quoted(pattern.substr(start, i - start + 1));
        }
        ++conversions;
    }
    // "frame.png" (none) and "%d-%d.png" (two) are both refused; "a%%b%03d.png" has one.
    if (conversions != 1) return prefix + "needs exactly one integer conversion such as %04d";
    return {};
}

std::string FrameName(const std::string& pattern, int number) {
    // A null buffer of size 0 only measures the length: "frame-%04d.png" with 7 gives 14 for
    // "frame-0007.png".
    const int n = std::snprintf(nullptr, 0, pattern.c_str(), number);
    if (n < 0) return {};
    // One more byte for the terminating zero that snprintf always writes, removed again by
    // pop_back.
    std::string name(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(name.data(), name.size(), pattern.c_str(), number);
    name.pop_back();
    return name;
}

RecordSplit SplitRecordArgs(const std::vector<std::string>& args) {
    RecordSplit split;
    RecordArgs& out = split.args;
    std::size_t steps = 0;
    bool haveRecord = false;
    bool haveFrames = false;
    bool haveFullSize = false;
    // Only the first mistake is kept, but the scan goes on so that later arguments are still
    // sorted out.
    auto fail = [&](const std::string& message) {
        if (split.error.empty()) split.error = message;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--record-full-size") {
            if (haveFullSize) fail(arg + " given twice");
            // Setting the flag again on a repeat keeps the outcome the same; only the message
            // differs.
            haveFullSize = out.fullSize = true;
            continue;
        }
        // These options take their value from the next argument, whatever it looks like, e.g.
        // "--record --ticks" records to a file named "--ticks".
        if (arg == "--record" || arg == "--frames" || arg == "--seed") {
            if (i + 1 == args.size()) {
                fail(arg + " needs a value");
                continue;
            }
            const std::string& value = args[++i];
            if (arg == "--record") {
                if (haveRecord) fail(arg + " given twice");
                if (value.empty()) fail("--record: FILE is an empty path");
                haveRecord = true;
                out.record = value;
                // The number of options counted so far, so the recording starts before the option
                // that follows it.
                out.recordAt = steps;
            } else if (arg == "--frames") {
                if (haveFrames) fail(arg + " given twice");
                if (const std::string bad = CheckFramePattern(value); !bad.empty()) fail(bad);
                haveFrames = true;
                out.frames = value;
                out.framesAt = steps;
            } else {
                if (out.seeded) fail(arg + " given twice");
                if (const std::string bad = ParseSeed(value, out.seed); !bad.empty()) fail(bad);
                out.seeded = true;
            }
            continue;
        }
        // Positional arguments and options this function does not handle go through to rest in
        // their order.
        split.rest.push_back(arg);
        // Every other option is a step with a value (or unknown, which the steps' parser
        // reports); its value is passed on untouched, whatever it looks like.
        if (IsOption(arg) && arg != "--help") {
            ++steps;
            // An option given last gets no value here; ParseRenderArgs then reports that it needs
            // one.
            if (i + 1 < args.size()) split.rest.push_back(args[++i]);
        }
    }
    // Checked after the scan, so --record-full-size may come before or after --record.
    if (out.fullSize && !haveRecord) fail("--record-full-size needs --record FILE");
    return split;
}

const char* RecordUsage() {
    // The leading newline separates this text from the steps' usage printed before it.
    return "\n"
           "Recording (each given once, among the steps):\n"
           "  --record FILE          from here on, record the picture as an animation: .gif,\n"
           "                         .webp, .apng, .png or .mp4; the picture here is the first\n"
           "                         frame, every pass, stroke and filter adds one, each lasting\n"
           "                         the ticks until the next (at least one)\n"
           "  --record-full-size     record at the picture's size; otherwise the longest side\n"
           "                         is at most 1080 pixels\n"
           "  --frames PATTERN       from here on, write the same frames as pictures named by\n"
           "                         PATTERN with one integer conversion (frame-%04d.png),\n"
           "                         numbered from 0\n"
           "  --seed N               start the random generator at state N, 0..4294967295\n"
           "                         (start 1)\n"
           "A FILE or a frame that cannot be written ends the run with 4 and leaves no file.\n"
           "FILE gets its name only when finished: a killed run leaves no part of it.\n"
           "Frames are written as the run goes, each one whole: a run that fails or is\n"
           "killed keeps the frames written so far, replacing files of the same names, and\n"
           "leaves the rest of the set unwritten, so a folder can hold frames of two runs.\n"
           "OUTPUT, FILE or a frame of the run that is the same file as INPUT or as another\n"
           "one of them is refused with 2 before any work.\n";
}

}  // namespace fantaro
