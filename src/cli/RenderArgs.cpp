// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RenderArgs.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <utility>

#include "canvas/FantaroView.h"

namespace fantaro {

namespace {

// The options that are not a slider's; the sliders' options come from kSliders.
struct OptionDef {
    // The exact command-line spelling, compared whole.
    const char* name;
    // The kind of step the option makes.
    StepKind kind;
};
// A lookup table for FindOption, searched after the sliders.
constexpr OptionDef kOptions[] = {
    {"--ticks", StepKind::Ticks},   {"--passes", StepKind::Passes}, {"--filter", StepKind::Filter},
    {"--stroke", StepKind::Stroke}, {"--canvas", StepKind::Canvas},
};

// The option that arg names: its kind and, for a parameter, its slider; nullopt when none.
struct FoundOption {
    // Parameter for a slider's option, otherwise the kind from kOptions.
    StepKind kind;
    // Null unless kind is Parameter.
    const SliderDef* slider;
};
// Sliders are searched first, so a slider whose option matched a name in kOptions would win.
std::optional<FoundOption> FindOption(const std::string& arg) {
    for (const SliderDef& s : kSliders) {
        if (arg == s.option) return FoundOption{StepKind::Parameter, &s};
    }
    for (const OptionDef& o : kOptions) {
        if (arg == o.name) return FoundOption{o.kind, nullptr};
    }
    return std::nullopt;
}

// The renderer's filter names joined by separator, the last one by lastSeparator.
std::string FilterNames(const char* separator, const char* lastSeparator) {
    // With filters a, b, c and separators ", " and " or ", the result is "a, b or c"; one filter
    // gives just its name.
    std::string names;
    for (size_t i = 0; i < kFilters.size(); ++i) {
        if (i > 0) names += i + 1 == kFilters.size() ? lastSeparator : separator;
        names += kFilters[i].name;
    }
    return names;
}

// A whole number in decimal, nothing before or after it. Overflow saturates, so that it reads
// as out of range rather than as junk.
std::optional<long long> ParseWhole(const std::string& text) {
    // from_chars for long long accepts a leading '-' but not '+' or spaces.
    long long value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // Empty text, or text with anything after the digits such as "12 " or "1e3", is refused;
    // invalid input leaves ptr at the start, which fails this test too.
    if (ptr != last || text.empty()) return std::nullopt;
    // On overflow ptr is already past the digits, so the sign decides the end:
    // "-99999999999999999999" gives LLONG_MIN and then fails any range check.
    if (ec == std::errc::result_out_of_range) return text[0] == '-' ? LLONG_MIN : LLONG_MAX;
    if (ec != std::errc()) return std::nullopt;
    return value;
}

std::string Range(long long lo, long long hi) {
    return "outside " + std::to_string(lo) + ".." + std::to_string(hi);
}

std::string Prefix(const std::string& option, const std::string& value) {
    return option + " " + Quoted(value) + ": ";
}

// The value is checked against lo..hi before it is narrowed to int.
std::string ParseCount(RenderStep& step, const std::string& option, const std::string& value,
                       long long lo, long long hi) {
    const std::optional<long long> n = ParseWhole(value);
    if (!n) return Prefix(option, value) + "not a whole number";
    if (*n < lo || *n > hi) return Prefix(option, value) + Range(lo, hi);
    // Only a count within lo..hi reaches this narrowing.
    step.value = static_cast<int>(*n);
    return {};
}

// Names must match exactly, case included.
std::string ParseFilter(RenderStep& step, const std::string& option, const std::string& value) {
    for (const FilterDef& f : kFilters) {
        if (value == f.name) {
            step.filter = f.filter;
            return {};
        }
    }
    // Lists every name with ", " throughout, unlike the usage text, which ends with " or ".
    return Prefix(option, value) + "unknown filter; one of " + FilterNames(", ", ", ");
}

std::string ParseCanvas(RenderStep& step, const std::string& option, const std::string& value) {
    // One message serves every way the value can be wrong.
    const std::string bad = Prefix(option, value) + "expected WxH, both sides 1.." +
                            std::to_string(kMaxCanvasSide);
    // The first 'x' or 'X' splits the value: "640x480" gives 640 and 480; "10x20x30" leaves
    // "20x30" as the height, which is no whole number.
    const auto x = value.find_first_of("xX");
    if (x == std::string::npos) return bad;
    const std::optional<long long> w = ParseWhole(value.substr(0, x));
    const std::optional<long long> h = ParseWhole(value.substr(x + 1));
    // "640x" leaves an empty height, which ParseWhole refuses.
    if (!w || !h || *w < 1 || *h < 1 || *w > kMaxCanvasSide || *h > kMaxCanvasSide) return bad;
    step.width = static_cast<int>(*w);
    step.height = static_cast<int>(*h);
    return {};
}

// Builds the message naming the first point that lies outside the given canvas size.
std::string Outside(const RenderStep& stroke, CPoint p, int width, int height) {
    return stroke.text + ": point " + std::to_string(p.x) + "," + std::to_string(p.y) +
           " lies outside the " + std::to_string(width) + "x" + std::to_string(height) + " canvas";
}

// Points are separated by ':' and each is "X,Y": "10,20:30,40" gives two points, appended to
// step.points in order.
std::string ParseStroke(RenderStep& step, const std::string& option, const std::string& value) {
    size_t start = 0;
    while (true) {
        const size_t end = value.find(':', start);
        // With no further ':' the rest of the value is the last point; a trailing ':' leaves an
        // empty point, which fails as not X,Y.
        const std::string point = value.substr(start, end == std::string::npos ? end : end - start);
        const auto comma = point.find(',');
        const std::optional<long long> x =
            comma == std::string::npos ? std::nullopt : ParseWhole(point.substr(0, comma));
        const std::optional<long long> y =
            comma == std::string::npos ? std::nullopt : ParseWhole(point.substr(comma + 1));
        // "1,2,3" fails because "2,3" is not a whole number.
        if (!x || !y) return Prefix(option, value) + "point " + Quoted(point) + " is not X,Y";
        // No client area is wider than kMaxCanvasSide, whatever the picture.
        if (*x < 0 || *y < 0 || *x >= kMaxCanvasSide || *y >= kMaxCanvasSide) {
            return Prefix(option, value) + "point " + point + " lies outside the canvas";
        }
        // The narrowing is exact, since both coordinates were checked to lie in 0 to
        // kMaxCanvasSide - 1.
        step.points.push_back(CPoint{static_cast<int>(*x), static_cast<int>(*y)});
        if (end == std::string::npos) return {};
        start = end + 1;
    }
}

// Sends the value to the parser for step.kind, which is set and, for a parameter, has its slider.
std::string ParseStep(RenderStep& step, const std::string& option, const std::string& value) {
    switch (step.kind) {
        // A parameter's range is its slider's own min..max.
        case StepKind::Parameter: return ParseCount(step, option, value, step.slider->min, step.slider->max);
        case StepKind::Ticks:
        // Ticks and passes share the range 0 to kMaxRunTicks, so 0 is a step that does nothing.
        case StepKind::Passes: return ParseCount(step, option, value, 0, kMaxRunTicks);
        case StepKind::Filter: return ParseFilter(step, option, value);
        case StepKind::Canvas: return ParseCanvas(step, option, value);
        case StepKind::Stroke: return ParseStroke(step, option, value);
    }
    // Reached only for a kind not listed above, which then gets no error.
    return {};
}

// Ticks the step may take at most: a pass needs no more than its interval's ticks.
long long WorstTicks(const RenderStep& step, int interval) {
    // A ticks step takes exactly its count.
    if (step.kind == StepKind::Ticks) return step.value;
    if (step.kind != StepKind::Passes) return 0;
    // interval is the latest one set by an earlier step, or the canvas's start value; widened to
    // long long before multiplying so the product does not overflow int.
    return static_cast<long long>(step.value) * IntervalTicks(interval);
}

// The options that set something for the whole run rather than make a step.
bool IsSetting(const std::string& arg) { return arg == "--max-pixels" || arg == "--history" || arg == "--at"; }

// --help anywhere outside an option's value, even after a mistake.
bool AsksForHelp(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help") return true;
        // An unknown option's next argument is still examined, so "--bogus --help" shows the help.
        if (FindOption(args[i]) || IsSetting(args[i])) ++i;
    }
    return false;
}

}  // namespace

