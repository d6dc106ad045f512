// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's one-shot filters on a camera-sized picture.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "canvas/FantaroView.h"
#include "panel/PanelControls.h"

namespace fantaro {
namespace {

// The full-HD size, 1920 x 1080, at three bytes a pixel: about 6.2 MB each time a picture is
// filtered.
constexpr int kCols = 1920;
constexpr int kRows = 1080;

void FillPicture(cv::Mat& image) {
    // A fixed seed fills every run with the same noise, so the timings stay comparable. Each byte
    // is uniform in 0..255, because the upper bound 256 is exclusive.
    cv::RNG gen(11);
    gen.fill(image, cv::RNG::UNIFORM, 0, 256);
}

// Every press filters what the previous one left, as repeated clicks would.
void BM_Filter(benchmark::State& state, Filter filter) {
    CFantaroView canvas;
    cv::Mat picture(kRows, kCols, CV_8UC3);
    FillPicture(picture);
    // The picture is loaded once, outside the timed loop, so only the filter is measured.
    canvas.Apply(CanvasEvent::MakePicture(CanvasEvent::Kind::Load, picture));
    for (auto _ : state) {
        canvas.ApplyFilter(filter);
        // These two calls keep the compiler from treating the filter's writes as dead and dropping
        // them.
        benchmark::DoNotOptimize(canvas.Picture().data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_Filter, Blur, Filter::Blur)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, ContrastUp, Filter::ContrastUp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, ContrastDown, Filter::ContrastDown)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, Negative, Filter::Negative)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, Unsharp, Filter::Unsharp)->Unit(benchmark::kMillisecond);

// The table lookup alone, and the table built fresh as each contrast press does.
void BM_ApplyLookup(benchmark::State& state) {
    cv::Mat image(kRows, kCols, CV_8UC3);
    FillPicture(image);
    // The table is built before the loop, so building it is never timed here.
    const GammaTable table = MakeGammaTable(kContrastUpGamma);
    for (auto _ : state) {
        // The same image is passed on every iteration, so each lookup starts from what the one
        // before left.
        ApplyLookup(image, table);
        benchmark::DoNotOptimize(image.data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyLookup)->Unit(benchmark::kMicrosecond);

void BM_ApplyGamma(benchmark::State& state) {
    CFantaroView canvas;
    cv::Mat picture(kRows, kCols, CV_8UC3);
    FillPicture(picture);
    canvas.Apply(CanvasEvent::MakePicture(CanvasEvent::Kind::Load, picture));
    for (auto _ : state) {
        // This goes through the canvas call that contrast presses use, as opposed to the bare
        // lookup above.
        canvas.ApplyGamma(kContrastUpGamma);
        benchmark::DoNotOptimize(canvas.Picture().data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyGamma)->Unit(benchmark::kMicrosecond);

void BM_MakeGammaTable(benchmark::State& state) {
    // No picture is involved: this times only building the table.
    for (auto _ : state) benchmark::DoNotOptimize(MakeGammaTable(kContrastDownGamma));
}
BENCHMARK(BM_MakeGammaTable)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fantaro
