// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

namespace fantaro {

class SinkFactory;

// The encoders (FFmpeg, libwebp's animation encoder) live in a module of their own, opened at
// the first recording: linked into the programs, FFmpeg's hundred-odd libraries were loaded at
// every start (docs/performance.md, start-up).
inline constexpr const char* kCodecModuleFile = "fantaro-codecs.so";
// Names the module to use instead of looking for it, for programs run from elsewhere (tests).
inline constexpr const char* kCodecModuleVariable = "FANTARO_CODECS";

// Where the module is looked for (platform/ModuleLoader.h): the file FANTARO_CODECS names, or
// beside the executable, then the installed folder.
[[nodiscard]] std::vector<std::string> CodecModuleCandidates();

// Opens the first candidate that exists and returns its factory. Null with error set, one line
// naming the module, when none exists or the one found cannot be loaded or is not this version's.
[[nodiscard]] const SinkFactory* LoadCodecModule(const std::vector<std::string>& candidates,
                                                 std::string& error);

// The same over CodecModuleCandidates().
[[nodiscard]] const SinkFactory* CodecModule(std::string& error);

}  // namespace fantaro
