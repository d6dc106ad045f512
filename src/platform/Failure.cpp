// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Failure.h"

#include <cerrno>
#include <cstring>

#include "platform/FileName.h"

namespace fantaro {

std::string FailureReason(const Failure& failure) {
    // These are the system's words when err is set, otherwise the detail.
    const std::string system = failure.err != 0 ? std::string(std::strerror(failure.err)) : failure.detail;
    switch (failure.kind) {
        case Failure::Kind::None: return {};
        // The folder passes through Quoted, so control bytes in its name are escaped.
        case Failure::Kind::Folder: return "cannot write in the folder " + Quoted(failure.path) + ": " + system;
        case Failure::Kind::NotAFile: return "it is not a regular file";
        case Failure::Kind::Memory: return "out of memory";
        // An encoder's own words already end in the system's.
        default: return failure.detail.empty() ? system : failure.detail;
    }
}

int ErrnoOfText(const std::string& text) {
    // Each number in the range is tried in turn, and the first whose words match wins.
    for (int err = 1; err < 134; ++err) {
        const std::string words = std::strerror(err);
        // Numbers without words of their own, whose text starts with "Unknown error", are skipped.
        if (words.rfind("Unknown error", 0) == 0) continue;
        if (text == words) return err;
        // A suffix match needs at least one character before ": " plus the words, so "mux: No
        // space left on device" matches but the bare ": No space left on device" does not.
        if (text.size() > words.size() + 2 && text.compare(text.size() - words.size() - 2, std::string::npos,
                                                          ": " + words) == 0) {
            return err;
        }
    }
    // A text that matches no number gives 0.
    return 0;
}

}  // namespace fantaro
