#include "app/startup.h"

#include "about/commands.h"
#include "app/app.h"
#include "qr/commands.h"

#include <QGuiApplication>
#include <QScreen>

namespace tovrel {

void onWindowCreated(App& app) {
    // Both answers are awaited side by side, each shown as it arrives; input is held until both are in.
    app.httpFetchEach({
        {announcementAddress, [&app](const Bytes& answer) { showAnnouncement(app, answer); }},
        {defaultQrAddress(), [&app](const Bytes& answer) { showDefaultQrAnswer(app, answer); }},
    });
    app.setLog("欢迎使用Tovrel！"_gbk);
}

std::unique_ptr<App> startApp(Platform platform) {
    auto app = std::make_unique<App>(std::move(platform));
    MainWindow& window = app->window();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window.move(area.left() + (area.width() - mainOuterWidth) / 2,
                    area.top() + (area.height() - mainOuterHeight) / 2);
    }
    // Shown before the handler's wait on the network, which keeps it painting.
    window.show();
    window.runHandler(onWindowCreated);
    return app;
}

} // namespace tovrel
