// SPDX-License-Identifier: GPL-3.0-or-later
// The picture codecs opened as a module at the first picture read or written: the window.
#include "pixels/PictureCodec.h"
#include "platform/ModuleLoader.h"

namespace fantaro {

const PictureCodec* PictureCodecs(std::string& error) {
    return static_cast<const PictureCodec*>(OpenModule(ModuleCandidates(kPictureModuleFile, kPictureModuleVariable),
                                                       "the picture module", kPictureEntryName, error));
}

}  // namespace fantaro
