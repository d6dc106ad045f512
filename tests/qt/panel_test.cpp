// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel in the window: the sliders write the canvas parameters as they move, by
// mouse value or keyboard, and each button runs its own filter on the canvas picture.
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <functional>

#include "AppFixture.h"
#include "Input.h"
#include "canvas/FantaroView.h"
#include "frame/Commands.h"
#include "frame/MainFrame.h"
#include "pixels/Filters.h"
#include "panel/qt/SliderForm.h"
#include "support/MatAllocationFailure.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::PatternImage;
using test::SameBytes;

using PanelTest = AppTest;

using SliderCase = test::ExpectedSlider;
constexpr const auto& kExpected = test::kExpectedSliders;

TEST_F(PanelTest, SlidersStartAtTheirPositionsAndTheCanvasFollowsThem) {
    ASSERT_TRUE(Start());
    for (int i = 0; i < 4; ++i) {
        const SliderCase& c = kExpected[i];
        SCOPED_TRACE(c.name);
        QSlider& slider = Slider(i);
        EXPECT_EQ(slider.orientation(), Qt::Horizontal);
        EXPECT_EQ(slider.minimum(), c.min);
        EXPECT_EQ(slider.maximum(), c.max);
        EXPECT_EQ(slider.value(), c.start);
        EXPECT_EQ(Canvas().Params().*c.param, c.start);

        slider.setValue(c.min);
        EXPECT_EQ(Canvas().Params().*c.param, c.min);
        slider.setValue(c.max);
        EXPECT_EQ(Canvas().Params().*c.param, c.max);
        // While the thumb is dragged the parameter follows it, before the release.
        slider.setSliderDown(true);
        slider.setSliderPosition(c.start);
        EXPECT_EQ(Canvas().Params().*c.param, c.start);
        slider.setSliderDown(false);
        EXPECT_EQ(Canvas().Params().*c.param, c.start);
    }
}

TEST_F(PanelTest, KeysMoveTheFocusedSliderAndItsParameter) {
    ASSERT_TRUE(Start());
    for (int i = 0; i < 4; ++i) {
        const SliderCase& c = kExpected[i];
        SCOPED_TRACE(c.name);
        Slider(i).setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(Slider(i).hasFocus());
        const std::pair<int, int> steps[] = {
            {Qt::Key_End, c.max}, {Qt::Key_Left, c.max - 1}, {Qt::Key_Home, c.min}, {Qt::Key_Right, c.min + 1}};
        for (const auto& [key, expected] : steps) {
            test::KeyClick(&Frame(), key);
            EXPECT_EQ(Slider(i).value(), expected);
            EXPECT_EQ(Canvas().Params().*c.param, expected);
        }
        // The other sliders' parameters are left alone.
        for (int j = 0; j < 4; ++j) {
            if (j != i) {
                EXPECT_EQ(Canvas().Params().*kExpected[j].param, Slider(j).value()) << kExpected[j].name;
            }
        }
    }
}

// A click on each button leaves in the canvas buffer exactly what its filter makes of the
// picture as it was, and the screen shows the result.
TEST_F(PanelTest, EachButtonRunsItsFilterOnTheCanvasPicture) {
    const std::string path = WritePicture("noisy.png", PatternImage(30, 40, 3));
    ASSERT_TRUE(Start({path}));
    struct Case {
        const char* label;
        std::function<void(cv::Mat&)> filter;
    };
    const Case cases[] = {
        {"ぼかし", [](cv::Mat& m) { BlurImage(m); }},
        {"コントラストを上げる", [](cv::Mat& m) { ApplyLookup(m, MakeGammaTable(0.9f)); }},
        {"コントラストを下げる", [](cv::Mat& m) { ApplyLookup(m, MakeGammaTable(1.1f)); }},
        {"ネガポジ反転", [](cv::Mat& m) { NegateImage(m); }},
        {"アンシャープ", [](cv::Mat& m) { UnsharpImage(m); }},
    };
    for (int i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        QPushButton* button = Panel().Button(i);
        EXPECT_EQ(button->text().toStdString(), c.label);
        const uchar* buffer = Canvas().Picture().data;
        cv::Mat expected = Canvas().Picture().clone();
        c.filter(expected);
        ASSERT_FALSE(SameBytes(expected, Canvas().Picture())) << "the filter changes nothing here";

        test::Click(button);
        EXPECT_TRUE(SameBytes(Canvas().Picture(), expected));
        EXPECT_EQ(Canvas().Picture().data, buffer) << "the picture moved to another buffer";
        const QImage shown = GrabCanvas();
        const QPoint at = test::CentreOnScreen(7, 5, 40, 30, shown.width(), shown.height());
        EXPECT_EQ(shown.pixel(at), test::ShownColour(expected, 5, 7));
    }
}

// A filter that runs out of memory half-way: the status bar says so and everything goes on.
TEST_F(PanelTest, AFilterOutOfMemoryIsToldOnTheStatusBar) {
    ASSERT_TRUE(Start({WritePicture("p.png", PatternImage(30, 40, 3))}));
    Canvas().Pause();
    Canvas().Settle();
    {
        test::ScopedMatAllocationFailure noMemory(3000);
        test::Click(Panel().Button(0));
        Canvas().Settle();
        EXPECT_GE(noMemory.Failures(), 1);
    }
    ASSERT_TRUE(Canvas().LastFailure());
    EXPECT_TRUE(Canvas().LastFailure()->outOfMemory) << Canvas().LastFailure()->what;
    EXPECT_EQ(Frame().MessageLabel()->text().toStdString(), kWorkOutOfMemory);
    const cv::Mat before = Canvas().Picture().clone();
    test::Click(Panel().Button(3));
    Canvas().Settle();
    EXPECT_FALSE(SameBytes(Canvas().Picture(), before));
}

TEST_F(PanelTest, ButtonsWithoutAPictureDoNothing) {
    ASSERT_TRUE(Start());
    for (int i = 0; i < 5; ++i) test::Click(Panel().Button(i));
    EXPECT_TRUE(Canvas().Picture().empty());
    EXPECT_EQ(Title(), "無題 - Pelidor Fantaro 0.2");
}

}  // namespace
}  // namespace fantaro
