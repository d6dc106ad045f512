// SPDX-License-Identifier: GPL-3.0-or-later
// An edit or a pass that cannot finish (memory ran out): the canvas says so once, counts the
// change, runs what waits behind it and goes on; nothing is thrown at its caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "panel/PanelControls.h"
#include "support/FakeWnd.h"
#include "support/Fixtures.h"
#include "support/MatAllocationFailure.h"

namespace fantaro {
namespace {

using test::ScopedMatAllocationFailure;
using test::ScopedProcessRandom;

template <class Wnd>
void FilterFailsThenWorks(const std::string& path) {
    ScopedProcessRandom seeded(1u);
    Wnd wnd;
    CFantaroDoc doc;
    CFantaroView view;
    view.AttachWnd(&wnd);
    doc.AddView(&view);
    SetStartParameters(view);
    view.SetParam(&CanvasParams::interval, kTickMs);
    std::vector<CFantaroView::Failure> told;
    view.onFailed = [&told](const CFantaroView::Failure& f) { told.push_back(f); };
    ASSERT_TRUE(doc.OnOpenDocument(path));
    // With a posting window the blur waits behind a pass and fails while the pass is collected.
    view.OnTimer(ANIMATION_TIMER_ID);
    const unsigned long long before = view.ChangeCount();
    {
        ScopedMatAllocationFailure noMemory(1000);
        view.ApplyFilter(Filter::Blur);
        view.OnLButtonDown(CPoint{0, 0});
        view.OnMouseMove(CPoint{90, 90});
        EXPECT_NO_THROW(view.Settle());
        EXPECT_GE(noMemory.Failures(), 1);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].outOfMemory);
    ASSERT_TRUE(view.LastFailure());
    EXPECT_EQ(view.LastFailure()->what, "out of memory");
    EXPECT_GE(view.ChangeCount(), before + 2) << "the failed blur and the stroke behind it";
    const cv::Mat now = view.Picture().clone();
    view.ApplyFilter(Filter::Blur);
    view.Settle();
    EXPECT_FALSE(test::SameBytes(view.Picture(), now)) << "the canvas went on";
    EXPECT_EQ(told.size(), 1u);
}

TEST(CanvasFailure, OutOfMemoryIsToldAndTheCanvasGoesOn) {
    test::TempDir dir;
    const std::string path = dir.File("p.png");
    ASSERT_TRUE(cv::imwrite(path, test::PatternImage(60, 80, 3)));
    {
        SCOPED_TRACE("all at once");
        FilterFailsThenWorks<test::FakeWnd>(path);
    }
    {
        SCOPED_TRACE("behind a pass on the worker");
        FilterFailsThenWorks<test::PostingWnd>(path);
    }
}

}  // namespace
}  // namespace fantaro
