// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "cli/RecordArgs.h"
#include "cli/RenderArgs.h"

namespace fantaro {

// How many frame files --frames writes in this run: the picture where it is given, then one
// per pass, stroke and filter after it. 0 without --frames.
[[nodiscard]] long long FramesInRun(const RenderArgs& args, const RecordArgs& record);

// Why the run would write over its INPUT or write one file twice: OUTPUT, the history, the record file and
// every frame name of the run, each compared with INPUT and with the others as files (device
// and inode where they exist, through links, ./ and ..). A message, empty when all differ.
[[nodiscard]] std::string CheckDistinctFiles(const RenderArgs& args, const RecordArgs& record);

}  // namespace fantaro
