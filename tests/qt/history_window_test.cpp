// SPDX-License-Identifier: GPL-3.0-or-later
// The drift's history in the window: one change back and forward, the timeline, exporting a
// past moment, going on from one, and history files saved and opened again.
#include <QAction>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSlider>
#include <QStatusBar>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fstream>
#include <optional>
#include <vector>

#include "AppFixture.h"
#include "canvas/FantaroView.h"
#include "canvas/History.h"
#include "canvas/HistoryFile.h"
#include "canvas/SessionJournal.h"
#include "frame/Commands.h"
#include "frame/DriftControls.h"
#include "frame/HistoryControls.h"
#include "frame/MainFrame.h"
#include "platform/Random.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::PatternImage;
using test::SameBytes;

struct Seen {
    cv::Mat picture;
    std::uint32_t random = 0;
};

class HistoryWindowTest : public AppTest {
protected:
    // Starts on a small picture and drifts it through passes, a stroke and a filter, keeping
    // what the canvas showed after every change: seen[k] is change k (0: as loaded).
    void Drift() {
        const std::string path = WritePicture("p.png", PatternImage(21, 34, 3));
        ASSERT_TRUE(Start({path}));
        Canvas().SetParam(&CanvasParams::swirl, 1);
        Canvas().SetParam(&CanvasParams::noise, 300);
        seen.push_back(Now());
        auto pass = [&] {
            ASSERT_TRUE(Canvas().Step());
            Canvas().Settle();
            seen.push_back(Now());
        };
        for (int i = 0; i < 4; ++i) pass();
        Canvas().ApplyFilter(Filter::Unsharp);
        Canvas().Settle();
        seen.push_back(Now());
        for (int i = 0; i < 3; ++i) pass();
        ASSERT_EQ(History().LastChange(), static_cast<long long>(seen.size()) - 1);
    }

    [[nodiscard]] Seen Now() const { return {Canvas().Picture().clone(), ProcessRandom().State()}; }
    [[nodiscard]] CHistoryControls& Bar() const { return Frame().HistoryBar(); }
    [[nodiscard]] fantaro::History& History() const { return Bar().Kept(); }
    [[nodiscard]] bool Enabled(unsigned id) const { return Frame().CommandAction(id)->isEnabled(); }

    void ExpectShows(std::size_t change) const {
        Canvas().Settle();
        EXPECT_TRUE(SameBytes(Canvas().Picture(), seen[change].picture)) << "change " << change;
        EXPECT_EQ(ProcessRandom().State(), seen[change].random) << "change " << change;
    }

    std::vector<Seen> seen;
};

TEST_F(HistoryWindowTest, NothingToStepThroughWithoutAPicture) {
    ASSERT_TRUE(Start());
    for (const unsigned id : {ID_ANIM_BACK, ID_ANIM_FORWARD, ID_ANIM_HISTORY_SAVE}) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Bar().Timeline()->isEnabled());
    TriggerMenuItem(ID_ANIM_BACK);  // the key still reaches it: nothing happens
    EXPECT_FALSE(Canvas().HasImage());
}

// Back pauses and shows each earlier change exactly, generator included; forward comes back
// to the newest, where the drift can go on as if nothing had happened.
TEST_F(HistoryWindowTest, StepsBackAndForwardExactly) {
    Drift();
    const std::size_t last = seen.size() - 1;
    EXPECT_TRUE(Enabled(ID_ANIM_BACK));
    EXPECT_FALSE(Enabled(ID_ANIM_FORWARD));
    for (std::size_t k = 1; k <= last; ++k) {
        TriggerMenuItem(ID_ANIM_BACK);
        ExpectShows(last - k);
        EXPECT_TRUE(Canvas().IsPaused());
        EXPECT_EQ(Frame().CommandAction(ID_ANIM_PAUSE)->text().toStdString(), kResumeText);
    }
    EXPECT_FALSE(Enabled(ID_ANIM_BACK));
    EXPECT_EQ(Bar().ShownChange(), std::optional<long long>(0));
    for (std::size_t k = 1; k <= last; ++k) {
        TriggerMenuItem(ID_ANIM_FORWARD);
        ExpectShows(k);
    }
    EXPECT_FALSE(Enabled(ID_ANIM_FORWARD));
    EXPECT_EQ(Bar().ShownChange(), std::nullopt);
    EXPECT_EQ(History().LastChange(), static_cast<long long>(last));
}

