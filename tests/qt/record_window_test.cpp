// SPDX-License-Identifier: GPL-3.0-or-later
// Recording from the window: frames at the ticks where the picture changed, durations in
// logical time, paused time capped, the file finished by stop, New, Open and quitting, and a
// failure that stops the recording while the drift goes on.
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include <opencv2/imgproc.hpp>

#include "AppFixture.h"
#include "Decode.h"
#include "Input.h"
#include "RenderProcess.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "frame/Commands.h"
#include "frame/DriftControls.h"
#include "frame/MainFrame.h"
#include "record/RecordSession.h"
#include "panel/qt/SliderForm.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::PatternImage;
using test::SameBytes;
namespace fs = std::filesystem;

class RecordWindowTest : public AppTest {
protected:
    // Answers the record dialog with path; collects what the user would be told.
    void AnswerWith(const std::string& path, bool fullSize = false) {
        Frame().Drift().askRecordPath = [path, fullSize](const std::string&) {
            return std::optional<CDriftControls::RecordChoice>(CDriftControls::RecordChoice{path, fullSize});
        };
        Frame().Drift().reportProblem = [this](const QString& text) { m_told.push_back(text); };
        Frame().Drift().waitDialog = [](const std::function<bool()>& done, const std::function<int()>&) {
            while (!done()) QThread::msleep(2);
            return true;
        };
    }
    // Stop returns before the file is written: waits for it, as the user would.
    void Written() {
        const QDeadlineTimer deadline(60000);
        while (Frame().Drift().Finishing() > 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        ASSERT_EQ(Frame().Drift().Finishing(), 0u);
    }
    // Ticks on a machine whose passes finish within a tick.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            Canvas().OnTimer(ANIMATION_TIMER_ID);
            Canvas().Settle();
        }
    }
    [[nodiscard]] std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.Path())) names.insert(entry.path().filename().string());
        return names;
    }

    std::vector<QString> m_told;
};

