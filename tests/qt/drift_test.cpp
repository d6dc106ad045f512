// SPDX-License-Identifier: GPL-3.0-or-later
// Steering the drift from the window: pause, step and revert, which commands need a picture,
// and Space, which pauses except on a focused button.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>

#include <map>


#include "AppFixture.h"
#include "Input.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "frame/Commands.h"
#include "frame/DriftControls.h"
#include "frame/HistoryControls.h"
#include "frame/MainFrame.h"
#include "panel/qt/SliderForm.h"
#include "pixels/ImageLoad.h"
#include "platform/Random.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::PatternImage;
using test::SameBytes;

using DriftTest = AppTest;

struct DriftState {
    cv::Mat picture;
    std::uint32_t random = 0;
    int elapsed = 0;
};

DriftState StateOf(const CFantaroView& canvas) {
    return {canvas.Picture().clone(), ProcessRandom().State(), canvas.Elapsed()};
}

// Pause, three steps and resume give the picture and the generator of three timed passes; the
// paused ticks in between run nothing and leave the elapsed count alone.
TEST_F(DriftTest, StepsWhilePausedEqualTimedPasses) {
    const std::string path = WritePicture("p.png", PatternImage(24, 32, 3));
    const int ticksPerPass = 3;

    ASSERT_TRUE(Start({path}));
    Canvas().SetParam(&CanvasParams::interval, ticksPerPass * kTickMs);
    Canvas().SetParam(&CanvasParams::swirl, 1);
    Canvas().SetParam(&CanvasParams::noise, 200);
    ProcessRandom().SetState(1);
    // Each pass done before the next tick, as on a machine that keeps up.
    for (int i = 0; i < ticksPerPass * 3; ++i) {
        Canvas().OnTimer(ANIMATION_TIMER_ID);
        Canvas().Settle();
    }
    const DriftState timed = StateOf(Canvas());
    EXPECT_EQ(timed.elapsed, 0);
    Stop();

    ASSERT_TRUE(Start({path}));
    Canvas().SetParam(&CanvasParams::interval, ticksPerPass * kTickMs);
    Canvas().SetParam(&CanvasParams::swirl, 1);
    Canvas().SetParam(&CanvasParams::noise, 200);
    ProcessRandom().SetState(1);
    Canvas().OnTimer(ANIMATION_TIMER_ID);  // one tick counted before the pause
    EXPECT_EQ(Frame().CommandAction(ID_ANIM_PAUSE)->text().toStdString(), "一時停止(&P)");
    TriggerMenuItem(ID_ANIM_PAUSE);
    EXPECT_TRUE(Canvas().IsPaused());
    // The item says what it will do next.
    EXPECT_EQ(Frame().CommandAction(ID_ANIM_PAUSE)->text().toStdString(), "再開(&P)");
    EXPECT_EQ(Frame().CommandAction(ID_ANIM_PAUSE)->iconText().toStdString(), "再開");
    EXPECT_TRUE(Frame().DriftPane()->isVisibleTo(&Frame()));
    EXPECT_EQ(Frame().DriftPane()->text().toStdString(), "一時停止中");
    const DriftState before = StateOf(Canvas());
    for (int i = 0; i < 50; ++i) Canvas().OnTimer(ANIMATION_TIMER_ID);
    const DriftState paused = StateOf(Canvas());
    EXPECT_TRUE(SameBytes(paused.picture, before.picture));
    EXPECT_EQ(paused.random, before.random);
    EXPECT_EQ(paused.elapsed, kTickMs);

    QWidget* stepButton = Frame().AnimationToolBar()->widgetForAction(Frame().CommandAction(ID_ANIM_STEP));
    ASSERT_NE(stepButton, nullptr);
    for (int i = 0; i < 3; ++i) test::Click(stepButton);
    Freeze();
    Canvas().Settle();
    EXPECT_EQ(Canvas().Elapsed(), 0);
    TriggerMenuItem(ID_ANIM_PAUSE);
    EXPECT_FALSE(Canvas().IsPaused());
    EXPECT_EQ(Frame().CommandAction(ID_ANIM_PAUSE)->iconText().toStdString(), "一時停止");
    EXPECT_FALSE(Frame().DriftPane()->isVisibleTo(&Frame()));
    const DriftState stepped = StateOf(Canvas());
    EXPECT_TRUE(SameBytes(stepped.picture, timed.picture));
    EXPECT_EQ(stepped.random, timed.random);
}

// While a pass runs on the worker the canvas shows the picture from before it, pixel for pixel
// as painted from the picture itself, whether shrunk or enlarged; once back, the new one.
TEST_F(DriftTest, APassInFlightShowsThePictureBeforeIt) {
    for (const cv::Size size : {cv::Size(1601, 1203), cv::Size(53, 37)}) {
        SCOPED_TRACE(size.width);
        ASSERT_TRUE(Start({WritePicture("p.png", PatternImage(size.height, size.width, 3))}));
        Freeze();
        Canvas().SetParam(&CanvasParams::noise, 1000);
        const QImage before = GrabCanvas();
        ASSERT_TRUE(Canvas().Step());
        ASSERT_TRUE(Canvas().Busy());
        EXPECT_EQ(GrabCanvas(), before);
        Canvas().Settle();
        EXPECT_NE(GrabCanvas(), before);
        Stop();
    }
}

