#pragma once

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
    QJsonObject fields;  // the JSON body, or the string fields of a form or multipart body
    QString answer;      // empty: the whole body
    QStringList regexes; // the patterns {regex:N} of the answer counts from 1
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

// The checks of one entry: what is wrong with it, or nothing.
std::optional<QString> parseServiceEntry(const QJsonValue& value, ServiceConfig& config);
QJsonObject serviceEntryJson(const ServiceConfig& config);

// Writes (or, with no entry, removes) box number of the file, keeping the rest of it; the file is replaced
// whole and readable by the user alone. What went wrong, or nothing.
std::optional<QString> writeServiceEntry(const QString& path, int number,
                                         const std::optional<ServiceConfig>& entry);

// What is wrong with an address of the file, or nothing. A service's own address may hold prompts, whose
// titles are checked apart.
std::optional<QString> addressProblem(const QString& address, bool promptsAllowed = false);
// An address as a message shows it: scheme, host and path; never a user, password, query or fragment,
// where keys stand.
QString shownAddress(const QString& address);

} // namespace tovrel
