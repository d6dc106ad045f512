// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fantaro {

void LowerThisThreadPriority() {
    constexpr int kLowest = 19;
    // On Linux a thread's nice value is its own; failing leaves it as it was, which is harmless.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kLowest);
}

}  // namespace fantaro
