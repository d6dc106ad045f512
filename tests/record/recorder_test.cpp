// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "Decode.h"
#include "RenderProcess.h"
#include "record/RecordQueue.h"
#include "record/Recorder.h"
#include "support/Fixtures.h"

namespace fantaro::test {
namespace {

// A smooth picture with a disc that moves with k: what a palette must cope with in practice.
cv::Mat Scene(int rows, int cols, int k, int channels = 3) {
    cv::Mat image(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 255 / cols),
                                                  static_cast<uchar>(y * 255 / rows), 90);
        }
    }
    cv::circle(image, {(cols / 4 + 7 * k) % cols, rows / 2}, rows / 4, cv::Scalar(20, 200, 240), cv::FILLED);
    if (channels == 1) cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);
    if (channels == 4) {
        cv::cvtColor(image, image, cv::COLOR_BGR2BGRA);
        for (int x = 0; x < cols; ++x) image.at<cv::Vec4b>(0, x)[3] = static_cast<uchar>(x * 4);
    }
    return image;
}

cv::Mat AsBgra(const cv::Mat& image) {
    cv::Mat out;
    if (image.channels() == 1) cv::cvtColor(image, out, cv::COLOR_GRAY2BGRA);
    else if (image.channels() == 3) cv::cvtColor(image, out, cv::COLOR_BGR2BGRA);
    else out = image;
    return out;
}

double MeanError(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const cv::Scalar m = cv::mean(diff);
    return (m[0] + m[1] + m[2]) / 3;
}

std::string Record(const std::string& path, const std::vector<cv::Mat>& frames,
                   const std::vector<int>& ticks, int aloneTicks, const RecordOptions& options = {}) {
    std::string error;
    std::unique_ptr<Recorder> rec = Recorder::Open(path, options, error);
    if (!rec) return error;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (std::string why = rec->AddFrame(frames[i], ticks[i]); !why.empty()) return why;
    }
    return rec->Finish(aloneTicks);
}

struct FormatCase {
    const char* name;
    bool lossless;
    double maxMeanError;  // per channel, for the lossy ones
};
const FormatCase kFormats[] = {
    {"a.gif", false, 4.0}, {"a.webp", true, 0}, {"a.apng", true, 0}, {"a.png", true, 0}, {"a.mp4", false, 12.0},
};

// Each frame lasts the ticks until the next one; the last as long as the one before it, or
// the given interval when alone. Frames come back with their pixels.
TEST(Recorder, EveryFormatKeepsFramesSizeAndDurations) {
    struct Timing {
        std::vector<int> ticks;
        int alone;
        std::vector<int> expectMs;
    };
    const Timing kTimings[] = {
        {{0, 15, 3}, 9, {300, 60, 60}},
        {{0, 1, 100}, 9, {20, 2000, 2000}},
        {{0}, 7, {140}},
        {{0, 2, 5, 1}, 3, {40, 100, 20, 20}},
    };
    for (const FormatCase& format : kFormats) {
        for (const Timing& timing : kTimings) {
            TempDir dir;
            std::vector<cv::Mat> frames;
            for (size_t i = 0; i < timing.ticks.size(); ++i) frames.push_back(Scene(60, 100, static_cast<int>(i)));
            const std::string path = dir.File(format.name);
            ASSERT_EQ(Record(path, frames, timing.ticks, timing.alone), "") << format.name;
            const Animation anim = Decode(path);
            const std::string where = std::string(format.name) + " with " + std::to_string(frames.size()) + " frames";
            ASSERT_EQ(anim.error, "") << where;
            ASSERT_EQ(anim.frames.size(), frames.size()) << where;
            // A lone frame in WebP or APNG is a still picture, which has no duration.
            if (!(frames.size() == 1 && format.lossless)) {
                EXPECT_EQ(anim.durationsMs, timing.expectMs) << where;
            }
            for (size_t i = 0; i < frames.size(); ++i) {
                ASSERT_EQ(anim.frames[i].size(), frames[i].size()) << where;
                const cv::Mat expected = AsBgra(frames[i]);
                if (format.lossless) {
                    EXPECT_EQ(cv::norm(anim.frames[i], expected, cv::NORM_INF), 0) << where << ", frame " << i;
                } else {
                    EXPECT_LT(MeanError(anim.frames[i], expected), format.maxMeanError) << where << ", frame " << i;
                }
            }
            EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{format.name}) << "temporary left";
        }
    }
}

