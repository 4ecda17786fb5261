#include "services/service.h"

#include "services/built_in.h"
#include "services/templates.h"

#include <QStandardPaths>
#include <QUrl>

namespace tovrel {

namespace {

const QString servicesFile = QStringLiteral("/tovrel/services.json");

} // namespace

Service::Service(int number, std::optional<ServiceConfig> config)
    : m_number(number), m_config(std::move(config)) {}

QString Service::name() const {
    return m_config ? m_config->name : QString::fromLatin1(serviceEntry(m_number).shortDomain);
}

QString Service::host() const {
    return QUrl(entry().request).host();
}

ServiceConfig Service::entry() const {
    if (m_config) return *m_config;
    const ShortenService& builtIn = serviceEntry(m_number);
    ServiceConfig config;
    config.name = QString::fromLatin1(builtIn.shortDomain);
    config.request = QString::fromLatin1(builtIn.requestPrefix) + QStringLiteral("{url}") +
                     QString::fromLatin1(builtIn.requestSuffix);
    return config;
}

QList<Prompt> Service::prompts() const {
    return m_config ? promptsOf(*m_config) : QList<Prompt>();
}

HttpRequest Service::request(std::string_view longAddress, const PromptValues& prompts) const {
    if (m_config) return configuredRequest(*m_config, longAddress, prompts);
    HttpRequest request;
    request.address = requestAddress(serviceEntry(m_number), longAddress);
    return request;
}

Text Service::answer(const HttpAnswer& reply) const {
    return m_config ? configuredAnswer(*m_config, reply) : responseText(reply.body);
}

Service Services::service(int number) const {
    const auto found = m_settings.services.find(number);
    return Service(number, found == m_settings.services.end() ? std::nullopt
                                                              : std::optional<ServiceConfig>(found->second));
}

bool Services::qrMadeHere() const {
    return m_settings.qr == QLatin1String("local");
}

Text Services::qrAddressFor(std::string_view text) const {
    if (!m_settings.qr) return qrRequestAddress(text);
    return QString(*m_settings.qr)
        .replace(QLatin1String("{text}"), QString::fromLatin1(percentEncodedUtf8(fromGbk(text))))
        .toStdString();
}

std::string Services::announcementAddress() const {
    return m_settings.announcement ? m_settings.announcement->toStdString() : tovrel::announcementAddress;
}

QString Services::downloadPage() const {
    return m_settings.download ? *m_settings.download : QString::fromLatin1(tovrel::downloadPage);
}

QString userServicesFile(const QString& userFolder) {
    return userFolder.isEmpty() ? QString() : userFolder + servicesFile;
}

QStringList servicesFiles(const QString& userFolder, const QStringList& systemFolders) {
    QStringList files;
    for (auto it = systemFolders.rbegin(); it != systemFolders.rend(); ++it)
        if (!it->isEmpty()) files << *it + servicesFile;
    if (!userFolder.isEmpty()) files << userServicesFile(userFolder);
    return files;
}

ConfigFolders systemConfigFolders() {
    ConfigFolders folders;
    folders.system = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    folders.system.removeAll(folders.user);
    return folders;
}

ServicesSettings readServicesFiles(const QStringList& files, QStringList& problems) {
    ServicesSettings settings;
    for (const QString& file : files)
        readServicesFile(file, settings, problems);
    return settings;
}

} // namespace tovrel
