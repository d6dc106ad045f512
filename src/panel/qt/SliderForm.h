// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>
#include <array>
#include <memory>

#include "panel/SliderView.h"

class QSlider;
class QPushButton;
class QLabel;

namespace fantaro {

class CQtSliderCtrl;

// The control panel's form: a labelled slider per row of kSliders above a button per row of
// kFilters, laid out in dialog units of its own font. Everything it hears goes to the Qt-free
// CSliderView.
class CSliderForm : public QWidget {
    Q_OBJECT
public:
    explicit CSliderForm(CSliderView& view, QWidget* parent = nullptr);
    ~CSliderForm() override;

    [[nodiscard]] QSlider* Slider(int index) const;        // speed, shake, swirl, noise
    [[nodiscard]] QPushButton* Button(int index) const;    // blur .. unsharp
    [[nodiscard]] CSliderView& View() const { return m_view; }

    // The form's size in pixels: 135 x 340 dialog units.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void Layout();

    CSliderView& m_view;
    std::array<std::unique_ptr<CQtSliderCtrl>, kSliderCount> m_ctrls;
    std::array<QLabel*, kSliderCount> m_labels{};
    std::array<QPushButton*, kFilters.size()> m_buttons{};
};

}  // namespace fantaro
