#include "Input.h"

#include <QEvent>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <QWindow>

// The entry points through which Qt's own test library feeds the window system; QtGui exports
// them. Declared here so that the tests need nothing beyond the widgets library.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace fantaro::test {

namespace {

Qt::MouseButtons g_buttons = Qt::NoButton;
int g_timestamp = 1;
// Far more than any double-click interval: separate clicks never merge into one.
constexpr int kApart = 10000;

QWindow* WindowOf(QWidget* widget) { return widget->window()->windowHandle(); }

void Send(QWidget* widget, QPoint pos, Qt::MouseButton button, QEvent::Type type) {
    QWindow* window = WindowOf(widget);
    if (window == nullptr) return;
    const QPoint local = widget->mapTo(widget->window(), pos);
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), g_buttons, button, type, Qt::NoModifier,
                        g_timestamp);
}

}  // namespace

void KeyClick(QWidget* inWindow, int key, Qt::KeyboardModifiers mods) {
    QWindow* window = WindowOf(inWindow);
    if (window == nullptr) return;
    qt_handleKeyEvent(window, QEvent::KeyPress, key, mods);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, mods);
}

void MousePress(QWidget* widget, QPoint pos) {
    g_timestamp += kApart;
    g_buttons = Qt::LeftButton;
    Send(widget, pos, Qt::LeftButton, QEvent::MouseButtonPress);
}

void MouseRelease(QWidget* widget, QPoint pos) {
    ++g_timestamp;
    g_buttons = Qt::NoButton;
    Send(widget, pos, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void MouseMove(QWidget* widget, QPoint pos) {
    ++g_timestamp;
    Send(widget, pos, Qt::NoButton, QEvent::MouseMove);
}

void MousePressAgain(QWidget* widget, QPoint pos) {
    ++g_timestamp;
    g_buttons = Qt::LeftButton;
    Send(widget, pos, Qt::LeftButton, QEvent::MouseButtonPress);
}

}  // namespace fantaro::test
