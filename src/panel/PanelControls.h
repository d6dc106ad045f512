// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>

#include <opencv2/core.hpp>

#include "canvas/FantaroView.h"
#include "pixels/Filters.h"

namespace fantaro {

// The panel's controls, one row each. The panel, its form and the renderer all read these
// rows: adding a filter or a slider means adding a row here.

enum class Filter { Blur, ContrastUp, ContrastDown, Negative, Unsharp };

// One filter button and the renderer's name for the same filter.
struct FilterDef {
    Filter filter;
    const char* name;        // --filter NAME
    const char* buttonText;
    int controlId;
    void (*apply)(cv::Mat& image);
};

inline constexpr int IDC_BLUR = 1004;
inline constexpr int IDC_CONTRAST_UP = 1005;
inline constexpr int IDC_CONTRAST_DOWN = 1006;
inline constexpr int IDC_NEGATIVE = 1007;
inline constexpr int IDC_UNSHARP = 1008;

// In the form's order, top to bottom.
inline constexpr std::array<FilterDef, 5> kFilters = {{
    {Filter::Blur, "blur", "ぼかし", IDC_BLUR, &BlurImage},
    {Filter::ContrastUp, "contrast-up", "コントラストを上げる", IDC_CONTRAST_UP, &RaiseContrast},
    {Filter::ContrastDown, "contrast-down", "コントラストを下げる", IDC_CONTRAST_DOWN, &LowerContrast},
    {Filter::Negative, "negative", "ネガポジ反転", IDC_NEGATIVE, &NegateImage},
    {Filter::Unsharp, "unsharp", "アンシャープ", IDC_UNSHARP, &UnsharpImage},
}};

[[nodiscard]] const FilterDef& FilterDefOf(Filter filter);
// Runs the filter on the canvas picture, in place.
void ApplyFilter(cv::Mat& image, Filter filter);

inline constexpr int IDC_SPEED_SLIDER = 1000;
inline constexpr int IDC_SHAKE_SLIDER = 1001;
inline constexpr int IDC_SWIRL_SLIDER = 1002;
inline constexpr int IDC_NOISE_SLIDER = 1003;

// One slider, the canvas parameter that it writes, and the renderer's option for the same
// parameter with the words of its usage line.
struct SliderDef {
    int controlId;
    const char* label;
    int min;
    int max;
    int start;
    int CFantaroView::*param;
    const char* option;     // --shake N
    const char* valueName;  // N
    const char* meaning;    // "shake strength"
    const char* offValue;   // the value that switches the effect off, or nullptr
};

// In the form's order, top to bottom.
inline constexpr std::array<SliderDef, 4> kSliders = {{
    {IDC_SPEED_SLIDER, "速度", 20, 600, 300, &CFantaroView::m_nInterval, "--interval", "MS",
     "milliseconds between effect passes", nullptr},
    {IDC_SHAKE_SLIDER, "上下左右", 2, 10, 6, &CFantaroView::m_nShake, "--shake", "N", "shake strength", "10"},
    {IDC_SWIRL_SLIDER, "回転", -2, 2, 0, &CFantaroView::m_nSwirl, "--swirl", "N", "swirl angle in degrees", "0"},
    {IDC_NOISE_SLIDER, "ノイズ", 0, 1000, 0, &CFantaroView::m_nNoise, "--noise", "N", "noise points per pass",
     nullptr},
}};
inline constexpr std::size_t kSliderCount = kSliders.size();

// The row of the slider that writes param.
[[nodiscard]] const SliderDef& SliderOf(int CFantaroView::*param);
// Every slider's parameter at its start value, as the panel's initial update leaves them.
void SetStartParameters(CFantaroView& canvas);

}  // namespace fantaro
