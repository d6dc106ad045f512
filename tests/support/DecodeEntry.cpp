// SPDX-License-Identifier: GPL-3.0-or-later
// The animation reader as a module, for the widget tests: they open it only when a test reads a
// recording back, so that each of their many processes does not load FFmpeg at start.
#include <cstring>

#include "record/Decode.h"
#include "support/DecodeModule.h"

extern "C" __attribute__((visibility("default"))) const void* fantaro_test_decode_entry(const char* version) {
    static const fantaro::test::DecodeModule module{&fantaro::test::Decode};
    if (version == nullptr || std::strcmp(version, FANTARO_VERSION) != 0) return nullptr;
    return &module;
}
