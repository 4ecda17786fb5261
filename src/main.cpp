#include "app/app.h"
#include "app/message_presenter.h"
#include "startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tovrel")));
    tovrel::QtMessagePresenter messages;
    const auto app = tovrel::startApp(tovrel::systemPlatform(messages));
    // Closed during start-up: there is no loop left to run.
    if (!app->window().isVisible()) return 0;
    return QApplication::exec();
}
