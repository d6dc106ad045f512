// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas with its pass on a worker thread: whatever comes in while a pass runs takes effect
// after it, in order, so a run ends exactly where the same events end on one thread; and the
// events the canvas tells, run again, end there too.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "panel/PanelControls.h"
#include "support/FakeWnd.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

using test::FakeWnd;
using test::PostingWnd;
using test::SameBytes;
using test::ScopedProcessRandom;

enum class Kind { Tick, Stroke, Filter, Gamma, Slider, Pause, Step, Revert, Pump, Wait };

struct Event {
    Kind kind = Kind::Tick;
    int a = 0;  // slider row, filter, or stroke length
    int b = 0;  // slider value
    std::vector<CPoint> points;
};

std::vector<Event> RandomEvents(unsigned seed, int count) {
    std::mt19937 gen(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
    std::vector<Event> events;
    for (int i = 0; i < count; ++i) {
        Event e;
        const int r = pick(100);
        // Mostly ticks, so that passes run often and much arrives while one is in flight.
        e.kind = r < 45 ? Kind::Tick
               : r < 55 ? Kind::Stroke
               : r < 60 ? Kind::Filter
               : r < 62 ? Kind::Gamma
               : r < 72 ? Kind::Slider
               : r < 75 ? Kind::Pause
               : r < 80 ? Kind::Step
               : r < 82 ? Kind::Revert
               : r < 94 ? Kind::Pump
                        : Kind::Wait;
        if (e.kind == Kind::Filter) e.a = pick(static_cast<int>(kFilters.size()));
        if (e.kind == Kind::Slider) {
            e.a = pick(static_cast<int>(kSliders.size()));
            const SliderDef& def = kSliders[static_cast<std::size_t>(e.a)];
            e.b = def.min + pick(def.max - def.min + 1);
            // Short intervals, or the passes would be rare.
            if (e.a == 0) e.b = def.min + pick(4) * kTickMs;
        }
        if (e.kind == Kind::Stroke) {
            for (int p = 1 + pick(4); p > 0; --p) e.points.push_back(CPoint{pick(100), pick(100)});
        }
        events.push_back(std::move(e));
    }
    return events;
}

struct Outcome {
    cv::Mat picture;
    std::uint32_t random = 0;
    unsigned long long changes = 0;
    int elapsed = 0;
    int busy = 0;  // events that found a pass in flight
    std::vector<CanvasEvent> told;  // what onEvent saw, pictures kept
};

// The told events run again on a fresh canvas from the generator's start: every change went
// through them, so they give the same picture, generator and count.
Outcome Replay(const std::vector<CanvasEvent>& told) {
    ScopedProcessRandom seeded(1u);
    FakeWnd wnd;
    CFantaroView view;
    view.AttachWnd(&wnd);
    for (const CanvasEvent& e : told) view.Apply(e);
    view.Settle();
    Outcome out;
    out.picture = view.Picture().clone();
    out.random = ProcessRandom().State();
    out.changes = view.ChangeCount();
    return out;
}

// Runs events on a canvas in wnd. With a posting window, ticks that found a pass waiting are
// left out of kept, since they counted nothing; the plain run then gets only the kept events.
template <class Wnd>
Outcome Drive(const std::string& path, const std::vector<Event>& events, std::vector<Event>* kept) {
    ScopedProcessRandom seeded(1u);
    Wnd wnd;
    CFantaroDoc doc;
    CFantaroView view;
    view.AttachWnd(&wnd);
    doc.AddView(&view);
    SetStartParameters(view);
    view.SetParam(&CanvasParams::interval, 2 * kTickMs);
    view.SetParam(&CanvasParams::noise, 300);
    std::vector<CanvasEvent> told;
    view.onEvent = [&told](const CanvasEvent& e) {
        told.push_back(e);
        told.back().picture = e.picture.clone();
    };
    EXPECT_TRUE(doc.OnOpenDocument(path));
    int busy = 0;
    for (const Event& e : events) {
        if (view.Busy()) ++busy;
        switch (e.kind) {
            case Kind::Tick:
                if (kept != nullptr && !view.IsPaused() && view.PassWaiting()) {
                    view.OnTimer(ANIMATION_TIMER_ID);
                    continue;
                }
                view.OnTimer(ANIMATION_TIMER_ID);
                break;
            case Kind::Stroke:
                view.OnLButtonDown(e.points.front());
                for (const CPoint& p : e.points) view.OnMouseMove(p);
                view.OnLButtonUp(e.points.back());
                break;
            case Kind::Filter:
                view.ApplyFilter(kFilters[static_cast<std::size_t>(e.a)].filter);
                break;
            case Kind::Gamma: view.ApplyGamma(1.3f); break;
            case Kind::Slider: view.SetParam(kSliders[static_cast<std::size_t>(e.a)].param, e.b); break;
            case Kind::Pause:
                if (view.IsPaused()) {
                    view.Resume();
                } else {
                    view.Pause();
                }
                break;
            case Kind::Step: view.Step(); break;
            case Kind::Revert: EXPECT_TRUE(view.Revert()); break;
            case Kind::Pump:
                if constexpr (std::is_same_v<Wnd, PostingWnd>) wnd.Pump();
                break;
            case Kind::Wait: std::this_thread::sleep_for(std::chrono::milliseconds(1)); break;
        }
        if (kept != nullptr) kept->push_back(e);
    }
    view.Settle();
    Outcome out;
    out.picture = view.Picture().clone();
    out.random = ProcessRandom().State();
    out.changes = view.ChangeCount();
    out.elapsed = view.Elapsed();
    out.busy = busy;
    out.told = std::move(told);
    return out;
}

TEST(CanvasThread, RandomEventsEndAsOnOneThread) {
    test::TempDir dir;
    const struct {
        unsigned seed;
        int rows, cols, channels;
    } cases[] = {{1, 120, 160, 3}, {2, 90, 70, 4}, {3, 64, 200, 1}, {4, 240, 320, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        const std::string path = dir.File("p" + std::to_string(c.seed) + ".png");
        ASSERT_TRUE(cv::imwrite(path, test::PatternImage(c.rows, c.cols, c.channels)));
        const std::vector<Event> events = RandomEvents(c.seed, 400);
        std::vector<Event> kept;
        const Outcome threaded = Drive<PostingWnd>(path, events, &kept);
        const Outcome plain = Drive<FakeWnd>(path, kept, nullptr);
        EXPECT_TRUE(SameBytes(threaded.picture, plain.picture));
        EXPECT_EQ(threaded.random, plain.random);
        EXPECT_EQ(threaded.changes, plain.changes);
        EXPECT_EQ(threaded.elapsed, plain.elapsed);
        EXPECT_NE(plain.random, 1u) << "nothing drew";
        EXPECT_GT(threaded.busy, 50) << "the worker was hardly ever behind";
        ASSERT_EQ(threaded.told.size(), plain.told.size());
        for (std::size_t i = 0; i < plain.told.size(); ++i) {
            EXPECT_EQ(threaded.told[i].kind, plain.told[i].kind) << "event " << i;
        }
        const Outcome replayed = Replay(threaded.told);
        EXPECT_TRUE(SameBytes(replayed.picture, threaded.picture));
        EXPECT_EQ(replayed.random, threaded.random);
        EXPECT_EQ(replayed.changes, threaded.changes);
    }
}

// The canvas going while a pass runs, with or without work queued behind it: its destructor
// waits for the pass, and the wake-up the worker posted meanwhile finds nothing to touch.
TEST(CanvasThread, DestroyedWhileAPassRuns) {
    test::TempDir dir;
    const std::string path = dir.File("big.png");
    ASSERT_TRUE(cv::imwrite(path, test::PatternImage(600, 800, 3)));
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "work queued behind the pass" : "the pass alone");
        ScopedProcessRandom seeded(1u);
        PostingWnd wnd;
        CFantaroDoc doc;
        auto view = std::make_unique<CFantaroView>();
        view->AttachWnd(&wnd);
        doc.AddView(view.get());
        SetStartParameters(*view);
        view->SetParam(&CanvasParams::interval, kTickMs);
        view->SetParam(&CanvasParams::noise, 1000);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        view->OnTimer(ANIMATION_TIMER_ID);
        ASSERT_TRUE(view->Busy());
        if (queued) {
            view->OnLButtonDown(CPoint{1, 1});
            view->OnMouseMove(CPoint{50, 60});
            view->ApplyFilter(Filter::Blur);
            view->OnTimer(ANIMATION_TIMER_ID);
        }
        view.reset();
        wnd.Pump();
        EXPECT_NE(ProcessRandom().State(), 1u) << "the pass never ran";
    }
}

}  // namespace
}  // namespace fantaro
