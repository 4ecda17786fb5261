#include "service_windows/box_menu.h"

#include "app/app.h"
#include "app/message_presenter.h"
#include "service_windows/catalogue.h"
#include "service_windows/editor.h"
#include "services/service.h"
#include "services/sxcu.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <optional>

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
    QObject::connect(menu->addAction(QStringLiteral("导出 ShareX 配置…")), &QAction::triggered, menu,
                     [&app, number] { exportSxcu(app, number); });
    menu->popup(where);
}

namespace {

// Whatever the file is (a pipe, a device), no more than limit bytes of it; a pipe nobody writes to is
// empty rather than awaited.
std::optional<QByteArray> readAtMost(const QString& path, qint64 limit) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    while (bytes.size() < limit) {
        const QByteArray more = file.read(limit - bytes.size());
        if (more.isEmpty()) break;
        bytes += more;
    }
    return bytes;
}

} // namespace

void importSxcu(App& app, int number) {
    const QString path =
        app.platform().chooseFile(QStringLiteral("导入 ShareX 配置"), QStringLiteral("ShareX 配置 (*.sxcu)"));
    if (path.isEmpty()) return;
    SxcuImport imported;
    const std::optional<QByteArray> bytes = readAtMost(path, maxServicesFileSize + 1);
    if (!bytes)
        imported.problem = QStringLiteral("无法读取");
    else if (bytes->size() > maxServicesFileSize)
        imported.problem = QStringLiteral("文件超过 1 MiB");
    else
        imported = importSxcuFile(*bytes);
    if (!imported.config) {
        app.showMessage(toGbk(QStringLiteral("无法导入“%1”：%2").arg(path, imported.problem)), StyleError,
                        "错误"_gbk);
        return;
    }
    ServiceEditor::open(app, number, *imported.config);
}

void exportSxcu(App& app, int number) {
    const Service service = app.services().service(number);
    const SxcuExport exported = exportSxcuFile(service.entry());
    if (exported.bytes.isEmpty()) {
        app.showMessage(toGbk(QStringLiteral("无法导出：%1").arg(exported.problem)), StyleError, "错误"_gbk);
        return;
    }
    QString name = service.name();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString desktop = app.platform().desktopFolder();
    const QString path = app.platform().chooseSaveFile(
        QStringLiteral("导出 ShareX 配置"), QStringLiteral("ShareX 配置 (*.sxcu)"),
        desktop.isEmpty() ? name + QStringLiteral(".sxcu")
                          : QDir(desktop).filePath(name + QStringLiteral(".sxcu")));
    if (path.isEmpty()) return;
    QSaveFile file(path);
    // It holds the service's keys, as the services file does.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(exported.bytes) == exported.bytes.size() && file.commit();
    if (!written)
        app.showMessage(toGbk(QStringLiteral("无法写入“%1”：%2").arg(path, file.errorString())), StyleError,
                        "错误"_gbk);
}

} // namespace tovrel
