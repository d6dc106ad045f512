// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <functional>

#include "panel/PanelControls.h"
#include "platform/Controls.h"
#include "platform/View.h"

namespace fantaro {

class CFantaroView;

// The control panel's logic: sliders that write the canvas parameters, buttons that run the
// filters. It keeps no pointer to the canvas and looks it up on every message, through the
// function that its owner hands it.
class CSliderView : public CView {
public:
    using CanvasLookup = std::function<CFantaroView*()>;
    using Sliders = std::array<CSliderCtrl*, kSliderCount>;
    explicit CSliderView(CanvasLookup lookup) : m_canvasLookup(std::move(lookup)) {}

    // The data exchange: binds the slider controls, in the order of kSliders.
    void DoDataExchange(const Sliders& sliders) { m_sliders = sliders; }

    // Ranges, start positions, and the start values written into the canvas.
    void OnInitialUpdate() override;
    // A scroll notification from pScrollBar; any other sender changes nothing.
    void OnHScroll(CSliderCtrl* pScrollBar);
    // A filter button was clicked.
    void OnFilterClicked(Filter filter);

private:
    [[nodiscard]] CFantaroView* Canvas() const { return m_canvasLookup ? m_canvasLookup() : nullptr; }

    CanvasLookup m_canvasLookup;
    Sliders m_sliders{};
};

}  // namespace fantaro
