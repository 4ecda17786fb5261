#include "service_windows/box_menu.h"

#include "app/app.h"
#include "app/message_presenter.h"
#include "service_windows/catalogue.h"
#include "service_windows/editor.h"
#include "services/service.h"
#include "services/sxcu.h"

#include <QFile>
#include <QMenu>

namespace tovrel {

void openServiceMenu(App& app, int number, const QPoint& where) {
    auto* menu = new QMenu(&app.window());
    menu->setObjectName(QStringLiteral("服务菜单"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(menu->addAction(QStringLiteral("编辑服务…")), &QAction::triggered, menu, [&app, number] {
        ServiceEditor::open(app, number, app.services().service(number).entry());
    });
    QObject::connect(menu->addAction(QStringLiteral("恢复默认")), &QAction::triggered, menu, [&app, number] {
        ServiceCatalogue* catalogue = ServiceCatalogue::of(app);
        if (catalogue == nullptr) return;
        if (auto problem = catalogue->save(number, std::nullopt))
            app.showMessage(toGbk(*problem), StyleError, "错误"_gbk);
    });
    QObject::connect(menu->addAction(QStringLiteral("导入 ShareX 配置…")), &QAction::triggered, menu,
                     [&app, number] { importSxcu(app, number); });
    menu->popup(where);
}

void importSxcu(App& app, int number) {
    const QString path =
        app.platform().chooseFile(QStringLiteral("导入 ShareX 配置"), QStringLiteral("ShareX 配置 (*.sxcu)"));
    if (path.isEmpty()) return;
    QFile file(path);
    SxcuImport imported;
    if (!file.open(QIODevice::ReadOnly))
        imported.problem = QStringLiteral("无法读取");
    else if (file.size() > maxServicesFileSize)
        imported.problem = QStringLiteral("文件超过 1 MiB");
    else
        imported = importSxcuFile(file.readAll());
    if (!imported.config) {
        app.showMessage(toGbk(QStringLiteral("无法导入“%1”：%2").arg(path, imported.problem)), StyleError,
                        "错误"_gbk);
        return;
    }
    ServiceEditor::open(app, number, *imported.config);
}

} // namespace tovrel
