// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a separate process, recording, when a signal comes: SIGTERM, SIGINT and SIGHUP
// quit as File > Exit does and leave the recording finished under its name; a signal ignored
// at start stays ignored; SIGKILL leaves no file under any name.
#include <QApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "AppFixture.h"
#include "Decode.h"
#include "app/FantaroApp.h"
#include "app/QuitSignals.h"
#include "frame/Commands.h"
#include "frame/DriftControls.h"
#include "frame/MainFrame.h"
#include "platform/CommandIds.h"
#include "support/Fixtures.h"

// Passed to posix_spawn so the child inherits this process's environment, including the
// FANTARO_TEST_RECORDING_CHILD variable that StartChild sets just before spawning.
extern char** environ;

namespace fantaro::test {

// The program as main runs it, with a recording started into DIR/work/rec.gif; says
// "recording" on standard output once it records, then runs until it quits.
int RunRecordingChild(const std::string& dir) {
    CFantaroApp app;
    // Built from ExitOf(app) before InitInstance and kept alive until exec returns, so a signal
    // that arrives at any point while the child records goes through this object.
    const CQuitOnSignals quitOnSignals(CQuitOnSignals::ExitOf(app));
    CFantaroApp::Options options;
    options.registerDesktop = false;
    // Exit codes 10 and 11 tell a failed start apart from a recording that never began; the parent
    // sees either one only as a missing "recording" line, and then prints stderr.txt.
    if (!app.InitInstance({dir + "/work/p.png"}, options) || app.MainFrame() == nullptr) return 10;
    app.CompleteStartup();
    CMainFrame& frame = *app.MainFrame();
    // Answering the path prompt here lets ID_ANIM_RECORD record straight into work/rec.gif without
    // a dialog.
    frame.Drift().askRecordPath = [dir](const std::string&) {
        return std::optional<CDriftControls::RecordChoice>(
            CDriftControls::RecordChoice{dir + "/work/rec.gif", false});
    };
    frame.Drift().reportProblem = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    frame.OnCommand(ID_ANIM_RECORD);
    // The word is printed only after Recording() is non-null, so when the parent sees it, the
    // recording has already begun.
    if (frame.Drift().Recording() == nullptr) return 11;
    std::printf("recording\n");
    // Standard output is a file here and so is fully buffered; without the flush, the parent would
    // not see the word until the child exits.
    std::fflush(stdout);
    return QApplication::exec();
}

namespace {

namespace fs = std::filesystem;

// Runs this same test binary again, found through /proc/self/exe, with
// FANTARO_TEST_RECORDING_CHILD set to DIR, and returns the child's pid or -1. A signal set to
// SIG_IGN before the spawn stays ignored in the child after exec, so ignoredSignal (0 for none) is
// ignored only around the spawn; it is then restored, and the variable is removed, so the test
// process itself is unchanged.
pid_t StartChild(const std::string& dir, int ignoredSignal) {
    setenv("FANTARO_TEST_RECORDING_CHILD", dir.c_str(), 1);
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    if (ignoredSignal != 0) sigaction(ignoredSignal, &ignore, &old);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv = {exe.data(), nullptr};
    const std::string out = dir + "/stdout.txt";
    const std::string err = dir + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr are truncated files in DIR; the parent polls stdout.txt for
    // the ready word.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns an error number rather than setting errno, so any nonzero result is
    // turned into pid -1.
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (ignoredSignal != 0) sigaction(ignoredSignal, &old, nullptr);
    unsetenv("FANTARO_TEST_RECORDING_CHILD");
    return pid;
}

// The wait status, or nothing when the child has not ended within the time.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    // Polls every 20 ms. A returned status means the child has been reaped. waitpid returns 0
    // while the child runs and -1 on error, and both keep the loop going until the limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Sorted, so the comparison with an expected list does not depend on the order in which the
// directory lists its entries.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WindowSignals, QuitFinishesTheRecordingAndKillLeavesNothing) {
    const struct {
        int sig;
        bool ignoredAtStart;  // then SIGTERM follows, which must still finish the file
        bool finished;
    } kCases[] = {
        {SIGTERM, false, true}, {SIGINT, false, true}, {SIGHUP, false, true},
        {SIGHUP, true, true},   {SIGKILL, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.sig) + (c.ignoredAtStart ? ", ignored at start" : ""));
        const TempDir dir;
        fs::create_directory(dir.File("work"));
        ASSERT_TRUE(SavePicture(dir.File("work/p.png"), PatternImage(120, 160, 3)));
        // Only the ignored-at-start case passes its signal to be ignored; 0 leaves every signal at
        // its default.
        const pid_t pid = StartChild(dir.Path(), c.ignoredAtStart ? c.sig : 0);
        ASSERT_GT(pid, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits up to 30 seconds for the child to report that it records.
        while (ReadFile(dir.File("stdout.txt")).find("recording") == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(ReadFile(dir.File("stdout.txt")).find("recording"), std::string::npos)
            << ReadFile(dir.File("stderr.txt"));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a few ticks of drift
        EXPECT_EQ(Names(dir.File("work")), std::vector<std::string>{"p.png"}) << "nothing shows while it records";
        kill(pid, c.sig);
        if (c.ignoredAtStart) {
            // No exit within 300 ms is taken to show that the ignored signal stayed ignored;
            // SIGTERM then has to end the child and finish the file.
            EXPECT_FALSE(WaitFor(pid, std::chrono::milliseconds(300))) << "an ignored signal ended it";
            kill(pid, SIGTERM);
        }
        const std::optional<int> status = WaitFor(pid, std::chrono::seconds(30));
        // On a timeout, the child is killed and reaped so it does not outlive its case, and the
        // loop moves on to the next signal.
        if (!status) {
            kill(pid, SIGKILL);
            (void)WaitFor(pid, std::chrono::seconds(5));
            ADD_FAILURE() << "the window did not quit";
            continue;
        }
        if (c.finished) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                << *status << ReadFile(dir.File("stderr.txt"));
            EXPECT_EQ(Names(dir.File("work")), (std::vector<std::string>{"p.png", "rec.gif"}));
            const Animation anim = Decode(dir.File("work/rec.gif"));
            EXPECT_EQ(anim.error, "");
            EXPECT_GE(anim.frames.size(), 1u);
        } else {
            // SIGKILL cannot be handled, so the status must show death by that signal, and no
            // rec.gif or other file may be left in work.
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
            EXPECT_EQ(Names(dir.File("work")), std::vector<std::string>{"p.png"});
        }
    }
}

}  // namespace
}  // namespace fantaro::test
