#include "startup.h"

#include "about/commands.h"
#include "app/app.h"
#include "qr/commands.h"
#include "services/service_catalogue.h"

#include <QGuiApplication>
#include <QScreen>

namespace tovrel {

void onWindowCreated(App& app) {
    prepareAnnouncementText(app);
    showDefaultQrPicture(app);
    app.setLog("欢迎使用Tovrel！"_gbk);
    reportServiceProblems(app);
}

std::unique_ptr<App> startApp(Platform platform) {
    auto app = std::make_unique<App>(std::move(platform));
    MainWindow& window = app->window();
    // Owned by the window; the captions and every request follow it from here on.
    new ServiceCatalogue(*app);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window.move(area.left() + (area.width() - mainOuterWidth) / 2,
                    area.top() + (area.height() - mainOuterHeight) / 2);
    }
    window.runHandler(onWindowCreated);
    window.show();
    return app;
}

} // namespace tovrel
