// SPDX-License-Identifier: GPL-3.0-or-later
// Strokes drawn with the mouse on the canvas, as the window system delivers the mouse: client
// positions mapped into the picture, no capture beyond the canvas, no stroke from a double click.
#include <QPoint>
#include <QSplitter>

#include "AppFixture.h"
#include "Input.h"
#include "canvas/FantaroView.h"
#include "frame/MainFrame.h"
#include "platform/qt/ViewHost.h"
#include "support/FakeWnd.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::SameBytes;

constexpr int kCols = 64;
constexpr int kRows = 48;

class MouseTest : public AppTest {
protected:
    void SetUp() override {
        const std::string path = WritePicture("grey.png", cv::Mat(kRows, kCols, CV_8UC3, cv::Scalar(200, 200, 200)));
        ASSERT_TRUE(Start({path}));
    }
    // The picture pixel under a canvas position.
    [[nodiscard]] cv::Vec3b Under(QPoint client) const {
        const int x = kCols * client.x() / Host().width();
        const int y = kRows * client.y() / Host().height();
        return Canvas().Picture().at<cv::Vec3b>(y, x);
    }
    [[nodiscard]] cv::Vec3b Pen() const {
        const cv::Scalar& c = Canvas().m_penColor;
        return cv::Vec3b(static_cast<uchar>(c[0]), static_cast<uchar>(c[1]), static_cast<uchar>(c[2]));
    }
    [[nodiscard]] QPoint At(double fx, double fy) const {
        return QPoint(static_cast<int>(fx * Host().width()), static_cast<int>(fy * Host().height()));
    }
};

TEST_F(MouseTest, DragDrawsIntoThePictureInTheStrokeColour) {
    const test::ScopedProcessRandom random(4242);
    const QPoint from = At(0.2, 0.3);
    const QPoint to = At(0.7, 0.8);
    test::MousePress(&Host(), from);
    EXPECT_TRUE(Canvas().m_bDrawing);
    EXPECT_EQ(ProcessRandom().State(), test::StateAfter(4242, 3)) << "one colour per press";
    test::MouseMove(&Host(), to);
    test::MouseRelease(&Host(), to);
    EXPECT_FALSE(Canvas().m_bDrawing);

    ASSERT_NE(Pen(), cv::Vec3b(200, 200, 200));
    EXPECT_EQ(Under(from), Pen());
    EXPECT_EQ(Under(At(0.45, 0.55)), Pen());
    EXPECT_EQ(Under(to), Pen());
    EXPECT_EQ(Under(At(0.9, 0.1)), cv::Vec3b(200, 200, 200));
    EXPECT_EQ(Under(At(0.05, 0.95)), cv::Vec3b(200, 200, 200));
}

// The canvas holds on to nothing outside itself: a release over the panel does not end the
// stroke, moves out there draw nothing, and the next move back over the canvas, button up,
// draws on from the last position seen inside.
TEST_F(MouseTest, ReleaseOutsideTheCanvasLeavesTheStrokeOn) {
    const QPoint inside = At(0.2, 0.5);
    const QPoint outside(-Frame().Splitter()->handleWidth() - 40, Host().height() / 2);
    test::MousePress(&Host(), inside);
    test::MouseMove(&Host(), inside);
    const cv::Mat before = Canvas().Picture().clone();
    test::MouseMove(&Host(), outside);
    test::MouseRelease(&Host(), outside);
    EXPECT_TRUE(Canvas().m_bDrawing);
    EXPECT_TRUE(SameBytes(Canvas().Picture(), before));

    const QPoint back = At(0.8, 0.5);
    test::MouseMove(&Host(), back);
    EXPECT_EQ(Under(back), Pen());
    EXPECT_EQ(Under(At(0.5, 0.5)), Pen());
    // Only a click on the canvas ends it.
    test::MousePress(&Host(), back);
    test::MouseRelease(&Host(), back);
    EXPECT_FALSE(Canvas().m_bDrawing);
}

// The second press of a double click starts no stroke and picks no colour, so a drag that
// begins with it draws nothing.
TEST_F(MouseTest, SecondPressOfADoubleClickStartsNoStroke) {
    const test::ScopedProcessRandom random(99);
    const QPoint at = At(0.5, 0.5);
    const cv::Mat before = Canvas().Picture().clone();
    test::MousePress(&Host(), at);
    test::MouseRelease(&Host(), at);
    test::MousePressAgain(&Host(), at);
    EXPECT_FALSE(Canvas().m_bDrawing);
    test::MouseMove(&Host(), At(0.8, 0.8));
    test::MouseRelease(&Host(), At(0.8, 0.8));
    EXPECT_TRUE(SameBytes(Canvas().Picture(), before));
    EXPECT_EQ(ProcessRandom().State(), test::StateAfter(99, 3));
}

}  // namespace
}  // namespace fantaro
