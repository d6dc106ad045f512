// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fantaro {

// The renderer's options that are not steps: recording, frame files and the generator's seed.
// They are taken out of the command line before the steps are parsed; a recording or a frame
// series starts at the step it is given before.
struct RecordArgs {
    std::string record;        // --record FILE; empty when not asked
    std::size_t recordAt = 0;  // steps before it
    bool fullSize = false;     // --record-full-size
    std::string frames;        // --frames PATTERN; empty when not asked
    std::size_t framesAt = 0;
    bool seeded = false;       // --seed N
    std::uint32_t seed = 1;
};

struct RecordSplit {
    RecordArgs args;
    std::vector<std::string> rest;  // everything else, in order, for ParseRenderArgs
    std::string error;              // one line naming the argument; empty when usable
};

[[nodiscard]] RecordSplit SplitRecordArgs(const std::vector<std::string>& args);

// Why a --frames pattern cannot be used; empty when it holds exactly one integer conversion
// (flags - + space 0, width and precision of at most two digits, d, i or u) and only %% else.
[[nodiscard]] std::string CheckFramePattern(const std::string& pattern);
// The pattern with the number put in; the pattern must have passed CheckFramePattern.
[[nodiscard]] std::string FrameName(const std::string& pattern, int number);

// The lines --help adds after the steps' usage.
[[nodiscard]] const char* RecordUsage();

}  // namespace fantaro
