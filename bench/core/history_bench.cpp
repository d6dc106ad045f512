// SPDX-License-Identifier: GPL-3.0-or-later
// The history on a 12-megapixel photograph at the start values: packing a checkpoint, the
// exact rebuild at the worst place between two checkpoints (dense and thinned spacing), the
// preview for scrubbing, and how much drift the default budget keeps (figures in
// docs/performance.md).
#include <benchmark/benchmark.h>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "canvas/CanvasStep.h"
#include "canvas/History.h"
#include "canvas/HistoryItems.h"
#include "platform/Random.h"

namespace fantaro {
namespace {

// The sample stretched to 4000 x 3000 with a camera's grain, so that it packs like a photograph
// rather than like a smooth enlargement.
const cv::Mat& Photo() {
    static const cv::Mat photo = [] {
        cv::Mat sample = cv::imread(FANTARO_SAMPLE_PATH, cv::IMREAD_COLOR);
        cv::Mat big;
        cv::resize(sample, big, cv::Size(4000, 3000), 0, 0, cv::INTER_CUBIC);
        cv::Mat grain(big.size(), CV_16SC3);
        cv::RNG(5).fill(grain, cv::RNG::NORMAL, 0, 4);
        cv::Mat wide;
        big.convertTo(wide, CV_16SC3);
        wide += grain;
        wide.convertTo(big, CV_8UC3);
        return big;
    }();
    return photo;
}

// A history fed as the canvas feeds it: the load, then passes at the start values.
struct Drift {
    explicit Drift(const HistoryConfig& config) : history(config), picture(Photo().clone()) {
        Tell(CanvasEvent::MakePicture(CanvasEvent::Kind::Load, picture));
    }
    void Tell(const CanvasEvent& event) {
        history.Record(event, History::Canvas{picture, random.State(), params, 0, pen});
    }
    void Passes(int n) {
        for (int i = 0; i < n; ++i) {
            const CanvasEvent pass = CanvasEvent::MakePass(params);
            RunCanvasEvent(pass, picture, random, pen);
            Tell(pass);
        }
    }
    History history;
    cv::Mat picture;
    CRandom random{1u};
    CanvasParams params;
    cv::Scalar pen{0, 0, 0, 0};
};

HistoryConfig Unthreaded() {
    HistoryConfig config = DefaultHistoryConfig();
    config.budgetBytes = std::size_t{1} << 30;
    config.worker = false;
    return config;
}

void BM_PackCheckpoint(benchmark::State& state) {
    Drift drift(Unthreaded());
    drift.Passes(static_cast<int>(state.range(0)));  // drifted pictures pack worse
    std::size_t packed = 0;
    for (auto _ : state) packed = PackPicture(drift.picture).size();
    const double raw = static_cast<double>(drift.picture.total() * drift.picture.elemSize());
    state.counters["packed_MB"] = static_cast<double>(packed) / 1e6;
    state.counters["ratio"] = static_cast<double>(packed) / raw;
}
BENCHMARK(BM_PackCheckpoint)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the caller's thread pays for a checkpoint: the copy of the picture the worker packs.
void BM_CheckpointCopy(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Photo().clone().data);
}
BENCHMARK(BM_CheckpointCopy)->Unit(benchmark::kMillisecond);

// The same copy into a buffer that was used before, as a reused one would be.
void BM_CheckpointCopyReused(benchmark::State& state) {
    cv::Mat into = Photo().clone();
    for (auto _ : state) {
        Photo().copyTo(into);
        benchmark::DoNotOptimize(into.data);
    }
}
BENCHMARK(BM_CheckpointCopyReused)->Unit(benchmark::kMillisecond);

void BM_UnpackCheckpoint(benchmark::State& state) {
    const std::vector<unsigned char> packed = PackPicture(Photo());
    cv::Mat out;
    for (auto _ : state) {
        if (!UnpackPicture(packed.data(), packed.size(), Photo().rows, Photo().cols, 3, out)) {
            state.SkipWithError("does not unpack");
        }
    }
}
BENCHMARK(BM_UnpackCheckpoint)->Unit(benchmark::kMillisecond)->Iterations(5);

// The moment furthest from the checkpoint before it: range(0) passes to replay. The default
// spacing puts a checkpoint every 13 passes at 12 MP in the last two minutes, and thins older
// ones to at most 75.
void BM_RebuildWorst(benchmark::State& state) {
    HistoryConfig config = Unthreaded();
    config.denseCost = 1e18;  // one checkpoint, at the load
    Drift drift(config);
    drift.Passes(static_cast<int>(state.range(0)));
    HistoryMoment moment;
    for (auto _ : state) {
        if (!drift.history.Rebuild(drift.history.LastChange(), moment)) state.SkipWithError("not kept");
    }
}
BENCHMARK(BM_RebuildWorst)->Arg(12)->Arg(74)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Preview(benchmark::State& state) {
    Drift drift(Unthreaded());
    drift.Passes(20);
    for (auto _ : state) benchmark::DoNotOptimize(drift.history.Preview(drift.history.LastChange() - 3).data);
}
BENCHMARK(BM_Preview)->Unit(benchmark::kMicrosecond);

// range(0) passes at the default budget with the packing worker, as the window runs it: how
// much drift stays (at the start interval, 300 ms; at the fastest, 20 ms, a pass keeps the same
// bytes, so the same passes stand for a fifteenth of the time).
void BM_KeptDrift(benchmark::State& state) {
    for (auto _ : state) {
        HistoryConfig config = DefaultHistoryConfig();
        config.budgetBytes = std::min<std::size_t>(HistoryBudget(), std::size_t{1} << 30);
        Drift drift(config);
        drift.Passes(static_cast<int>(state.range(0)));
        drift.history.Flush();
        const long long last = drift.history.LastChange();
        const long long first = drift.history.FirstChange();
        state.counters["kept_passes"] = static_cast<double>(last - first);
        state.counters["kept_s_at_300ms"] = static_cast<double>(drift.history.DriftMs(last) - drift.history.DriftMs(first)) / 1000;
        state.counters["checkpoints"] = static_cast<double>(drift.history.CheckpointCount());
        state.counters["MB"] = static_cast<double>(drift.history.Bytes()) / 1e6;
    }
}
BENCHMARK(BM_KeptDrift)->Arg(2000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace fantaro
