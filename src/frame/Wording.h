// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "platform/Failure.h"

namespace fantaro {

struct LoadReport;

// The window's words for why something failed. The libraries and the system give English;
// a user of the window reads Japanese, so reasons arrive here as data and are worded here.

// The system's reason (an errno value) in our words.
[[nodiscard]] QString SystemWords(int err);
// A failed file: the reason line below a message box's first line.
[[nodiscard]] QString FailureWords(const Failure& failure);
// A picture that did not load, as the status bar says it.
[[nodiscard]] QString LoadWords(const LoadReport& report);

}  // namespace fantaro
