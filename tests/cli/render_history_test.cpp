// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer's history: a run continued from the history of its first part gives the bytes
// of the whole run, --at N those of a run stopped after N changes, and a bad history file is
// refused with one line.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "RenderProcess.h"
#include "support/Fixtures.h"

namespace fantaro::test {
namespace {

using Args = std::vector<std::string>;

Args Join(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RenderHistoryTest : public ::testing::Test {
protected:
    [[nodiscard]] std::string Picture(int channels) const {
        const std::string path = m_work.File("in" + std::to_string(channels) + ".png");
        EXPECT_TRUE(cv::imwrite(path, PatternImage(41, 57, channels)));
        return path;
    }
    // Renders and reads the output back; fails the test on a non-zero exit.
    cv::Mat Render(const std::string& input, const Args& steps, const std::string& name) {
        const std::string out = m_work.File(name);
        const RenderRun run = RunRender(Join({input, out}, steps), m_scratch.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        return cv::imread(out, cv::IMREAD_UNCHANGED);
    }
    [[nodiscard]] std::string File(const std::string& name) const { return m_work.File(name); }

    TempDir m_work;
    TempDir m_scratch;
};

TEST_F(RenderHistoryTest, GoingOnFromAHistoryGivesTheWholeRun) {
    const struct {
        int channels;
        Args first;
        Args second;
    } cases[] = {
        {3, {"--passes", "5"}, {"--passes", "4"}},
        // Ticks that end between passes: the elapsed count goes on from where it was.
        {1, {"--noise", "300", "--ticks", "37", "--interval", "100"}, {"--ticks", "23", "--swirl", "2", "--passes", "2"}},
        {4, {"--stroke", "1,1:30,20:5,40", "--filter", "unsharp", "--passes", "3"},
         {"--filter", "negative", "--stroke", "50,3:2,2", "--ticks", "40"}},
        // A canvas size and a stroke last: the pen and the generator after its press go on.
        {3, {"--canvas", "100x80", "--passes", "2", "--stroke", "90,70:10,10"}, {"--passes", "3", "--filter", "blur"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        const std::string input = Picture(c.channels);
        const std::string history = File("h" + std::to_string(n) + ".fnth");
        const cv::Mat whole = Render(input, Join(c.first, c.second), "whole.png");
        (void)Render(input, Join(c.first, {"--history", history}), "first.png");
        const cv::Mat continued = Render(history, c.second, "continued.png");
        ASSERT_FALSE(whole.empty());
        EXPECT_TRUE(SameBytes(continued, whole));
        // A history written by a continued run goes on as well.
        const std::string again = File("again" + std::to_string(n) + ".fnth");
        (void)Render(history, Join(c.second, {"--history", again}), "second.png");
        EXPECT_TRUE(SameBytes(Render(again, {"--passes", "2"}, "third.png"),
                              Render(input, Join(Join(c.first, c.second), {"--passes", "2"}), "all.png")));
        ++n;
    }
}

TEST_F(RenderHistoryTest, AtNGivesARunStoppedAfterNChanges) {
    const std::string input = Picture(3);
    const std::string history = File("h.fnth");
    // Changes: 1..2 the passes, 3..4 the stroke's two segments, 5 the filter, 6.. passes.
    (void)Render(input, {"--passes", "2", "--stroke", "1,1:30,20:5,40", "--filter", "blur", "--passes", "3",
                         "--history", history},
                 "all.png");
    const struct {
        const char* at;
        Args stopped;
    } cases[] = {
        {"0", {}},
        {"2", {"--passes", "2"}},
        {"3", {"--passes", "2", "--stroke", "1,1:30,20"}},
        {"5", {"--passes", "2", "--stroke", "1,1:30,20:5,40", "--filter", "blur"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        // Going on with a pass shows the generator's state as well as the picture's.
        EXPECT_TRUE(SameBytes(Render(history, {"--at", c.at, "--passes", "1"}, "at.png"),
                              Render(input, Join(c.stopped, {"--passes", "1"}), "stopped.png")));
    }
}

TEST_F(RenderHistoryTest, RefusesABadHistoryOrABadRequest) {
    const std::string input = Picture(3);
    const std::string history = File("h.fnth");
    (void)Render(input, {"--passes", "3", "--history", history}, "out.png");
    const std::string good = ReadFile(history);
    ASSERT_GT(good.size(), 100u);
    std::string newer = good;
    newer[8] = 9;
    std::string damaged = good;
    damaged[good.size() / 2] ^= 0x10;
    WriteFile(File("cut.fnth"), good.substr(0, good.size() - 7));
    WriteFile(File("newer.fnth"), newer);
    WriteFile(File("damaged.fnth"), damaged);
    WriteFile(File("header.fnth"), good.substr(0, 16));
    const struct {
        Args args;
        int status;
        const char* says;
    } cases[] = {
        {{File("cut.fnth"), File("o.png")}, 3, "truncated"},
        {{File("newer.fnth"), File("o.png")}, 3, "newer"},
        {{File("damaged.fnth"), File("o.png")}, 3, "damaged"},
        {{File("header.fnth"), File("o.png")}, 3, "no picture"},
        {{history, File("o.png"), "--at", "4"}, 2, "keeps changes 0 to 3"},
        {{history, File("o.png"), "--at", "x"}, 2, "not a whole number"},
        {{input, File("o.png"), "--at", "1"}, 2, "not one"},
        {{history, File("o.png"), "--seed", "5"}, 2, "--seed"},
        {{input, File("o.png"), "--history", input}, 2, "same file"},
        {{input, File("o.png"), "--history", File("o.png")}, 2, "same file"},
        {{input, File("o.png"), "--history", File("no/such/folder/h.fnth")}, 4, "no folder"},
        {{input, File("o.png"), "--history", File("locked.fnth")}, 4, "read-only"},
    };
    WriteFile(File("locked.fnth"), good);
    ASSERT_EQ(chmod(File("locked.fnth").c_str(), 0444), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.says);
        const RenderRun run = RunRender(c.args, m_scratch.Path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
    }
    EXPECT_EQ(ReadFile(history), good) << "a refused run touched the history";
    EXPECT_FALSE(std::filesystem::exists(File("o.png"))) << "a refused run did its work";
}

}  // namespace
}  // namespace fantaro::test