// A GIF's palettes are made from a half-size copy of each frame; odd sides read past the picture,
// and what lay there once made every run's file different.
TEST(Recorder, TheSameFramesMakeTheSameGif) {
    TempDir dir;
    std::vector<cv::Mat> frames;
    for (int k = 0; k < 5; ++k) frames.push_back(Scene(331, 401, k));
    const std::vector<int> ticks = {0, 3, 1, 4, 2};
    ASSERT_EQ(Record(dir.File("a.gif"), frames, ticks, 5), "");
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(Record(dir.File("b.gif"), frames, ticks, 5), "");
        EXPECT_TRUE(ReadFile(dir.File("b.gif")) == ReadFile(dir.File("a.gif"))) << "run " << run;
    }
}

TEST(Recorder, LosslessFormatsKeepGreyAndAlpha) {
    for (const char* name : {"a.apng", "a.webp"}) {
        for (const int channels : {1, 4}) {
            TempDir dir;
            const std::vector<cv::Mat> frames = {Scene(40, 64, 0, channels), Scene(40, 64, 1, channels)};
            ASSERT_EQ(Record(dir.File(name), frames, {0, 5}, 5), "") << name;
            const Animation anim = Decode(dir.File(name));
            ASSERT_EQ(anim.frames.size(), 2u) << name << " " << channels;
            for (size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(cv::norm(anim.frames[i], AsBgra(frames[i]), cv::NORM_INF), 0) << name << " " << channels;
            }
        }
    }
}

TEST(Recorder, SizeIsCappedUnlessFullSizeIsAsked) {
    struct SizeCase {
        cv::Size picture;
        RecordFormat format;
        bool fullSize;
        cv::Size expected;
    };
    const SizeCase kCases[] = {
        {{1920, 1080}, RecordFormat::Gif, false, {1080, 608}},
        {{1000, 3000}, RecordFormat::Apng, false, {360, 1080}},
        {{1080, 1080}, RecordFormat::WebP, false, {1080, 1080}},
        {{1920, 1080}, RecordFormat::Gif, true, {1920, 1080}},
        {{51, 31}, RecordFormat::Mp4, false, {50, 30}},     // H.264 needs even sides
        {{1, 31}, RecordFormat::Mp4, true, {1, 30}},
        {{3001, 1000}, RecordFormat::Mp4, false, {1080, 360}},
    };
    for (const SizeCase& c : kCases) {
        RecordOptions options;
        options.fullSize = c.fullSize;
        EXPECT_EQ(Recorder::TargetSize(c.picture, c.format, options), c.expected) << c.picture;
    }

    // A capped recording is the area-averaged picture.
    TempDir dir;
    const cv::Mat big = Scene(300, 1500, 0);
    RecordOptions capped;
    capped.maxSide = 500;
    ASSERT_EQ(Record(dir.File("big.apng"), {big}, {0}, 1, capped), "");
    cv::Mat expected;
    cv::resize(big, expected, {500, 100}, 0, 0, cv::INTER_AREA);
    const Animation anim = Decode(dir.File("big.apng"));
    ASSERT_EQ(anim.frames.size(), 1u);
    EXPECT_EQ(cv::norm(anim.frames[0], AsBgra(expected), cv::NORM_INF), 0);

    // An odd side in MP4 is cropped, and the recorder says so.
    std::string error;
    auto rec = Recorder::Open(dir.File("odd.mp4"), {}, error);
    ASSERT_TRUE(rec) << error;
    ASSERT_EQ(rec->AddFrame(Scene(31, 51, 0), 0), "");
    EXPECT_EQ(rec->FrameSize(), cv::Size(50, 30));
    EXPECT_NE(rec->Note().find("cropped"), std::string::npos) << rec->Note();
    ASSERT_EQ(rec->Finish(1), "");
    EXPECT_EQ(Decode(dir.File("odd.mp4")).frames.at(0).size(), cv::Size(50, 30));
}

