#include "panel/SliderView.h"

#include "canvas/FantaroView.h"

namespace fantaro {

const std::array<SliderSpec, 4> kSliderSpecs = {{
    {IDC_SPEED_SLIDER, "速度", 20, 600, 300, &CFantaroView::m_nInterval},
    {IDC_SHAKE_SLIDER, "上下左右", 2, 10, 6, &CFantaroView::m_nShake},
    {IDC_SWIRL_SLIDER, "回転", -2, 2, 0, &CFantaroView::m_nSwirl},
    {IDC_NOISE_SLIDER, "ノイズ", 0, 1000, 0, &CFantaroView::m_nNoise},
}};

void CSliderView::DoDataExchange(CSliderCtrl* speed, CSliderCtrl* shake, CSliderCtrl* swirl,
                                 CSliderCtrl* noise) {
    m_sliderSpeed = speed;
    m_sliderShake = shake;
    m_sliderSwirl = swirl;
    m_sliderNoise = noise;
}

void CSliderView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    CFantaroView* canvas = m_canvasLookup ? m_canvasLookup() : nullptr;
    const auto sliders = Sliders();
    for (size_t i = 0; i < kSliderSpecs.size(); ++i) {
        const SliderSpec& def = kSliderSpecs[i];
        if (sliders[i] != nullptr) {
            sliders[i]->SetRange(def.min, def.max);
            sliders[i]->SetPos(def.start);
        }
        if (canvas != nullptr) canvas->*def.param = def.start;
    }
}

void CSliderView::OnHScroll(CSliderCtrl* pScrollBar) {
    CFantaroView* canvas = m_canvasLookup ? m_canvasLookup() : nullptr;
    if (canvas == nullptr || pScrollBar == nullptr) return;
    const auto sliders = Sliders();
    for (size_t i = 0; i < kSliderSpecs.size(); ++i) {
        if (pScrollBar == sliders[i]) {
            canvas->*kSliderSpecs[i].param = pScrollBar->GetPos();
            return;
        }
    }
}

void CSliderView::Apply(Filter filter) {
    CFantaroView* canvas = m_canvasLookup ? m_canvasLookup() : nullptr;
    if (canvas != nullptr) ApplyFilter(*canvas, filter);
}

}  // namespace fantaro
