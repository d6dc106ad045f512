// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas's tick: when a pass runs, and what every tick does regardless.
#include <gtest/gtest.h>

#include <vector>

#include "canvas/FantaroView.h"
#include "support/FakeWnd.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

using test::FakeWnd;
using test::ScopedProcessRandom;
using test::StateAfter;

// A canvas whose every pass makes exactly three draws: one noise point on a 1 x 1 grey
// picture, which the shake does not visit and the swirl leaves alone.
struct CountingCanvas {
    // The 1 x 1 picture keeps the shake from visiting any pixel, and swirl 0 makes no draws. That
    // leaves the single noise point's three draws (value, row, column) as all a pass consumes.
    CountingCanvas() {
        view.AttachWnd(&wnd);
        test::SetPicture(view, cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)));
        view.SetParam(&CanvasParams::shake, 6);
        view.SetParam(&CanvasParams::swirl, 0);
        view.SetParam(&CanvasParams::noise, 1);
    }
    // True when this tick ran a pass.
    bool Tick() {
        // A pass is told from an idle tick by the process-wide generator alone. A tick that ran a
        // pass advances it by exactly three draws, an idle one by none, and any other change fails
        // the test.
        const std::uint32_t before = ProcessRandom().State();
        view.OnTimer(ANIMATION_TIMER_ID);
        const std::uint32_t after = ProcessRandom().State();
        EXPECT_TRUE(after == before || after == StateAfter(before, 3));
        return after != before;
    }
    FakeWnd wnd;
    CFantaroView view;
};

// Each tick adds kTickMs, which is 20 ms since 300 / 15 = 20. A pass runs on the first tick whose
// total reaches the interval. So 310 needs 16 ticks, because 15 ticks give only 300, and intervals
// of 20 or less pass on every tick.
TEST(CanvasTick, PassRunsOnceTheIntervalIsReached) {
    const struct {
        int interval;
        int period;  // ticks from one pass to the next
    } cases[] = {{300, 15}, {310, 16}, {20, 1}, {10, 1}, {600, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval);
        // Reseeded for each case so the draw counts checked in Tick start from a known state.
        ScopedProcessRandom seeded(1u);
        CountingCanvas canvas;
        canvas.view.SetParam(&CanvasParams::interval, c.interval);
        const int ticks = 3 * c.period;
        std::vector<int> passTicks;
        for (int t = 1; t <= ticks; ++t) {
            if (canvas.Tick()) passTicks.push_back(t);
            // After a pass the count restarts at zero instead of carrying the surplus, so after
            // tick t it holds t % period ticks. For example, with period 16, tick 20 leaves 4 *
            // kTickMs.
            const int sinceLast = t % c.period;
            EXPECT_EQ(canvas.view.Elapsed(), sinceLast * kTickMs) << "tick " << t;
        }
        EXPECT_EQ(passTicks, (std::vector<int>{c.period, 2 * c.period, 3 * c.period}));
        // The window is invalidated on every tick, whether or not a pass ran.
        EXPECT_EQ(canvas.wnd.invalidates, ticks);
    }
}

TEST(CanvasTick, LoweredIntervalTakesEffectAtTheNextTick) {
    ScopedProcessRandom seeded(1u);
    CountingCanvas canvas;
    canvas.view.SetParam(&CanvasParams::interval, 300);
    // Ten ticks of 20 ms reach 200, short of 300, so none of them runs a pass.
    for (int t = 0; t < 10; ++t) ASSERT_FALSE(canvas.Tick());
    ASSERT_EQ(canvas.view.Elapsed(), 200);
    canvas.view.SetParam(&CanvasParams::interval, 100);  // already passed: the very next tick runs
    // 200 + 20 = 220 is already past 100, so this tick runs the pass. The count then drops to 0
    // rather than keeping the 120 over.
    EXPECT_TRUE(canvas.Tick());
    EXPECT_EQ(canvas.view.Elapsed(), 0);
    EXPECT_FALSE(canvas.Tick());
    EXPECT_EQ(canvas.view.Elapsed(), 20);
}

// Shake 10 with swirl 0 and noise 0 makes no draws and changes no pixel. Reaching the interval
// still resets the count, and each tick still repaints.
TEST(CanvasTick, PassWithEverythingOffStillRestartsTheCount) {
    ScopedProcessRandom seeded(5u);
    FakeWnd wnd;
    CFantaroView view;
    view.AttachWnd(&wnd);
    const cv::Mat original = test::PatternImage(9, 9, 3);
    test::SetPicture(view, original.clone());
    view.SetParam(&CanvasParams::interval, 40);
    view.SetParam(&CanvasParams::shake, 10);
    view.SetParam(&CanvasParams::swirl, 0);
    view.SetParam(&CanvasParams::noise, 0);
    // The first tick brings 20 ms of the 40, so no pass runs.
    view.OnTimer(ANIMATION_TIMER_ID);
    EXPECT_EQ(view.Elapsed(), 20);
    // The second tick reaches 40, runs the empty pass and restarts the count.
    view.OnTimer(ANIMATION_TIMER_ID);
    EXPECT_EQ(view.Elapsed(), 0);
    EXPECT_EQ(ProcessRandom().State(), 5u);
    EXPECT_EQ(cv::countNonZero(view.Picture().reshape(1) != original.reshape(1)), 0);
    EXPECT_EQ(wnd.invalidates, 2);
}

// With no picture, shake and noise draw nothing, but the swirl still makes one draw per ray: 360 /
// |swirl| of them, so 360 for 1 and 180 for -2.
TEST(CanvasTick, WithoutPictureOnlyTheSwirlDraws) {
    const struct {
        int shake, swirl, noise;
        int drawsPerPass;
    } cases[] = {{2, 0, 5, 0}, {10, 1, 0, 360}, {3, -2, 7, 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shake " << c.shake << " swirl " << c.swirl << " noise " << c.noise);
        ScopedProcessRandom seeded(8u);
        FakeWnd wnd;
        CFantaroView view;
        view.AttachWnd(&wnd);
        // Interval 20 makes both ticks run a pass, so the generator moves on by twice the per-pass
        // draws.
        view.SetParam(&CanvasParams::interval, 20);
        view.SetParam(&CanvasParams::shake, c.shake);
        view.SetParam(&CanvasParams::swirl, c.swirl);
        view.SetParam(&CanvasParams::noise, c.noise);
        for (int t = 0; t < 2; ++t) view.OnTimer(ANIMATION_TIMER_ID);
        EXPECT_TRUE(view.Picture().empty());
        EXPECT_EQ(view.Elapsed(), 0);
        EXPECT_EQ(ProcessRandom().State(), StateAfter(8u, 2 * c.drawsPerPass));
        EXPECT_EQ(wnd.invalidates, 2);
    }
}

}  // namespace
}  // namespace fantaro
