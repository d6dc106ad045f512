// SPDX-License-Identifier: GPL-3.0-or-later
// The roads by which a picture reaches the canvas (command line, dropped files, File > New,
// File > Open), and how the picture then looks on the screen.
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSlider>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>


#include "AppFixture.h"
#include "Input.h"
#include "app/Resource.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "frame/MainFrame.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::CentreOnScreen;
using test::ReadPicture;
using test::Parameters;
using test::PatternImage;
using test::SameBytes;
using test::ShownColour;

using test::kStartParameters;

class OpenTest : public AppTest {
protected:
    // Moves every slider as the user would, away from its start.
    void MoveSliders() {
        Slider(0).setValue(40);
        Slider(1).setValue(9);
        Slider(2).setValue(-2);
        Slider(3).setValue(700);
    }
    // Drops the files onto the middle of the canvas: the window system first offers the drag to
    // the widget under the pointer, which passes it up to the first one that takes drops.
    void Drop(const std::vector<std::string>& paths) {
        QList<QUrl> urls;
        for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(Host().width() / 2, Host().height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&Host(), &enter);
        ASSERT_TRUE(enter.isAccepted()) << "the window refuses dropped files";
        QDropEvent drop(QPointF(Host().mapTo(&Frame(), at)), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&Frame(), &drop);
    }
    // The colour that the middle of the canvas shows.
    [[nodiscard]] QRgb Middle() const {
        const QImage shown = GrabCanvas();
        return shown.pixel(shown.width() / 2, shown.height() / 2);
    }
};

cv::Mat Solid(int rows, int cols, const cv::Scalar& bgr) { return cv::Mat(rows, cols, CV_8UC3, bgr); }

// Every picture pixel shows, in its stored colours, at its place in the stretched canvas; the
// corners of the canvas show the picture's corners, so the picture is upright and covers it all.
TEST_F(OpenTest, PictureNamedOnTheCommandLineFillsTheCanvas) {
    cv::Mat translucent = PatternImage(4, 6, 4);
    for (int i = 0; i < 24; ++i) translucent.data[i * 4 + 3] = static_cast<unsigned char>((i % 3) * 127);
    struct Case {
        const char* name;
        cv::Mat picture;
    };
    const Case cases[] = {
        {"colour.png", PatternImage(6, 8, 3)},
        {"odd width.png", PatternImage(5, 7, 3)},  // rows of 21 bytes: no padding to 4
        {"grey.png", PatternImage(3, 5, 1)},
        {"translucent.png", translucent},  // alpha 0, 127 and 254 change nothing on screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WritePicture(c.name, c.picture);
        ASSERT_TRUE(Start({path}));
        EXPECT_TRUE(DriftingAtStart());
        EXPECT_EQ(Title(), std::string(c.name) + " - Pelidor Fantaro 0.2");
        ASSERT_TRUE(SameBytes(Canvas().Picture(), c.picture));

        const QImage shown = GrabCanvas();
        const int w = shown.width();
        const int h = shown.height();
        const int cols = c.picture.cols;
        const int rows = c.picture.rows;
        ASSERT_GT(w, 4 * cols);
        ASSERT_GT(h, 4 * rows);
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < cols; ++col) {
                const QPoint at = CentreOnScreen(col, row, cols, rows, w, h);
                EXPECT_EQ(shown.pixel(at), ShownColour(c.picture, row, col)) << "pixel " << col << "," << row;
            }
        }
        EXPECT_EQ(shown.pixel(0, 0), ShownColour(c.picture, 0, 0));
        EXPECT_EQ(shown.pixel(w - 1, 0), ShownColour(c.picture, 0, cols - 1));
        EXPECT_EQ(shown.pixel(0, h - 1), ShownColour(c.picture, rows - 1, 0));
        EXPECT_EQ(shown.pixel(w - 1, h - 1), ShownColour(c.picture, rows - 1, cols - 1));
        Stop();
    }
}

// Dropped files open one after the other: the last stays, and each open resets the sliders.
TEST_F(OpenTest, ThreeDroppedFilesEndWithTheLast) {
    const std::string a = WritePicture("a.png", Solid(4, 4, {255, 0, 0}));
    const std::string b = WritePicture("b.png", Solid(5, 3, {0, 255, 0}));
    const cv::Mat last = Solid(3, 5, {0, 0, 255});
    const std::string c = WritePicture("c.png", last);
    ASSERT_TRUE(Start());
    MoveSliders();

    Drop({a, b, c});
    Freeze();
    EXPECT_EQ(Title(), "c.png - Pelidor Fantaro 0.2");
    EXPECT_TRUE(SameBytes(Canvas().Picture(), last));
    EXPECT_EQ(Middle(), qRgb(255, 0, 0));
    EXPECT_EQ(SliderValues(), kStartParameters);
    EXPECT_EQ(Parameters(Canvas()), kStartParameters);
}

