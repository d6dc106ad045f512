// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QWidget>
#include <map>

#include "platform/Wnd.h"

namespace fantaro {

class CView;

// A widget that hosts a Qt-free view: paint, timers, mouse and size go to the view's
// handlers, and the view's window interface is implemented on this widget.
// Keep it opaque, childless and fully repainted on every paint: CQtDC::DrawImage writes the
// picture straight into the backing store past the painter's clip, so a child widget or a
// partial repaint here would be painted over.
class CViewHost : public QWidget, public IWnd {
    Q_OBJECT
public:
    explicit CViewHost(CView* view, QWidget* parent = nullptr);
    ~CViewHost() override;

    [[nodiscard]] CView* View() const { return m_view; }
    [[nodiscard]] bool IsTimerRunning(unsigned id) const { return m_timers.count(id) != 0; }

    void SetTimer(unsigned id, unsigned periodMs) override;
    void KillTimer(unsigned id) override;
    void Invalidate() override { update(); }
    [[nodiscard]] CRect GetClientRect() const override { return CRect{0, 0, width(), height()}; }
    [[nodiscard]] bool CanPost() const override { return true; }
    void Post(std::function<void()> task) override;
    // While blank the host paints plain white instead of asking its view: a calm page for the
    // moment before the view has anything to show.
    [[nodiscard]] bool IsBlank() const { return m_blank; }
    void SetBlank(bool blank) {
        m_blank = blank;
        update();
    }

signals:
    void activated();  // the user clicked or focused this pane

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] bool InClient(const QPointF& pos) const;

    CView* m_view;
    bool m_blank = false;
    std::map<unsigned, int> m_timers;  // the view's timer id -> Qt's
    QImage m_frameBuffer;              // client-sized, reused from paint to paint
};

}  // namespace fantaro
