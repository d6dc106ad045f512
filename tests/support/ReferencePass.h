// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <opencv2/core.hpp>

#include "pixels/AnimationPass.h"
#include "platform/Random.h"

namespace fantaro::test {

// The pass written the plain way, one draw and one pixel at a time. The fast pass must
// leave exactly the same pixels and generator state; this is what it is checked against.
void ReferenceShakeStep(cv::Mat& image, int shake, CRandom& rng);
void ReferenceSwirlStep(cv::Mat& image, int swirl, CRandom& rng);
void ReferenceNoiseStep(cv::Mat& image, int noise, CRandom& rng);
void ReferenceRunPass(cv::Mat& image, const PassParams& params, CRandom& rng);

}  // namespace fantaro::test
