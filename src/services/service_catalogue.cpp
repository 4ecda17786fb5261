#include "services/service_catalogue.h"

#include "about/commands.h"
#include "app/app.h"
#include "app/message_presenter.h"
#include "qr/qr_code.h"
#include "services/service_editor.h"
#include "services/sxcu_import.h"
#include "shorten/catalogue.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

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
        connect(box, &QWidget::customContextMenuRequested, this,
                [this, box, number](const QPoint& at) { openMenu(number, box->mapToGlobal(at)); });
    }
}

ServiceCatalogue* ServiceCatalogue::of(App& app) {
    return app.window().findChild<ServiceCatalogue*>(QString(), Qt::FindDirectChildrenOnly);
}

QString ServiceCatalogue::userFile() const {
    const QString folder = m_app.platform().userConfigFolder;
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/tovrel/services.json");
}

QStringList ServiceCatalogue::files() const {
    return servicesFiles(m_app.platform().userConfigFolder, m_app.platform().systemConfigFolders);
}

void ServiceCatalogue::read() {
    QStringList problems;
    m_settings = readServices(files(), problems);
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
    const ServicesSettings before = m_settings;
    const QStringList problemsBefore = m_problems;
    read();
    watch();
    if (m_settings != before) applyCaptions();
    if (m_problems != problemsBefore)
        for (const QString& problem : m_problems)
            m_app.appendLog("\r\n" + toGbk(problem));
}

std::optional<ServiceConfig> ServiceCatalogue::configured(int number) const {
    const auto found = m_settings.services.find(number);
    if (found == m_settings.services.end()) return std::nullopt;
    return found->second;
}

QString ServiceCatalogue::caption(int number) const {
    return serviceName(m_settings, number);
}

void ServiceCatalogue::applyCaptions() {
    auto show = [this](int box, int entry) {
        QCheckBox* check = checkBox(m_app, box);
        if (check == nullptr) return;
        check->setText(caption(entry));
        // A configured name may be wider than its box.
        check->setToolTip(configured(entry) ? caption(entry) : QString());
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

void ServiceCatalogue::openMenu(int number, const QPoint& where) {
    auto* menu = new QMenu(&m_app.window());
    menu->setObjectName(QStringLiteral("服务菜单"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("编辑服务…")), &QAction::triggered, this,
            [this, number] { ServiceEditor::open(m_app, number, configured(number)); });
    connect(menu->addAction(QStringLiteral("恢复默认")), &QAction::triggered, this, [this, number] {
        if (auto problem = save(number, std::nullopt))
            m_app.showMessage(toGbk(*problem), StyleError, "错误"_gbk);
    });
    connect(menu->addAction(QStringLiteral("导入 ShareX 配置…")), &QAction::triggered, this,
            [this, number] { importSxcu(m_app, number); });
    menu->popup(where);
}

void reportServiceProblems(App& app) {
    const ServiceCatalogue* catalogue = ServiceCatalogue::of(app);
    if (catalogue == nullptr || catalogue->problems().isEmpty()) return;
    const QStringList& problems = catalogue->problems();
    app.showMessage(toGbk(problems.join(QLatin1Char('\n'))), StyleError, "错误"_gbk);
    for (const QString& problem : problems)
        app.appendLog("\r\n" + toGbk(problem));
}

Text serviceAnswer(App& app, int number, std::string_view longAddress) {
    const ServiceCatalogue* catalogue = ServiceCatalogue::of(app);
    const ServicesSettings builtIn;
    const ServicesSettings& settings = catalogue != nullptr ? catalogue->settings() : builtIn;
    return serviceAnswerText(settings, number, app.httpSend(serviceRequest(settings, number, longAddress)));
}

bool qrMadeHere(App& app) {
    const ServiceCatalogue* catalogue = ServiceCatalogue::of(app);
    return catalogue != nullptr && catalogue->settings().qr == QLatin1String("local");
}

Text qrAddressFor(App& app, std::string_view text) {
    const ServiceCatalogue* catalogue = ServiceCatalogue::of(app);
    if (catalogue == nullptr || !catalogue->settings().qr) return qrRequestAddress(text);
    return QString(*catalogue->settings().qr)
        .replace(QLatin1String("{text}"), QString::fromLatin1(percentEncodedUtf8(fromGbk(text))))
        .toStdString();
}

std::string announcementAddressOf(App& app) {
    const ServiceCatalogue* catalogue = ServiceCatalogue::of(app);
    if (catalogue == nullptr || !catalogue->settings().announcement) return announcementAddress;
    return catalogue->settings().announcement->toStdString();
}

QString downloadPageOf(App& app) {
    const ServiceCatalogue* catalogue = ServiceCatalogue::of(app);
    if (catalogue == nullptr || !catalogue->settings().download) return QString::fromLatin1(downloadPage);
    return *catalogue->settings().download;
}

} // namespace tovrel
