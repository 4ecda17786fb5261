#pragma once

class QWidget;

namespace tovrel::test {

// A left click as the window system delivers it: queued, so a wait that holds input back holds it too.
void queueClick(QWidget* widget);

// A key pressed and released on the window, queued the same way.
void queueKey(QWidget* window, int key);

// A close of the window as the window manager asks for it (close box, Alt+F4): queued too.
void queueClose(QWidget* window);

} // namespace tovrel::test
