// SPDX-License-Identifier: GPL-3.0-or-later
// Test and benchmark programs live in folders of their own, where the modules would not be
// found: they name the ones built beside the programs, unless one is named already.
#include <cstdlib>

namespace {
[[maybe_unused]] const bool kModulesNamed = setenv("FANTARO_CODECS", FANTARO_CODECS_BUILT, 0) == 0 &&
                                            setenv("FANTARO_PICTURES", FANTARO_PICTURES_BUILT, 0) == 0;
}  // namespace
