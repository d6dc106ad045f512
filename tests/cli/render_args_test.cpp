// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/RenderArgs.h"

namespace fantaro {
namespace {

using Args = std::vector<std::string>;

// Every case gets INPUT "in.png" and OUTPUT "out.png" as the first two arguments, and the given
// steps follow them.
Args With(std::initializer_list<std::string> steps) {
    Args args{"in.png", "out.png"};
    args.insert(args.end(), steps);
    return args;
}

TEST(RenderArgs, ParsesStepsInOrder) {
    // These nine options give nine steps in the order given. The canvas size uses an upper-case X
    // here, so "800X600" is accepted as well as "800x600".
    const ParseResult r = ParseRenderArgs(With({"--interval", "20", "--shake", "10", "--swirl", "-2",
                                                "--noise", "1000", "--ticks", "0", "--passes", "7",
                                                "--filter", "contrast-down", "--canvas", "800X600",
                                                "--stroke", "0,0:799,599:3,4"}));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.args.input, "in.png");
    EXPECT_EQ(r.args.output, "out.png");
    // Each step stores its numbers in its own fields. Only the fields that belong to its kind are
    // checked below.
    const std::vector<RenderStep>& s = r.args.steps;
    ASSERT_EQ(s.size(), 9u);
    // The expected values for the first six steps. A parameter step names its CanvasParams field
    // by a member pointer, and a Ticks or Passes step expects none.
    const struct {
        StepKind kind;
        int CanvasParams::*param;  // for a parameter step
        int value;
    } values[] = {{StepKind::Parameter, &CanvasParams::interval, 20}, {StepKind::Parameter, &CanvasParams::shake, 10},
                  {StepKind::Parameter, &CanvasParams::swirl, -2},    {StepKind::Parameter, &CanvasParams::noise, 1000},
                  {StepKind::Ticks, nullptr, 0},                         {StepKind::Passes, nullptr, 7}};
    for (size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(s[i].kind, values[i].kind) << i;
        // A step with no slider counts as a null field. So Ticks and Passes match only if they
        // have no slider, or a slider whose param is null.
        EXPECT_EQ(s[i].slider != nullptr ? s[i].slider->param : nullptr, values[i].param) << i;
        EXPECT_EQ(s[i].value, values[i].value) << i;
    }
    // Steps 6 to 8 are the filter, the canvas and the stroke. Each keeps its value in a field of
    // its own rather than in value.
    EXPECT_EQ(s[6].filter, Filter::ContrastDown);
    EXPECT_EQ(s[7].width, 800);
    EXPECT_EQ(s[7].height, 600);
    // Colons split the stroke into points, kept in order. 799,599 is the last pixel inside the
    // 800x600 canvas given just before it.
    EXPECT_EQ(s[8].points, (std::vector<CPoint>{{0, 0}, {799, 599}, {3, 4}}));
}

// Each filter name must map to its enum value. Names are matched exactly, so "Blur" is refused in
// RefusesBadArgumentsNamingThem.
TEST(RenderArgs, NamesEveryFilter) {
    const std::pair<const char*, Filter> names[] = {{"blur", Filter::Blur},
                                                   {"contrast-up", Filter::ContrastUp},
                                                   {"contrast-down", Filter::ContrastDown},
                                                   {"negative", Filter::Negative},
                                                   {"unsharp", Filter::Unsharp}};
    for (const auto& [name, filter] : names) {
        const ParseResult r = ParseRenderArgs(With({"--filter", name}));
        ASSERT_EQ(r.error, "") << name;
        // The lone --filter is the first and only step, so it is read through at(0).
        EXPECT_EQ(r.args.steps.at(0).filter, filter) << name;
    }
}

// The usage text is put together from the panel's tables; this is how it reads.
TEST(RenderArgs, UsageText) {
    // The ranges and start values printed here are the same ones enforced in
    // RefusesBadArgumentsNamingThem, for example 20..600 for --interval. A change to one shows up
    // in both tests.
    EXPECT_EQ(RenderUsage(),
              "Usage: fantaro-render INPUT OUTPUT [STEP ...]\n"
              "Opens INPUT as the canvas does, applies the steps from left to right and writes\n"
              "the picture to OUTPUT, whose extension picks the format (.png, .bmp, .jpg, ...).\n"
              "INPUT may be a history file (.fnth): the run then goes on from its last moment.\n"
              "\n"
              "Steps:\n"
              "  --interval MS          milliseconds between effect passes, 20..600 (start 300)\n"
              "  --shake N              shake strength, 2..10, 10 is off (start 6)\n"
              "  --swirl N              swirl angle in degrees, -2..2, 0 is off (start 0)\n"
              "  --noise N              noise points per pass, 0..1000 (start 0)\n"
              "  --ticks N              N timer ticks of 20 ms\n"
              "  --passes N             ticks until N effect passes have run\n"
              "  --filter NAME          blur, contrast-up, contrast-down, negative or unsharp\n"
              "  --stroke X,Y[:X,Y...]  drag with the left button through these client points\n"
              "  --canvas WxH           client size that maps stroke points onto the picture\n"
              "                         (the picture's own size until given)\n"
              "  --max-pixels N         refuse a picture of more than N pixels (default the\n"
              "                         smaller of 2^28 and a quarter of memory, or\n"
              "                         FANTARO_MAX_PIXELS when set)\n"
              "  --history FILE         also write the run's history to FILE (.fnth)\n"
              "  --at N                 with a history INPUT: start after its change N\n"
              "                         (0 is the picture as loaded; each pass, stroke\n"
              "                         segment, filter, contrast change and revert is one)\n"
              "  --help                 show this text\n"
              "\n"
              "A run takes at most 1000000 ticks in all; that bounds their number, not the time:\n"
              "a pass over a large picture takes longer.\n"
              "OUTPUT through a symbolic link is written where the link leads, the link kept;\n"
              "a read-only OUTPUT is refused before any work.\n"
              "Exit status: 0 done, 1 rendering failed, 2 bad usage, 3 INPUT cannot be read,\n"
              "4 OUTPUT cannot be written.\n");
}

TEST(RenderArgs, HelpWinsOverEverythingElse) {
    // --help wins even with no INPUT or OUTPUT at all, or after an out-of-range value such as
    // --shake 99. In every case help is set and the error stays empty.
    for (const Args& args : {Args{"--help"}, Args{"a", "--shake", "99", "--help"}, With({"--help"})}) {
        const ParseResult r = ParseRenderArgs(args);
        EXPECT_TRUE(r.help);
        EXPECT_EQ(r.error, "");
    }
    // As an option's value it is only that value.
    const ParseResult value = ParseRenderArgs(With({"--filter", "--help"}));
    EXPECT_FALSE(value.help);
    // An option's bad value is quoted in single quotes after the option's name.
    EXPECT_NE(value.error.find("--filter '--help': unknown filter"), std::string::npos) << value.error;
}

// --max-pixels is a setting for the whole run wherever it stands, not a step.
TEST(RenderArgs, MaxPixelsIsASettingNotAStep) {
    // A maxPixels of 0 means no --max-pixels was given.
    const struct {
        Args args;
        long long maxPixels;
        size_t steps;
    } cases[] = {
        {With({}), 0, 0},
        {With({"--max-pixels", "1000"}), 1000, 0},
        {Args{"--max-pixels", "5", "in.png", "--shake", "3", "out.png"}, 5, 1},
        {With({"--max-pixels", "1", "--max-pixels", "1099511627776"}), 1LL << 40, 0},
    };
    // In the third case --max-pixels stands before INPUT, and --shake 3 stands between INPUT and
    // OUTPUT. INPUT and OUTPUT are still the first two non-option arguments, and only --shake
    // counts as a step. In the fourth case the later value, 2^40, replaces 1, and 2^40 is the
    // largest value accepted.
    for (const auto& c : cases) {
        const ParseResult r = ParseRenderArgs(c.args);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.args.maxPixels, c.maxPixels);
        EXPECT_EQ(r.args.steps.size(), c.steps);
        EXPECT_EQ(r.args.input, "in.png");
    }
    // Its value is only a value, even when it reads --help.
    EXPECT_FALSE(ParseRenderArgs(With({"--max-pixels", "--help"})).help);
}

