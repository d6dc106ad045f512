// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/Fixtures.h"

namespace fantaro::test {

// One run of the built fantaro-render.
struct RenderRun {
    int status = -1;      // exit status; -1 when it did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Starts fantaro-render with args; its stdout and stderr go to files under scratchDir.
[[nodiscard]] pid_t StartRender(const std::vector<std::string>& args, const std::string& scratchDir);
// Waits for a run started with StartRender and collects what it printed.
[[nodiscard]] RenderRun FinishRender(pid_t pid, const std::string& scratchDir);
[[nodiscard]] RenderRun RunRender(const std::vector<std::string>& args, const std::string& scratchDir);

void WriteFile(const std::string& path, const std::string& bytes);
// Names in a folder, sorted.
[[nodiscard]] std::vector<std::string> ListFolder(const std::string& path);

}  // namespace fantaro::test
