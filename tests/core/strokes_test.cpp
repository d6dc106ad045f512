// SPDX-License-Identifier: GPL-3.0-or-later
// Freehand strokes on the canvas. From generator state 1 the first press draws 41, 18467, 6334,
// so its colour is (41, 35, 190, 0); the next press draws 26500, 19169, 15724: (132, 225, 108, 0).
#include <gtest/gtest.h>

#include "canvas/FantaroView.h"
#include "support/FakeWnd.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

using test::FakeWnd;
using test::ScopedProcessRandom;
using test::StateAfter;

const cv::Scalar kFirstColour(41, 35, 190, 0);
const cv::Scalar kSecondColour(132, 225, 108, 0);

// A white picture shown one to one in a client of its own size.
struct Canvas {
    // Client and picture share width cols and height rows, so each client point sent lands on the
    // same picture pixel where the test reads it.
    Canvas(int rows, int cols, int channels) {
        view.AttachWnd(&wnd);
        test::SetPicture(view, cv::Mat(rows, cols, CV_8UC(channels), cv::Scalar::all(255)));
        wnd.client = CRect{0, 0, cols, rows};
    }
    // Takes x then y, but cv::Mat::at wants row then column. It reads three channels, so it suits
    // only three-channel canvases.
    [[nodiscard]] cv::Vec3b At(int x, int y) const { return view.Picture().at<cv::Vec3b>(y, x); }
    FakeWnd wnd;
    CFantaroView view;
};

// Drops the fourth entry of a pen colour and narrows the rest to bytes, for comparing with a
// three-channel pixel.
cv::Vec3b Bgr(const cv::Scalar& s) { return cv::Vec3b(uchar(s[0]), uchar(s[1]), uchar(s[2])); }
const cv::Vec3b kWhite(255, 255, 255);

TEST(StrokeMapping, ClientPositionScalesIntoThePicture) {
    const struct {
        CPoint client;
        cv::Point image;
    } cases[] = {
        {{799, 599}, {639, 479}}, {{1, 1}, {0, 0}}, {{400, 300}, {320, 240}}, {{0, 0}, {0, 0}}, {{5, 3}, {4, 2}},
    };
    // An 800 by 600 client over a 640 by 480 picture scales by 0.8 and truncates. (5, 3) gives 4
    // and 2.4, so (4, 2). (1, 1) gives 0.8, so (0, 0), not (1, 1).
    for (const auto& c : cases) {
        EXPECT_EQ(ClientToImage(c.client, 640, 480, 800, 600), c.image) << c.client.x << "," << c.client.y;
    }
}

TEST(Stroke, ClickWithoutMoveLeavesNoMarkButUsesThreeDraws) {
    ScopedProcessRandom seeded(1u);
    Canvas canvas(30, 40, 3);
    const cv::Mat before = canvas.view.Picture().clone();
    canvas.view.OnLButtonDown({20, 15});
    EXPECT_TRUE(canvas.view.m_bDrawing);
    EXPECT_EQ(canvas.view.m_ptPrev, (CPoint{20, 15}));
    EXPECT_EQ(canvas.view.m_penColor, kFirstColour);
    canvas.view.OnLButtonUp({20, 15});
    EXPECT_FALSE(canvas.view.m_bDrawing);
    // reshape(1) makes the difference mask single-channel, which cv::countNonZero requires.
    EXPECT_EQ(cv::countNonZero(canvas.view.Picture().reshape(1) != before.reshape(1)), 0);
    EXPECT_EQ(ProcessRandom().State(), StateAfter(1u, 3));
}