// The tick budget counts a pass as interval / 20 ticks rounded up, at the interval then in force.
TEST(RenderArgs, TickBudgetAtItsLimit) {
    // The ticks a pass costs are worked out at the interval then in force. At 600 ms a pass costs
    // 30 ticks, and 33333 passes make 999990 ticks while 33334 make 1000020. At 310 ms it costs
    // ceil(15.5) = 16, and 62500 passes make exactly 1000000. At the start interval of 300 it
    // costs 15, and 66667 passes make 1000005. Two --ticks steps add up: 999999 + 2 goes over.
    const struct {
        Args args;
        bool ok;
    } cases[] = {
        {With({"--ticks", "1000000"}), true},
        {With({"--ticks", "999999", "--ticks", "2"}), false},
        {With({"--interval", "20", "--passes", "1000000"}), true},
        {With({"--interval", "600", "--passes", "33333"}), true},   // 999990 ticks
        {With({"--interval", "600", "--passes", "33334"}), false},
        {With({"--interval", "310", "--passes", "62500"}), true},   // 16 ticks a pass
        {With({"--interval", "310", "--passes", "62501"}), false},
        {With({"--passes", "66666"}), true},                        // start interval 300
        {With({"--passes", "66667"}), false},
    };
    for (const auto& c : cases) {
        const ParseResult r = ParseRenderArgs(c.args);
        // The last argument is printed to tell the cases apart.
        EXPECT_EQ(r.error.empty(), c.ok) << c.args.back() << ": " << r.error;
        if (!c.ok) {
            EXPECT_NE(r.error.find("more than 1000000 ticks"), std::string::npos) << r.error;
        }
    }
}

