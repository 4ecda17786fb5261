#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <Qt>

#include <functional>

class QPoint;
class QString;

namespace tovrel::test {

// A left click as the window system delivers it: queued, so a wait that holds input back holds it too.
void queueClick(QWidget* widget);

// A key pressed and released on the window, queued the same way.
void queueKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Text dragged from elsewhere and dropped on the widget's centre, as the window system delivers it
// (at once); whether the drop was taken.
bool dropText(QWidget* widget, const QString& text);

// A close of the window as the window manager asks for it (close box, Alt+F4): queued too.
void queueClose(QWidget* window);

// The ways a user closes a window, each queued as above: the close box and Esc.
struct CloseWay {
    const char* name;
    void (*close)(QWidget*);
};
inline const CloseWay closeWays[] = {
    {"close box", queueClose},
    {"Esc", [](QWidget* window) { queueKey(window, Qt::Key_Escape); }},
};

// A right click as the window system delivers it, so that it opens a context menu; returns when the
// click's handling (a menu's own loop included) is over.
void rightClick(QWidget* widget, const QPoint& at);

// Runs `act` on the first visible top-level widget of type T, while the caller's modal loop runs.
template <class T> void whenShown(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* found = qobject_cast<T*>(widget);
            if (found == nullptr || !found->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            act(found);
            return;
        }
    });
    timer->start();
}

} // namespace tovrel::test
