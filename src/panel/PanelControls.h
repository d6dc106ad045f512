// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>

#include <opencv2/core.hpp>

#include "canvas/FantaroView.h"
#include "pixels/Filters.h"

namespace fantaro {

// The panel's controls, one row each. The panel, its form and the renderer all read these
// rows: adding a filter or a slider means adding a row here.

// One filter button and the renderer's name for the same filter.
struct FilterDef {
    Filter filter;
    const char* name;        // --filter NAME
    const char* buttonText;
    int controlId;
};

inline constexpr int IDC_BLUR = 1004;
inline constexpr int IDC_CONTRAST_UP = 1005;
inline constexpr int IDC_CONTRAST_DOWN = 1006;
inline constexpr int IDC_NEGATIVE = 1007;
inline constexpr int IDC_UNSHARP = 1008;

// In the form's order, top to bottom.
inline constexpr std::array<FilterDef, 5> kFilters = {{
    {Filter::Blur, "blur", "ぼかし", IDC_BLUR},
    {Filter::ContrastUp, "contrast-up", "コントラストを上げる", IDC_CONTRAST_UP},
    {Filter::ContrastDown, "contrast-down", "コントラストを下げる", IDC_CONTRAST_DOWN},
    {Filter::Negative, "negative", "ネガポジ反転", IDC_NEGATIVE},
    {Filter::Unsharp, "unsharp", "アンシャープ", IDC_UNSHARP},
}};

[[nodiscard]] const FilterDef& FilterDefOf(Filter filter);

inline constexpr int IDC_SPEED_SLIDER = 1000;
inline constexpr int IDC_SHAKE_SLIDER = 1001;
inline constexpr int IDC_SWIRL_SLIDER = 1002;
inline constexpr int IDC_NOISE_SLIDER = 1003;

// One slider, the canvas parameter that it writes (its start value is CanvasParams's), and the
// renderer's option for the same parameter with the words of its usage line.
struct SliderDef {
    int controlId;
    const char* label;
    int min;
    int max;
    int CanvasParams::*param;
    const char* option;     // --shake N
    const char* valueName;  // N
    const char* meaning;    // "shake strength"
    const char* offValue;   // the value that switches the effect off, or nullptr
};

// In the form's order, top to bottom.
inline constexpr std::array<SliderDef, 4> kSliders = {{
    {IDC_SPEED_SLIDER, "速度", 20, 600, &CanvasParams::interval, "--interval", "MS",
     "milliseconds between effect passes", nullptr},
    {IDC_SHAKE_SLIDER, "上下左右", 2, 10, &CanvasParams::shake, "--shake", "N", "shake strength", "10"},
    {IDC_SWIRL_SLIDER, "回転", -2, 2, &CanvasParams::swirl, "--swirl", "N", "swirl angle in degrees", "0"},
    {IDC_NOISE_SLIDER, "ノイズ", 0, 1000, &CanvasParams::noise, "--noise", "N", "noise points per pass",
     nullptr},
}};
inline constexpr std::size_t kSliderCount = kSliders.size();

// The slider's start value: its parameter's in CanvasParams.
[[nodiscard]] inline int StartValue(const SliderDef& def) { return CanvasParams{}.*def.param; }
// Every slider's parameter at its start value, as the panel's initial update leaves them.
void SetStartParameters(CFantaroView& canvas);

}  // namespace fantaro
