#pragma once

#include "runtime/http.h"
#include "runtime/text.h"
#include "services/services_file.h"
#include "services/templates.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace tovrel {

// Box number's service, built in or configured alike: its caption, the request it sends for a long
// address and the rule that takes the short link out of the answer.
class Service final {
public:
    Service(int number, std::optional<ServiceConfig> config);

    int number() const { return m_number; }
    bool configured() const { return m_config.has_value(); }
    // The caption of its box.
    QString name() const;
    // The host the request goes to.
    QString host() const;
    // The entry as the editor shows it; a built-in service as the template of its address.
    ServiceConfig entry() const;

    // What it asks the user for before each request; a built-in service asks nothing.
    QList<Prompt> prompts() const;
    // The request for a long address (GBK, as 编辑框1 holds it), with the values of its prompts.
    HttpRequest request(std::string_view longAddress, const PromptValues& prompts = {}) const;
    // What the answer gives as 转换编辑框 holds it: the short link, or what the scheme test refuses.
    Text answer(const HttpAnswer& reply) const;

private:
    int m_number;
    std::optional<ServiceConfig> m_config;
};

// The services as the files describe them now: the built-in table wherever they say nothing.
class Services final {
public:
    Services() = default;
    explicit Services(ServicesSettings settings) : m_settings(std::move(settings)) {}

    const ServicesSettings& settings() const { return m_settings; }
    // Box number's service, 1..21.
    Service service(int number) const;

    // QR pictures: made here alone, or the address that asks for the picture of a text.
    bool qrMadeHere() const;
    Text qrAddressFor(std::string_view text) const;
    std::string announcementAddress() const;
    QString downloadPage() const;

private:
    ServicesSettings m_settings;
};

// The user's services file in a configuration folder; none for an empty folder.
QString userServicesFile(const QString& userFolder);
// Every services file, the least important first: the system's (given most important first), then the user's.
QStringList servicesFiles(const QString& userFolder, const QStringList& systemFolders);
// Reads the files, each over the ones before; what is wrong goes to problems, one line each.
ServicesSettings readServicesFiles(const QStringList& files, QStringList& problems);

// The configuration folders of this user and of the system (XDG_CONFIG_HOME, then XDG_CONFIG_DIRS).
struct ConfigFolders {
    QString user;
    QStringList system;
};
ConfigFolders systemConfigFolders();

} // namespace tovrel
