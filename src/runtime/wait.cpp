#include "runtime/wait.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

#include <memory>
#include <utility>

namespace tovrel {

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

bool isDragAndDrop(QEvent::Type type) {
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave ||
           type == QEvent::Drop;
}

// Esc closes a window, and a close goes through.
bool isCloseKey(const QEvent* event) {
    return static_cast<const QShortcutEvent*>(event)->key() == QKeySequence(Qt::Key_Escape);
}

// A held event and how to make it again. A mouse event shares its point with the device, which the next
// event moves, so it is kept as values and made only as it is delivered.
struct HeldEvent {
    QPointer<QObject> receiver;
    std::function<std::unique_ptr<QEvent>()> make;
};

HeldEvent held(QObject* receiver, const QEvent* event) {
    if (const auto* mouse = dynamic_cast<const QMouseEvent*>(event)) {
        return {receiver, [type = mouse->type(), local = mouse->position(), scene = mouse->scenePosition(),
                           global = mouse->globalPosition(), button = mouse->button(),
                           buttons = mouse->buttons(), modifiers = mouse->modifiers(),
                           device = mouse->pointingDevice(), time = mouse->timestamp()] {
                    auto made = std::make_unique<QMouseEvent>(type, local, scene, global, button, buttons,
                                                              modifiers, device);
                    made->setTimestamp(time);
                    return std::unique_ptr<QEvent>(std::move(made));
                }};
    }
    if (const auto* wheel = dynamic_cast<const QWheelEvent*>(event)) {
        return {receiver,
                [local = wheel->position(), global = wheel->globalPosition(), pixels = wheel->pixelDelta(),
                 angle = wheel->angleDelta(), buttons = wheel->buttons(), modifiers = wheel->modifiers(),
                 phase = wheel->phase(), inverted = wheel->inverted(), source = wheel->source(),
                 device = wheel->pointingDevice(), time = wheel->timestamp()] {
                    auto made = std::make_unique<QWheelEvent>(local, global, pixels, angle, buttons,
                                                              modifiers, phase, inverted, source, device);
                    made->setTimestamp(time);
                    return std::unique_ptr<QEvent>(std::move(made));
                }};
    }
    std::shared_ptr<const QEvent> copy(event->clone());
    return {receiver, [copy] { return std::unique_ptr<QEvent>(copy->clone()); }};
}

// Holds the user's input to the program's windows while a wait runs and hands it over, in order, when
// the wait ends, one event delivered before the next is made. Key shortcuts, which Qt tries before the
// key reaches a window, are held the same way, but for Esc; a close from the window manager, which Qt's
// own exclusion of user input would hold too, goes through. A drag is refused outright: its data does
// not outlive it.
class InputHold final : public QObject {
public:
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override {
        QCoreApplication::instance()->removeEventFilter(this);
        if (m_held.empty()) return;
        // A replayed click may start another wait, which then holds what follows it.
        auto replay = std::make_shared<std::vector<HeldEvent>>(std::move(m_held));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [replay] {
                for (const HeldEvent& event : *replay)
                    if (event.receiver) {
                        const std::unique_ptr<QEvent> made = event.make();
                        QCoreApplication::sendEvent(event.receiver, made.get());
                    }
            },
            Qt::QueuedConnection);
    }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Shortcut && !isCloseKey(event)) {
            m_held.push_back(held(receiver, event));
            return true;
        }
        if (!receiver->isWindowType()) return false;
        if (isDragAndDrop(type)) {
            event->ignore();
            return true;
        }
        if (!isUserInput(type)) return false;
        m_held.push_back(held(receiver, event));
        return true;
    }

private:
    std::vector<HeldEvent> m_held;
};

} // namespace

void runWaiting(const std::function<void()>& work) {
    runWaiting(std::vector<WaitTask>{{work, {}}});
}

void runWaiting(const std::vector<WaitTask>& tasks) {
    auto finish = [](const WaitTask& task) {
        if (task.done) task.done();
    };
    if (QCoreApplication::instance() == nullptr) {
        for (const WaitTask& task : tasks) {
            task.work();
            finish(task);
        }
        return;
    }
    QEventLoop loop;
    std::size_t left = tasks.size();
    std::vector<std::unique_ptr<QThread>> workers;
    const bool gui = qGuiApp != nullptr;
    if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    for (const WaitTask& task : tasks) {
        std::unique_ptr<QThread> worker(QThread::create(task.work));
        // Queued: a worker may finish before the loop starts; its end then waits in the queue.
        QObject::connect(
            worker.get(), &QThread::finished, &loop,
            [&, task = &task] {
                finish(*task);
                if (--left == 0) loop.quit();
            },
            Qt::QueuedConnection);
        worker->start();
        if (!worker->isRunning() && !worker->isFinished()) {
            // No thread could be had: block rather than wait for an end that never comes.
            task.work();
            finish(task);
            --left;
        }
        workers.push_back(std::move(worker));
    }
    if (left > 0) {
        const InputHold hold;
        loop.exec();
    }
    for (const auto& worker : workers)
        worker->wait();
    if (gui) QGuiApplication::restoreOverrideCursor();
}

} // namespace tovrel
