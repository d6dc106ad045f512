// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace fantaro {

// Exit statuses of fantaro-render.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // the run itself failed, e.g. out of memory
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInput = 3;
inline constexpr int kExitOutput = 4;

// fantaro-render INPUT OUTPUT [STEP ...]; returns the process's exit status.
int RenderMain(int argc, char** argv);

}  // namespace fantaro
