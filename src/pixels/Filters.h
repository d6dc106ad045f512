// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

namespace fantaro {

// The one-shot filters, by name (the panel's buttons, the renderer's --filter). Each works on
// the canvas image in place, in its existing buffer, and does nothing when there is no picture.
enum class Filter { Blur, ContrastUp, ContrastDown, Negative, Unsharp };
void ApplyFilter(cv::Mat& image, Filter filter);

void BlurImage(cv::Mat& image);
void RaiseContrast(cv::Mat& image);
void LowerContrast(cv::Mat& image);
void NegateImage(cv::Mat& image);
void UnsharpImage(cv::Mat& image);
void UnsharpMask(cv::Mat src, cv::Mat dst, float fAmount);

using GammaTable = std::array<std::uint8_t, 256>;
[[nodiscard]] GammaTable MakeGammaTable(float fGamma);
// Every channel byte b of the image becomes table[b].
void ApplyLookup(cv::Mat& image, const GammaTable& table);

inline constexpr float kContrastUpGamma = 0.9f;
inline constexpr float kContrastDownGamma = 1.1f;

}  // namespace fantaro
