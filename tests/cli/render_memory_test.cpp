// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer running out of memory in a step: exit 1 with one line that says so, nothing
// written. OpenCV's allocator fails with cv::Exception rather than std::bad_alloc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "RenderProcess.h"
#include "cli/Render.h"
#include "support/Fixtures.h"
#include "support/MatAllocationFailure.h"

namespace fantaro {
namespace {

int RunInProcess(std::vector<std::string> args, std::string& err) {
    args.insert(args.begin(), "fantaro-render");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    const int status = RenderMain(static_cast<int>(argv.size()), argv.data());
    err = testing::internal::GetCapturedStderr();
    return status;
}

TEST(RenderMemory, OutOfMemoryInAStepExitsOne) {
    test::TempDir dir;
    const std::string input = dir.File("in.png");
    ASSERT_TRUE(cv::imwrite(input, test::PatternImage(60, 80, 3)));
    constexpr std::size_t kLarge = 10000;  // the picture and its copies; nothing small
    // How many large allocations loading takes: a run that stops at OUTPUT's missing folder.
    int forLoading = 0;
    {
        test::ScopedMatAllocationFailure count(kLarge, 1 << 30);
        std::string err;
        ASSERT_EQ(RunInProcess({input, dir.File("none/out.png")}, err), kExitOutput) << err;
        forLoading = count.Large();
    }
    const std::string output = dir.File("out.png");
    for (const char* step : {"blur", "unsharp"}) {
        SCOPED_TRACE(step);
        test::ScopedMatAllocationFailure noMemory(kLarge, forLoading);
        std::string err;
        EXPECT_EQ(RunInProcess({input, output, "--filter", step}, err), kExitFailed);
        EXPECT_GE(noMemory.Failures(), 1);
        EXPECT_EQ(err, "fantaro-render: out of memory while rendering '" + input + "'\n");
    }
    EXPECT_EQ(test::ListFolder(dir.Path()), std::vector<std::string>{"in.png"});
}

}  // namespace
}  // namespace fantaro
