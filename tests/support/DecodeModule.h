// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "record/Decode.h"

namespace fantaro::test {

// What the animation reader's module hands out (DecodeEntry.cpp).
struct DecodeModule {
    Animation (*decode)(const std::string& path);
};

inline constexpr const char* kDecodeEntryName = "fantaro_test_decode_entry";

}  // namespace fantaro::test
