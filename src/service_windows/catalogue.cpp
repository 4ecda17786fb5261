#include "service_windows/catalogue.h"

#include "app/app.h"
#include "app/message_presenter.h"
#include "service_windows/box_menu.h"
#include "services/built_in.h"
#include "services/service.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

namespace tovrel {

namespace {

// A change arrives as several events (a temporary file, a rename); one reading follows the last of them.
constexpr int settleMs = 150;

QCheckBox* checkBox(App& app, int number) {
    return qobject_cast<QCheckBox*>(app.control(checkBoxName(number)));
}

} // namespace

ServiceCatalogue::ServiceCatalogue(App& app) : QObject(&app.window()), m_app(app) {
    setObjectName(QStringLiteral("服务目录"));
    read();
    applyCaptions();
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_settle, &QTimer::timeout, this, &ServiceCatalogue::reload);
    watch();
    for (int number = 1; number <= serviceCount; ++number) {
        QCheckBox* box = checkBox(app, number);
        if (box == nullptr) continue;
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, [this, box, number](const QPoint& at) {
            openServiceMenu(m_app, number, box->mapToGlobal(at));
        });
    }
}

ServiceCatalogue* ServiceCatalogue::of(App& app) {
    return app.window().findChild<ServiceCatalogue*>(QString(), Qt::FindDirectChildrenOnly);
}

QString ServiceCatalogue::userFile() const {
    return userServicesFile(m_app.platform().userConfigFolder);
}

QStringList ServiceCatalogue::files() const {
    return servicesFiles(m_app.platform().userConfigFolder, m_app.platform().systemConfigFolders);
}

void ServiceCatalogue::read() {
    QStringList problems;
    m_app.services() = Services(readServicesFiles(files(), problems));
    m_problems = std::move(problems);
}

void ServiceCatalogue::watch() {
    // Editors replace a file rather than write into it, so its folder is watched as well, and the folder
    // above for a folder made later.
    QStringList paths;
    for (const QString& file : files()) {
        const QFileInfo info(file);
        for (const QString& path : {info.absolutePath() + QStringLiteral("/.."), info.absolutePath(), file}) {
            const QString clean = QDir::cleanPath(path);
            if (QFileInfo::exists(clean) && !paths.contains(clean)) paths << clean;
        }
    }
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    QStringList added;
    for (const QString& path : paths)
        if (!watched.contains(path)) added << path;
    if (!added.isEmpty()) m_watcher.addPaths(added);
}

void ServiceCatalogue::reload() {
    const ServicesSettings before = m_app.services().settings();
    const QStringList problemsBefore = m_problems;
    read();
    watch();
    if (m_app.services().settings() != before) applyCaptions();
    if (m_problems != problemsBefore)
        for (const QString& problem : m_problems)
            m_app.appendLog("\r\n" + toGbk(problem));
}

void ServiceCatalogue::applyCaptions() {
    auto show = [this](int box, int number) {
        QCheckBox* check = checkBox(m_app, box);
        if (check == nullptr) return;
        const Service service = m_app.services().service(number);
        check->setText(service.name());
        // A configured name may be wider than its box.
        check->setToolTip(service.configured() ? service.name() : QString());
    };
    for (int number = 1; number <= serviceCount; ++number)
        show(number, number);
    // The QR type boxes stand for the four long-lived services.
    for (int number = 22; number <= 25; ++number)
        show(number, number - 21);
}

std::optional<QString> ServiceCatalogue::save(int number, const std::optional<ServiceConfig>& entry) {
    if (userFile().isEmpty()) return QStringLiteral("没有可写入的配置文件夹");
    if (auto problem = writeServiceEntry(userFile(), number, entry)) return problem;
    reload();
    return std::nullopt;
}

void reportServiceProblems(App& app) {
    const ServiceCatalogue* catalogue = ServiceCatalogue::of(app);
    if (catalogue == nullptr || catalogue->problems().isEmpty()) return;
    const QStringList& problems = catalogue->problems();
    app.showMessage(toGbk(problems.join(QLatin1Char('\n'))), StyleError, "错误"_gbk);
    for (const QString& problem : problems)
        app.appendLog("\r\n" + toGbk(problem));
}

} // namespace tovrel
