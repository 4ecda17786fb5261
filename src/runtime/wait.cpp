#include "runtime/wait.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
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

// Holds the user's input to the program's windows while a wait runs and hands it over, in order, when
// the wait ends. A close from the window manager, which Qt's own exclusion of user input would hold
// too, goes through; so do key shortcuts, which Qt tries before the key reaches a window.
class InputHold final : public QObject {
public:
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [window, event] : m_held)
            if (window) QCoreApplication::postEvent(window, event.release());
    }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!receiver->isWindowType() || !isUserInput(event->type())) return false;
        m_held.emplace_back(static_cast<QWindow*>(receiver), event->clone());
        return true;
    }

private:
    std::vector<std::pair<QPointer<QWindow>, std::unique_ptr<QEvent>>> m_held;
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