// Dragging shows a preview and changes nothing; where the handle stops, the exact moment.
TEST_F(HistoryWindowTest, TimelineScrubsToExactMoments) {
    Drift();
    QSlider& timeline = *Bar().Timeline();
    EXPECT_TRUE(timeline.isEnabled());
    EXPECT_EQ(timeline.minimum(), 0);
    EXPECT_EQ(timeline.maximum(), static_cast<int>(seen.size()) - 1);
    EXPECT_EQ(timeline.value(), timeline.maximum());

    const Seen before = Now();
    timeline.setSliderDown(true);
    emit timeline.sliderPressed();
    timeline.setSliderPosition(2);  // moves the handle as a drag does
    EXPECT_TRUE(Canvas().ShowsPreview());
    EXPECT_TRUE(SameBytes(Canvas().Picture(), before.picture));
    EXPECT_TRUE(Frame().StatusBar()->currentMessage().contains(QStringLiteral("変化 2")));
    timeline.setSliderDown(false);
    EXPECT_FALSE(Canvas().ShowsPreview());
    ExpectShows(2);

    for (const int change : {7, 0, 5}) {
        timeline.setValue(change);  // a click on the groove
        ExpectShows(static_cast<std::size_t>(change));
    }
}

// Export and copy take the moment shown; going on from it forgets what came after, once.
TEST_F(HistoryWindowTest, PastMomentExportsAndGoesOn) {
    Drift();
    for (int i = 0; i < 3; ++i) TriggerMenuItem(ID_ANIM_BACK);
    const std::size_t shown = seen.size() - 4;
    const std::string out = m_dir.File("past.png");
    Frame().Drift().askExportPath = [&](const std::string&) { return std::optional<std::string>(out); };
    TriggerMenuItem(ID_ANIM_EXPORT);
    EXPECT_TRUE(SameBytes(test::ReadPicture(out), seen[shown].picture));

    TriggerMenuItem(ID_ANIM_STEP);
    Canvas().Settle();
    EXPECT_EQ(History().LastChange(), static_cast<long long>(shown) + 1);
    EXPECT_EQ(Bar().ShownChange(), std::nullopt);
    EXPECT_FALSE(Enabled(ID_ANIM_FORWARD));
    EXPECT_TRUE(Frame().StatusBar()->currentMessage().contains(QStringLiteral("破棄")));
    // The new change is kept like any other.
    fantaro::HistoryMoment moment;
    ASSERT_TRUE(History().Rebuild(History().LastChange(), moment));
    EXPECT_TRUE(SameBytes(moment.picture, Canvas().Picture()));
    TriggerMenuItem(ID_ANIM_BACK);
    ExpectShows(shown);
}

// A saved history opens again at its last moment, with every earlier one kept.
TEST_F(HistoryWindowTest, SavedHistoryOpensAgain) {
    Drift();
    const std::string file = m_dir.File(std::string("drift") + kHistoryExtension);
    Bar().askSavePath = [&](const std::string& proposed) {
        EXPECT_NE(proposed.find(kHistoryExtension), std::string::npos);
        return std::optional<std::string>(file);
    };
    TriggerMenuItem(ID_ANIM_HISTORY_SAVE);
    ASSERT_TRUE(IsHistoryFile(file));
    Stop();

    ASSERT_TRUE(Start());
    Bar().askOpenPath = [&] { return std::optional<std::string>(file); };
    TriggerMenuItem(ID_ANIM_HISTORY_OPEN);
    ExpectShows(seen.size() - 1);
    EXPECT_EQ(History().LastChange(), static_cast<long long>(seen.size()) - 1);
    TriggerMenuItem(ID_ANIM_BACK);
    ExpectShows(seen.size() - 2);
    Stop();

    // Named on the command line (or dropped), whatever its name, it opens the same way.
    const std::string renamed = m_dir.File("drift.png");
    std::filesystem::copy_file(file, renamed);
    ASSERT_TRUE(Start({renamed}));
    ExpectShows(seen.size() - 1);
    TriggerMenuItem(ID_ANIM_BACK);
    ExpectShows(seen.size() - 2);

    // A damaged file is refused with a message, and nothing changes.
    const std::string bad = m_dir.File(std::string("bad") + kHistoryExtension);
    std::ofstream(bad, std::ios::binary) << "FNTH not really";
    QString told;
    Bar().reportProblem = [&](const QString& text) { told = text; };
    Bar().askOpenPath = [&] { return std::optional<std::string>(bad); };
    TriggerMenuItem(ID_ANIM_HISTORY_OPEN);
    EXPECT_FALSE(told.isEmpty());
    ExpectShows(seen.size() - 2);
}

