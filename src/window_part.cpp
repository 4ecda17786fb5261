#include "window_part.h"

#include "app/app.h"
#include "app/message_presenter.h"
#include "app/window_definition.h"
#include "cli/clipboard.h"
#include "startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>

namespace tovrel {

namespace {

int runWindow(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tovrel")));
    // Menus, dialogs and message boxes in the window's Chinese face, not in whatever face the fallback finds.
    QFont font = QApplication::font();
    font.setFamily(defaultChineseFace());
    QApplication::setFont(font);
    QtMessagePresenter messages;
    const auto app = startApp(systemPlatform(messages));
    // Closed during start-up: there is no loop left to run.
    if (!app->window().isVisible()) return 0;
    return QApplication::exec();
}

int runShortenClipboard(int argc, char** argv, const ClipboardShortener& shorten, std::FILE* err) {
    QGuiApplication application(argc, argv);
    return shortenClipboard(shorten, err);
}

void runNotify(int argc, char** argv, const QString& summary, const QString& body, std::FILE* err) {
    QCoreApplication application(argc, argv);
    if (const auto missing = notifyDesktop(summary, body))
        std::fprintf(err, "tovrel：无法显示桌面通知：%s\n", missing->toUtf8().constData());
}

int runKeepClipboard(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    return keepClipboard();
}

constexpr WindowPart entries{runWindow, runShortenClipboard, runNotify, runKeepClipboard};

} // namespace

} // namespace tovrel

extern "C" __attribute__((visibility("default"))) const tovrel::WindowPart* tovrelWindowPart() {
    return &tovrel::entries;
}
