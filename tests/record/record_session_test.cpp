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

// The window's ticks and shows, as the canvas tells them: a pass that ran late lets the next
// one wait behind it, and both show between the same two ticks. The recording must last the
// ticks that passed (give or take the one tick a frame borrows), not a tick more per late pass;
// finished as a window finishes it, the last frame lasts the ticks it was seen, if any.
TEST(RecordSessionTicks, LastsTheTicksThatPassed) {
    struct Case {
        const char* name;
        const char* calls;  // t: a tick with a pass in flight, s: a pass shown, p: a paused tick
        long long ticks;    // what the recording lasts before its last frame
        long long file;     // and the file, its last frame too
    };
    const Case cases[] = {
        {"on time", "tstststs", 4, 5},
        {"every pass late", "ttssttssttssttss", 9, 10},  // 8 ticks, one lent
        {"one late pass", "tsttssttsts", 6, 7},          // the lent tick paid back by a long frame
        {"a long pass", "ttttttsts", 7, 8},
        {"paused between", "tspppts", 5, 9},
        {"seen a while", "tsttttt", 1, 6},
        {"paused at the end", "tspp", 1, 3},
    };
    TempDir dir;
    const cv::Mat picture = PatternImage(8, 8, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::unique_ptr<RecordSession> session =
            RecordSession::Start(dir.File(std::string(c.name) + ".gif"), RecordOptions{}, picture, 0, error, 0);
        ASSERT_NE(session, nullptr) << error;
        unsigned long long changes = 0;
        const cv::Mat none;
        for (const char* call = c.calls; *call != '\0'; ++call) {
            if (*call == 's') {
                ASSERT_TRUE(session->Shown(picture, ++changes).ok);
            } else {
                ASSERT_TRUE(session->Tick(none, changes, *call == 'p', true).ok);
            }
        }
        EXPECT_EQ(session->Ticks(), c.ticks);
        EXPECT_EQ(session->Finish(20, true), "");
        EXPECT_EQ(session->Ticks(), c.file);
    }
}

}  // namespace
}  // namespace fantaro::test
