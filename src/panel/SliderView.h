#pragma once
#include <array>
#include <functional>

#include "pixels/Filters.h"
#include "platform/Controls.h"
#include "platform/View.h"

namespace fantaro {

class CFantaroView;

inline constexpr int IDC_SPEED_SLIDER = 1000;
inline constexpr int IDC_SHAKE_SLIDER = 1001;
inline constexpr int IDC_SWIRL_SLIDER = 1002;
inline constexpr int IDC_NOISE_SLIDER = 1003;
inline constexpr int IDC_BLUR = 1004;
inline constexpr int IDC_CONTRAST_UP = 1005;
inline constexpr int IDC_CONTRAST_DOWN = 1006;
inline constexpr int IDC_NEGATIVE = 1007;
inline constexpr int IDC_UNSHARP = 1008;

// One slider of the panel and the canvas parameter that it writes.
struct SliderSpec {
    int id;
    const char* label;
    int min;
    int max;
    int start;
    int CFantaroView::*param;
};
extern const std::array<SliderSpec, 4> kSliderSpecs;  // speed, shake, swirl, noise

// The control panel's logic: sliders that write the canvas parameters, buttons that run the
// filters. It keeps no pointer to the canvas and looks it up on every message.
class CSliderView : public CView {
public:
    using CanvasLookup = std::function<CFantaroView*()>;
    explicit CSliderView(CanvasLookup lookup) : m_canvasLookup(std::move(lookup)) {}

    // The data exchange: binds the four slider controls, in the order of kSliderSpecs.
    void DoDataExchange(CSliderCtrl* speed, CSliderCtrl* shake, CSliderCtrl* swirl, CSliderCtrl* noise);

    // Ranges, start positions, and the start values written into the canvas.
    void OnInitialUpdate() override;
    // A scroll notification from pScrollBar; any other sender changes nothing.
    void OnHScroll(CSliderCtrl* pScrollBar);

    void OnBnClickedBlur() { Apply(Filter::Blur); }
    void OnBnClickedContrastUp() { Apply(Filter::ContrastUp); }
    void OnBnClickedContrastDown() { Apply(Filter::ContrastDown); }
    void OnBnClickedNegative() { Apply(Filter::Negative); }
    void OnBnClickedUnsharp() { Apply(Filter::Unsharp); }

    CSliderCtrl* m_sliderSpeed = nullptr;
    CSliderCtrl* m_sliderShake = nullptr;
    CSliderCtrl* m_sliderSwirl = nullptr;
    CSliderCtrl* m_sliderNoise = nullptr;

private:
    void Apply(Filter filter);
    [[nodiscard]] std::array<CSliderCtrl*, 4> Sliders() const {
        return {m_sliderSpeed, m_sliderShake, m_sliderSwirl, m_sliderNoise};
    }

    CanvasLookup m_canvasLookup;
};

}  // namespace fantaro