// Paused, a filter still changes the picture and the next tick shows it.
TEST_F(DriftTest, FiltersShowWhilePaused) {
    ASSERT_TRUE(Start({WritePicture("p.png", PatternImage(8, 8, 3))}));
    TriggerMenuItem(ID_ANIM_PAUSE);
    const QImage before = GrabCanvas();
    test::Click(Panel().Button(3));  // negative
    Canvas().OnTimer(ANIMATION_TIMER_ID);
    EXPECT_NE(GrabCanvas(), before);
}

// Revert reads the file again as opening does (a 16-bit picture comes in as 8 bits, any
// alpha kept); sliders, generator and elapsed count stay as they were.
TEST_F(DriftTest, RevertReadsThePictureAgainAndKeepsTheRest) {
    cv::Mat deep;
    PatternImage(10, 12, 3).convertTo(deep, CV_16UC3, 257.0);
    cv::Mat deepGrey;
    PatternImage(10, 12, 1).convertTo(deepGrey, CV_16UC1, 257.0);
    const struct {
        const char* name;
        cv::Mat picture;
    } cases[] = {{"colour.png", PatternImage(10, 12, 3)}, {"deep.png", deep}, {"alpha.png", PatternImage(10, 12, 4)},
                 {"grey.bmp", PatternImage(10, 12, 1)}, {"deepgrey.png", deepGrey}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WritePicture(c.name, c.picture);
        ASSERT_TRUE(Start({path}));
        const cv::Mat loaded = Canvas().Picture().clone();
        ASSERT_FALSE(loaded.empty());
        Canvas().SetParam(&CanvasParams::noise, 300);
        Slider(1).setValue(9);
        Canvas().Step();
        Canvas().Step();
        Canvas().Settle();
        Canvas().SetElapsed(140);
        ASSERT_FALSE(SameBytes(Canvas().Picture(), loaded));
        const std::vector<int> parameters = test::Parameters(Canvas());
        const std::uint32_t random = ProcessRandom().State();

        test::KeyClick(&Frame(), Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(SameBytes(Canvas().Picture(), loaded));
        EXPECT_TRUE(SameBytes(Canvas().Picture(), LoadCanvasImage(path)));
        EXPECT_EQ(test::Parameters(Canvas()), parameters);
        EXPECT_EQ(ProcessRandom().State(), random);
        EXPECT_EQ(Canvas().Elapsed(), 140);
        Stop();
    }
}

// A picture gone from disk is not reverted to nothing: the user is told, in Japanese, with
// nothing on standard error, and the picture stays.
TEST_F(DriftTest, RevertOfAVanishedFileKeepsThePicture) {
    const std::string path = WritePicture("gone.png", PatternImage(6, 6, 3));
    ASSERT_TRUE(Start({path}));
    Canvas().Step();
    Canvas().Settle();
    const cv::Mat drifted = Canvas().Picture().clone();
    std::remove(path.c_str());
    std::vector<QString> told;
    Frame().Drift().reportProblem = [&](const QString& text) { told.push_back(text); };
    testing::internal::CaptureStderr();
    TriggerMenuItem(ID_ANIM_REVERT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QString::fromStdString(path)));
    EXPECT_TRUE(SameBytes(Canvas().Picture(), drifted));
}

