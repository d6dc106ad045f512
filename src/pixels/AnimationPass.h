// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <opencv2/core.hpp>

#include "platform/Random.h"

namespace fantaro {

// One effect pass over the canvas image, in place: shake, then swirl, then noise. The image is
// 8 bits per channel, continuous, with 1, 3 or 4 channels. Every draw comes from rng, in the
// order that makes the result reproducible from the generator's state.
struct PassParams {
    int shake = 6;  // a pixel moves when a draw is divisible by it; 10 or more: off
    int swirl = 0;  // degrees; 0: off
    int noise = 0;  // points per pass; 0 or less: off
};

void ShakeStep(cv::Mat& image, int shake, CRandom& rng);
void SwirlStep(cv::Mat& image, int swirl, CRandom& rng);
void NoiseStep(cv::Mat& image, int noise, CRandom& rng);
void RunPass(cv::Mat& image, const PassParams& params, CRandom& rng);

}  // namespace fantaro