// A pass, a stroke, a filter after a long pause: one frame each, lasting the ticks until the
// next, the pause counted as two seconds at most, the last frame as long as the one before.
TEST_F(RecordWindowTest, FramesAtChangesInLogicalTime) {
    const cv::Mat start = PatternImage(40, 60, 3);
    for (const char* ext : {"gif", "apng"}) {
        SCOPED_TRACE(ext);
        ASSERT_TRUE(Start({WritePicture("p.png", start)}));
        const std::string path = m_dir.File(std::string("drift.") + ext);
        AnswerWith(path);
        Canvas().SetParam(&CanvasParams::interval, 3 * kTickMs);
        Canvas().SetParam(&CanvasParams::noise, 500);
        test::KeyClick(&Frame(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_NE(Frame().Drift().Recording(), nullptr);
        EXPECT_EQ(Frame().CommandAction(ID_ANIM_RECORD)->text().toStdString(), "録画停止(&M)");
        EXPECT_EQ(Frame().CommandAction(ID_ANIM_RECORD)->iconText().toStdString(), "録画停止");

        Tick(3);  // a pass at the third tick
        test::MousePress(&Host(), QPoint(5, 5));
        test::MouseMove(&Host(), QPoint(Host().width() / 2, Host().height() / 2));
        test::MouseRelease(&Host(), QPoint(Host().width() / 2, Host().height() / 2));
        Tick(1);
        TriggerMenuItem(ID_ANIM_PAUSE);
        Tick(150);
        test::Click(Panel().Button(3));
        Tick(1);
        TriggerMenuItem(ID_ANIM_PAUSE);
        // Ticks this fast may also find the encoder behind, which the pane then says too.
        EXPECT_TRUE(Frame().DriftPane()->text().startsWith(QString::fromUtf8("録画中 4 フレーム 2.1 秒")))
            << Frame().DriftPane()->text().toStdString();
        const cv::Mat last = Canvas().Picture().clone();
        TriggerMenuItem(ID_ANIM_RECORD);
        EXPECT_EQ(Frame().Drift().Recording(), nullptr);
        EXPECT_TRUE(m_told.empty());
        Written();
        // The end is told on the status bar once the file is whole.
        EXPECT_EQ(Frame().MessageLabel()->text().toStdString(),
                  std::string("drift.") + ext + " に録画しました（4.08 秒、4 フレーム）");
        EXPECT_FALSE(Frame().DriftPane()->isVisibleTo(&Frame()));
        const test::Animation animation = test::Decode(path);
        ASSERT_TRUE(animation.error.empty()) << animation.error;
        EXPECT_EQ(animation.durationsMs, (std::vector<int>{60, 20, 2000, 2000}));
        ASSERT_EQ(animation.frames.size(), 4u);
        EXPECT_EQ(animation.frames[0].size(), start.size());
        if (std::string(ext) == "apng") {
            cv::Mat first, final;
            cv::cvtColor(start, first, cv::COLOR_BGR2BGRA);
            cv::cvtColor(last, final, cv::COLOR_BGR2BGRA);
            EXPECT_TRUE(SameBytes(animation.frames[0], first));
            EXPECT_TRUE(SameBytes(animation.frames[3], final));
        }
        Stop();
    }
}

// The window and the renderer time the same events alike: at 310 ms a pass comes every 16th
// tick, so a lone frame and every frame last 16 ticks. (GIF: a lone frame of APNG has none.)
TEST_F(RecordWindowTest, TimedAsTheRendererTimesTheSameEvents) {
    const std::string picture = WritePicture("p.png", PatternImage(20, 30, 3));
    for (const int passes : {0, 2}) {
        SCOPED_TRACE(testing::Message() << passes << " passes");
        ASSERT_TRUE(Start({picture}));
        const std::string window = m_dir.File("w" + std::to_string(passes) + ".gif");
        AnswerWith(window);
        Canvas().SetParam(&CanvasParams::interval, 310);
        TriggerMenuItem(ID_ANIM_RECORD);
        ASSERT_NE(Frame().Drift().Recording(), nullptr);
        for (int done = 0; done < passes;) {
            const unsigned long long before = Canvas().ChangeCount();
            Tick(1);
            if (Canvas().ChangeCount() != before) ++done;
        }
        TriggerMenuItem(ID_ANIM_RECORD);
        const std::string rendered = m_dir.File("r" + std::to_string(passes) + ".gif");
        const test::RenderRun run = test::RunRender({picture, m_dir.File("out.png"), "--interval", "310", "--record",
                                                     rendered, "--passes", std::to_string(passes)},
                                                    m_dir.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        Written();
        const test::Animation fromWindow = test::Decode(window);
        const test::Animation fromRenderer = test::Decode(rendered);
        ASSERT_TRUE(fromWindow.error.empty() && fromRenderer.error.empty()) << fromWindow.error << fromRenderer.error;
        EXPECT_EQ(fromWindow.durationsMs, fromRenderer.durationsMs);
        EXPECT_EQ(fromWindow.durationsMs, std::vector<int>(static_cast<std::size_t>(passes) + 1, 320));
        Stop();
    }
}

// The dialog's choice: capped at 1080 pixels on the longest side by default, or full size.
TEST_F(RecordWindowTest, FullSizeIsTheDialogsChoice) {
    const std::string picture = WritePicture("wide.png", PatternImage(40, 1200, 3));
    for (const bool fullSize : {false, true}) {
        SCOPED_TRACE(fullSize ? "full size" : "capped");
        ASSERT_TRUE(Start({picture}));
        const std::string path = m_dir.File(fullSize ? "full.apng" : "capped.apng");
        AnswerWith(path, fullSize);
        TriggerMenuItem(ID_ANIM_RECORD);
        Canvas().Step();
        Canvas().Settle();
        Tick(1);
        TriggerMenuItem(ID_ANIM_RECORD);
        Written();
        const test::Animation animation = test::Decode(path);
        ASSERT_TRUE(animation.error.empty()) << animation.error;
        ASSERT_EQ(animation.frames.size(), 2u);
        EXPECT_EQ(animation.frames[0].size(), fullSize ? cv::Size(1200, 40) : cv::Size(1080, 36));
        Stop();
    }
}

// New, Open, a drop and quitting each finish the file properly, and the status bar says so
// with the file's name, length and frames (the window that quits has none left).
TEST_F(RecordWindowTest, NewOpenDropAndQuitFinishTheFile) {
    const std::string picture = WritePicture("p.png", PatternImage(20, 30, 3));
    const std::string other = WritePicture("q.png", PatternImage(30, 20, 3));  // the same one only activates
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"new", [this] { TriggerMenuItem(ID_FILE_NEW); }},
        {"open", [&] { App().OpenDocumentFile(other); }},
        {"drop", [&] { Frame().openDroppedFile(other); }},
        {"quit", [this] { TriggerMenuItem(ID_APP_EXIT); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start({picture}));
        const std::string path = m_dir.File(std::string(c.name) + ".apng");
        AnswerWith(path);
        TriggerMenuItem(ID_ANIM_RECORD);
        Canvas().SetParam(&CanvasParams::noise, 500);
        Canvas().Step();
        Canvas().Settle();
        Tick(2);
        c.act();
        Freeze();
        EXPECT_EQ(Frame().Drift().Recording(), nullptr);
        EXPECT_EQ(Frame().CommandAction(ID_ANIM_RECORD)->text().toStdString(), "録画開始(&M)...");
        Written();
        if (std::string(c.name) != "quit") {
            EXPECT_EQ(Frame().MessageLabel()->text().toStdString(),
                      std::string(c.name) + ".apng に録画しました（0.04 秒、2 フレーム）");
        }
        const test::Animation animation = test::Decode(path);
        ASSERT_TRUE(animation.error.empty()) << animation.error;
        EXPECT_EQ(animation.frames.size(), 2u);
        EXPECT_TRUE(m_told.empty());
        Stop();
    }
}

// Stop returns while the encoder is still far behind (full-size GIF frames take it a while):
// the status bar shows the progress, the file appears only when complete. Quitting meanwhile
// waits for it, and a cancel there leaves nothing.
TEST_F(RecordWindowTest, StopReturnsAtOnceAndTheFileFollows) {
    for (const bool cancelAtQuit : {false, true}) {
        SCOPED_TRACE(cancelAtQuit ? "cancelled at quit" : "written");
        ASSERT_TRUE(Start({WritePicture("p.png", PatternImage(900, 1200, 3))}));
        const std::string path = m_dir.File("slow.gif");
        AnswerWith(path, true);
        TriggerMenuItem(ID_ANIM_RECORD);
        Canvas().SetParam(&CanvasParams::interval, kTickMs);
        Canvas().SetParam(&CanvasParams::noise, 1000);
        Tick(3);
        TriggerMenuItem(ID_ANIM_RECORD);
        EXPECT_EQ(Frame().Drift().Recording(), nullptr);
        EXPECT_EQ(Frame().CommandAction(ID_ANIM_RECORD)->text().toStdString(), "録画開始(&M)...");
        EXPECT_EQ(Frame().Drift().Finishing(), 1u);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(Frame().DriftPane()->text().startsWith(QString::fromUtf8("録画を書き出しています… ")))
            << Frame().DriftPane()->text().toStdString();
        if (cancelAtQuit) {
            Frame().Drift().waitDialog = [](const std::function<bool()>&, const std::function<int()>&) { return false; };
            TriggerMenuItem(ID_APP_EXIT);
            EXPECT_EQ(Listing(), (std::set<std::string>{"p.png"}));
        } else {
            Written();
            const test::Animation animation = test::Decode(path);
            ASSERT_TRUE(animation.error.empty()) << animation.error;
            EXPECT_EQ(animation.frames.size(), 4u);
            EXPECT_FALSE(Frame().DriftPane()->isVisibleTo(&Frame()));
            fs::remove(path);
        }
        EXPECT_TRUE(m_told.empty());
        Stop();
    }
}

// A folder that cannot be written: told with the file's name and why, in Japanese, without
// saying it stops what never started; no recording, the drift goes on.
TEST_F(RecordWindowTest, UnwritableFolderIsToldAndTheDriftGoesOn) {
    ASSERT_TRUE(Start({WritePicture("p.png", PatternImage(20, 30, 3))}));
    const std::string path = m_dir.File("missing/drift.gif");
    AnswerWith(path);
    const std::set<std::string> before = Listing();
    TriggerMenuItem(ID_ANIM_RECORD);
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].toStdString(), path + " に録画できませんでした。\nフォルダ " + m_dir.File("missing") +
                                           " にファイルを作れません（ファイルまたはフォルダがありません）");
    EXPECT_EQ(Frame().Drift().Recording(), nullptr);
    EXPECT_EQ(Frame().CommandAction(ID_ANIM_RECORD)->text().toStdString(), "録画開始(&M)...");
    EXPECT_EQ(Listing(), before);
    Canvas().SetParam(&CanvasParams::interval, kTickMs);
    Canvas().SetParam(&CanvasParams::noise, 500);
    const cv::Mat now = Canvas().Picture().clone();
    Tick(1);
    EXPECT_FALSE(SameBytes(Canvas().Picture(), now));
}

