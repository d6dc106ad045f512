// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel's logic over stand-in sliders: ranges, start values, which slider writes
// which canvas parameter, and which filter each button runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/FantaroView.h"
#include "panel/SliderView.h"
#include "pixels/Filters.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

// Records each SetRange and SetPos call as text in log, so a test can check both the calls and
// their order. GetPos answers whatever pos holds, so a test fakes a drag by setting pos and then
// sending the scroll.
class FakeSlider : public CSliderCtrl {
public:
    void SetRange(int nMin, int nMax) override {
        log.push_back("range " + std::to_string(nMin) + " " + std::to_string(nMax));
    }
    void SetPos(int nPos) override {
        pos = nPos;
        log.push_back("pos " + std::to_string(nPos));
    }
    [[nodiscard]] int GetPos() const override { return pos; }
    int pos = 0;
    std::vector<std::string> log;
};

struct Panel {
    // The sliders go in the order speed, shake, swirl, noise. The initial-update test pairs them
    // with kExpectedSliders in that same order, so reordering here would check one slider against
    // another's range.
    Panel() { panel.DoDataExchange({&speed, &shake, &swirl, &noise}); }
    [[nodiscard]] std::vector<int> Params() const {
        return {target->Params().interval, target->Params().shake, target->Params().swirl, target->Params().noise};
    }
    FakeSlider speed, shake, swirl, noise;
    CFantaroView canvasA, canvasB;
    CFantaroView* target = &canvasA;
    int lookups = 0;
    // The panel gets a callback, not a canvas. Each call bumps lookups and returns whatever target
    // points at then, so a test can switch canvases between messages and count the lookups. It is
    // declared last, so the sliders, canvases and target are built before it.
    CSliderView panel{[this] {
        ++lookups;
        return target;
    }};
};

TEST(SliderPanel, InitialUpdateSetsSlidersAndCanvas) {
    Panel p;
    // These values differ from the start values (300, 6, 0, 0, as the scroll cases show). The last
    // check therefore proves that the initial update overwrites the canvas.
    p.canvasA.SetParam(&CanvasParams::interval, 1);
    p.canvasA.SetParam(&CanvasParams::shake, 2);
    p.canvasA.SetParam(&CanvasParams::swirl, 3);
    p.canvasA.SetParam(&CanvasParams::noise, 4);
    p.panel.OnInitialUpdate();
    using Log = std::vector<std::string>;
    const FakeSlider* sliders[] = {&p.speed, &p.shake, &p.swirl, &p.noise};
    for (size_t i = 0; i < test::kExpectedSliders.size(); ++i) {
        const test::ExpectedSlider& e = test::kExpectedSliders[i];
        EXPECT_EQ(sliders[i]->log, (Log{"range " + std::to_string(e.min) + " " + std::to_string(e.max),
                                        "pos " + std::to_string(e.start)}))
            << e.name;
    }
    EXPECT_EQ(p.Params(), test::kStartParameters);
}

TEST(SliderPanel, ScrollWritesOnlyTheSendersParameter) {
    const struct {
        FakeSlider Panel::*slider;
        int pos;
        std::vector<int> params;  // interval, shake, swirl, noise afterwards
    } cases[] = {
        {&Panel::speed, 20, {20, 6, 0, 0}},
        {&Panel::shake, 10, {300, 10, 0, 0}},
        {&Panel::swirl, -2, {300, 6, -2, 0}},
        {&Panel::noise, 1000, {300, 6, 0, 1000}},
    };
    // A fresh panel per case keeps one case's write out of the next. Each row differs from the
    // start values in one place: swirl at -2 gives 300, 6, -2, 0.
    for (const auto& c : cases) {
        Panel p;
        p.panel.OnInitialUpdate();
        FakeSlider& sender = p.*c.slider;
        sender.pos = c.pos;
        p.panel.OnHScroll(&sender);
        EXPECT_EQ(p.Params(), c.params) << "position " << c.pos;
    }

    Panel p;
    p.panel.OnInitialUpdate();
    // Neither a slider the panel was never given nor a null sender may change anything, even
    // though this one reports 77.
    FakeSlider formScrollBar;
    formScrollBar.pos = 77;
    p.panel.OnHScroll(&formScrollBar);
    p.panel.OnHScroll(nullptr);
    EXPECT_EQ(p.Params(), test::kStartParameters);
}

TEST(SliderPanel, CanvasIsLookedUpOnEveryMessage) {
    Panel p;
    p.panel.OnInitialUpdate();
    p.target = &p.canvasB;
    p.shake.pos = 3;
    p.panel.OnHScroll(&p.shake);
    EXPECT_EQ(p.canvasB.Params().shake, 3);
    EXPECT_EQ(p.canvasA.Params().shake, 6);
    // There are two lookups, one for the initial update and one for the scroll, which is why the
    // write after the switch still lands on canvasB.
    EXPECT_EQ(p.lookups, 2);
}

TEST(SliderPanel, EachButtonRunsItsFilterOnTheCanvas) {
    const cv::Mat picture = (cv::Mat_<uchar>(3, 4) << 128, 0, 255, 64, 10, 200, 30, 128, 90, 90, 1, 254);
    // The blur and unsharp expectations come from running the library filters on a copy, so those
    // rows only check that the button picks the right filter.
    const auto filtered = [&](void (*filter)(cv::Mat&)) {
        cv::Mat m = picture.clone();
        filter(m);
        return m;
    };
    const struct {
        const char* name;
        Filter button;
        cv::Mat expected;
    } cases[] = {
        {"blur", Filter::Blur, filtered(BlurImage)},
        {"contrast up", Filter::ContrastUp,
         (cv::Mat_<uchar>(3, 4) << 118, 0, 255, 54, 6, 194, 23, 118, 80, 80, 0, 253)},
        {"contrast down", Filter::ContrastDown,
         (cv::Mat_<uchar>(3, 4) << 136, 0, 255, 72, 13, 204, 36, 136, 98, 98, 1, 254)},
        {"negative", Filter::Negative, 255 - picture},
        {"unsharp", Filter::Unsharp, filtered(UnsharpImage)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.target = &p.canvasB;
        test::SetPicture(p.canvasB, picture.clone());
        p.panel.OnFilterClicked(c.button);
        EXPECT_EQ(cv::countNonZero(p.canvasB.Picture() != c.expected), 0) << p.canvasB.Picture();
        EXPECT_TRUE(p.canvasA.Picture().empty());
        // This test has no initial update, so the click's own lookup is the only one.
        EXPECT_EQ(p.lookups, 1);
    }
}

}  // namespace
}  // namespace fantaro