TEST(Stroke, MoveToThePressPositionDrawsADot) {
    const struct {
        int channels;
        cv::Scalar expected;  // the first colour as each kind of picture takes it
    } cases[] = {{1, {41}}, {3, {41, 35, 190}}, {4, {41, 35, 190, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels");
        ScopedProcessRandom seeded(1u);
        Canvas canvas(30, 40, c.channels);
        canvas.view.OnLButtonDown({20, 15});
        canvas.view.OnMouseMove({20, 15});
        const cv::Mat& image = canvas.view.Picture();
        const uchar* centre = image.ptr(15, 20);
        // The pixel eight columns right of the press stays white, so the dot is narrower than
        // that.
        const uchar* far = image.ptr(15, 28);
        for (int k = 0; k < c.channels; ++k) {
            EXPECT_EQ(centre[k], c.expected[k]) << "channel " << k;
            EXPECT_EQ(far[k], 255) << "channel " << k;
        }
    }
}

TEST(Stroke, FollowsMovesUntilTheCanvasSeesTheRelease) {
    ScopedProcessRandom seeded(1u);
    Canvas canvas(100, 100, 3);
    CFantaroView& view = canvas.view;
    view.OnLButtonDown({10, 10});
    view.OnMouseMove({30, 10});
    // (20, 10) is the middle of the segment from (10, 10) to (30, 10).
    EXPECT_EQ(canvas.At(20, 10), Bgr(kFirstColour));
    // The button goes up outside the canvas: no release arrives, so moves keep drawing.
    view.OnMouseMove({30, 50});
    EXPECT_TRUE(view.m_bDrawing);
    // (30, 30) lies midway on the segment from (30, 10) to (30, 50), drawn after the pointer left
    // the canvas.
    EXPECT_EQ(canvas.At(30, 30), Bgr(kFirstColour));
    view.OnLButtonUp({30, 50});
    view.OnMouseMove({70, 70});
    EXPECT_EQ(canvas.At(50, 60), kWhite);
    EXPECT_EQ(canvas.At(70, 70), kWhite);
    // After the release the move draws nothing, and the previous point stays at the release
    // position.
    EXPECT_EQ(view.m_ptPrev, (CPoint{30, 50}));
    // A new press, a new colour, from the new position.
    view.OnLButtonDown({80, 80});
    view.OnMouseMove({90, 80});
    EXPECT_EQ(canvas.At(85, 80), Bgr(kSecondColour));
    EXPECT_EQ(canvas.At(30, 30), Bgr(kFirstColour));
}

TEST(Stroke, MoveWithoutPressDrawsNothing) {
    ScopedProcessRandom seeded(1u);
    Canvas canvas(30, 40, 3);
    const cv::Mat before = canvas.view.Picture().clone();
    canvas.view.OnMouseMove({5, 5});
    canvas.view.OnMouseMove({35, 25});
    EXPECT_EQ(cv::countNonZero(canvas.view.Picture().reshape(1) != before.reshape(1)), 0);
    // Moves without a press leave the previous point at its default and draw no random numbers.
    EXPECT_EQ(canvas.view.m_ptPrev, (CPoint{0, 0}));
    EXPECT_EQ(ProcessRandom().State(), 1u);
}

TEST(Stroke, ResizedClientMapsBothEndsWithTheNewSize) {
    ScopedProcessRandom seeded(1u);
    Canvas canvas(40, 80, 3);
    // Growing the client between press and move shows that the press point is kept in client
    // coordinates and mapped again at the move. The midpoint (45, 15) and the old end (60, 20) of
    // a stroke mapped with the old size stay white.
    canvas.wnd.client = CRect{0, 0, 160, 80};
    canvas.view.OnLButtonDown({120, 40});  // (60, 20) in the picture at this size
    canvas.wnd.client = CRect{0, 0, 320, 160};
    canvas.view.OnMouseMove({120, 40});  // both ends now map to (30, 10)
    EXPECT_EQ(canvas.At(30, 10), Bgr(kFirstColour));
    EXPECT_EQ(canvas.At(45, 15), kWhite);
    EXPECT_EQ(canvas.At(60, 20), kWhite);
}

TEST(Stroke, WithoutPicturePressAndReleaseStillWork) {
    ScopedProcessRandom seeded(1u);
    FakeWnd wnd;
    CFantaroView view;
    view.AttachWnd(&wnd);
    view.OnLButtonDown({10, 12});
    EXPECT_TRUE(view.m_bDrawing);
    EXPECT_EQ(view.m_penColor, kFirstColour);
    // The press still picks a colour, using three draws, though there is no picture to mark.
    EXPECT_EQ(ProcessRandom().State(), StateAfter(1u, 3));
    view.OnMouseMove({40, 40});
    EXPECT_TRUE(view.Picture().empty());
    // With no picture, the move draws nothing and leaves the previous point at the press.
    EXPECT_EQ(view.m_ptPrev, (CPoint{10, 12}));
    view.OnLButtonUp({40, 40});
    EXPECT_FALSE(view.m_bDrawing);
}

}  // namespace
}  // namespace fantaro