// Each message names the option and quotes the offending value. A number too large to hold at all
// is reported as out of range, not as "not a whole number". A leading space, a plus sign or a
// fraction is refused as not whole.
TEST(RenderArgs, RefusesBadArgumentsNamingThem) {
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{}, "missing INPUT and OUTPUT"},
        {{"a.png"}, "missing OUTPUT"},
        {{"a.png", "b.png", "c.png"}, "unexpected argument 'c.png'"},
        {{"", "b.png"}, "INPUT is an empty path"},
        {{"a.png", ""}, "OUTPUT is an empty path"},
        {With({"--speed", "3"}), "unknown option '--speed'"},
        {With({"-shake", "3"}), "unknown option '-shake'"},
        {With({"--shake"}), "--shake needs a value"},
        {With({"--interval", "19"}), "--interval '19': outside 20..600"},
        {With({"--interval", "601"}), "--interval '601': outside 20..600"},
        {With({"--shake", "1"}), "--shake '1': outside 2..10"},
        {With({"--shake", "11"}), "--shake '11': outside 2..10"},
        {With({"--swirl", "-3"}), "--swirl '-3': outside -2..2"},
        {With({"--swirl", "3"}), "--swirl '3': outside -2..2"},
        {With({"--noise", "-1"}), "--noise '-1': outside 0..1000"},
        {With({"--noise", "1001"}), "--noise '1001': outside 0..1000"},
        {With({"--ticks", "-1"}), "--ticks '-1': outside 0..1000000"},
        {With({"--ticks", "1000001"}), "--ticks '1000001': outside 0..1000000"},
        {With({"--ticks", "99999999999999999999999"}), "outside 0..1000000"},
        {With({"--passes", "-99999999999999999999999"}), "outside 0..1000000"},
        {With({"--ticks", "abc"}), "--ticks 'abc': not a whole number"},
        {With({"--ticks", "5x"}), "--ticks '5x': not a whole number"},
        {With({"--ticks", " 5"}), "not a whole number"},
        {With({"--ticks", "+5"}), "not a whole number"},
        {With({"--ticks", "1.5"}), "not a whole number"},
        {With({"--ticks", ""}), "--ticks '': not a whole number"},
        {With({"--filter", "Blur"}), "--filter 'Blur': unknown filter"},
        {With({"--filter", ""}), "unknown filter"},
        {With({"--max-pixels", "0"}), "--max-pixels '0': outside 1..1099511627776"},
        {With({"--max-pixels", "1099511627777"}), "outside 1..1099511627776"},
        {With({"--max-pixels", "1e6"}), "--max-pixels '1e6': not a whole number"},
        {With({"--max-pixels"}), "--max-pixels needs a value"},
        {With({"--canvas", "0x10"}), "--canvas '0x10': expected WxH"},
        {With({"--canvas", "10x0"}), "expected WxH"},
        {With({"--canvas", "100001x1"}), "expected WxH"},
        {With({"--canvas", "10"}), "expected WxH"},
        {With({"--canvas", "10x"}), "expected WxH"},
        {With({"--canvas", "10x10x10"}), "expected WxH"},
        {With({"--stroke", ""}), "point '' is not X,Y"},
        {With({"--stroke", "1,2:"}), "point '' is not X,Y"},
        {With({"--stroke", "1,2:3"}), "--stroke '1,2:3': point '3' is not X,Y"},
        {With({"--stroke", "1;2"}), "point '1;2' is not X,Y"},
        {With({"--stroke", "1,2,3"}), "point '1,2,3' is not X,Y"},
        {With({"--stroke", "-1,0"}), "point -1,0 lies outside the canvas"},
        {With({"--stroke", "0,100000"}), "point 0,100000 lies outside the canvas"},
        {With({"--canvas", "10x5", "--stroke", "0,0:10,4"}), "point 10,4 lies outside the 10x5 canvas"},
        {With({"--canvas", "10x5", "--stroke", "9,5"}), "point 9,5 lies outside the 10x5 canvas"},
        // A later --canvas governs only the strokes after it.
        {With({"--canvas", "99x99", "--stroke", "50,50", "--canvas", "10x10", "--stroke", "50,50"}),
         "outside the 10x10 canvas"},
    };
    // Only a part of each message is matched, so the surrounding wording can vary.
    for (const auto& c : cases) {
        const ParseResult r = ParseRenderArgs(c.args);
        // A refusal never also asks for help.
        EXPECT_FALSE(r.help);
        EXPECT_NE(r.error.find(c.message), std::string::npos)
            << "expected \"" << c.message << "\", got \"" << r.error << "\"";
    }
}

