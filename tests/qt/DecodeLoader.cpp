// SPDX-License-Identifier: GPL-3.0-or-later
// Decode for the widget tests: the reader lives in a module opened at the first call.
#include <string>

#include "support/DecodeModule.h"
#include "platform/ModuleLoader.h"

namespace fantaro::test {

Animation Decode(const std::string& path) {
    std::string error;
    const auto* module = static_cast<const DecodeModule*>(
        OpenModule({FANTARO_DECODE_BUILT}, "the animation reader", kDecodeEntryName, error));
    if (module == nullptr) return Animation{{}, {}, error};
    return module->decode(path);
}

}  // namespace fantaro::test
