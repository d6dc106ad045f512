// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/qt/SliderForm.h"

#include <QLabel>
#include <algorithm>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include "platform/qt/Framework.h"

namespace fantaro {

// CSliderCtrl on a QSlider. Setting the position from code notifies no one, as with the
// platform's own trackbar; every change the user makes reaches the panel.
class CQtSliderCtrl : public CSliderCtrl {
public:
    explicit CQtSliderCtrl(QSlider* slider) : m_slider(slider) {}
    void SetRange(int nMin, int nMax) override {
        const QSignalBlocker block(m_slider);
        m_slider->setMinimum(nMin);
        m_slider->setMaximum(nMax);
    }
    void SetPos(int nPos) override {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(nPos);
    }
    [[nodiscard]] int GetPos() const override { return m_slider->value(); }
    [[nodiscard]] QSlider* Widget() const { return m_slider; }

private:
    QSlider* m_slider;
};

namespace {

struct ControlRect {
    int x, y, w, h;
};
// The form's template, in dialog units: labels and sliders in pairs, one pair per row of
// kSliders, then one button per row of kFilters, in the table's order.
constexpr ControlRect LabelRect(size_t i) { return {7, 23 + 40 * static_cast<int>(i), 72, 8}; }
constexpr ControlRect SliderRect(size_t i) { return {7, 38 + 41 * static_cast<int>(i), 121, 15}; }
constexpr int kFirstButtonY = SliderRect(kSliderCount - 1).y + 30;
constexpr ControlRect ButtonRect(size_t i) { return {7, kFirstButtonY + 27 * static_cast<int>(i), 121, 20}; }
constexpr int kFormWidth = 135;
constexpr int kFormHeight = ButtonRect(kFilters.size() - 1).y + 20 + 21;

QFont FormFont() {
    QFont font(QStringLiteral("MS UI Gothic"), 9);
    // Where that face is missing, a Japanese face of the system.
    font.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"), QStringLiteral("Droid Sans Fallback")});
    return font;
}

QRect ToQRect(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

void ShowValueTip(QSlider* slider) {
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    QToolTip::showText(slider->mapToGlobal(handle.bottomLeft()), QString::number(slider->sliderPosition()), slider);
}

}  // namespace

CSliderForm::CSliderForm(CSliderView& view, QWidget* parent) : QWidget(parent), m_view(view) {
    setFont(FormFont());
    // Not a Tab stop of its own: the cycle goes from control to control, each showing its focus.
    setFocusPolicy(Qt::NoFocus);
    QWidget* previous = nullptr;
    auto chain = [&previous](QWidget* w) {
        if (previous != nullptr) QWidget::setTabOrder(previous, w);
        previous = w;
    };
    for (size_t i = 0; i < m_ctrls.size(); ++i) {
        m_labels[i] = new QLabel(QString::fromUtf8(kSliders[i].label), this);
        m_labels[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("slider%1").arg(kSliders[i].controlId));
        slider->setTickPosition(QSlider::NoTicks);
        slider->setFocusPolicy(Qt::StrongFocus);
        m_ctrls[i] = std::make_unique<CQtSliderCtrl>(slider);
        CSliderCtrl* ctrl = m_ctrls[i].get();
        // Drags, clicks in the groove and keys all change the value: the parameter follows live.
        connect(slider, &QSlider::valueChanged, this, [this, ctrl] { m_view.OnHScroll(ctrl); });
        connect(slider, &QSlider::sliderMoved, this, [slider] { ShowValueTip(slider); });
        connect(slider, &QSlider::sliderReleased, this, [] { QToolTip::hideText(); });
        chain(slider);
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const FilterDef& def = kFilters[i];
        m_buttons[i] = new QPushButton(QString::fromUtf8(def.buttonText), this);
        m_buttons[i]->setObjectName(QStringLiteral("button%1").arg(def.controlId));
        m_buttons[i]->setAutoDefault(false);
        const Filter filter = def.filter;
        connect(m_buttons[i], &QPushButton::clicked, this, [this, filter] { m_view.OnFilterClicked(filter); });
        chain(m_buttons[i]);
    }
    CSliderView::Sliders sliders{};
    for (size_t i = 0; i < sliders.size(); ++i) sliders[i] = m_ctrls[i].get();
    m_view.DoDataExchange(sliders);
    Layout();
}

CSliderForm::~CSliderForm() { m_view.DoDataExchange({}); }

QSlider* CSliderForm::Slider(int index) const { return m_ctrls.at(static_cast<size_t>(index))->Widget(); }
QPushButton* CSliderForm::Button(int index) const { return m_buttons.at(static_cast<size_t>(index)); }

void CSliderForm::Layout() {
    for (size_t i = 0; i < m_labels.size(); ++i) {
        const ControlRect l = LabelRect(i);
        QRect labelRect = ToQRect(MapDialogRect(*this, l.x, l.y, l.w, l.h));
        // A label never clips its own text, whatever the face's line height.
        labelRect.setHeight(std::max(labelRect.height(), m_labels[i]->sizeHint().height()));
        m_labels[i]->setGeometry(labelRect);
        const ControlRect s = SliderRect(i);
        m_ctrls[i]->Widget()->setGeometry(ToQRect(MapDialogRect(*this, s.x, s.y, s.w, s.h)));
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const ControlRect b = ButtonRect(i);
        m_buttons[i]->setGeometry(ToQRect(MapDialogRect(*this, b.x, b.y, b.w, b.h)));
    }
    setMinimumSize(sizeHint());
}

QSize CSliderForm::sizeHint() const {
    const CRect r = MapDialogRect(*this, 0, 0, kFormWidth, kFormHeight);
    return QSize(r.Width(), r.Height());
}

void CSliderForm::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The form itself holds no input: hand focus to its first control.
    if (m_ctrls[0]) m_ctrls[0]->Widget()->setFocus(Qt::OtherFocusReason);
}

}  // namespace fantaro
