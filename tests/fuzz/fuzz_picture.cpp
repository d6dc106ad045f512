// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a picture file, then what a user does to it: a pass, a stroke, a filter.
#include <cstddef>
#include <cstdint>

#include "canvas/FantaroView.h"
#include "pixels/ImageLoad.h"
#include "pixels/PixelBudget.h"
#include "cli/HeadlessWnd.h"
#include "panel/PanelControls.h"

namespace {

// Controls from the last bytes, so that the picture's own bytes stay at the front.
int Byte(const uint8_t* data, size_t size, size_t fromEnd) {
    return size > fromEnd ? data[size - 1 - fromEnd] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fantaro;
    // Large honest pictures are slow, not interesting: keep each run short.
    OverridePixelBudget(1 << 20);
    LoadResult loaded = DecodeCanvasPicture(data, size);
    if (loaded.image.empty()) return 0;

    HeadlessWnd wnd;
    CFantaroView view;
    view.AttachWnd(&wnd);
    view.Apply(CanvasEvent::MakePicture(CanvasEvent::Kind::Load, loaded.image));
    wnd.SetClientSize(1 + Byte(data, size, 0) * 4, 1 + Byte(data, size, 1) * 4);
    view.SetParam(&CanvasParams::interval, 20);  // a pass on every tick
    view.SetParam(&CanvasParams::shake, 2 + Byte(data, size, 2) % 9);
    view.SetParam(&CanvasParams::swirl, Byte(data, size, 3) % 5 - 2);
    view.SetParam(&CanvasParams::noise, Byte(data, size, 4));
    view.OnTimer(ANIMATION_TIMER_ID);

    view.OnLButtonDown(CPoint{Byte(data, size, 5) * 4, Byte(data, size, 6) * 4});
    view.OnMouseMove(CPoint{Byte(data, size, 7) * 4, Byte(data, size, 8) * 4});
    view.OnLButtonUp(CPoint{Byte(data, size, 9), Byte(data, size, 10)});

    view.ApplyFilter(static_cast<Filter>(Byte(data, size, 11) % 5));
    view.AttachWnd(nullptr);
    return 0;
}
