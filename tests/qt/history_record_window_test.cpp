// SPDX-License-Identifier: GPL-3.0-or-later
// Recording from the history: the same frames and durations a live recording over the same
// span wrote, written while the drift goes on, and nothing left by a cancel.
#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "Decode.h"
#include "Input.h"
#include "canvas/FantaroView.h"
#include "frame/Commands.h"
#include "frame/DriftControls.h"
#include "frame/HistoryControls.h"
#include "record/RecordSession.h"
#include "frame/HistoryRecording.h"
#include "frame/MainFrame.h"
#include "panel/qt/SliderForm.h"
#include "platform/Clock.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::PatternImage;
using test::SameBytes;

class HistoryRecordWindowTest : public AppTest {
protected:
    void Tick(int n = 1, bool settle = true) {
        for (int i = 0; i < n; ++i) {
            Canvas().OnTimer(ANIMATION_TIMER_ID);
            if (settle) {
                Canvas().Settle();
            } else {
                QCoreApplication::processEvents();
            }
            ++m_ticks;
        }
    }
    void RecordFromHistory(const std::string& path, bool whole, bool fullSize = false) {
        Frame().HistoryBar().askRecordPath = [path, whole, fullSize](const std::string&) {
            return std::optional<CHistoryControls::RecordChoice>(CHistoryControls::RecordChoice{path, fullSize, whole});
        };
        Frame().HistoryBar().reportProblem = [this](const QString& text) { m_told.push_back(text); };
        TriggerMenuItem(ID_ANIM_HISTORY_RECORD);
    }
    // The drift goes on by itself meanwhile, through the event loop.
    void WaitForRecording() {
        QDeadlineTimer deadline(60000);
        while (Frame().HistoryBar().RecordingFromHistory() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        ASSERT_FALSE(Frame().HistoryBar().RecordingFromHistory());
    }

    [[nodiscard]] static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    int m_ticks = 0;
    std::vector<QString> m_told;
};

// Passes (some still running at the next tick), a stroke, a long pause and a filter, recorded
// live and then again from the history: the whole of it, or its last 30 seconds after drift
// that no recording saw.
TEST_F(HistoryRecordWindowTest, WritesWhatTheLiveRecordingWrote) {
    const struct {
        const char* ext;
        int leadTicks;  // before the live recording starts
        bool whole;
    } cases[] = {{"gif", 0, true}, {"apng", 0, true}, {"webp", 200, false}, {"mp4", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        ASSERT_TRUE(Start({WritePicture("p.png", PatternImage(40, 60, 3))}));
        const std::string live = m_dir.File(std::string("live.") + c.ext);
        const std::string again = m_dir.File(std::string("again.") + c.ext);
        Frame().Drift().askRecordPath = [live](const std::string&) {
            return std::optional<CDriftControls::RecordChoice>(CDriftControls::RecordChoice{live, false});
        };
        Canvas().SetParam(&CanvasParams::interval, 3 * kTickMs);
        Canvas().SetParam(&CanvasParams::noise, 500);
        Tick(c.leadTicks);
        m_ticks = 0;
        TriggerMenuItem(ID_ANIM_RECORD);
        ASSERT_NE(Frame().Drift().Recording(), nullptr);

        Tick(5);
        Tick(6, false);
        test::MousePress(&Host(), QPoint(5, 5));
        test::MouseMove(&Host(), QPoint(Host().width() / 2, Host().height() / 2));
        test::MouseRelease(&Host(), QPoint(Host().width() / 2, Host().height() / 2));
        Tick(1);
        TriggerMenuItem(ID_ANIM_PAUSE);
        Tick(150);
        test::Click(Panel().Button(3));
        Tick(1);
        TriggerMenuItem(ID_ANIM_PAUSE);
        Tick(4);
        if (!c.whole) Tick(kTicksPerSecond * 30 - m_ticks);
        TriggerMenuItem(ID_ANIM_RECORD);
        ASSERT_EQ(Frame().Drift().Recording(), nullptr);
        // The live file is finished behind the drift.
        const QDeadlineTimer written(60000);
        while (Frame().Drift().Finishing() > 0 && !written.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        ASSERT_EQ(Frame().Drift().Finishing(), 0u);

        RecordFromHistory(again, c.whole);
        EXPECT_FALSE(Frame().CommandAction(ID_ANIM_HISTORY_RECORD)->isEnabled());
        WaitForRecording();
        EXPECT_TRUE(m_told.empty());
        EXPECT_TRUE(Frame().statusBar()->currentMessage().contains(QString::fromStdString(again)))
            << Frame().statusBar()->currentMessage().toStdString();

        // The encoders are deterministic: the very same file. The frames are compared as well,
        // for a failure that says where; for MP4 the bytes stand for them.
        EXPECT_TRUE(Bytes(again) == Bytes(live));
        if (std::string(c.ext) == "mp4") {
            Stop();
            continue;
        }
        const test::Animation expected = test::Decode(live);
        const test::Animation got = test::Decode(again);
        ASSERT_TRUE(expected.error.empty()) << expected.error;
        ASSERT_TRUE(got.error.empty()) << got.error;
        EXPECT_GT(expected.frames.size(), 5u);
        EXPECT_EQ(got.durationsMs, expected.durationsMs);
        ASSERT_EQ(got.frames.size(), expected.frames.size());
        for (std::size_t i = 0; i < got.frames.size(); ++i) {
            EXPECT_TRUE(SameBytes(got.frames[i], expected.frames[i])) << "frame " << i;
        }
        Stop();
    }
}

// Which calls a span takes and where its recording starts, as the log is trimmed with the
// history: ticks counted back from the end, passes shown between ticks riding along.
TEST(TickLog, SpansAndTrimming) {
    const std::vector<TickCall> calls = {{0, false, false, false}, {1, true, false, false}, {1, false, false, false},
                                         {1, false, true, false},  {2, false, false, true}, {3, true, false, false},
                                         {3, false, false, false}};
    enum class Trim { None, After2, Before2 };
    const struct {
        const char* name;
        Trim trim;
        long long to, maxTicks;
        long long from;
        std::size_t first, count;  // which of calls the span holds
    } cases[] = {
        {"all", Trim::None, 3, -1, 0, 0, 7},
        {"the last two ticks", Trim::None, 3, 2, 1, 4, 3},
        {"up to a past moment", Trim::None, 1, -1, 0, 0, 4},
        {"its last tick", Trim::None, 1, 1, 1, 3, 1},
        {"going on from change 2", Trim::After2, 3, -1, 0, 0, 5},
        {"the oldest moments dropped", Trim::Before2, 3, -1, 2, 4, 3},
        {"up to the oldest moment kept", Trim::Before2, 2, -1, 2, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TickLog log;
        log.Reset(0);
        for (const TickCall& call : calls) log.Add(call);
        if (c.trim == Trim::After2) log.DropAfter(2);
        if (c.trim == Trim::Before2) log.DropBefore(2);
        const TickLog::Span span = log.SpanTo(c.to, c.maxTicks);
        EXPECT_EQ(span.from, c.from);
        ASSERT_EQ(span.calls.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(span.calls[i].change, calls[c.first + i].change);
            EXPECT_EQ(span.calls[i].shown, calls[c.first + i].shown);
            EXPECT_EQ(span.calls[i].paused, calls[c.first + i].paused);
            EXPECT_EQ(span.calls[i].busy, calls[c.first + i].busy);
        }
    }
}

// An hour's pause keeps no more paused ticks than a recording counts for one frame, though a
// span still counts all of them; a tick after it, or a stroke shown in it, is kept again.
TEST(TickLog, ALongPauseIsBounded) {
    TickLog log;
    log.Reset(0);
    log.Add({0, false, false, false});
    for (int i = 0; i < 180000; ++i) log.Add({0, false, true, false});
    EXPECT_EQ(log.Size(), 1U + RecordSession::kMaxPausedTicks);
    const std::size_t cap = RecordSession::kMaxPausedTicks;
    const struct {
        long long maxTicks;
        std::size_t calls;  // enough to reach the cap where the ticks would, and at most twice it
    } spans[] = {{50, 50}, {150, cap + 1}, {179999, 2 * cap - 1}, {180000, 2 * cap}, {180001, 2 * cap + 1},
                 {-1, 2 * cap + 1}};
    for (const auto& s : spans) {
        const TickLog::Span span = log.SpanTo(0, s.maxTicks);
        EXPECT_EQ(span.calls.size(), s.calls) << s.maxTicks;
        EXPECT_EQ(span.from, 0) << s.maxTicks;
    }
    log.Add({1, true, false, false});
    for (int i = 0; i < 3; ++i) log.Add({1, false, true, false});
    log.Add({1, false, false, false});
    EXPECT_EQ(log.Size(), 1U + RecordSession::kMaxPausedTicks + 5);
}

// Cancelled while it writes: no file under the name, and none beside it; the command is back.
// Failing, the same, told; without a history the command is off.
TEST_F(HistoryRecordWindowTest, CancelOrFailureLeavesNoFile) {
    ASSERT_TRUE(Start({WritePicture("p.png", PatternImage(240, 320, 3))}));
    Canvas().SetParam(&CanvasParams::interval, kTickMs);
    Tick(300);
    const std::string path = m_dir.File("cancelled.webp");
    RecordFromHistory(path, true, true);
    auto* progress = Frame().findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QString::fromUtf8(kHistoryRecordCancel));
    cancel->click();
    WaitForRecording();
    EXPECT_TRUE(m_told.empty());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"p.png"});
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QString::fromUtf8(kHistoryRecordCanceled));
    EXPECT_TRUE(Frame().CommandAction(ID_ANIM_HISTORY_RECORD)->isEnabled());

    // A file that cannot be written is told, and the command stays there for another try.
    const std::string nowhere = m_dir.File("missing/x.gif");
    RecordFromHistory(nowhere, false);
    WaitForRecording();
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_TRUE(m_told[0].startsWith(QString::fromStdString(nowhere))) << m_told[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_TRUE(Frame().CommandAction(ID_ANIM_HISTORY_RECORD)->isEnabled());

    // No history, nothing to record.
    TriggerMenuItem(ID_FILE_NEW);
    EXPECT_FALSE(Frame().CommandAction(ID_ANIM_HISTORY_RECORD)->isEnabled());
}

}  // namespace
}  // namespace fantaro