// Without the encoders' module (opened at the first recording) the window says so, naming where
// it looked, and records nothing.
TEST_F(RecordWindowTest, MissingEncoderModuleIsTold) {
    ASSERT_TRUE(Start({WritePicture("p.png", PatternImage(20, 30, 3))}));
    const std::string module = m_dir.File("gone/fantaro-codecs.so");
    const QByteArray saved = qgetenv("FANTARO_CODECS");
    qputenv("FANTARO_CODECS", QByteArray::fromStdString(module));
    const std::string path = m_dir.File("drift.mp4");
    AnswerWith(path);
    const std::set<std::string> before = Listing();
    TriggerMenuItem(ID_ANIM_RECORD);
    qputenv("FANTARO_CODECS", saved);
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0].toStdString(), path + " に録画できませんでした。\n録画のモジュールを開けません（" + module + "）");
    EXPECT_EQ(Frame().Drift().Recording(), nullptr);
    EXPECT_EQ(Listing(), before);
}

// The encoder failing mid-way (here: the picture, read again, has another size) stops the
// recording with a message, leaves no file, and the drift goes on. The message is shown once
// the tick that found the failure has returned, not from inside the canvas.
TEST_F(RecordWindowTest, FailureDuringTheRecordingStopsIt) {
    const std::string picture = WritePicture("p.png", PatternImage(20, 30, 3));
    ASSERT_TRUE(Start({picture}));
    const std::string path = m_dir.File("drift.gif");
    AnswerWith(path);
    TriggerMenuItem(ID_ANIM_RECORD);
    ASSERT_NE(Frame().Drift().Recording(), nullptr);
    WritePicture("p.png", PatternImage(24, 30, 3));
    TriggerMenuItem(ID_ANIM_REVERT);
    const QDeadlineTimer deadline(10000);
    while (Frame().Drift().Recording() != nullptr && !deadline.hasExpired()) {
        Tick(1);
        QThread::msleep(5);
    }
    EXPECT_TRUE(m_told.empty()) << "told from inside the tick";
    QCoreApplication::processEvents();
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0], QString::fromUtf8(kRecordFailed).arg(QString::fromStdString(path),
                                                               QString::fromUtf8(kReasonResized)));
    EXPECT_EQ(Frame().Drift().Recording(), nullptr);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Listing(), (std::set<std::string>{"p.png"}));
    const cv::Mat now = Canvas().Picture().clone();
    Canvas().SetParam(&CanvasParams::noise, 500);
    Canvas().Step();
    Canvas().Settle();
    EXPECT_FALSE(SameBytes(Canvas().Picture(), now));
}

