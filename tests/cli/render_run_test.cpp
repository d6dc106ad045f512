// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "RenderProcess.h"
#include "support/Fixtures.h"

namespace fantaro::test {
namespace {

// Checks the shape every error message shares: it starts with the program name (rfind at position
// 0 is a prefix test), it holds exactly one newline and that newline is its last character, and
// the expected fragment appears somewhere in it.
void ExpectOneLineMessage(const RenderRun& run, const std::string& fragment) {
    EXPECT_EQ(run.err.rfind("fantaro-render: ", 0), 0u) << run.err;
    // Stops on empty stderr here, because on the next line size() - 1 of an empty string wraps to
    // the largest size_t.
    ASSERT_FALSE(run.err.empty());
    // find returns the first newline, so "a\nb\n" fails: its first newline is at 1, not at 3.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
    EXPECT_NE(run.err.find(fragment), std::string::npos) << "expected \"" << fragment << "\" in " << run.err;
}

// Whether the process holds a file of the folder open, the input aside.
bool OpensFileIn(pid_t pid, const std::string& folder) {
    // With an error_code, an unreadable /proc entry or a process that has already gone gives false
    // instead of throwing.
    std::error_code ec;
    // Each entry under /proc/<pid>/fd is a link to what that descriptor has open. On Linux, a file
    // that is unlinked or was never named still links to a path in its folder, so such a file also
    // counts.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        // The trailing slash keeps a sibling folder whose name merely starts with the same text
        // from matching. The input is left out because the renderer has it open for reading.
        if (!ec && target.rfind(folder + "/", 0) == 0 && target != folder + "/in.png") return true;
    }
    return false;
}

// Each test gets two fresh temporary folders. m_work holds the input and every output. m_scratch
// is handed to each run and is kept apart, so it never appears in m_work's listings.
class RenderRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before every test, so each one starts from an unchanged in.png. A failed write ends
        // the test here.
        ASSERT_TRUE(cv::imwrite(In(), m_picture));
    }
    [[nodiscard]] std::string In() const { return m_work.File("in.png"); }
    [[nodiscard]] RenderRun Run(const std::vector<std::string>& args) const {
        return RunRender(args, m_scratch.Path());
    }

    // 24 rows, 32 columns and 3 channels, which the messages below call the 32x24 canvas.
    cv::Mat m_picture = PatternImage(24, 32, 3);
    TempDir m_work;
    TempDir m_scratch;
};

TEST_F(RenderRunTest, WithoutStepsWritesThePictureInTheFormatOfTheExtension) {
    // The capitals in "OUT.PNG" check that the extension picks the format regardless of case.
    for (const char* name : {"out.png", "out.bmp", "OUT.PNG"}) {
        const RenderRun run = Run({In(), m_work.File(name)});
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.err, "");
        // SameBytes compares every pixel, which only the lossless formats can pass.
        EXPECT_TRUE(test::SameBytes(cv::imread(m_work.File(name), cv::IMREAD_UNCHANGED), m_picture)) << name;
    }
    // JPEG is lossy, so only the size read back is compared.
    const RenderRun jpeg = Run({In(), m_work.File("out.jpg")});
    EXPECT_EQ(jpeg.status, 0) << jpeg.err;
    EXPECT_EQ(cv::imread(m_work.File("out.jpg")).size(), m_picture.size());
    // Only the outputs and the input: no temporary left behind.
    EXPECT_EQ(ListFolder(m_work.Path()),
              (std::vector<std::string>{"OUT.PNG", "in.png", "out.bmp", "out.jpg", "out.png"}));
}

