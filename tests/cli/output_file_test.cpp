// SPDX-License-Identifier: GPL-3.0-or-later
// OUTPUT is written whole, through an unnamed file where the file system has them and through a
// named temporary where it does not: the same picture and permissions either way, and nothing
// left beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>

#include "RenderProcess.h"
#include "cli/OutputFile.h"
#include "support/Fixtures.h"

namespace fantaro::test {
namespace {

TEST(OutputFile, UnnamedAndNamedPathsWriteTheSame) {
    const cv::Mat picture = PatternImage(12, 9, 3);
    const struct {
        bool unnamed;
        const char* existing;  // content of an OUTPUT already there, or none
        unsigned mode;         // OUTPUT's permissions afterwards
    } cases[] = {
        {true, nullptr, 0644}, {true, "old", 0640}, {false, nullptr, 0644}, {false, "old", 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unnamed ? "unnamed" : "named") + (c.existing ? ", replacing" : ""));
        TempDir dir;
        const std::string out = dir.File("out.png");
        if (c.existing != nullptr) {
            WriteFile(out, c.existing);
            ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
        }
        const mode_t mask = umask(022);
        OutputFile file(out);
        ASSERT_EQ(file.Prepare(c.unnamed), "");
        umask(mask);
        EXPECT_EQ(file.Unnamed(), c.unnamed);
        // Nothing shows before the picture is complete.
        EXPECT_EQ(ListFolder(dir.Path()).size(), c.existing ? 1u : 0u);
        ASSERT_EQ(file.Commit(picture), "");
        EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"out.png"});
        const cv::Mat back = cv::imread(out, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(back.size(), picture.size());
        EXPECT_EQ(cv::norm(back, picture, cv::NORM_INF), 0);
        struct stat st {};
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }
}

TEST(OutputFile, FailedEncodingLeavesNothing) {
    for (const bool unnamed : {true, false}) {
        TempDir dir;
        WriteFile(dir.File("out.hdr"), "keep me");
        OutputFile file(dir.File("out.hdr"));
        ASSERT_EQ(file.Prepare(unnamed), "");
        EXPECT_NE(file.Commit(PatternImage(4, 4, 2)), "");  // HDR holds grey or colour only
        EXPECT_EQ(ReadFile(dir.File("out.hdr")), "keep me");
        EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"out.hdr"});
    }
}

}  // namespace
}  // namespace fantaro::test
