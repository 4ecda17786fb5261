#include "startup.h"

#include "about/commands.h"
#include "app/app.h"
#include "app/edit_box_menu.h"
#include "history/history.h"
#include "history/history_window.h"
#include "qr/commands.h"
#include "service_windows/catalogue.h"
#include "shorten/expand_window.h"

#include <QGuiApplication>
#include <QScreen>

namespace tovrel {

void onWindowCreated(App& app) {
    const Text logBefore = app.getText(u"日志编辑框");
    // Both answers are awaited side by side, each shown as it arrives; input is held until both are in.
    std::vector<App::PendingFetch> fetches{{app.services().announcementAddress(),
                                            [&app](const Bytes& answer) { showAnnouncement(app, answer); }}};
    // A code made here needs no request.
    if (app.services().qrMadeHere())
        showDefaultQrPicture(app);
    else
        fetches.push_back(
            {defaultQrAddress(app), [&app](const Bytes& answer) { showDefaultQrAnswer(app, answer); }});
    app.httpFetchEach(fetches);
    // The welcome line comes first; what start-up noted on the way (a QR picture replaced) follows it.
    const Text logged = app.getText(u"日志编辑框");
    const Text noted = logged.starts_with(logBefore) ? logged.substr(logBefore.size()) : Text();
    app.setLog("欢迎使用Tovrel！"_gbk + noted);
    reportServiceProblems(app);
    if (History* history = History::of(app)) history->reportSetAside();
}

std::unique_ptr<App> startApp(Platform platform) {
    auto app = std::make_unique<App>(std::move(platform));
    MainWindow& window = app->window();
    // Owned by the window; the captions and every request follow it from here on.
    new ServiceCatalogue(*app);
    installHistory(*app);
    // The long and the short address boxes: their text menu and what the program adds to it.
    addEditBoxMenu(*app, {{QStringLiteral("查看短链接去向"), showLinkTrace}, historyMenuItem()});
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
