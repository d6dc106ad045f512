// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "RenderProcess.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "panel/PanelControls.h"
#include "platform/Random.h"
#include "support/FakeWnd.h"
#include "support/Fixtures.h"

namespace fantaro::test {
namespace {

// Every step here has a matching call in DriveCanvas. The two lists must change together.
const std::vector<std::string> kSteps = {
    "--interval", "600", "--ticks", "10",    // 200 ms counted, no pass
    "--interval", "100", "--passes", "1",    // the count already exceeds it: one tick
    "--shake", "3", "--swirl", "-1", "--noise", "40", "--interval", "40", "--passes", "3",
    "--canvas", "200x100", "--stroke", "10,10:150,80:199,99",
    "--filter", "unsharp",
    "--stroke", "5,5",                       // a click: a colour drawn, nothing painted
    "--swirl", "2", "--shake", "10", "--ticks", "5",
    "--filter", "contrast-up", "--filter", "blur",
};

// The same steps, driven straight through the canvas as the window would.
cv::Mat DriveCanvas(const std::string& input) {
    // The random state is fixed before any view exists, so the noise and the stroke colour repeat
    // from run to run. The pixel-exact comparison depends on this.
    ProcessRandom().SetState(1u);
    FakeWnd wnd;
    CFantaroDoc doc;
    CFantaroView view;
    view.AttachWnd(&wnd);
    doc.AddView(&view);
    // These are the start values the usage text lists for each parameter.
    view.SetParam(&CanvasParams::interval, 300);
    view.SetParam(&CanvasParams::shake, 6);
    view.SetParam(&CanvasParams::swirl, 0);
    view.SetParam(&CanvasParams::noise, 0);
    doc.OnOpenDocument(input);
    // Until --canvas is given, the client area is the picture's own size.
    wnd.client = CRect{0, 0, view.Picture().cols, view.Picture().rows};
    const auto ticks = [&view](int n) {
        for (int i = 0; i < n; ++i) view.OnTimer(ANIMATION_TIMER_ID);
    };

    view.SetParam(&CanvasParams::interval, 600);
    // Ten ticks of 20 ms are 200 ms, less than the 600 ms interval, so no pass runs.
    ticks(10);
    view.SetParam(&CanvasParams::interval, 100);
    // The 200 ms already counted exceeds the new 100 ms interval, so one tick gives the single
    // pass.
    ticks(1);
    view.SetParam(&CanvasParams::shake, 3);
    view.SetParam(&CanvasParams::swirl, -1);
    view.SetParam(&CanvasParams::noise, 40);
    view.SetParam(&CanvasParams::interval, 40);
    // At 40 ms a pass costs 2 ticks, so --passes 3 is 6 ticks.
    ticks(6);
    // This matches --canvas 200x100. Stroke points are client points at this size.
    wnd.client = CRect{0, 0, 200, 100};
    view.OnLButtonDown({10, 10});
    view.OnMouseMove({150, 80});
    view.OnMouseMove({199, 99});
    // The button is released at the stroke's last point.
    view.OnLButtonUp({199, 99});
    view.ApplyFilter(Filter::Unsharp);
    // --stroke 5,5 is a press and release at one point, a click.
    view.OnLButtonDown({5, 5});
    view.OnLButtonUp({5, 5});
    view.SetParam(&CanvasParams::swirl, 2);
    view.SetParam(&CanvasParams::shake, 10);
    ticks(5);
    view.ApplyFilter(Filter::ContrastUp);
    view.ApplyFilter(Filter::Blur);
    return view.Picture().clone();
}

TEST(RenderMatchesCanvas, SameStepsSamePicture) {
    // The process random state is restored when the test ends, since DriveCanvas overwrites it.
    const ScopedProcessRandom saved(ProcessRandom().State());
    for (const int channels : {1, 3, 4}) {
        SCOPED_TRACE(channels);
        TempDir dir;
        const cv::Mat picture = PatternImage(30, 40, channels);
        const std::string in = dir.File("in.png");
        const std::string out = dir.File("out.png");
        ASSERT_TRUE(cv::imwrite(in, picture));

        std::vector<std::string> args{in, out};
        args.insert(args.end(), kSteps.begin(), kSteps.end());
        const RenderRun run = RunRender(args, dir.Path());
        ASSERT_EQ(run.status, 0) << run.err;

        const cv::Mat expected = DriveCanvas(in);
        const cv::Mat rendered = cv::imread(out, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(rendered.type(), expected.type());
        ASSERT_EQ(rendered.size(), expected.size());
        // A NORM_INF of 0 means every sample of every channel matches.
        EXPECT_EQ(cv::norm(rendered, expected, cv::NORM_INF), 0);
        EXPECT_GT(cv::norm(expected, picture, cv::NORM_INF), 0) << "the steps changed nothing";
    }
}

}  // namespace
}  // namespace fantaro::test
