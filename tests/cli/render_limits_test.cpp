// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer refuses picture bombs by their header, in one line and with status 3, and tells
// running out of memory apart from an unreadable file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "RenderProcess.h"
#include "support/Fixtures.h"
#include "support/HeaderBombs.h"

namespace fantaro::test {
namespace {

std::string Seed(const std::string& name) { return std::string(FANTARO_CORPUS_DIR) + "/" + name; }

TEST(RenderLimits, PictureTooLarge) {
    TempDir work;
    TempDir scratch;
    const std::string out = work.File("out.png");
    const struct {
        const char* env;  // FANTARO_MAX_PIXELS
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {nullptr, {Seed("claims-huge.png"), out}, 3,
         "claims-huge.png': picture too large (20000\u00d720000, limit 268435456 pixels)\n"},
        {nullptr, {Seed("claims-deep-huge.png"), out}, 3, "(32767\u00d732767, limit 134217728 pixels)\n"},
        {nullptr, {Seed("jpeg-claims-huge.jpg"), out}, 3, "(65000\u00d765000, limit"},
        {nullptr, {Seed("rgb8.png"), out, "--max-pixels", "63"}, 3, "(8\u00d78, limit 63 pixels)\n"},
        {"63", {Seed("rgb8.png"), out}, 3, "(8\u00d78, limit 63 pixels)\n"},
        {"63", {Seed("rgb8.png"), out, "--max-pixels", "64"}, 0, ""},
        {nullptr, {Seed("rgb8.png"), out, "--max-pixels", "0"}, 2, "--max-pixels '0': outside 1.."},
        {nullptr, {Seed("rgb8.png"), out, "--max-pixels", "many"}, 2, "--max-pixels 'many': not a whole number"},
        {nullptr, {Seed("rgb8.png"), out, "--max-pixels"}, 2, "--max-pixels needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.env != nullptr) setenv("FANTARO_MAX_PIXELS", c.env, 1);
        const RenderRun run = RunRender(c.args, scratch.Path());
        unsetenv("FANTARO_MAX_PIXELS");
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(ListFolder(work.Path()), std::vector<std::string>{"out.png"});
            std::remove(out.c_str());
            continue;
        }
        EXPECT_EQ(run.err.rfind("fantaro-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_TRUE(ListFolder(work.Path()).empty());
    }
}

// The formats read by hand: the same refusal whichever limit applies. The pictures are headers
// only; a side of 8 is refused by the limits of 63 pixels before its missing pixels matter.
TEST(RenderLimits, EveryFormatHasTheSameRefusal) {
    TempDir work;
    TempDir scratch;
    const std::string out = work.File("out.png");
    for (const auto& [side, env, limitArgs, size] :
         {std::tuple<long long, const char*, std::vector<std::string>, std::string>{20000, nullptr, {}, "20000\u00d720000"},
          {8, nullptr, {"--max-pixels", "63"}, "8\u00d78"},
          {8, "63", {}, "8\u00d78"}}) {
        for (const HeaderOnly& bomb : HeaderOnlyPictures(side, side)) {
            SCOPED_TRACE(bomb.file + " " + size);
            const std::string in = work.File(bomb.file);
            WriteFile(in, bomb.bytes);
            std::vector<std::string> args = {in, out};
            args.insert(args.end(), limitArgs.begin(), limitArgs.end());
            if (env != nullptr) setenv("FANTARO_MAX_PIXELS", env, 1);
            const RenderRun run = RunRender(args, scratch.Path());
            unsetenv("FANTARO_MAX_PIXELS");
            EXPECT_EQ(run.status, 3);
            EXPECT_EQ(run.err.rfind("fantaro-render: '" + in + "': picture too large (" + size + ", limit ", 0), 0u)
                << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            std::remove(in.c_str());
        }
    }
    EXPECT_TRUE(ListFolder(work.Path()).empty());
}

// Said before any work, each in one line: what is wrong with INPUT or the variable.
TEST(RenderLimits, InputAndVariableProblemsAreNamed) {
    TempDir work;
    TempDir scratch;
    const std::string out = work.File("out.png");
    const std::string dicom = work.File("scan.dcm");
    WriteFile(dicom, DicomHeader(4, 4));
    const std::string picture = Seed("rgb8.png");
    const struct {
        const char* env;  // FANTARO_MAX_PIXELS
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {nullptr, {dicom, out}, 3, "'" + dicom + "': DICOM pictures are not read"},
        {"abc", {picture, out}, 2, "FANTARO_MAX_PIXELS 'abc': not a whole number of 1 or more"},
        {"0", {picture, out}, 2, "FANTARO_MAX_PIXELS '0': not a whole number of 1 or more"},
        {"-5", {picture, out}, 2, "FANTARO_MAX_PIXELS '-5': not a whole number of 1 or more"},
        {"-5", {picture, out, "--max-pixels", "64"}, 0, ""},  // the option replaces the variable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        if (c.env != nullptr) setenv("FANTARO_MAX_PIXELS", c.env, 1);
        const RenderRun run = RunRender(c.args, scratch.Path());
        unsetenv("FANTARO_MAX_PIXELS");
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err.empty() ? "" : "fantaro-render: " + c.err + "\n");
        std::remove(out.c_str());
    }
}

TEST(RenderLimits, UnreadableInputSaysPermissionDenied) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
    TempDir work;
    TempDir scratch;
    const std::string in = work.File("in.png");
    WriteFile(in, ReadFile(Seed("rgb8.png")));
    ASSERT_EQ(chmod(in.c_str(), 0200), 0);
    const RenderRun run = RunRender({in, work.File("out.png")}, scratch.Path());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "fantaro-render: cannot read '" + in + "': Permission denied\n");
}

// A picture within the budget that the machine still cannot hold: the address space of the run
// is limited below the picture's buffer.
TEST(RenderLimits, OutOfMemoryIsNotUnreadable) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    TempDir work;
    TempDir scratch;
    // A bitmap that claims 20000 x 20000 (1.2 GB decoded) with a few bytes of pixels.
    const unsigned char header[] = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                 // file header
        40, 0, 0, 0, 0x20, 0x4e, 0, 0, 0x20, 0x4e, 0, 0, 1, 0, 24, 0,  // 20000 x 20000, 24 bits
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    WriteFile(work.File("big.bmp"), std::string(std::begin(header), std::end(header)));
    // The same from formats read by hand: 1.2 GB of colour, 1.6 GB of floating point.
    std::vector<std::string> inputs = {work.File("big.bmp")};
    for (const HeaderOnly& bomb : HeaderOnlyPictures(20000, 20000)) {
        if (bomb.file != "rgb.pam" && bomb.file != "float.tif") continue;
        inputs.push_back(work.File(bomb.file));
        WriteFile(inputs.back(), bomb.bytes);
    }

    for (const std::string& in : inputs) {
        rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
        rlimit low = old;
        low.rlim_cur = 1024UL << 20;  // well above what the renderer needs for small pictures
        ASSERT_EQ(setrlimit(RLIMIT_AS, &low), 0);
        const pid_t pid = StartRender({in, work.File("out.png"), "--max-pixels", "1000000000"}, scratch.Path());
        setrlimit(RLIMIT_AS, &old);
        const RenderRun run = FinishRender(pid, scratch.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "fantaro-render: out of memory while reading '" + in + "'\n");
    }
}

}  // namespace
}  // namespace fantaro::test
