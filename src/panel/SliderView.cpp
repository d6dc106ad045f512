// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/SliderView.h"

#include "canvas/FantaroView.h"

namespace fantaro {

void CSliderView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    CFantaroView* canvas = Canvas();
    for (size_t i = 0; i < kSliders.size(); ++i) {
        const SliderDef& def = kSliders[i];
        // A slot is null before DoDataExchange binds the controls and again after the form's
        // destructor clears them, so only bound sliders get a range and start position.
        if (m_sliders[i] != nullptr) {
            m_sliders[i]->SetRange(def.min, def.max);
            m_sliders[i]->SetPos(StartValue(def));
        }
    }
    // The canvas is reset from default CanvasParams, not from the slider positions just set.
    if (canvas != nullptr) canvas->SetParams(CanvasParams{});
}

void CSliderView::OnHScroll(CSliderCtrl* pScrollBar) {
    CFantaroView* canvas = Canvas();
    if (canvas == nullptr || pScrollBar == nullptr) return;
    for (size_t i = 0; i < kSliders.size(); ++i) {
        // The sender is matched by pointer among the bound controls, and its position is written
        // to that row's parameter.
        if (pScrollBar == m_sliders[i]) {
            canvas->SetParam(kSliders[i].param, pScrollBar->GetPos());
            return;
        }
    }
}

void CSliderView::OnFilterClicked(Filter filter) {
    // With no canvas, the click does nothing.
    if (CFantaroView* canvas = Canvas()) {
        canvas->ApplyFilter(filter);
    }
}

}  // namespace fantaro
