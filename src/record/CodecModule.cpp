// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/CodecModule.h"

#include "platform/ModuleLoader.h"
#include "record/FrameSink.h"

namespace fantaro {

std::vector<std::string> CodecModuleCandidates() {
    return ModuleCandidates(kCodecModuleFile, kCodecModuleVariable);
}

const SinkFactory* LoadCodecModule(const std::vector<std::string>& candidates, std::string& error) {
    // OpenModule's result is cast to the SinkFactory that the kCodecEntryName entry returns. The
    // quoted label is passed along so that an error can name the module.
    return static_cast<const SinkFactory*>(OpenModule(candidates, "the encoders' module", kCodecEntryName, error));
}

// Each call builds the candidate list anew before loading.
const SinkFactory* CodecModule(std::string& error) { return LoadCodecModule(CodecModuleCandidates(), error); }

}  // namespace fantaro
