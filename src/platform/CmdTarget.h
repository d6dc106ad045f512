// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <initializer_list>

namespace fantaro {

// Something that may handle a command. Commands travel a chain of targets (active view, its
// document, the frame, the application) until one of them handles it.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // True when the command was handled here.
    virtual bool OnCmdMsg(unsigned id) {
        (void)id;
        return false;
    }
};

// Offers the command to each target in turn; null targets are skipped. True when handled.
inline bool RouteCommand(unsigned id, std::initializer_list<CCmdTarget*> chain) {
    for (CCmdTarget* target : chain) {
        if (target != nullptr && target->OnCmdMsg(id)) return true;
    }
    return false;
}

}  // namespace fantaro