// A recording's length on the status bar: hundredths of a second below a minute, then m:ss.
TEST(RecordLengthTest, SecondsThenMinutes) {
    const struct {
        long long ticks;
        const char* shown;
    } cases[] = {
        {0, "0.00 秒"}, {2, "0.04 秒"}, {2999, "59.98 秒"}, {3000, "1:00"}, {3024, "1:00"}, {3025, "1:01"},
        {30000, "10:00"}, {180000, "60:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDriftControls::Length(c.ticks).toStdString(), c.shown) << c.ticks;
    }
}

// Logical time on its own: paused ticks add at most two seconds to a frame, a change at every
// tick gives one-tick frames.
TEST(RecordSessionTest, PausedTimeIsCapped) {
    test::TempDir dir;
    const cv::Mat picture = PatternImage(8, 8, 3);
    std::string error;
    const std::string path = dir.File("s.apng");
    auto session = RecordSession::Start(path, RecordOptions{}, picture, 0, error);
    ASSERT_NE(session, nullptr) << error;
    unsigned long long changes = 0;
    const struct {
        int ticks;
        bool paused;
    } spans[] = {{1, false}, {1, false}, {250, true}, {99, true}, {5, false}};
    for (const auto& span : spans) {
        for (int i = 0; i < span.ticks - 1; ++i) ASSERT_TRUE(session->Tick(picture, changes, span.paused).ok);
        ASSERT_TRUE(session->Tick(picture, ++changes, span.paused).ok);
    }
    ASSERT_EQ(session->Finish(140), "");
    const test::Animation animation = test::Decode(path);
    ASSERT_TRUE(animation.error.empty()) << animation.error;
    EXPECT_EQ(animation.durationsMs, (std::vector<int>{20, 20, 2000, 1980, 100, 100}));
}

}  // namespace
}  // namespace fantaro
