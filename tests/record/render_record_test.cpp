// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Decode.h"
#include "RenderProcess.h"
#include "support/Fixtures.h"

namespace fantaro::test {
namespace {

// Converts a 1-channel grey or 3-channel BGR picture to 4-channel BGRA, so that it can be compared
// with decoded animation frames. Other channel counts take the BGR branch.
cv::Mat AsBgra(const cv::Mat& image) {
    cv::Mat out;
    cv::cvtColor(image, out, image.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
    return out;
}

// Mean absolute difference over blue, green and red only; alpha, in mean[3], is left out. For
// example, channel means of 3, 6 and 9 give 6.
double MeanError(const cv::Mat& bgra, const cv::Mat& picture) {
    cv::Mat diff;
    cv::absdiff(bgra, AsBgra(picture), diff);
    const cv::Scalar mean = cv::mean(diff);
    return (mean[0] + mean[1] + mean[2]) / 3;
}

// Checks the exit status and that the message starts with the "fantaro-render: " prefix (rfind at
// position 0 is a starts-with test). It also checks that the only newline is the last character,
// and that the fragment appears somewhere in the message.
void ExpectOneLine(const RenderRun& run, int status, const std::string& fragment) {
    EXPECT_EQ(run.status, status) << run.err;
    EXPECT_EQ(run.err.rfind("fantaro-render: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
    EXPECT_NE(run.err.find(fragment), std::string::npos) << "expected \"" << fragment << "\" in " << run.err;
}

class RenderRecordTest : public ::testing::Test {
protected:
    // A 48x36 gradient: blue is x*5 (at most 235), green is y*7 (at most 245) and red is 120.
    // Every value stays below 256, so nothing wraps and neighbouring pixels differ.
    void SetUp() override {
        cv::Mat picture(36, 48, CV_8UC3);
        for (int y = 0; y < picture.rows; ++y) {
            for (int x = 0; x < picture.cols; ++x) {
                picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 5), static_cast<uchar>(y * 7), 120);
            }
        }
        ASSERT_TRUE(cv::imwrite(In(), picture));
    }
    [[nodiscard]] std::string In() const { return m_work.File("in.png"); }
    // Every run, whatever its arguments, is handed the same scratch folder.
    [[nodiscard]] RenderRun Run(const std::vector<std::string>& args) const {
        return RunRender(args, m_scratch.Path());
    }
    // What the renderer writes as OUTPUT after the given steps.
    [[nodiscard]] cv::Mat After(std::vector<std::string> steps) const {
        // OUTPUT goes to the scratch folder, which leaves m_work holding only in.png for the
        // folder checks. IMREAD_UNCHANGED keeps the channel count the renderer wrote, and a
        // missing file comes back as an empty Mat.
        const std::string out = m_scratch.File("after.png");
        steps.insert(steps.begin(), {In(), out});
        const RenderRun run = Run(steps);
        EXPECT_EQ(run.status, 0) << run.err;
        return cv::imread(out, cv::IMREAD_UNCHANGED);
    }

    // Holds in.png and any files a test expects to find, or expects to be absent.
    TempDir m_work;
    // Receives the outputs of After and the scratch folder given to every run.
    TempDir m_scratch;
};

// One tick every 100 ms, with the shake and noise settings shared by the expected pictures and by
// the recordings.
const std::vector<std::string> kDrift = {"--interval", "100", "--shake", "4", "--noise", "200"};

// --passes 5 gives the opened picture and one frame per pass, 5 ticks apart at 100 ms; each
// frame is the picture the renderer writes after that many passes, and --frames writes it too.
TEST_F(RenderRecordTest, RecordingHoldsThePictureAfterEveryPass) {
    // expected[k] comes from a fresh run with --passes k, so every run starts from the same
    // generator state. Frame k of a recording must therefore match expected[k].
    std::vector<cv::Mat> expected;
    for (int k = 0; k <= 5; ++k) {
        std::vector<std::string> steps = kDrift;
        steps.insert(steps.end(), {"--passes", std::to_string(k)});
        expected.push_back(After(steps));
    }
    // GIF is checked for the right frame in the right place: each decoded frame is near its own
    // picture and nearer to it than to any other pass's. H.264 in 4:2:0 smooths this tiny noisy
    // picture too much for that; its pixels are checked on smooth pictures in recorder_test.
    enum class Pixels { Exact, Near, Unchecked };
    struct Case {
        const char* name;
        Pixels pixels;
    };
    // APNG and WebP must match exactly, and GIF only within its palette error. For MP4 only the
    // frame count, durations, frame sizes and frame files are checked.
    for (const Case& c : {Case{"r.apng", Pixels::Exact}, Case{"r.webp", Pixels::Exact}, Case{"r.gif", Pixels::Near},
                          Case{"r.mp4", Pixels::Unchecked}}) {
        // A fresh folder per format, so that the count of eight files covers only this run's
        // outputs.
        TempDir dir;
        std::vector<std::string> args = {In(), dir.File("out.png")};
        args.insert(args.end(), kDrift.begin(), kDrift.end());
        // The pattern %02d names the frame files f-00 to f-05. The "f-0" prefix used below
        // therefore holds only while k stays below 10.
        args.insert(args.end(), {"--record", dir.File(c.name), "--frames", dir.File("f-%02d.png"), "--passes", "5"});
        const RenderRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Animation anim = Decode(dir.File(c.name));
        ASSERT_EQ(anim.error, "") << c.name;
        // Six frames: the opened picture plus one for each of the five passes.
        ASSERT_EQ(anim.frames.size(), 6u) << c.name;
        EXPECT_EQ(anim.durationsMs, std::vector<int>(6, 100)) << c.name;
        for (size_t k = 0; k < expected.size(); ++k) {
            const cv::Mat file = cv::imread(dir.File("f-0" + std::to_string(k) + ".png"), cv::IMREAD_UNCHANGED);
            ASSERT_FALSE(file.empty()) << k;
            // The frame files match exactly whatever the recording format, because they are
            // written apart from the recording.
            EXPECT_EQ(cv::norm(file, expected[k], cv::NORM_INF), 0) << "frame file " << k;
            // Sizes are checked first, because cv::norm and absdiff need equal sizes.
            ASSERT_EQ(anim.frames[k].size(), expected[k].size()) << c.name;
            if (c.pixels == Pixels::Exact) {
                EXPECT_EQ(cv::norm(anim.frames[k], AsBgra(expected[k]), cv::NORM_INF), 0) << c.name << ", frame " << k;
            } else if (c.pixels == Pixels::Near) {
                const double own = MeanError(anim.frames[k], expected[k]);
                EXPECT_LT(own, 8.0) << "palette error, frame " << k;
                for (size_t j = 0; j < expected.size(); ++j) {
                    if (j != k) {
                        // Each GIF frame must be closer to its own pass than to any other pass.
                        // This catches frames that are in the wrong order or shifted by one.
                        EXPECT_LT(own, MeanError(anim.frames[k], expected[j])) << "frame " << k << " vs " << j;
                    }
                }
            }
        }
        // One OUTPUT file, the recording and six frame files.
        EXPECT_EQ(ListFolder(dir.Path()).size(), 8u) << "out.png, the recording and six frame files";
    }
}

// Recording starts at the step it is given before; strokes and filters add frames, which
// last at least one tick even when nothing ticks in between.
TEST_F(RenderRecordTest, StartsWhereGivenAndCountsStrokesAndFilters) {
    // The order of the arguments matters: --record comes after two passes, and --frames comes
    // after the final --ticks.
    TempDir dir;
    const RenderRun run = Run({In(), dir.File("out.png"), "--interval", "60", "--passes", "2", "--record",
                               dir.File("r.apng"), "--ticks", "4", "--stroke", "1,1:30,20", "--filter",
                               "negative", "--ticks", "3", "--frames", dir.File("f%d.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Animation anim = Decode(dir.File("r.apng"));
    // Start, the pass at tick 3, the stroke at tick 4, the filter, the pass at tick 7.
    ASSERT_EQ(anim.frames.size(), 5u);
    // Each frame's duration, in the order listed in the comment above.
    EXPECT_EQ(anim.durationsMs, (std::vector<int>{60, 20, 20, 40, 40}));
    // The last frame equals OUTPUT once OUTPUT is widened to BGRA.
    EXPECT_EQ(cv::norm(anim.frames[4], AsBgra(cv::imread(dir.File("out.png"))), cv::NORM_INF), 0);
    // --frames after the last step: the final picture alone.
    EXPECT_EQ(cv::norm(cv::imread(dir.File("f0.png")), cv::imread(dir.File("out.png")), cv::NORM_INF), 0);
    // Only one frame file exists, so no f1.png is written.
    EXPECT_TRUE(cv::imread(dir.File("f1.png")).empty());
}

TEST_F(RenderRecordTest, SizeIsCappedUnlessFullSizeIsAsked) {
    // A wide, flat-coloured picture that replaces in.png for this test only.
    cv::Mat big(600, 1500, CV_8UC3, cv::Scalar(10, 100, 200));
    ASSERT_TRUE(cv::imwrite(In(), big));
    const RenderRun capped = Run({In(), m_work.File("out.png"), "--record", m_work.File("a.gif"), "--passes", "1"});
    ASSERT_EQ(capped.status, 0) << capped.err;
    // The 1500x600 picture is scaled to a width of 1080, a factor of 0.72, and its height becomes
    // 600 * 0.72 = 432, which keeps the aspect ratio.
    EXPECT_EQ(Decode(m_work.File("a.gif")).frames.at(0).size(), cv::Size(1080, 432));
    const RenderRun full = Run({In(), m_work.File("out.png"), "--record-full-size", "--record",
                                m_work.File("b.gif"), "--passes", "1"});
    ASSERT_EQ(full.status, 0) << full.err;
    // With --record-full-size the frames keep the picture's own size.
    EXPECT_EQ(Decode(m_work.File("b.gif")).frames.at(0).size(), cv::Size(1500, 600));
}

TEST_F(RenderRecordTest, SeedStartsTheGeneratorElsewhere) {
    const std::vector<std::string> drift = {"--interval", "20", "--noise", "500", "--passes", "3"};
    // The seed flags go ahead of the drift flags. Each call overwrites after.png, but the Mat is
    // read before the next call.
    auto with = [&](std::vector<std::string> seed) {
        seed.insert(seed.end(), drift.begin(), drift.end());
        return After(seed);
    };
    // No --seed at all, the reference every other seed is compared against.
    const cv::Mat plain = with({});
    EXPECT_EQ(cv::norm(with({"--seed", "1"}), plain, cv::NORM_INF), 0) << "1 is where it starts anyway";
    const cv::Mat seven = with({"--seed", "7"});
    EXPECT_GT(cv::norm(seven, plain, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(with({"--seed", "7"}), seven, cv::NORM_INF), 0) << "reproducible";
    EXPECT_GT(cv::norm(with({"--seed", "0"}), plain, cv::NORM_INF), 0) << "0 is a state like any other";
}

TEST_F(RenderRecordTest, BadValuesAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string fragment;
    };
    const Case kCases[] = {
        {{"--seed", "x"}, "--seed 'x': not a whole number"},
        {{"--seed", "-1"}, "--seed '-1'"},
        {{"--seed", "4294967296"}, "outside 0..4294967295"},
        {{"--seed", "1", "--seed", "2"}, "--seed given twice"},
        {{"--frames", "f.png"}, "exactly one integer conversion"},
        {{"--frames", "f%d-%d.png"}, "exactly one integer conversion"},
        {{"--frames", "f%s.png"}, "not '%s'"},
        {{"--frames", "f%n%d.png"}, "not '%n'"},
        {{"--frames", "f%*d.png"}, "not '%*'"},
        {{"--frames", "f%ld.png"}, "not '%l'"},
        {{"--frames", "f%999d.png"}, "not '%999d'"},
        {{"--frames", "f%#x.png"}, "not '%#'"},
        {{"--record"}, "--record needs a value"},
        {{"--record", "a.gif", "--record", "b.gif"}, "--record given twice"},
        {{"--record-full-size"}, "needs --record FILE"},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> args = {In(), m_work.File("out.png")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Each bad value must end the run with status 2 and a one-line message.
        ExpectOneLine(Run(args), 2, c.fragment);
    }
    // Usage errors stop the run before OUTPUT or any other file is written.
    EXPECT_EQ(ListFolder(m_work.Path()), std::vector<std::string>{"in.png"});
}

// Unwritable names end the run with 4 before the work; a file size limit (a full disk) ends it
// during the work. Either way nothing is left, not even OUTPUT.
TEST_F(RenderRecordTest, UnwritableFilesLeaveNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string fragment;
    };
    const Case kCases[] = {
        {{"--record", m_work.File("missing/r.gif")}, "cannot write in the folder"},
        {{"--record", m_work.File("r.avi")}, "no animation format"},
        {{"--frames", m_work.File("missing/f%d.png")}, "cannot write in the folder"},
        {{"--frames", m_work.File("f%d.nope")}, "no picture format"},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> args = {In(), m_work.File("out.png"), "--passes", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Names that cannot be written end the run with status 4.
        ExpectOneLine(Run(args), 4, c.fragment);
    }
    EXPECT_EQ(ListFolder(m_work.Path()), std::vector<std::string>{"in.png"});

    // Random noise compresses badly, so the recordings outgrow the 100 KiB limit within six
    // passes.
    cv::Mat noise(200, 300, CV_8UC3);
    cv::randu(noise, 0, 256);
    ASSERT_TRUE(cv::imwrite(In(), noise));
    for (const char* name : {"r.apng", "r.gif"}) {
        rlimit saved{};
        // The test process's own limit is saved and restored straight after the start, so the
        // lowered soft limit applies only while the renderer is being started.
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = 100 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);  // inherited by the renderer only: nothing is written meanwhile
        const pid_t pid = StartRender({In(), m_work.File("out.png"), "--interval", "20", "--noise", "1000",
                                       "--record", m_work.File(name), "--passes", "6"},
                                      m_scratch.Path());
        setrlimit(RLIMIT_FSIZE, &saved);
        // "File too large" is the standard text for EFBIG, the error a write past the file size
        // limit fails with.
        ExpectOneLine(FinishRender(pid, m_scratch.Path()), 4, "File too large");
        // Neither the partial recording nor OUTPUT may be left behind.
        EXPECT_EQ(ListFolder(m_work.Path()), std::vector<std::string>{"in.png"}) << name;
    }
}

}  // namespace
}  // namespace fantaro::test
