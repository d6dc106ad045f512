// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "pixels/AnimationPass.h"

namespace fantaro {

// The canvas's four parameters as one value, with their start values written once: the pass's
// three in PassParams, the interval here. The panel's sliders and the renderer's options point
// into it (kSliders) and set it through the canvas; a pass takes its PassParams part.
struct CanvasParams : PassParams {
    int interval = 300;  // milliseconds between passes
};

}  // namespace fantaro
