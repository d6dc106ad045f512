// SPDX-License-Identifier: GPL-3.0-or-later
// What the canvas does with the document's hints: load, clear, repaint.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "support/FakeWnd.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

using test::SameBytes;

using test::FakeWnd;
using test::PatternImage;
using test::TempDir;
using Log = std::vector<std::string>;

// The document knows the view and the view knows the fake window, so every hint the document sends
// reaches the window's logs. dir is declared before picturePath, which is built from it.
struct DocAndCanvas {
    DocAndCanvas() {
        view.AttachWnd(&wnd);
        doc.AddView(&view);
        // 6 rows, 8 columns and 3 channels.
        picture = PatternImage(6, 8, 3);
        EXPECT_TRUE(cv::imwrite(picturePath, picture));
    }
    // Clears the logs so that a test sees only the calls made after setup.
    void ForgetCalls() {
        wnd.timerLog.clear();
        wnd.invalidates = 0;
    }
    TempDir dir;
    std::string picturePath = dir.File("a.png");
    cv::Mat picture;
    FakeWnd wnd;
    CFantaroDoc doc;
    CFantaroView view;
};

TEST(CanvasHints, LoadReadsTheFileAndRestartsTheTimer) {
    DocAndCanvas s;
    s.doc.OnOpenDocument(s.picturePath);
    EXPECT_EQ(s.doc.m_strImagePath, s.picturePath);
    EXPECT_TRUE(SameBytes(s.view.Picture(), s.picture));
    // The timer is killed before it is set again, so a reload never leaves a second timer running.
    EXPECT_EQ(s.wnd.timerLog, (Log{"Kill 1", "Set 1 20"}));
    EXPECT_EQ(s.wnd.invalidates, 1);
}

TEST(CanvasHints, UnreadableFileLeavesEmptyCanvasWithTimerRunning) {
    DocAndCanvas s;
    s.doc.OnOpenDocument(s.picturePath);
    s.ForgetCalls();
    // Opening a missing file still reports success. It leaves an empty canvas with the timer
    // running and repaints once.
    EXPECT_TRUE(s.doc.OnOpenDocument(s.dir.File("missing.png")));
    EXPECT_TRUE(s.view.Picture().empty());
    EXPECT_EQ(s.wnd.timerLog, (Log{"Kill 1", "Set 1 20"}));
    EXPECT_TRUE(s.wnd.timerRunning);
    EXPECT_EQ(s.wnd.invalidates, 1);
}

TEST(CanvasHints, ClearStopsTheTimerAndDropsThePictureOnce) {
    DocAndCanvas s;
    s.doc.OnOpenDocument(s.picturePath);
    s.ForgetCalls();
    s.doc.OnNewDocument();
    EXPECT_TRUE(s.view.Picture().empty());
    EXPECT_FALSE(s.wnd.timerRunning);
    EXPECT_EQ(s.wnd.timerLog, (Log{"Kill 1"}));
    EXPECT_EQ(s.wnd.invalidates, 1);
    // Clearing keeps the path of the last picture loaded.
    EXPECT_EQ(s.doc.m_strImagePath, s.picturePath);

    // A second clear keeps the same state.
    s.doc.OnNewDocument();
    EXPECT_TRUE(s.view.Picture().empty());
    EXPECT_FALSE(s.wnd.timerRunning);
}

TEST(CanvasHints, InitialUpdateOnlyRepaints) {
    DocAndCanvas s;
    s.doc.OnOpenDocument(s.picturePath);
    s.ForgetCalls();
    const uchar* buffer = s.view.Picture().data;
    s.view.OnInitialUpdate();
    s.view.OnUpdate(nullptr, 0);
    // Each call repaints once. The pixel buffer keeps its address, so neither call loads the
    // picture again.
    EXPECT_EQ(s.wnd.invalidates, 2);
    EXPECT_TRUE(s.wnd.timerLog.empty());
    EXPECT_EQ(s.view.Picture().data, buffer);
}

TEST(CanvasHints, SecondLoadStartsFromTheFileAndKeepsEverythingElse) {
    DocAndCanvas s;
    CFantaroView& v = s.view;
    s.doc.OnOpenDocument(s.picturePath);
    v.SetParam(&CanvasParams::interval, 600);
    for (int t = 0; t < 3; ++t) v.OnTimer(ANIMATION_TIMER_ID);
    v.ApplyFilter(Filter::Negative);
    v.m_bDrawing = true;
    v.m_ptPrev = {4, 5};
    v.m_penColor = cv::Scalar(9, 8, 7, 0);
    v.SetParam(&CanvasParams::shake, 3);

    s.doc.OnOpenDocument(s.picturePath);
    EXPECT_TRUE(SameBytes(v.Picture(), s.picture));
    // The three earlier ticks gave 60, and the load does not reset it. The pen, the drag state and
    // the parameters also survive the load.
    EXPECT_EQ(v.Elapsed(), 60);
    EXPECT_TRUE(v.m_bDrawing);
    EXPECT_EQ(v.m_ptPrev, (CPoint{4, 5}));
    EXPECT_EQ(v.m_penColor, cv::Scalar(9, 8, 7, 0));
    EXPECT_EQ(v.Params().interval, 600);
    EXPECT_EQ(v.Params().shake, 3);
}

TEST(CanvasHints, ViewWithoutDocumentIgnoresHints) {
    FakeWnd wnd;
    CFantaroView view;
    view.AttachWnd(&wnd);
    test::SetPicture(view, PatternImage(3, 3, 1));
    const uchar* buffer = view.Picture().data;
    // A view that is not attached to a document ignores every hint. Hint 0 is included as well.
    for (long hint : {HINT_LOAD, HINT_CLEAR, 0L}) view.OnUpdate(nullptr, hint);
    EXPECT_EQ(view.Picture().data, buffer);
    EXPECT_TRUE(wnd.timerLog.empty());
    EXPECT_EQ(wnd.invalidates, 0);
}

TEST(CanvasHints, DestroyingTheWindowStopsTheTimer) {
    DocAndCanvas s;
    s.doc.OnOpenDocument(s.picturePath);
    s.view.OnDestroy();
    // The timer is stopped on destroy, so it cannot fire into a window that no longer exists.
    EXPECT_FALSE(s.wnd.timerRunning);
}

}  // namespace
}  // namespace fantaro
