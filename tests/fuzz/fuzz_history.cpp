// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a history file, read whole and as a journal with a torn tail: a one-line
// refusal or a history whose kept moments rebuild.
#include <cstddef>
#include <cstdint>
#include <string>

#include "canvas/History.h"
#include "canvas/HistoryFile.h"
#include "pixels/PixelBudget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fantaro;
    // A packed picture can claim the whole budget in a few bytes; the fuzzer's memory is less.
    OverridePixelBudget(1 << 20);
    HistoryConfig config;
    config.budgetBytes = std::size_t{1} << 30;
    config.worker = false;
    for (const bool torn : {false, true}) {
        History history(config);
        MemorySource source(data, size);
        const std::string problem = ReadHistory(source, history, torn);
        if (problem.find('\n') != std::string::npos) __builtin_trap();
        if (!problem.empty()) {
            if (!history.Empty()) __builtin_trap();
            continue;
        }
        HistoryMoment moment;
        if (!history.Rebuild(history.FirstChange(), moment) || moment.picture.empty()) __builtin_trap();
        if (history.LastChange() - history.FirstChange() < 64) {
            if (!history.Rebuild(history.LastChange(), moment) || moment.picture.empty()) __builtin_trap();
        }
        if (history.Preview(history.LastChange()).empty()) __builtin_trap();
    }
    return 0;
}
