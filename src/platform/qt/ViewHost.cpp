// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/ViewHost.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include "platform/View.h"
#include "platform/qt/QtDC.h"

namespace fantaro {

CViewHost::CViewHost(CView* view, QWidget* parent) : QWidget(parent), m_view(view) {
    // Every paint covers the whole client area: no background erase, so no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves with no button held still reach the view: a stroke can outlive a release elsewhere.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    if (m_view != nullptr) m_view->AttachWnd(this);
}

CViewHost::~CViewHost() {
    if (m_view != nullptr) {
        m_view->OnDestroy();
        m_view->AttachWnd(nullptr);
    }
    for (const auto& [id, qtId] : m_timers) killTimer(qtId);
}

void CViewHost::SetTimer(unsigned id, unsigned periodMs) {
    KillTimer(id);
    // Precise: a coarse timer may stretch 20 ms ticks by up to 5%.
    m_timers[id] = startTimer(static_cast<int>(periodMs), Qt::PreciseTimer);
}

void CViewHost::KillTimer(unsigned id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    killTimer(it->second);
    m_timers.erase(it);
}

void CViewHost::Post(std::function<void()> task) {
    // Queued to this widget: a task still waiting when the widget goes is dropped with it.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void CViewHost::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    if (m_blank || m_view == nullptr || m_view->GetDocument() == nullptr) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    CQtDC dc(painter, font(), m_frameBuffer);
    m_view->OnDraw(dc);
}

void CViewHost::timerEvent(QTimerEvent* event) {
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == event->timerId()) {
            if (m_view != nullptr) m_view->OnTimer(id);
            return;
        }
    }
    QWidget::timerEvent(event);
}

bool CViewHost::InClient(const QPointF& pos) const {
    return pos.x() >= 0 && pos.y() >= 0 && pos.x() < width() && pos.y() < height();
}

static CPoint ToClient(const QPointF& pos) {
    return CPoint{static_cast<int>(pos.x()), static_cast<int>(pos.y())};
}

void CViewHost::mousePressEvent(QMouseEvent* event) {
    emit activated();
    if (event->button() == Qt::LeftButton && m_view != nullptr) {
        m_view->OnLButtonDown(ToClient(event->position()));
    }
}

// Qt grabs the mouse while a button is held; the view must not see what happens outside its
// client area, so a release there leaves the stroke on, and moves there draw nothing.
void CViewHost::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_view != nullptr && InClient(event->position())) {
        m_view->OnLButtonUp(ToClient(event->position()));
    }
}

void CViewHost::mouseMoveEvent(QMouseEvent* event) {
    if (m_view != nullptr && InClient(event->position())) m_view->OnMouseMove(ToClient(event->position()));
}

void CViewHost::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click starts no stroke.
    event->accept();
}

void CViewHost::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    emit activated();
}

}  // namespace fantaro
