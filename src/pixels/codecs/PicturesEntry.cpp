// SPDX-License-Identifier: GPL-3.0-or-later
// The picture module's entry: the only symbol it exports (hidden visibility otherwise), found
// through platform/ModuleLoader.
#include <cstring>
#include <type_traits>

#include "pixels/codecs/OpenCvPictures.h"
#include "platform/ModuleLoader.h"

extern "C" __attribute__((visibility("default"))) const void* fantaro_picture_entry(const char* version) {
    if (version == nullptr || std::strcmp(version, FANTARO_VERSION) != 0) return nullptr;
    return &fantaro::OpenCvPictures();
}
static_assert(std::is_same_v<decltype(&fantaro_picture_entry), fantaro::ModuleEntry>);
