// SPDX-License-Identifier: GPL-3.0-or-later
// Test and benchmark programs live in folders of their own, where the recorder would not find
// the encoders' module: they name the one built beside the programs, unless one is named already.
#include <cstdlib>

namespace {
[[maybe_unused]] const bool kModuleNamed = setenv("FANTARO_CODECS", FANTARO_CODECS_BUILT, 0) == 0;
}  // namespace
