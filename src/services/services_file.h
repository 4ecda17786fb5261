#pragma once

#include "runtime/http.h"
#include "runtime/text.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace tovrel {

enum class BodyKind { None, Json, Form, Multipart };

// One service box pointed at a service of the user's choice, as the services file describes it.
struct ServiceConfig {
    QString name;
    QString method = QStringLiteral("GET");
    QString request;
    QJsonObject headers; // name to string value
    BodyKind body = BodyKind::None;
    QJsonObject fields; // the JSON body, or the string fields of a form or multipart body
    QString answer;     // empty: the whole body
    bool operator==(const ServiceConfig&) const = default;
};

// What the services files configure; whatever is absent stays built in.
struct ServicesSettings {
    std::map<int, ServiceConfig> services; // by box number, 1..21
    std::optional<QString> qr;             // "local", or an address with {text}
    std::optional<QString> announcement;
    std::optional<QString> download;
    std::optional<QString> defaultBox; // the command line's box: a number or a service's name
    bool operator==(const ServicesSettings&) const = default;
};

inline constexpr qint64 maxServicesFileSize = qint64{1} << 20;
inline constexpr int maxServiceNameBytes = 40;

// Reads one services file over what is already there; a missing file changes nothing. Each problem is one
// line that names the file, the place and what is wrong; only the faulty part is left out.
void readServicesFile(const QString& path, ServicesSettings& settings, QStringList& problems);

// The services files in a user's configuration folder and the system's, the least important first.
QStringList servicesFiles(const QString& userFolder, const QStringList& systemFolders);
// Every file read in turn, each over the ones before.
ServicesSettings readServices(const QStringList& files, QStringList& problems);

// The configuration folders of this user and of the system (XDG_CONFIG_HOME, then XDG_CONFIG_DIRS).
struct ConfigFolders {
    QString user;
    QStringList system;
};
ConfigFolders systemConfigFolders();

// Box number's caption: its configured name, or the built-in short domain.
QString serviceName(const ServicesSettings& settings, int number);
// The request box number sends for a long address (GBK), configured or built in.
HttpRequest serviceRequest(const ServicesSettings& settings, int number, std::string_view longAddress);
// What box number's answer gives, as 转换编辑框 holds it: the short link if the answer is a good one.
Text serviceAnswerText(const ServicesSettings& settings, int number, const Bytes& body);

// The checks of one entry: what is wrong with it, or nothing.
std::optional<QString> parseServiceEntry(const QJsonValue& value, ServiceConfig& config);
QJsonObject serviceEntryJson(const ServiceConfig& config);

// Writes (or, with no entry, removes) box number of the file, keeping the rest of it; the file is replaced
// whole and readable by the user alone. What went wrong, or nothing.
std::optional<QString> writeServiceEntry(const QString& path, int number,
                                         const std::optional<ServiceConfig>& entry);

// The request a tick sends for a long address (GBK, as 编辑框1 holds it).
HttpRequest configuredRequest(const ServiceConfig& config, std::string_view longAddress);

// The short link the answer template makes of a body; empty when the body does not fit it.
Text configuredAnswer(const ServiceConfig& config, const Bytes& body);

// What is wrong with an address of the file, or nothing.
std::optional<QString> addressProblem(const QString& address);

// Percent-encodes the UTF-8 bytes of a text where a query value needs it.
QByteArray percentEncodedUtf8(const QString& text);

} // namespace tovrel
