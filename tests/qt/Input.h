#pragma once
#include <QPoint>
#include <Qt>

class QWidget;

namespace fantaro::test {

// Input as the window system hands it to Qt: key presses pass the window's shortcut map first
// and then go to the focus widget; mouse presses grab the widget under the pointer and a quick
// second press becomes a double click. Positions are in the given widget's coordinates and
// may lie outside it; the event goes to the top-level window that holds the widget.

void KeyClick(QWidget* inWindow, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);

void MousePress(QWidget* widget, QPoint pos);
void MouseRelease(QWidget* widget, QPoint pos);
// Reports whichever left-button state the last press or release left behind.
void MouseMove(QWidget* widget, QPoint pos);
// A press right after the last release: the second press of a double click.
void MousePressAgain(QWidget* widget, QPoint pos);

}  // namespace fantaro::test