// The file that the document already names is not opened again: a stroke drawn since and the
// moved sliders stay, even when File > Open has shown another picture in between.
TEST_F(OpenTest, DroppingTheOpenFileAgainChangesNothing) {
    const std::string a = WritePicture("a.png", Solid(20, 20, {200, 200, 200}));
    const std::string b = WritePicture("b.png", Solid(20, 20, {10, 20, 30}));
    ASSERT_TRUE(Start({a}));
    test::MousePress(&Host(), QPoint(10, 10));
    test::MouseMove(&Host(), QPoint(Host().width() / 2, Host().height() / 2));
    test::MouseRelease(&Host(), QPoint(Host().width() / 2, Host().height() / 2));
    MoveSliders();
    const std::vector<int> moved = Parameters(Canvas());
    const cv::Mat drawn = Canvas().Picture().clone();
    ASSERT_FALSE(SameBytes(drawn, ReadPicture(a))) << "the stroke drew nothing";

    Drop({a});
    EXPECT_TRUE(SameBytes(Canvas().Picture(), drawn));
    EXPECT_FALSE(Host().IsTimerRunning(ANIMATION_TIMER_ID)) << "the picture was loaded again";
    EXPECT_EQ(SliderValues(), moved);
    EXPECT_EQ(Parameters(Canvas()), moved);
    EXPECT_EQ(Title(), "a.png - Pelidor Fantaro 0.2");

    Doc().m_showOpenDialog = [b](const OpenDialogRequest&) { return std::optional<std::string>(b); };
    TriggerMenuItem(ID_FILE_OPEN);
    Freeze();
    const cv::Mat opened = Canvas().Picture().clone();
    Drop({a});
    EXPECT_TRUE(SameBytes(Canvas().Picture(), opened));
    EXPECT_FALSE(Host().IsTimerRunning(ANIMATION_TIMER_ID));
}

// New, from the menu, the toolbar or Ctrl+N: the welcome page, the untitled title and the
// sliders at their start, whatever was shown and moved before.
TEST_F(OpenTest, NewBringsBackTheWelcomePageAndTheStartSliders) {
    const std::string a = WritePicture("a.png", Solid(8, 8, {0, 0, 255}));
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"menu", [this] { TriggerMenuItem(ID_FILE_NEW); }},
        {"toolbar", [this] { ClickToolbarButton(ID_FILE_NEW); }},
        {"Ctrl+N", [this] { test::KeyClick(&Frame(), Qt::Key_N, Qt::ControlModifier); }},
    };
    for (const auto& [how, trigger] : ways) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(Start({a}));
        MoveSliders();
        trigger();
        EXPECT_EQ(Title(), "無題 - Pelidor Fantaro 0.2");
        EXPECT_TRUE(Canvas().Picture().empty());
        EXPECT_FALSE(Host().IsTimerRunning(ANIMATION_TIMER_ID));
        EXPECT_EQ(SliderValues(), kStartParameters);
        EXPECT_EQ(Parameters(Canvas()), kStartParameters);
        const QImage shown = GrabCanvas();
        EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), qRgb(255, 255, 255));
        EXPECT_GT(test::CountInk(shown, QRect(20, 20, shown.width() - 20, 40)), 0) << "no welcome text";
        Stop();
    }
}

// File > Open, from the toolbar, the menu or Ctrl+O, and whichever pane is active: the chosen
// picture is shown and animates, while the title and the sliders stay as they were.
TEST_F(OpenTest, FileOpenShowsTheChosenPictureAndKeepsTitleAndSliders) {
    const std::string a = WritePicture("a.png", Solid(8, 8, {0, 0, 255}));
    const cv::Mat chosen = Solid(6, 9, {0, 255, 0});
    const std::string b = WritePicture("b.png", chosen);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"toolbar", [this] { ClickToolbarButton(ID_FILE_OPEN); }},
        {"menu", [this] { TriggerMenuItem(ID_FILE_OPEN); }},
        {"Ctrl+O", [this] { test::KeyClick(&Frame(), Qt::Key_O, Qt::ControlModifier); }},
        {"Ctrl+O on the canvas",
         [this] {
             test::KeyClick(&Frame(), Qt::Key_F6);
             ASSERT_EQ(Frame().ActiveView(), &Frame().CanvasView());
             test::KeyClick(&Frame(), Qt::Key_O, Qt::ControlModifier);
         }},
    };
    for (const auto& [how, trigger] : ways) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(Start({a}));
        int asked = 0;
        Doc().m_showOpenDialog = [&asked, b](const OpenDialogRequest&) {
            ++asked;
            return std::optional<std::string>(b);
        };
        MoveSliders();
        const std::vector<int> moved = Parameters(Canvas());
        trigger();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(SameBytes(Canvas().Picture(), chosen));
        EXPECT_TRUE(Host().IsTimerRunning(ANIMATION_TIMER_ID));
        Freeze();
        EXPECT_EQ(Middle(), qRgb(0, 255, 0));
        EXPECT_EQ(Title(), "a.png - Pelidor Fantaro 0.2");
        EXPECT_EQ(SliderValues(), moved);
        EXPECT_EQ(Parameters(Canvas()), moved);
        Stop();
    }
}

}  // namespace
}  // namespace fantaro
