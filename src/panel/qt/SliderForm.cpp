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
// The form's template, in dialog units: labels and sliders in pairs, then the buttons.
constexpr std::array<ControlRect, 4> kLabelRects = {{{7, 23, 72, 8}, {7, 63, 72, 8}, {7, 103, 72, 8}, {7, 143, 72, 8}}};
constexpr std::array<ControlRect, 4> kSliderRects = {{{7, 38, 121, 15}, {7, 79, 121, 15}, {7, 120, 121, 15}, {7, 161, 121, 15}}};
constexpr std::array<ControlRect, 5> kButtonRects = {
    {{7, 191, 121, 20}, {7, 218, 121, 20}, {7, 245, 121, 20}, {7, 272, 121, 20}, {7, 299, 121, 20}}};
constexpr std::array<const char*, 5> kButtonTexts = {"ぼかし", "コントラストを上げる", "コントラストを下げる",
                                                     "ネガポジ反転", "アンシャープ"};
constexpr int kFormWidth = 135;
constexpr int kFormHeight = 340;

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
        m_labels[i] = new QLabel(QString::fromUtf8(kSliderSpecs[i].label), this);
        m_labels[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("slider%1").arg(kSliderSpecs[i].id));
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
    using Handler = void (CSliderView::*)();
    const std::array<Handler, 5> handlers = {&CSliderView::OnBnClickedBlur, &CSliderView::OnBnClickedContrastUp,
                                             &CSliderView::OnBnClickedContrastDown, &CSliderView::OnBnClickedNegative,
                                             &CSliderView::OnBnClickedUnsharp};
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i] = new QPushButton(QString::fromUtf8(kButtonTexts[i]), this);
        m_buttons[i]->setObjectName(QStringLiteral("button%1").arg(IDC_BLUR + static_cast<int>(i)));
        m_buttons[i]->setAutoDefault(false);
        const Handler handler = handlers[i];
        connect(m_buttons[i], &QPushButton::clicked, this, [this, handler] { (m_view.*handler)(); });
        chain(m_buttons[i]);
    }
    m_view.DoDataExchange(m_ctrls[0].get(), m_ctrls[1].get(), m_ctrls[2].get(), m_ctrls[3].get());
    Layout();
}

CSliderForm::~CSliderForm() { m_view.DoDataExchange(nullptr, nullptr, nullptr, nullptr); }

QSlider* CSliderForm::Slider(int index) const { return m_ctrls.at(static_cast<size_t>(index))->Widget(); }
QPushButton* CSliderForm::Button(int index) const { return m_buttons.at(static_cast<size_t>(index)); }

void CSliderForm::Layout() {
    for (size_t i = 0; i < m_labels.size(); ++i) {
        const ControlRect& l = kLabelRects[i];
        QRect labelRect = ToQRect(MapDialogRect(*this, l.x, l.y, l.w, l.h));
        // A label never clips its own text, whatever the face's line height.
        labelRect.setHeight(std::max(labelRect.height(), m_labels[i]->sizeHint().height()));
        m_labels[i]->setGeometry(labelRect);
        const ControlRect& s = kSliderRects[i];
        m_ctrls[i]->Widget()->setGeometry(ToQRect(MapDialogRect(*this, s.x, s.y, s.w, s.h)));
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const ControlRect& b = kButtonRects[i];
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
