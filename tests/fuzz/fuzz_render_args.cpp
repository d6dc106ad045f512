// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a renderer command line: arguments separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/RenderArgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fantaro;
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back() += static_cast<char>(data[i]);
    }
    const ParseResult parsed = ParseRenderArgs(args);
    if (!parsed.error.empty()) {
        // A message is one line, whatever the arguments held.
        if (parsed.error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    if (parsed.help) return 0;
    const std::string bad = CheckStrokes(parsed.args.steps, 1 + static_cast<int>(size % 4096), 1 + static_cast<int>(size % 977));
    if (bad.find('\n') != std::string::npos) __builtin_trap();
    return 0;
}
