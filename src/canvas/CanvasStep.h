// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <opencv2/core.hpp>

#include "canvas/CanvasEvent.h"
#include "platform/Random.h"

namespace fantaro {

// What one event does to a picture, the generator and the pen's colour, and nothing else: the
// canvas runs its events through it and a history replays them through it, so both give the
// same bytes. Load and revert share the event's picture (clone it to keep it apart).
void RunCanvasEvent(const CanvasEvent& event, cv::Mat& picture, CRandom& random, cv::Scalar& penColor);

}  // namespace fantaro
