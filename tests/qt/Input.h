// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPoint>
#include <Qt>

class QWidget;

namespace fantaro::test {

// Input as the window system hands it to Qt, through Qt's test library: key presses pass the
// window's shortcut map first and then go to the focus widget; mouse presses grab the widget
// under the pointer. Positions are in the given widget's coordinates and may lie outside it;
// the event goes to the top-level window that holds the widget.

void KeyClick(QWidget* inWindow, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);

void MousePress(QWidget* widget, QPoint pos);
void MouseRelease(QWidget* widget, QPoint pos);
// Reports whichever left-button state the last press or release left behind.
void MouseMove(QWidget* widget, QPoint pos);
// A press right after the last release: the second press of a double click.
void MousePressAgain(QWidget* widget, QPoint pos);

// A left click in the middle of the widget.
void Click(QWidget* widget);

}  // namespace fantaro::test