// The newest session file in the folder and its size; empty when there is none.
std::pair<std::string, std::uintmax_t> NewestSession(const std::string& folder) {
    std::pair<std::string, std::uintmax_t> newest;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("session-", 0) != 0) continue;
        if (newest.first.empty() || it->path().string() > newest.first) {
            newest = {it->path().string(), it->file_size(error)};
        }
    }
    return newest;
}

// Killed outright, the window leaves its session on disk; the next start is the usual empty
// window, and 前回の続きを開く takes the session up again at its last journaled moment.
TEST_F(HistoryWindowTest, KilledSessionIsTakenUpAgain) {
    const std::string state = m_dir.File("state");
    const std::string picture = WritePicture("k.png", PatternImage(40, 60, 3));
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(state));
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(FANTARO_EXE_PATH), {QString::fromStdString(picture)});
    ASSERT_TRUE(window.waitForStarted());
    // Two syncs with the drift between them: the file has grown once after it was named.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::uintmax_t firstSize = 0;
    std::pair<std::string, std::uintmax_t> session;
    while (std::chrono::steady_clock::now() < deadline) {
        session = NewestSession(state + "/fantaro");
        if (firstSize == 0) firstSize = session.second;
        if (firstSize != 0 && session.second > firstSize) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(static_cast<pid_t>(window.processId()), SIGKILL);
    window.waitForFinished();
    ASSERT_GT(session.second, firstSize) << "the journal did not grow";

    fantaro::History kept;
    ASSERT_EQ(SessionJournal::Restore(session.first, kept), "");
    ASSERT_GT(kept.LastChange(), 0);
    HistoryMoment last;
    ASSERT_TRUE(kept.Rebuild(kept.LastChange(), last));

    const std::string savedState = std::getenv("XDG_STATE_HOME") != nullptr ? std::getenv("XDG_STATE_HOME") : "";
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    const bool started = Start();
    setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    ASSERT_TRUE(started);
    EXPECT_FALSE(Canvas().HasImage());
    EXPECT_FALSE(Host().IsTimerRunning(ANIMATION_TIMER_ID));
    ASSERT_TRUE(Enabled(ID_ANIM_RESUME_SESSION));
    TriggerMenuItem(ID_ANIM_RESUME_SESSION);
    Canvas().Settle();
    ASSERT_TRUE(Canvas().HasImage());
    EXPECT_TRUE(Host().IsTimerRunning(ANIMATION_TIMER_ID)) << "the session taken up does not drift";
    Freeze();
    EXPECT_TRUE(SameBytes(Canvas().Picture(), last.picture));
    EXPECT_EQ(ProcessRandom().State(), last.random);
    EXPECT_EQ(History().LastChange(), kept.LastChange());
    TriggerMenuItem(ID_ANIM_BACK);
    HistoryMoment before;
    ASSERT_TRUE(kept.Rebuild(kept.LastChange() - 1, before));
    Canvas().Settle();
    EXPECT_TRUE(SameBytes(Canvas().Picture(), before.picture));
}

}  // namespace
}  // namespace fantaro
