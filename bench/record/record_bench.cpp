// SPDX-License-Identifier: GPL-3.0-or-later
// Recording: encoder throughput per format, and the cost a recorded tick adds on the caller's
// thread (the copy into the queue).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <opencv2/imgproc.hpp>

#include "record/RecordQueue.h"
#include "record/Recorder.h"

namespace {

using fantaro::RecordOptions;
using fantaro::RecordQueue;
using fantaro::Recorder;

// A drifting picture: smooth colour, a moving disc and some speckle, like a few passes in.
cv::Mat Scene(int cols, int rows, int k) {
    cv::Mat image(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y) {
        auto* p = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < cols; ++x) {
            p[x] = cv::Vec3b(static_cast<uchar>((x + 3 * k) * 255 / cols), static_cast<uchar>(y * 255 / rows),
                             static_cast<uchar>((x ^ y) & 0x3f));
        }
    }
    cv::circle(image, {(cols / 4 + 9 * k) % cols, rows / 2}, rows / 5, cv::Scalar(20, 200, 240), cv::FILLED);
    cv::RNG rng(static_cast<uint64_t>(k) + 1);
    for (int i = 0; i < cols * rows / 200; ++i) {
        image.at<cv::Vec3b>(rng.uniform(0, rows), rng.uniform(0, cols)) =
            cv::Vec3b(static_cast<uchar>(rng.uniform(0, 256)), static_cast<uchar>(rng.uniform(0, 256)), 0);
    }
    return image;
}

std::string TempName(const char* ext) {
    return "/tmp/fantaro-record-bench-" + std::to_string(getpid()) + ext;
}

// Frames per second through AddFrame (scale, convert, encode, write), steady state.
void EncodeFrames(benchmark::State& state, const char* ext, bool fullSize) {
    const int cols = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    cv::Mat frames[4];
    for (int k = 0; k < 4; ++k) frames[k] = Scene(cols, rows, k);
    RecordOptions options;
    options.fullSize = fullSize;
    const std::string path = TempName(ext);
    std::string error;
    std::unique_ptr<Recorder> rec = Recorder::Open(path, options, error);
    if (!rec) {
        state.SkipWithError(error.c_str());
        return;
    }
    int k = 0;
    for (auto _ : state) {
        if (std::string why = rec->AddFrame(frames[k++ & 3], 3); !why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    // Past the loop the clock has stopped: finishing is not timed.
    (void)rec->Finish(3);
    state.counters["pixels"] = benchmark::Counter(static_cast<double>(rec->FrameSize().area()));
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        state.counters["bytes_per_frame"] = static_cast<double>(std::ftell(f)) / static_cast<double>(rec->Frames());
        std::fclose(f);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations());
}

void BM_Gif(benchmark::State& s) { EncodeFrames(s, ".gif", s.range(2) != 0); }
void BM_WebP(benchmark::State& s) { EncodeFrames(s, ".webp", s.range(2) != 0); }
void BM_Apng(benchmark::State& s) { EncodeFrames(s, ".apng", s.range(2) != 0); }
void BM_Mp4(benchmark::State& s) { EncodeFrames(s, ".mp4", s.range(2) != 0); }

// 1920×1080 at full size, the same picture capped (1080×608), and a 1080p-capped 4K picture.
#define RECORD_SIZES                                                                        \
    Args({1920, 1080, 1})->Args({1920, 1080, 0})->Args({3840, 2160, 0})->Unit(benchmark::kMillisecond) \
        ->MinTime(2.0)->MeasureProcessCPUTime()
BENCHMARK(BM_Gif)->RECORD_SIZES;
BENCHMARK(BM_WebP)->RECORD_SIZES;
BENCHMARK(BM_Apng)->RECORD_SIZES;
BENCHMARK(BM_Mp4)->RECORD_SIZES;

// What Push costs the caller when a buffer is free: the copy of a 1920×1080 frame. The worker
// encodes meanwhile, as it would behind the window.
void BM_QueuePush(benchmark::State& state) {
    constexpr int kBatch = 8;
    const cv::Mat frame = Scene(1920, 1080, 0);
    const std::string path = TempName(".mp4");
    std::unique_ptr<RecordQueue> queue;
    std::string error;
    int pushed = kBatch;
    int waited = 0;
    for (auto _ : state) {
        if (pushed == kBatch) {
            state.PauseTiming();
            if (queue) (void)queue->Finish(1);
            queue = RecordQueue::Open(path, {}, error, kBatch);
            pushed = 0;
            state.ResumeTiming();
        }
        waited += queue->Push(frame, 1).waited ? 1 : 0;
        ++pushed;
    }
    if (queue) (void)queue->Finish(1);
    std::remove(path.c_str());
    state.counters["waited"] = waited;
}
BENCHMARK(BM_QueuePush)->Unit(benchmark::kMillisecond)->Iterations(64);

// The bare copy, for comparison.
void BM_CopyFrame(benchmark::State& state) {
    const cv::Mat frame = Scene(1920, 1080, 0);
    cv::Mat buffer;
    frame.copyTo(buffer);
    for (auto _ : state) {
        frame.copyTo(buffer);
        benchmark::DoNotOptimize(buffer.data);
    }
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
