// SPDX-License-Identifier: GPL-3.0-or-later
// A recording whose frame cannot be copied for the encoder (memory ran out) stops with an
// error that says so, and leaves nothing behind; it never throws at the window's tick.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RenderProcess.h"
#include "record/RecordSession.h"
#include "support/Fixtures.h"
#include "support/MatAllocationFailure.h"

namespace fantaro::test {
namespace {

TEST(RecordSessionMemory, OutOfMemoryStopsTheRecording) {
    TempDir dir;
    const cv::Mat picture = PatternImage(60, 80, 3);
    const std::string path = dir.File("drift.gif");
    std::string error;
    std::unique_ptr<RecordSession> session;
    {
        // OpenCV's allocator fails with cv::Exception, not std::bad_alloc.
        ScopedMatAllocationFailure noMemory(1000);
        EXPECT_NO_THROW(session = RecordSession::Start(path, RecordOptions{}, picture, 0, error));
        EXPECT_EQ(noMemory.Failures(), 1);
    }
    EXPECT_EQ(session, nullptr);
    EXPECT_NE(error.find("out of memory"), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_TRUE(ListFolder(dir.Path()).empty());
}

}  // namespace
}  // namespace fantaro::test