// The pause holds through New, Open and a drop, and the menu and pane go on showing it.
TEST_F(DriftTest, PauseHoldsThroughNewOpenAndDrop) {
    const std::string path = WritePicture("p.png", PatternImage(6, 6, 3));
    ASSERT_TRUE(Start({path}));
    test::KeyClick(&Frame(), Qt::Key_Pause);
    ASSERT_TRUE(Canvas().IsPaused());
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"new", [this] { TriggerMenuItem(ID_FILE_NEW); }},
        {"open", [&] {
             Doc().m_showOpenDialog = [&](const OpenDialogRequest&) { return std::optional<std::string>(path); };
             TriggerMenuItem(ID_FILE_OPEN);
         }},
        {"drop", [&] { Frame().openDroppedFile(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        Freeze();
        EXPECT_TRUE(Canvas().IsPaused());
        EXPECT_EQ(Frame().CommandAction(ID_ANIM_PAUSE)->text().toStdString(), "再開(&P)");
        EXPECT_EQ(Frame().DriftPane()->text().toStdString(), "一時停止中");
    }
}

// Commands that need a picture are off without one; pause is always there.
TEST_F(DriftTest, CommandsNeedAPicture) {
    const std::string path = WritePicture("p.png", PatternImage(6, 6, 3));
    const unsigned needing[] = {ID_ANIM_EXPORT, ID_ANIM_COPY, ID_ANIM_STEP, ID_ANIM_REVERT, ID_ANIM_RECORD};
    const auto expectEnabled = [&](bool enabled) {
        for (const unsigned id : needing) EXPECT_EQ(Frame().CommandAction(id)->isEnabled(), enabled) << id;
        EXPECT_TRUE(Frame().CommandAction(ID_ANIM_PAUSE)->isEnabled());
    };
    ASSERT_TRUE(Start());
    {
        SCOPED_TRACE("no picture");
        expectEnabled(false);
    }
    App().OpenDocumentFile(path);
    Freeze();
    {
        SCOPED_TRACE("opened");
        expectEnabled(true);
    }
    TriggerMenuItem(ID_FILE_NEW);
    {
        SCOPED_TRACE("new");
        expectEnabled(false);
    }
    App().OpenDocumentFile(m_dir.File("missing.png"));
    Freeze();
    {
        SCOPED_TRACE("unreadable");
        expectEnabled(false);
    }
}

// The animation toolbar: its buttons in order with icon, label, tooltip and prompt; dockable
// and floatable like the main one.
TEST_F(DriftTest, AnimationToolbarShowsItsButtons) {
    ASSERT_TRUE(Start());
    QToolBar* bar = Frame().AnimationToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isMovable());
    EXPECT_TRUE(bar->isFloatable());
    const std::vector<std::string> labels = {"書き出し", "コピー",   "一時停止", "1回進める",
                                             "読み直す", "録画",     "1つ戻る",  "1つ進む"};
    std::vector<std::string> shown;
    int previousX = -1;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) continue;
        if (bar->widgetForAction(action) == Frame().HistoryBar().Timeline()) continue;
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        shown.push_back(button->text().toStdString());
        EXPECT_FALSE(button->icon().isNull()) << shown.back();
        EXPECT_FALSE(action->toolTip().isEmpty()) << shown.back();
        EXPECT_FALSE(action->statusTip().isEmpty()) << shown.back();
        EXPECT_GT(button->x(), previousX);
        previousX = button->x();
    }
    EXPECT_EQ(shown, labels);
}

// No key of the window is taken twice, and none of the added ones is a key the panel's sliders,
// Tab or the pane switch use.
TEST_F(DriftTest, AddedKeysCollideWithNothing) {
    ASSERT_TRUE(Start());
    std::map<QKeySequence, unsigned> owner;
    for (QAction* action : Frame().actions()) {
        for (const QKeySequence& key : action->shortcuts()) {
            const auto [it, fresh] = owner.emplace(key, 0u);
            EXPECT_TRUE(fresh) << key.toString().toStdString() << " twice";
        }
    }
    const char* reserved[] = {"Left", "Right", "Up", "Down", "Home", "End", "PgUp", "PgDown", "Tab", "Shift+Tab",
                              "F6", "Shift+F6"};
    for (const unsigned id : {ID_ANIM_EXPORT, ID_ANIM_COPY, ID_ANIM_PAUSE, ID_ANIM_STEP, ID_ANIM_REVERT, ID_ANIM_RECORD}) {
        for (const QKeySequence& key : Frame().CommandAction(id)->shortcuts()) {
            for (const char* r : reserved) EXPECT_NE(key, QKeySequence(QString::fromLatin1(r))) << id;
        }
    }
    // Ctrl+. steps from either pane.
    App().OpenDocumentFile(WritePicture("p.png", PatternImage(16, 16, 3)));
    Freeze();
    Canvas().SetParam(&CanvasParams::noise, 500);
    for (QWidget* pane : {static_cast<QWidget*>(&Slider(0)), static_cast<QWidget*>(&Host())}) {
        pane->setFocus();
        const cv::Mat before = Canvas().Picture().clone();
        test::KeyClick(&Frame(), Qt::Key_Period, Qt::ControlModifier);
        Canvas().Settle();
        EXPECT_FALSE(SameBytes(Canvas().Picture(), before));
    }
}

// Space pauses from the slider and the canvas, but on a focused button it presses the button.
TEST_F(DriftTest, SpacePausesExceptOnAFocusedButton) {
    ASSERT_TRUE(Start({WritePicture("p.png", PatternImage(8, 8, 3))}));
    Slider(0).setFocus();
    test::KeyClick(&Frame(), Qt::Key_Space);
    EXPECT_TRUE(Canvas().IsPaused());
    test::KeyClick(&Frame(), Qt::Key_Space);
    EXPECT_FALSE(Canvas().IsPaused());

    QPushButton* negative = Panel().Button(3);
    negative->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), negative);
    const cv::Mat before = Canvas().Picture().clone();
    test::KeyClick(&Frame(), Qt::Key_Space);
    EXPECT_FALSE(Canvas().IsPaused());
    cv::Mat negated;
    cv::bitwise_not(before, negated);
    EXPECT_TRUE(SameBytes(Canvas().Picture(), negated));
}

}  // namespace
}  // namespace fantaro
