#include "app/app.h"
#include "app/message_presenter.h"
#include "startup.h"

#include "app/window_definition.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tovrel")));
    // Menus, dialogs and message boxes in the window's Chinese face, not in whatever face the fallback finds.
    QFont font = QApplication::font();
    font.setFamily(tovrel::defaultChineseFace());
    QApplication::setFont(font);
    tovrel::QtMessagePresenter messages;
    const auto app = tovrel::startApp(tovrel::systemPlatform(messages));
    // Closed during start-up: there is no loop left to run.
    if (!app->window().isVisible()) return 0;
    return QApplication::exec();
}