TEST_F(RenderRunTest, ReplacesAnExistingOutputAndKeepsItsPermissions) {
    // A file that is not a picture at all, given mode 0640, shows that the renderer replaces the
    // bytes but keeps the mode bits.
    const std::string out = m_work.File("out.png");
    WriteFile(out, "old");
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    const RenderRun run = Run({In(), out, "--filter", "negative"});
    ASSERT_EQ(run.status, 0) << run.err;
    // ~ inverts each 8-bit channel, so a value of 10 becomes 245, which is what the negative
    // filter gives.
    EXPECT_TRUE(test::SameBytes(cv::imread(out, cv::IMREAD_UNCHANGED), ~m_picture));
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(RenderRunTest, HelpGoesToStandardOutput) {
    const RenderRun run = Run({"--help"});
    EXPECT_EQ(run.status, 0);
    // A prefix test: the usage text must open stdout, and stderr must stay empty.
    EXPECT_EQ(run.out.rfind("Usage: fantaro-render INPUT OUTPUT", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--stroke"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

// Every failure exits with its status and one line naming the problem, leaves an existing
// OUTPUT as it was and leaves no temporary behind.
TEST_F(RenderRunTest, FailuresLeaveOutputUntouched) {
    // Four inputs that exist but cannot be read as a picture: text, an empty file, a PNG cut to
    // half its bytes, and a folder named like a picture.
    WriteFile(m_work.File("garbage.png"), "this is not a picture at all");
    WriteFile(m_work.File("empty.png"), "");
    const std::string whole = ReadFile(In());
    WriteFile(m_work.File("cut.png"), whole.substr(0, whole.size() / 2));
    ASSERT_EQ(mkdir(m_work.File("folder.png").c_str(), 0755), 0);
    const std::string missing = m_work.File("missing.png");

    // The status tells the class of failure: 2 for the arguments, 3 for INPUT and 4 for OUTPUT.
    // The first two cases still give 2 with a missing input, so the options are checked before
    // INPUT is opened. A column of 32 or a row of 24 lies just past the last valid one, 31 or 23.
    // The 300-character names are longer than the 255-byte name limit of common file systems, so
    // the system's own "File name too long" text is expected.
    const struct {
        std::vector<std::string> args;  // OUTPUT is the second
        int status;
        std::string message;
    } cases[] = {
        {{missing, "out.png", "--shake", "11"}, 2, "--shake '11': outside 2..10"},
        {{missing, "out.png", "--frobnicate"}, 2, "unknown option '--frobnicate'"},
        {{In(), "out.png", "--stroke", "0,0:32,5"}, 2, "point 32,5 lies outside the 32x24 canvas"},
        {{In(), "out.png", "--stroke", "0,24"}, 2, "outside the 32x24 canvas"},
        {{missing, "out.png"}, 3, "missing.png"},
        {{m_work.File("garbage.png"), "out.png"}, 3, "garbage.png' cannot be read as a picture"},
        {{m_work.File("empty.png"), "out.png"}, 3, "empty.png' cannot be read as a picture"},
        {{m_work.File("cut.png"), "out.png"}, 3, "cut.png' cannot be read as a picture"},
        {{m_work.File("folder.png"), "out.png"}, 3, "folder.png' is a folder"},
        {{"/dev/zero", "out.png"}, 3, "'/dev/zero' is not a regular file"},
        {{In(), "out.xyz"}, 4, "out.xyz': no picture format for the extension '.xyz'"},
        {{In(), "out"}, 4, "out' has no extension"},
        {{In(), "nowhere/out.png"}, 4, "nowhere'"},
        {{In(), "folder.png"}, 4, "folder.png' is a folder"},
        {{In(), "out.jp2"}, 4, "out.jp2': no picture format for the extension '.jp2'"},  // never written here
        {{In(), std::string(300, 'n') + ".png"}, 4, "File name too long"},
        {{In(), "out.png", "--record", std::string(300, 'r') + ".gif", "--passes", "1"}, 4, "File name too long"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // OUTPUT is placed in m_work, so "nowhere/out.png" names a folder that does not exist
        // there.
        args[1] = m_work.File(args[1]);
        // OUTPUT is created beforehand wherever a plain file can stand at that name. Examples:
        // "out.xyz" is created, while "folder.png" (a folder), "nowhere/out.png" (no such folder)
        // and the 300-character name (too long) are not.
        const bool existing = c.args[1] != "folder.png" && c.args[1].find('/') == std::string::npos &&
                              c.args[1].size() < 255;
        if (existing) WriteFile(args[1], "keep me");
        // Taken after OUTPUT has been created, so any temporary the run leaves behind shows up as
        // a difference.
        const auto before = ListFolder(m_work.Path());

        const RenderRun run = Run(args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.status, c.status);
        ExpectOneLineMessage(run, c.message);
        if (existing) {
            EXPECT_EQ(ReadFile(args[1]), "keep me");
        }
        EXPECT_EQ(ListFolder(m_work.Path()), before);
        // Removed so that the next case sees the same folder as this one.
        if (existing) std::filesystem::remove(args[1]);
    }
}

// A format that holds fewer channels or another depth than the canvas gets the picture as it
// can hold it: grey for PGM and PBM, no alpha for PPM and HDR, floating point for EXR.
TEST_F(RenderRunTest, OutputFormatsGetThePictureAsTheyHoldIt) {
    const std::string rgba = m_work.File("rgba.png");
    ASSERT_TRUE(cv::imwrite(rgba, PatternImage(6, 5, 4)));
    const std::string grey = m_work.File("grey.png");
    ASSERT_TRUE(cv::imwrite(grey, PatternImage(6, 5, 1)));
    // Each row gives an input, an output name, and the Mat type the file reads back as.
    // PatternImage(6, 5, 4) is 6 rows by 5 columns with alpha. PNG keeps what the canvas holds, so
    // the conversion happens only in the other formats.
    const struct {
        std::string input;
        const char* output;
        int type;  // as read back
    } cases[] = {
        {rgba, "out.pgm", CV_8UC1}, {rgba, "out.pbm", CV_8UC1}, {rgba, "out.ppm", CV_8UC3},
        {grey, "out.ppm", CV_8UC3}, {rgba, "out.hdr", CV_32FC3}, {In(), "out.exr", CV_32FC3},
        {rgba, "out.pfm", CV_32FC3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string out = m_work.File(c.output);
        const RenderRun run = Run({c.input, out});
        EXPECT_EQ(run.status, 0) << run.err;
        const cv::Mat back = cv::imread(out, cv::IMREAD_UNCHANGED);
        EXPECT_EQ(back.type(), c.type);
        // The two small inputs are 5 columns wide and in.png is 32, so a format that changes the
        // size is caught as well.
        EXPECT_EQ(back.cols, c.input == In() ? 32 : 5);
    }
}

// OUTPUT through a symbolic link is written where the link leads, the link kept, still whole
// through a file beside the target; a read-only OUTPUT is refused before any work, by its
// permission bits, so that even root keeps it.
TEST_F(RenderRunTest, LinksAreFollowedAndReadOnlyFilesKept) {
    const std::string real = m_work.File("real");
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    const std::string target = real + "/target.png";
    const std::string link = m_work.File("link.png");
    const std::string locked = m_work.File("locked.png");
    WriteFile(locked, "keep me");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    const std::string lockedLink = m_work.File("locked-link.png");
    ASSERT_EQ(symlink(locked.c_str(), lockedLink.c_str()), 0);

    // The first round replaces an existing target. The second round starts after the first has
    // removed target.png, so the link points at nothing.
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link");
        if (!dangling) WriteFile(target, "old");
        // The link's text is relative, so it resolves against the link's own folder, m_work, not
        // against the working folder.
        ASSERT_EQ(symlink("real/target.png", link.c_str()), 0);
        const RenderRun run = Run({In(), link});
        EXPECT_EQ(run.status, 0) << run.err;
        struct stat st {};
        // lstat looks at the link itself, so this fails if the renderer put a regular file in the
        // link's place.
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_TRUE(test::SameBytes(cv::imread(target, cv::IMREAD_UNCHANGED), m_picture));
        // A temporary that was written beside the target and renamed onto it is allowed. One left
        // behind would show here.
        EXPECT_EQ(ListFolder(real), std::vector<std::string>{"target.png"});
        std::filesystem::remove(link);
        std::filesystem::remove(target);
    }

    // A read-only file is refused in three ways: named as OUTPUT, reached through a link, and
    // named as the recording.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{In(), locked}, {In(), lockedLink},
          {In(), m_work.File("out.png"), "--record", locked, "--passes", "1"}}) {
        const RenderRun run = Run(args);
        SCOPED_TRACE(run.err);
        EXPECT_EQ(run.status, 4);
        ExpectOneLineMessage(run, "the file is read-only");
        EXPECT_EQ(ReadFile(locked), "keep me");
        // out.png never appears, even when only the recording is read-only, so the refusal comes
        // before any output is written. The test does not skip for root, so it must hold for root
        // too.
        EXPECT_FALSE(std::filesystem::exists(m_work.File("out.png")));
    }
}

// H.264 has no picture one pixel wide: said before the work, not by the encoder at the end.
TEST_F(RenderRunTest, MinimumMp4SidesAreCheckedBeforeTheWork) {
    const std::string thin = m_work.File("thin.png");
    // 40 rows of a single column, which the message reports as width by height: 1x40.
    ASSERT_TRUE(cv::imwrite(thin, PatternImage(40, 1, 3)));
    const RenderRun run = Run({thin, m_work.File("out.png"), "--record", m_work.File("r.mp4"), "--passes", "1"});
    EXPECT_EQ(run.status, 2);
    ExpectOneLineMessage(run, "MP4 needs sides of at least 2 pixels, and the recording would be 1x40");
    // No MP4 file is left behind, not even an empty or partial one.
    EXPECT_FALSE(std::filesystem::exists(m_work.File("r.mp4")));
}

// Whatever the run would write, OUTPUT, the recording or a frame, that is the same file as
// INPUT or as another output ends it before any work, with 2: by name, through ./ and ..,
// relative to the working folder, or through a link.
TEST_F(RenderRunTest, OutputsThatAreTheInputOrEachOtherAreRefused) {
    // "sub" exists so that "sub/../in.png" resolves to in.png.
    ASSERT_EQ(mkdir(m_work.File("sub").c_str(), 0755), 0);
    // A second name for in.png. A link used as INPUT or as OUTPUT must still be recognised as the
    // same file.
    ASSERT_EQ(symlink("in.png", m_work.File("link.png").c_str()), 0);
    // Copies of the input, each used as INPUT in a case where the frame with that number would
    // overwrite it.
    for (const char* frame : {"f-0000.png", "f-0002.png", "f-0003.png"}) {
        std::filesystem::copy_file(In(), m_work.File(frame));
    }
    // The input's path relative to the process's working folder. A case passes it unchanged, so
    // that the comparison of the paths must resolve it.
    const std::string relative = std::filesystem::relative(In()).string();
    ASSERT_NE(relative.front(), '/');

    // printf rules give "%.0d" no digits for 0, so frame 0 of "in%.0d.png" is "in.png".
    // "f-%04d.png" gives f-0000.png for frame 0 and f-0001.png for frame 1. "r-%d.png" gives
    // r-2.png for frame 2.
    const struct {
        std::string input;  // in m_work
        std::vector<std::string> rest;  // OUTPUT and the steps; names are in m_work unless absolute
        std::string message;
    } cases[] = {
        {"in.png", {"in.png"}, "OUTPUT '" + m_work.File("in.png") + "' is the same file as INPUT"},
        {"in.png", {"./in.png"}, "OUTPUT '" + m_work.File("./in.png") + "' is the same file as INPUT"},
        {"in.png", {"sub/../in.png"}, "is the same file as INPUT"},
        {"in.png", {relative}, "OUTPUT '" + relative + "' is the same file as INPUT"},
        {"link.png", {"in.png"}, "is the same file as INPUT '" + m_work.File("link.png") + "'"},
        {"in.png", {"link.png"}, "OUTPUT '" + m_work.File("link.png") + "' is the same file as INPUT"},
        {"in.png", {"out.png", "--record", "in.png", "--passes", "1"},
         "--record '" + m_work.File("in.png") + "' is the same file as INPUT"},
        {"in.png", {"out.png", "--record", "out.png"},
         "--record '" + m_work.File("out.png") + "' is the same file as OUTPUT"},
        {"in.png", {"out.png", "--frames", "in%.0d.png"},
         "frame 0 '" + m_work.File("in.png") + "' is the same file as INPUT"},
        {"f-0000.png", {"out.png", "--frames", "f-%04d.png"},
         "frame 0 '" + m_work.File("f-0000.png") + "' is the same file as INPUT"},
        {"in.png", {"f-0001.png", "--frames", "f-%04d.png", "--passes", "2"},
         "frame 1 '" + m_work.File("f-0001.png") + "' is the same file as OUTPUT"},
        {"in.png",
         {"out.png", "--record", "r-2.png", "--passes", "4", "--frames", "r-%d.png", "--stroke", "1,1", "--filter",
          "blur"},
         "frame 2 '" + m_work.File("r-2.png") + "' is the same file as --record"},
        // The last frame of a run, counted from its steps: 2 passes in 7 ticks at 60 ms.
        {"f-0002.png", {"out.png", "--interval", "60", "--frames", "f-%04d.png", "--ticks", "7"}, "frame 2"},
        {"f-0003.png", {"out.png", "--frames", "f-%04d.png", "--passes", "2", "--stroke", "1,1"}, "frame 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Absolute names, and names that climb out with "..", as relative may, are used as given.
        // Every other name is placed in m_work.
        const auto place = [&](const std::string& name) {
            return name.find('/') == 0 || name.rfind("..", 0) == 0 ? name : m_work.File(name);
        };
        std::vector<std::string> args = {m_work.File(c.input)};
        for (size_t i = 0; i < c.rest.size(); ++i) {
            // OUTPUT, and the values that follow --record or --frames, are file names. Counts,
            // intervals, points and filter names pass through unchanged.
            const bool named = i == 0 || c.rest[i - 1] == "--record" || c.rest[i - 1] == "--frames";
            args.push_back(named ? place(c.rest[i]) : c.rest[i]);
        }
        const std::string before = ReadFile(m_work.File(c.input));
        const auto listing = ListFolder(m_work.Path());
        const RenderRun run = Run(args);
        EXPECT_EQ(run.status, 2);
        ExpectOneLineMessage(run, c.message);
        // The input's bytes and the folder's listing are both unchanged, so the refusal came
        // before any file was touched.
        EXPECT_EQ(ReadFile(m_work.File(c.input)), before);
        EXPECT_EQ(ListFolder(m_work.Path()), listing);
    }

    // One frame fewer than counted above: the run goes ahead and leaves the input alone.
    const std::string before = ReadFile(m_work.File("f-0003.png"));
    // The same 7 ticks at 60 ms that give a last frame of 2 above: f-0003.png is never a frame
    // here, so it may be INPUT.
    const RenderRun run = Run({m_work.File("f-0003.png"), m_work.File("out.png"), "--interval", "60", "--frames",
                               m_work.File("f-%04d.png"), "--ticks", "7"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(m_work.File("f-0003.png")), before);
    EXPECT_TRUE(std::filesystem::exists(m_work.File("f-0002.png")));
}

TEST_F(RenderRunTest, UnwritableFolderIsRefused) {
    // Root ignores a folder's write bit, so this refusal can only be seen for other users.
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    const std::string locked = m_work.File("locked");
    // 0555 lets the folder be read and entered but not written.
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    const RenderRun run = Run({In(), locked + "/out.png"});
    EXPECT_EQ(run.status, 4);
    // The closing quote shows that the message names the folder itself, not the file in it.
    ExpectOneLineMessage(run, "locked'");
    EXPECT_TRUE(ListFolder(locked).empty());
}

TEST_F(RenderRunTest, JapaneseFolderNames) {
    // UTF-8 names with a space and full-width parentheses must pass unchanged into the file system
    // calls and into the message.
    const std::string folder = m_work.File("絵の具 フォルダ");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string in = folder + "/入力画像.png";
    const std::string out = folder + "/出力（ネガ）.png";
    std::filesystem::copy_file(In(), in);
    const RenderRun run = Run({in, out, "--filter", "negative"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(test::SameBytes(cv::imread(out, cv::IMREAD_UNCHANGED), ~m_picture));

    const RenderRun bad = Run({folder + "/無い.png", out});
    EXPECT_EQ(bad.status, 3);
    // The missing name is quoted in the message byte for byte as it was given.
    ExpectOneLineMessage(bad, "絵の具 フォルダ/無い.png");
}

// A run that is killed or interrupted, however hard, leaves OUTPUT as it was and nothing else
// behind: while it renders or records, nothing new ever appears in the folder. Frame files
// appear one by one, each whole, and those written stay; nothing hidden is left beside them.
TEST_F(RenderRunTest, InterruptedRunCleansUp) {
    // A bigger input than the fixture's, so each pass takes long enough for the run to be caught
    // in the middle.
    ASSERT_TRUE(cv::imwrite(In(), PatternImage(300, 300, 3)));
    const std::string out = m_work.File("out.png");
    // The tick counts are far beyond what can finish before the kill, so each run is always
    // interrupted.
    const struct {
        const char* what;
        std::vector<std::string> steps;
    } kRuns[] = {
        {"OUTPUT", {"--interval", "20", "--ticks", "1000000"}},
        {"a recording",
         {"--interval", "20", "--noise", "50", "--record", m_work.File("r.gif"), "--ticks", "1000000"}},
        {"frame files", {"--interval", "20", "--frames", m_work.File("f-%06d.png"), "--ticks", "20000"}},
    };
    const auto isFrame = [](const std::string& name) { return name.rfind("f-", 0) == 0; };
    for (const auto& r : kRuns) {
        // SIGKILL cannot be caught, so it leaves the renderer no chance to remove anything. The
        // folder can stay clean under it only if nothing extra ever appears in it.
        for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
            SCOPED_TRACE(std::string(r.what) + ", signal " + std::to_string(sig));
            // Restored before each run, so a run that overwrote OUTPUT would be seen.
            WriteFile(out, "keep me");
            std::vector<std::string> args = {In(), out};
            args.insert(args.end(), r.steps.begin(), r.steps.end());
            const pid_t pid = StartRender(args, m_scratch.Path());
            // Anything in m_work other than the input, OUTPUT or a frame counts as a leftover.
            const auto others = [&] {
                std::vector<std::string> names;
                for (const std::string& name : ListFolder(m_work.Path())) {
                    if (name != "in.png" && name != "out.png" && !isFrame(name)) names.push_back(name);
                }
                return names;
            };
            // Watched from start-up until it has been writing for a while: a file of the
            // folder open (OUTPUT's or the recording's, named or not), or a frame file.
            std::vector<std::string> seen;
            // The number of polls since writing was first seen. Once it is above zero it keeps
            // rising without being checked again.
            int writing = 0;
            // Polls every 10 ms, for at most 1000 polls. It stops early as soon as a stray name
            // appears, or after 20 polls of writing, about 200 ms.
            for (int i = 0; i < 1000 && seen.empty() && writing < 20; ++i) {
                seen = others();
                const auto names = ListFolder(m_work.Path());
                if (writing > 0 || OpensFileIn(pid, m_work.Path()) ||
                    std::any_of(names.begin(), names.end(), isFrame)) {
                    ++writing;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_GT(writing, 0) << "it never started writing";
            kill(pid, sig);
            const RenderRun run = FinishRender(pid, m_scratch.Path());
            // Nothing extra was visible at any poll during the run, not just at its end.
            EXPECT_EQ(seen, std::vector<std::string>{});
            // The run must end by the signal itself, not with an exit status, even for the three
            // signals that can be caught.
            EXPECT_EQ(run.signal, sig);
            EXPECT_EQ(ReadFile(out), "keep me");
            EXPECT_EQ(others(), std::vector<std::string>{});
            for (const std::string& name : ListFolder(m_work.Path())) {
                if (!isFrame(name)) continue;
                // Every frame that exists can be read and is full-sized, so no half-written frame
                // is ever visible under its final name. Frames are removed so that the next round
                // starts without them.
                EXPECT_EQ(cv::imread(m_work.File(name)).size(), cv::Size(300, 300)) << name;
                std::filesystem::remove(m_work.File(name));
            }
        }
    }
}

// Started under nohup, the renderer stays deaf to the signals it was told to ignore.
TEST_F(RenderRunTest, IgnoredSignalsStayIgnored) {
    ASSERT_TRUE(cv::imwrite(In(), PatternImage(200, 200, 3)));
    const std::string out = m_work.File("out.png");
    for (const int sig : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        // An ignored disposition is inherited by the child and kept across exec. This is how nohup
        // works, and how the renderer receives it here.
        struct sigaction ignore {}, old {};
        ignore.sa_handler = SIG_IGN;
        sigaction(sig, &ignore, &old);
        const pid_t pid = StartRender({In(), out, "--interval", "20", "--ticks", "100"}, m_scratch.Path());
        // The test process gets its own disposition back as soon as the child has started.
        sigaction(sig, &old, nullptr);
        // Twenty signals, 5 ms apart, all sent while the 100-tick run is still going.
        for (int i = 0; i < 20; ++i) {
            kill(pid, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const RenderRun run = FinishRender(pid, m_scratch.Path());
        // The run was not ended by a signal, exited normally, and wrote a full-sized picture.
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(cv::imread(out).size(), cv::Size(200, 200));
    }
}

}  // namespace
}  // namespace fantaro::test
