// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas on screens of any density (this suite runs again at twice the density): the
// picture fills the whole client area at device resolution, straight into the surface and
// through a buffer, and a stroke lands under the pointer.
#include <QImage>
#include <QPainter>

#include "AppFixture.h"
#include "Input.h"
#include "canvas/FantaroView.h"
#include "frame/MainFrame.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {
namespace {

using test::AppTest;

// More columns and rows than the canvas has device pixels, so a picture stretched at logical
// size and then scaled up would show other pixels than one stretched at device size.
constexpr int kCols = 2501;
constexpr int kRows = 1903;

class DensityTest : public AppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start({WritePicture("pattern.png", test::PatternImage(kRows, kCols, 3))}));
        Settle();
    }
    // The picture's pixel that device pixel (x, y) of a w x h device image must show.
    [[nodiscard]] static QRgb Expected(const cv::Mat& picture, int x, int y, int w, int h) {
        return test::ShownColour(picture, y * kRows / h, x * kCols / w);
    }
    void ExpectFilled(const QImage& shown) const { ExpectFilled(shown, Canvas().Picture()); }
    void ExpectFilled(const QImage& shown, const cv::Mat& picture) const {
        const qreal ratio = Host().devicePixelRatioF();
        ASSERT_EQ(shown.width(), qRound(Host().width() * ratio));
        ASSERT_EQ(shown.height(), qRound(Host().height() * ratio));
        const int w = shown.width();
        const int h = shown.height();
        const QPoint probes[] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}, {w / 3, 2 * h / 3}};
        for (const QPoint& p : probes) {
            EXPECT_EQ(shown.pixel(p) & 0xffffffu, Expected(picture, p.x(), p.y(), w, h) & 0xffffffu)
                << "device pixel " << p.x() << "," << p.y() << " of " << w << "x" << h;
        }
    }
};

TEST_F(DensityTest, PictureFillsTheCanvasAtDeviceResolution) {
    const qreal ratio = Host().devicePixelRatioF();
    SCOPED_TRACE(testing::Message() << "device pixel ratio " << ratio);
    {
        SCOPED_TRACE("through a buffer");
        ExpectFilled(GrabCanvas());
    }
    {
        SCOPED_TRACE("straight into the surface");
        QImage surface(qRound(Host().width() * ratio), qRound(Host().height() * ratio), QImage::Format_RGB32);
        surface.setDevicePixelRatio(ratio);
        surface.fill(Qt::black);
        Host().render(&surface);
        ExpectFilled(surface);
    }
}

// While a pass runs on the worker, the picture from before it is shown just as sharp.
TEST_F(DensityTest, APassInFlightShowsThePictureAtDeviceResolution) {
    SCOPED_TRACE(testing::Message() << "device pixel ratio " << Host().devicePixelRatioF());
    Freeze();
    const cv::Mat before = Canvas().Picture().clone();
    (void)GrabCanvas();
    Canvas().SetParam(&CanvasParams::noise, 1000);
    ASSERT_TRUE(Canvas().Step());
    ASSERT_TRUE(Canvas().Busy());
    ExpectFilled(GrabCanvas(), before);
    Canvas().Settle();
}

// Strokes map logical client positions into the picture, whatever the density: a click at
// a point of a large grey picture inks the picture and the screen under it, and not far away.
TEST_F(DensityTest, StrokeLandsUnderThePointer) {
    constexpr int cols = 400;
    constexpr int rows = 300;
    ASSERT_TRUE(Start({WritePicture("grey.png", cv::Mat(rows, cols, CV_8UC3, cv::Scalar(200, 200, 200)))}));
    Settle();
    const QPoint at(Host().width() * 3 / 10, Host().height() * 7 / 10);
    const QPoint far(Host().width() * 8 / 10, Host().height() * 2 / 10);
    test::MousePress(&Host(), at);
    test::MouseMove(&Host(), at + QPoint(1, 1));
    test::MouseRelease(&Host(), at + QPoint(1, 1));
    const cv::Scalar& pen = Canvas().m_penColor;
    const cv::Vec3b ink(static_cast<uchar>(pen[0]), static_cast<uchar>(pen[1]), static_cast<uchar>(pen[2]));
    ASSERT_NE(ink, cv::Vec3b(200, 200, 200));
    const auto under = [&](QPoint p) { return Canvas().Picture().at<cv::Vec3b>(rows * p.y() / Host().height(), cols * p.x() / Host().width()); };
    EXPECT_EQ(under(at), ink);
    EXPECT_EQ(under(far), cv::Vec3b(200, 200, 200));
    Host().repaint();
    const QImage shown = GrabCanvas();
    const qreal ratio = Host().devicePixelRatioF();
    const auto device = [&](QPoint p) { return shown.pixel(qFloor(p.x() * ratio), qFloor(p.y() * ratio)) & 0xffffffu; };
    EXPECT_EQ(device(at), qRgb(ink[2], ink[1], ink[0]) & 0xffffffu);
    EXPECT_EQ(device(far), qRgb(200, 200, 200) & 0xffffffu);
}

}  // namespace
}  // namespace fantaro
