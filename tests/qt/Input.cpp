// SPDX-License-Identifier: GPL-3.0-or-later
#include "Input.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace fantaro::test {

namespace {

QWindow* WindowOf(QWidget* widget) { return widget->window()->windowHandle(); }

QPoint InWindow(QWidget* widget, QPoint pos) { return widget->mapTo(widget->window(), pos); }

}  // namespace

void KeyClick(QWidget* inWindow, int key, Qt::KeyboardModifiers mods) {
    if (QWindow* window = WindowOf(inWindow)) QTest::keyClick(window, static_cast<Qt::Key>(key), mods);
}

void MousePress(QWidget* widget, QPoint pos) {
    if (QWindow* window = WindowOf(widget)) QTest::mousePress(window, Qt::LeftButton, {}, InWindow(widget, pos));
}

void MouseRelease(QWidget* widget, QPoint pos) {
    if (QWindow* window = WindowOf(widget)) QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow(widget, pos));
}

void MouseMove(QWidget* widget, QPoint pos) {
    if (QWindow* window = WindowOf(widget)) QTest::mouseMove(window, InWindow(widget, pos));
}

void MousePressAgain(QWidget* widget, QPoint pos) {
    QWindow* window = WindowOf(widget);
    if (window == nullptr) return;
    // QTest spaces every release from the next press by a double-click interval so that
    // separate clicks never merge; take that gap back to make this press the second of two.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mousePress(window, Qt::LeftButton, {}, InWindow(widget, pos));
}

void Click(QWidget* widget) {
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    MousePress(widget, middle);
    MouseRelease(widget, middle);
}

}  // namespace fantaro::test
