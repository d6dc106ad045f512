// SPDX-License-Identifier: GPL-3.0-or-later
// The animation pass and each of its steps on camera-sized and large pictures, next to the
// plain one-draw-at-a-time pass that the tests use as their oracle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>

#include "pixels/AnimationPass.h"
#include "pixels/PassPath.h"
#include "platform/Random.h"
#include "support/ReferencePass.h"

namespace fantaro {
namespace {

cv::Mat Picture(int cols, int rows) {
    cv::Mat image(rows, cols, CV_8UC3);
    cv::RNG gen(7);
    gen.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

void SetLabel(benchmark::State& state) {
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}

// Args: cols, rows, shake, swirl, noise[, path]. The picture keeps drifting from pass to pass, as
// on screen. The path (PassPath, as a number) is forced for the run and put back after it.
template <void (*Pass)(cv::Mat&, const PassParams&, CRandom&)>
void BM_Pass(benchmark::State& state) {
    const PassPath before = ActivePassPath();
    const PassPath path = kPassPaths[state.range(5)];
    if (!SetPassPath(path)) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    cv::Mat image = Picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const PassParams params{static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
                            static_cast<int>(state.range(4))};
    CRandom rng(1u);
    for (auto _ : state) {
        Pass(image, params, rng);
        benchmark::DoNotOptimize(image.data);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(image.total()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SetPassPath(before);
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + " " + PassPathName(path));
}

// Args: cols, rows, step parameter.
template <void (*Step)(cv::Mat&, int, CRandom&)>
void BM_Step(benchmark::State& state) {
    cv::Mat image = Picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int value = static_cast<int>(state.range(2));
    CRandom rng(1u);
    for (auto _ : state) {
        Step(image, value, rng);
        benchmark::DoNotOptimize(image.data);
        benchmark::ClobberMemory();
    }
    SetLabel(state);
}

// The machine is shared: with --benchmark_repetitions, the fastest repetition is the one least
// disturbed by other work, and the steadiest figure to take ratios of.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

void PassSizes(benchmark::internal::Benchmark* b) {
    for (PassPath path : kPassPaths) {
        for (auto size : {std::pair{1920, 1080}, std::pair{6000, 4000}}) {
            b->Args({size.first, size.second, 6, 0, 0, static_cast<int>(path)});     // start values
            b->Args({size.first, size.second, 2, 1, 1000, static_cast<int>(path)});  // busiest shake, swirl on, full noise
        }
    }
    b->ArgNames({"cols", "rows", "shake", "swirl", "noise", "path"})->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", Fastest);
}

void ReferenceSizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080, 6, 0, 0, 0})->Args({1920, 1080, 2, 1, 1000, 0});
    b->ArgNames({"cols", "rows", "shake", "swirl", "noise", "path"})->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", Fastest);
}

void StepSizes(benchmark::internal::Benchmark* b, std::initializer_list<int> values) {
    for (auto size : {std::pair{1920, 1080}, std::pair{4000, 3000}}) {
        for (int v : values) b->Args({size.first, size.second, v});
    }
    b->ArgNames({"cols", "rows", "value"})->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", Fastest);
}

BENCHMARK_TEMPLATE(BM_Pass, RunPass)->Name("Pass")->Apply(PassSizes);
BENCHMARK_TEMPLATE(BM_Pass, test::ReferenceRunPass)->Name("ReferencePass")->Apply(ReferenceSizes);
BENCHMARK_TEMPLATE(BM_Step, ShakeStep)->Name("Shake")->Apply([](auto* b) { StepSizes(b, {6, 2}); });
BENCHMARK_TEMPLATE(BM_Step, SwirlStep)->Name("Swirl")->Apply([](auto* b) { StepSizes(b, {1, -1, 2, -2}); });
BENCHMARK_TEMPLATE(BM_Step, NoiseStep)->Name("Noise")->Apply([](auto* b) { StepSizes(b, {1000}); });

// The plain steps, for the before-and-after of each.
void ReferenceStepSizes(benchmark::internal::Benchmark* b, std::initializer_list<int> values) {
    for (int v : values) b->Args({1920, 1080, v});
    b->ArgNames({"cols", "rows", "value"})->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", Fastest);
}
BENCHMARK_TEMPLATE(BM_Step, test::ReferenceShakeStep)->Name("ReferenceShake")->Apply([](auto* b) {
    ReferenceStepSizes(b, {6, 2});
});
BENCHMARK_TEMPLATE(BM_Step, test::ReferenceSwirlStep)->Name("ReferenceSwirl")->Apply([](auto* b) {
    ReferenceStepSizes(b, {1, 2});
});
BENCHMARK_TEMPLATE(BM_Step, test::ReferenceNoiseStep)->Name("ReferenceNoise")->Apply([](auto* b) {
    ReferenceStepSizes(b, {1000});
});

}  // namespace
}  // namespace fantaro
