// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace fantaro {

// Background work (packing the history, writing the journal, encoding) gives way to the drift
// and the window: the calling thread, and threads it starts later, run at the lowest priority.
void LowerThisThreadPriority();

}  // namespace fantaro
