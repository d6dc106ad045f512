// SPDX-License-Identifier: GPL-3.0-or-later
// What one paint of the canvas costs: the stretch from picture to client-sized buffer, the
// whole widget paint, and a timer tick with the paint that follows it.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <string>

#include <opencv2/core.hpp>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "platform/qt/MatBridge.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {
namespace {

constexpr int kClientW = 1920;
constexpr int kClientH = 1080;

cv::Mat Picture(int cols, int rows, int channels) {
    cv::Mat image(rows, cols, CV_8UC(channels));
    cv::RNG gen(7);
    gen.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

std::string SizeLabel(int cols, int rows, int channels) {
    return std::to_string(cols) + "x" + std::to_string(rows) + "x" + std::to_string(channels) +
           " -> " + std::to_string(kClientW) + "x" + std::to_string(kClientH);
}

// Args: picture cols, rows, channels. The target is always a full-HD client area.
void BM_StretchToImage(benchmark::State& state) {
    const int cols = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    const int ch = static_cast<int>(state.range(2));
    const cv::Mat image = Picture(cols, rows, ch);
    QImage target(kClientW, kClientH, QImage::Format_RGB32);
    for (auto _ : state) {
        StretchToImage(image, target);
        benchmark::DoNotOptimize(target.constBits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kClientW * kClientH * 4);
    state.SetLabel(SizeLabel(cols, rows, ch));
}
BENCHMARK(BM_StretchToImage)
    ->ArgNames({"cols", "rows", "ch"})
    ->ArgsProduct({{6000}, {4000}, {1, 3, 4}})
    ->ArgsProduct({{640}, {480}, {1, 3, 4}})
    ->ArgsProduct({{1920}, {1080}, {1, 3, 4}})
    ->Unit(benchmark::kMillisecond);

// The canvas as the program has it: a view of a document, hosted by a client-sized widget.
struct Canvas {
    explicit Canvas(const cv::Mat& image) {
        doc.AddView(&view);
        view.Apply(CanvasEvent::MakePicture(CanvasEvent::Kind::Load, image));
        host.resize(kClientW, kClientH);
    }

    // A paint of the whole widget, through its paintEvent, into a window-sized surface.
    void Paint() {
        host.render(&surface);
        benchmark::DoNotOptimize(surface.constBits());
        benchmark::ClobberMemory();
    }

    CFantaroDoc doc;
    CFantaroView view;
    CViewHost host{&view};
    QImage surface{kClientW, kClientH, QImage::Format_RGB32};
};

// Args: picture cols, rows, channels.
void BM_WidgetPaint(benchmark::State& state) {
    const int cols = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    const int ch = static_cast<int>(state.range(2));
    Canvas canvas(Picture(cols, rows, ch));
    canvas.Paint();  // sizes the host's frame buffer, as the first paint on screen does
    for (auto _ : state) canvas.Paint();
    state.SetLabel(SizeLabel(cols, rows, ch));
}
BENCHMARK(BM_WidgetPaint)
    ->ArgNames({"cols", "rows", "ch"})
    ->Args({6000, 4000, 3})
    ->Args({4000, 3000, 3})
    ->Args({640, 480, 3})
    ->Unit(benchmark::kMillisecond);

// The tick that runs the pass (start values: shake 6, swirl 0, noise 0, a pass every 300 ms),
// then the paint it asks for. The picture keeps drifting from pass to pass, as on screen.
void BM_PassTickAndPaint(benchmark::State& state) {
    Canvas canvas(Picture(4000, 3000, 3));
    canvas.Paint();
    for (auto _ : state) {
        canvas.view.SetElapsed(canvas.view.Params().interval - kTickMs);
        canvas.view.OnTimer(ANIMATION_TIMER_ID);
        canvas.Paint();
    }
    state.SetLabel("4000x3000x3, shake 6, interval 300");
}
BENCHMARK(BM_PassTickAndPaint)->Unit(benchmark::kMillisecond);

// One whole pass period: 15 ticks, each with its paint, one of them running the pass.
// per_tick is the CPU time of one tick and its paint on average (seconds, SI prefix).
void BM_PassPeriodTicksAndPaints(benchmark::State& state) {
    Canvas canvas(Picture(4000, 3000, 3));
    canvas.Paint();
    const int ticksPerPass = canvas.view.Params().interval / kTickMs;
    for (auto _ : state) {
        for (int i = 0; i < ticksPerPass; ++i) {
            canvas.view.OnTimer(ANIMATION_TIMER_ID);
            canvas.Paint();
        }
    }
    state.counters["per_tick"] = benchmark::Counter(
        ticksPerPass, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel("4000x3000x3, shake 6, interval 300, 15 ticks");
}
BENCHMARK(BM_PassPeriodTicksAndPaints)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fantaro