// Whatever goes wrong, the message names the file and the reason, and no file is left:
// neither under the name nor as a temporary.
TEST(Recorder, FailuresLeaveNoFile) {
    TempDir dir;
    const cv::Mat frame = Scene(20, 30, 0);
    struct FailCase {
        std::string path;
        std::string reason;
        cv::Mat picture;
    };
    // The window records through here too: its messages are these.
    const FailCase kCases[] = {
        {dir.File("a.avi"), "no animation format", frame},
        {dir.File("noext"), "no animation format", frame},
        {dir.File("missing/a.gif"), "cannot write in the folder", frame},
        {dir.File(std::string(300, 'n') + ".gif"), "File name too long", frame},
        {dir.File("thin.mp4"), "MP4 needs sides of at least 2 pixels, and the recording would be 1x20", Scene(20, 1, 0)},
    };
    for (const FailCase& c : kCases) {
        const std::string error = Record(c.path, {c.picture}, {0}, 1);
        EXPECT_NE(error.find("'" + c.path + "'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A picture that changes size, and a recorder dropped before Finish.
    {
        std::string error;
        auto rec = Recorder::Open(dir.File("b.gif"), {}, error);
        ASSERT_TRUE(rec);
        ASSERT_EQ(rec->AddFrame(frame, 0), "");
        EXPECT_NE(rec->AddFrame(Scene(21, 30, 0), 1).find("changed size"), std::string::npos);
        EXPECT_NE(rec->Finish(1).find("changed size"), std::string::npos);
        auto dropped = Recorder::Open(dir.File("c.apng"), {}, error);
        ASSERT_EQ(dropped->AddFrame(frame, 0), "");
    }
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{});
}

// Runs in a child: writes over a file size limit, exits 0 when the error names file and reason.
void RecordOnFullDisk(const std::string& path) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<cv::Mat> frames(4);
    for (cv::Mat& frame : frames) {
        frame.create(200, 300, CV_8UC3);
        cv::randu(frame, 0, 256);  // noise compresses badly
    }
    const std::string error = Record(path, frames, {0, 1, 1, 1}, 1);
    const bool named = error.find(path) != std::string::npos && error.find("large") != std::string::npos;
    if (!named) std::fprintf(stderr, "%s\n", error.c_str());
    std::_Exit(named ? 0 : 1);
}

// A full disk, made with a file size limit in a child process: every format fails with the
// reason and leaves nothing.
TEST(Recorder, FullDiskLeavesNoFile) {
    for (const char* name : {"a.gif", "a.webp", "a.apng", "a.mp4"}) {
        TempDir dir;
        const std::string path = dir.File(name);
        EXPECT_EXIT(RecordOnFullDisk(path), ::testing::ExitedWithCode(0), "") << name;
        EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{}) << name;
    }
}

