// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include "panel/PanelControls.h"
#include "platform/FileName.h"  // Quoted, for messages
#include "platform/Wnd.h"

namespace fantaro {

// The whole run may take at most this many ticks. This bounds the count, not the time: a pass
// over a 24-megapixel picture takes about a tenth of a second, so the bound is a day there.
inline constexpr long long kMaxRunTicks = 1'000'000;
inline constexpr long long kMaxMaxPixels = 1LL << 40;
inline constexpr int kMaxCanvasSide = 100'000;

// Parameter: one of the panel's sliders, named by its row of kSliders.
enum class StepKind { Parameter, Ticks, Passes, Filter, Stroke, Canvas };

// One step of the command line, applied to the canvas in order.
struct RenderStep {
    StepKind kind = StepKind::Ticks;
    std::string text;             // option and value as given, for messages
    const SliderDef* slider = nullptr;  // the parameter's slider
    int value = 0;                // parameter value, ticks or passes
    Filter filter = Filter::Blur;
    std::vector<CPoint> points;   // stroke, in client coordinates
    int width = 0;                // canvas
    int height = 0;
};

struct RenderArgs {
    std::string input;
    std::string output;
    std::vector<RenderStep> steps;
    long long maxPixels = 0;  // --max-pixels; 0 leaves the budget to the environment's default
    std::string history;      // --history FILE: the run's history, written at the end
    long long at = -1;        // --at N: a history INPUT starts after its change N, not at its end
};

struct ParseResult {
    RenderArgs args;
    bool help = false;
    std::string error;  // names the argument and what is wrong; empty when args are usable
};

// Parses the arguments after the program name. Checks everything that does not depend on the
// picture; strokes before any --canvas are checked later against the picture's size.
[[nodiscard]] ParseResult ParseRenderArgs(const std::vector<std::string>& args);

// The first stroke with a point outside the client area in force at it (the picture's own
// size until a --canvas), as a message; empty when every point lies inside.
[[nodiscard]] std::string CheckStrokes(const std::vector<RenderStep>& steps, int imageWidth,
                                       int imageHeight);

[[nodiscard]] const std::string& RenderUsage();

}  // namespace fantaro