// Help is looked for first, so it wins over any mistake elsewhere on the line.
ParseResult ParseRenderArgs(const std::vector<std::string>& args) {
    ParseResult result;
    if (AsksForHelp(args)) {
        result.help = true;
        return result;
    }
    std::vector<std::string> positional;
    std::optional<std::pair<int, int>> canvas;
    int interval = CanvasParams{}.interval;
    long long ticks = 0;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Anything not starting with '-' and two or more long, including a lone "-", is
        // positional; a third positional is refused.
        if (arg.size() < 2 || arg[0] != '-') {
            if (positional.size() == 2) {
                result.error = "unexpected argument " + Quoted(arg) + "; steps start with --";
                return result;
            }
            positional.push_back(arg);
            continue;
        }
        const std::optional<FoundOption> option = FindOption(arg);
        if (!option && !IsSetting(arg)) {
            result.error = "unknown option " + Quoted(arg);
            return result;
        }
        // Every option and setting takes one value.
        if (i + 1 == args.size()) {
            result.error = arg + " needs a value";
            return result;
        }
        const std::string& value = args[++i];
        if (arg == "--history") {
            if (value.empty()) {
                result.error = "--history needs a file name";
                return result;
            }
            result.args.history = value;
            continue;
        }
        if (arg == "--at") {
            const std::optional<long long> n = ParseWhole(value);
            // Parsing a negative number succeeds here, so it is refused separately with its own
            // message.
            if (!n) result.error = Prefix(arg, value) + "not a whole number";
            else if (*n < 0) result.error = Prefix(arg, value) + "a change number is 0 or more";
            if (!result.error.empty()) return result;
            result.args.at = *n;
            continue;
        }
        // With the option and the other two settings handled above, only --max-pixels is left.
        if (!option) {  // --max-pixels: a setting for the whole run, not a step
            const std::optional<long long> n = ParseWhole(value);
            if (!n) result.error = Prefix(arg, value) + "not a whole number";
            else if (*n < 1 || *n > kMaxMaxPixels) result.error = Prefix(arg, value) + Range(1, kMaxMaxPixels);
            if (!result.error.empty()) return result;
            result.args.maxPixels = *n;
            continue;
        }
        RenderStep step;
        step.kind = option->kind;
        step.slider = option->slider;
        // This text names the step in later messages, e.g. --ticks "9".
        step.text = arg + " " + Quoted(value);
        result.error = ParseStep(step, arg, value);
        if (!result.error.empty()) return result;

        // Later --passes steps are costed with this interval.
        if (step.kind == StepKind::Parameter && step.slider->param == &CanvasParams::interval) {
            interval = step.value;
        }
        // Strokes after a --canvas are checked at once; strokes before any --canvas wait for
        // CheckStrokes, which knows the picture's size.
        if (step.kind == StepKind::Canvas) canvas = std::make_pair(step.width, step.height);
        if (step.kind == StepKind::Stroke && canvas) {
            for (const CPoint& p : step.points) {
                if (p.x >= canvas->first || p.y >= canvas->second) {
                    result.error = Outside(step, p, canvas->first, canvas->second);
                    return result;
                }
            }
        }
        // The running total of worst-case ticks over all steps so far; the step that takes it past
        // kMaxRunTicks is the one named.
        ticks += WorstTicks(step, interval);
        if (ticks > kMaxRunTicks) {
            result.error = step.text + ": the run would take more than " +
                           std::to_string(kMaxRunTicks) + " ticks";
            return result;
        }
        result.args.steps.push_back(std::move(step));
    }

    // Options may come before, between or after INPUT and OUTPUT; only their count and order
    // matter.
    if (positional.size() < 2) {
        result.error = positional.empty() ? "missing INPUT and OUTPUT (try --help)"
                                          : "missing OUTPUT (try --help)";
        return result;
    }
    // When both are empty, INPUT is named.
    if (positional[0].empty() || positional[1].empty()) {
        result.error = std::string(positional[0].empty() ? "INPUT" : "OUTPUT") + " is an empty path";
        return result;
    }
    result.args.input = positional[0];
    result.args.output = positional[1];
    return result;
}