// The encoder is held until every frame is pushed (or the caller is blocked on a full spool):
// the caller never waits while there is room, pictures beyond the memory go to the spool file,
// and the file has every frame, in order, exactly. Deferred, the caller changes one picture in
// place, as the canvas does, and another thread copies each frame just before that.
TEST(RecordQueue, SpoolsBehindAHeldEncoderAndKeepsEveryFrame) {
    struct Case {
        const char* name;
        int buffers;
        SpoolLimits limits;
        bool file;   // some pictures went to the spool file
        bool waits;  // the caller had to wait
    };
    const Case cases[] = {
        {"memory", 1, {64 << 20, 0, false}, false, false},
        {"file", 1, {1, 0, false}, true, false},
        {"full", 1, {1, 1, false}, true, true},  // room for one picture in the file
    };
    for (const Case& c : cases) for (const bool defer : {false, true}) {
        SCOPED_TRACE(defer ? "deferred" : "copied at once");
        TempDir dir;
        std::string error;
        std::atomic<RecordQueue*> self{nullptr};
        std::atomic<bool> pushed{false};
        auto hold = [&] {
            while (!pushed && !self.load()->CallerWaiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        auto queue = RecordQueue::Open(dir.File("q.apng"), {}, error, c.buffers, hold, c.limits);
        ASSERT_TRUE(queue) << error;
        self = queue.get();
        bool waited = false;
        bool toFile = false;
        queue->DeferCopies(defer);
        std::vector<cv::Mat> frames;
        cv::Mat canvas;
        for (int i = 0; i < 8; ++i) {
            frames.push_back(Scene(180, 320, i));
            if (defer) {
                std::thread([&] { queue->CompleteCopies(); }).join();
                frames.back().copyTo(canvas);
            }
            const RecordQueue::PushResult r = queue->Push(defer ? canvas : frames.back(), 2);
            ASSERT_TRUE(r.ok) << c.name;
            waited = waited || r.waited;
            toFile = toFile || queue->Spooled() > 0;
        }
        pushed = true;
        EXPECT_EQ(waited, c.waits) << c.name;
        EXPECT_EQ(toFile, c.file) << c.name;
        EXPECT_EQ(queue->Frames(), 8);
        EXPECT_EQ(queue->Ticks(), 14);
        ASSERT_EQ(queue->Finish(5), "") << c.name;
        const Animation anim = Decode(dir.File("q.apng"));
        ASSERT_EQ(anim.frames.size(), frames.size()) << c.name;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(cv::norm(anim.frames[i], AsBgra(frames[i]), cv::NORM_INF), 0) << c.name << " " << i;
        }
    }
}

// Finishing in the background returns at once; the file appears only when complete, and a
// cancel, even half-way, leaves nothing.
TEST(RecordQueue, FinishesInTheBackgroundOrCancels) {
    for (const bool cancel : {false, true}) {
        TempDir dir;
        std::string error;
        std::atomic<bool> release{false};
        auto hold = [&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        auto queue = RecordQueue::Open(dir.File("q.gif"), {}, error, 1, hold);
        ASSERT_TRUE(queue) << error;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(queue->Push(Scene(60, 80, i), 3).ok);
        queue->FinishInBackground(5);
        EXPECT_FALSE(queue->Done());
        EXPECT_LT(queue->Progress(), 1.0);
        EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{});
        if (cancel) {
            std::thread canceller([&] { queue->Cancel(); });
            while (queue->Error().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            release = true;
            canceller.join();
            EXPECT_NE(queue->Error().find("cancelled"), std::string::npos) << queue->Error();
            EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{});
        } else {
            release = true;
            while (!queue->Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(queue->Error(), "");
            EXPECT_EQ(queue->Progress(), 1.0);
            EXPECT_EQ(Decode(dir.File("q.gif")).frames.size(), 4U);
        }
    }
}

TEST(RecordQueue, AFailureOnTheWorkerStopsPushesAndLeavesNoFile) {
    TempDir dir;
    std::string error;
    auto queue = RecordQueue::Open(dir.File("q.gif"), {}, error);
    ASSERT_TRUE(queue) << error;
    ASSERT_TRUE(queue->Push(Scene(20, 30, 0), 0).ok);
    ASSERT_TRUE(queue->Push(Scene(22, 30, 0), 1).ok);  // found out on the worker
    const std::string why = queue->Finish(1);
    EXPECT_NE(why.find("changed size"), std::string::npos) << why;
    EXPECT_EQ(queue->Error(), why);
    EXPECT_FALSE(queue->Push(Scene(20, 30, 0), 1).ok);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace fantaro::test