TEST(RenderArgs, MessagesStayOnOneLine) {
    // The value holds a newline and an escape character, both control characters.
    const ParseResult r = ParseRenderArgs(With({"--filter", "bl\nur\x1b"}));
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
    // Control characters are written as \x and two lower-case hex digits, so the newline becomes
    // \x0a and the message stays on one line.
    EXPECT_NE(r.error.find("'bl\\x0aur\\x1b'"), std::string::npos) << r.error;
}

// CheckStrokes takes the picture's size, here 640x480. A stroke before any --canvas is checked
// against that size, and a stroke after a --canvas against the latest one. Valid points run from 0
// to width-1 and from 0 to height-1, so 640,0 and 0,480 fall outside.
TEST(RenderArgs, StrokesBeforeAnyCanvasAreCheckedAgainstThePicture) {
    // Only the steps are kept from the parse. These argument lists parse without error, and the
    // check against the picture is the thing under test.
    const auto steps = [](std::initializer_list<std::string> a) {
        return ParseRenderArgs(With(a)).args.steps;
    };
    const struct {
        std::vector<RenderStep> steps;
        const char* message;  // empty: every point inside
    } cases[] = {
        {steps({"--stroke", "0,0:639,479"}), ""},
        {steps({"--stroke", "0,0:640,0"}), "point 640,0 lies outside the 640x480 canvas"},
        {steps({"--stroke", "0,480"}), "point 0,480 lies outside the 640x480 canvas"},
        {steps({"--canvas", "800x600", "--stroke", "799,599"}), ""},
        {steps({"--stroke", "5,5", "--canvas", "1x1", "--stroke", "0,0"}), ""},
    };
    // In the last case 5,5 is checked against 640x480 and 0,0 against the 1x1 canvas, so both
    // points fit.
    for (const auto& c : cases) {
        const std::string error = CheckStrokes(c.steps, 640, 480);
        // An empty message means no error is expected.
        if (*c.message == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace fantaro