// Replays the steps in order from the picture's size, each --canvas replacing the bounds for the
// strokes after it.
std::string CheckStrokes(const std::vector<RenderStep>& steps, int imageWidth, int imageHeight) {
    int width = imageWidth;
    int height = imageHeight;
    for (const RenderStep& step : steps) {
        if (step.kind == StepKind::Canvas) {
            width = step.width;
            height = step.height;
        } else if (step.kind == StepKind::Stroke) {
            for (const CPoint& p : step.points) {
                // Negative points were already refused by ParseStroke, so only the upper bounds
                // are tested.
                if (p.x >= width || p.y >= height) return Outside(step, p, width, height);
            }
        }
    }
    return {};
}

// The text is built once, on the first call, and the same string is returned after that.
const std::string& RenderUsage() {
    static const std::string usage = [] {
        // One line per step: the option and its value name in a column of 23.
        const auto line = [](std::string option, const std::string& meaning) {
            // Pads the option to 23 characters with at least one space: "--ticks N" gets 14
            // spaces, an option of 23 or more characters gets one.
            option.resize(std::max<size_t>(option.size() + 1, 23), ' ');
            return "  " + option + meaning + "\n";
        };
        std::string text =
            "Usage: fantaro-render INPUT OUTPUT [STEP ...]\n"
            "Opens INPUT as the canvas does, applies the steps from left to right and writes\n"
            "the picture to OUTPUT, whose extension picks the format (.png, .bmp, .jpg, ...).\n"
            "INPUT may be a history file (.fnth): the run then goes on from its last moment.\n"
            "\n"
            "Steps:\n";
        for (const SliderDef& s : kSliders) {
            // Each slider line shows its range, its off value when it has one, and its start
            // value.
            std::string meaning = std::string(s.meaning) + ", " + std::to_string(s.min) + ".." + std::to_string(s.max);
            if (s.offValue != nullptr) meaning += std::string(", ") + s.offValue + " is off";
            meaning += " (start " + std::to_string(StartValue(s)) + ")";
            text += line(std::string(s.option) + " " + s.valueName, meaning);
        }
        text += line("--ticks N", "N timer ticks of " + std::to_string(kTickMs) + " ms");
        text += line("--passes N", "ticks until N effect passes have run");
        text += line("--filter NAME", FilterNames(", ", " or "));
        text += line("--stroke X,Y[:X,Y...]", "drag with the left button through these client points");
        text += line("--canvas WxH", "client size that maps stroke points onto the picture");
        // An empty option only indents, which continues the previous line's meaning.
        text += line("", "(the picture's own size until given)");
        text += line("--max-pixels N", "refuse a picture of more than N pixels (default the");
        text += line("", "smaller of 2^28 and a quarter of memory, or");
        text += line("", "FANTARO_MAX_PIXELS when set)");
        text += line("--history FILE", "also write the run's history to FILE (.fnth)");
        text += line("--at N", "with a history INPUT: start after its change N");
        text += line("", "(0 is the picture as loaded; each pass, stroke");
        text += line("", "segment, filter, contrast change and revert is one)");
        text += line("--help", "show this text");
        // Closes with the run's tick limit, how a symbolic-link OUTPUT is written, and the exit
        // statuses.
        text +=
            "\n"
            "A run takes at most " + std::to_string(kMaxRunTicks) + " ticks in all; that bounds their number, not the time:\n"
            "a pass over a large picture takes longer.\n"
            "OUTPUT through a symbolic link is written where the link leads, the link kept;\n"
            "a read-only OUTPUT is refused before any work.\n"
            "Exit status: 0 done, 1 rendering failed, 2 bad usage, 3 INPUT cannot be read,\n"
            "4 OUTPUT cannot be written.\n";
        return text;
    }();
    return usage;
}

}  // namespace fantaro
