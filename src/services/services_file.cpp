#include "services/services_file.h"

#include "shorten/catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tovrel {

namespace {

const QString urlMark = QStringLiteral("{url}");

QString quoted(const QString& text) {
    return QStringLiteral("“%1”").arg(text);
}

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool containsUrlMark(const QJsonValue& value) {
    if (value.isString()) return value.toString().contains(urlMark);
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (containsUrlMark(it.value())) return true;
    }
    if (value.isArray())
        for (const QJsonValue& item : value.toArray())
            if (containsUrlMark(item)) return true;
    return false;
}

QJsonValue withLongAddress(const QJsonValue& value, const QString& longAddress) {
    if (value.isString()) return value.toString().replace(urlMark, longAddress);
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = withLongAddress(it.value(), longAddress);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = withLongAddress(*it, longAddress);
        return array;
    }
    return value;
}

// One part of an answer template: literal text, the whole body, or a JSON pointer.
struct AnswerPart {
    enum Kind { Literal, Response, Pointer } kind;
    QString text;
};

std::optional<std::vector<AnswerPart>> answerParts(const QString& answer, QString* problem) {
    std::vector<AnswerPart> parts;
    if (answer.isEmpty()) return std::vector<AnswerPart>{{AnswerPart::Response, {}}};
    qsizetype at = 0;
    while (at < answer.size()) {
        const qsizetype open = answer.indexOf(QLatin1Char('{'), at);
        if (open < 0) {
            parts.push_back({AnswerPart::Literal, answer.mid(at)});
            break;
        }
        if (open > at) parts.push_back({AnswerPart::Literal, answer.mid(at, open - at)});
        const qsizetype close = answer.indexOf(QLatin1Char('}'), open);
        const QString mark = close < 0 ? answer.mid(open) : answer.mid(open, close - open + 1);
        if (mark == QLatin1String("{response}")) {
            parts.push_back({AnswerPart::Response, {}});
        } else if (mark.startsWith(QLatin1String("{json:")) && close >= 0 &&
                   (mark.size() == 7 || mark.at(6) == QLatin1Char('/'))) {
            parts.push_back({AnswerPart::Pointer, mark.mid(6, mark.size() - 7)});
        } else {
            if (problem) *problem = QStringLiteral("答复模板中的%1无法识别").arg(quoted(mark));
            return std::nullopt;
        }
        at = open + mark.size();
    }
    return parts;
}

// RFC 6901: "" is the whole document, "/a/0" member a, then item 0.
std::optional<QJsonValue> pointAt(QJsonValue value, const QString& pointer) {
    if (pointer.isEmpty()) return value;
    const QStringList tokens = pointer.mid(1).split(QLatin1Char('/'));
    for (QString token : tokens) {
        token.replace(QLatin1String("~1"), QLatin1String("/"))
            .replace(QLatin1String("~0"), QLatin1String("~"));
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            if (!object.contains(token)) return std::nullopt;
            value = object.value(token);
        } else if (value.isArray()) {
            bool number =
                !token.isEmpty() && (token == QLatin1String("0") || token.at(0) != QLatin1Char('0'));
            for (const QChar ch : token)
                number = number && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
            const QJsonArray array = value.toArray();
            const qsizetype index = number ? token.toLongLong(&number) : -1;
            if (!number || index < 0 || index >= array.size()) return std::nullopt;
            value = array.at(index);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

std::optional<QString> stringFields(const QJsonValue& value, const QString& member) {
    if (!value.isObject()) return QStringLiteral("%1应为对象").arg(member);
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString()) return QStringLiteral("%1的%2应为字符串").arg(member, quoted(it.key()));
    return std::nullopt;
}

int lineOf(const QByteArray& bytes, int offset) {
    return static_cast<int>(bytes.left(offset).count('\n')) + 1;
}

std::optional<int> boxNumber(const QString& key) {
    bool ok = false;
    const int number = key.toInt(&ok);
    if (!ok || key != QString::number(number) || number < 1 || number > serviceCount) return std::nullopt;
    return number;
}

QString multipartBoundary() {
    return QStringLiteral("----tovrel%1%2")
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

QByteArray formFieldName(const QString& name) {
    QByteArray bytes = name.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return bytes;
}

} // namespace

QByteArray percentEncodedUtf8(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const Text encoded =
        percentEncode(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return QByteArray::fromStdString(encoded);
}

std::optional<QString> addressProblem(const QString& address) {
    const QString lower = address.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return QStringLiteral("地址%1不是 http 或 https 地址").arg(quoted(address));
    for (const QChar ch : address)
        if (ch.unicode() <= 0x20 || ch.unicode() == 0x7F)
            return QStringLiteral("地址%1含有空格或控制字符").arg(quoted(address));
    for (const QChar ch : address)
        if (ch.unicode() > 0x7F)
            return QStringLiteral("地址%1含有非 ASCII 字符，请先编码").arg(quoted(address));
    const qsizetype hostStart = address.indexOf(QLatin1String("://")) + 3;
    if (hostStart >= address.size() || QStringLiteral("/?#").contains(address.at(hostStart)))
        return QStringLiteral("地址%1没有主机名").arg(quoted(address));
    return std::nullopt;
}

std::optional<QString> parseServiceEntry(const QJsonValue& value, ServiceConfig& config) {
    if (!value.isObject()) return QStringLiteral("应为对象");
    const QJsonObject entry = value.toObject();
    static const QStringList known = {"name", "method", "request",   "headers",
                                      "json", "form",   "multipart", "answer"};
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (!known.contains(it.key())) return QStringLiteral("未知成员%1").arg(quoted(it.key()));
    for (const char* member : {"name", "method", "request", "answer"})
        if (entry.contains(QLatin1String(member)) && !entry.value(QLatin1String(member)).isString())
            return QStringLiteral("%1应为字符串").arg(QLatin1String(member));

    ServiceConfig parsed;
    parsed.name = entry.value("name").toString();
    if (parsed.name.isEmpty()) return QStringLiteral("名称为空");
    if (parsed.name.toUtf8().size() > maxServiceNameBytes)
        return QStringLiteral("名称超过 %1 字节").arg(maxServiceNameBytes);
    if (entry.contains("method")) parsed.method = entry.value("method").toString();
    if (parsed.method != QLatin1String("GET") && parsed.method != QLatin1String("POST"))
        return QStringLiteral("method 只能是 GET 或 POST");
    if (!entry.contains("request")) return QStringLiteral("缺少 request");
    parsed.request = entry.value("request").toString();
    if (auto problem = addressProblem(parsed.request)) return problem;

    if (entry.contains("headers")) {
        if (auto problem = stringFields(entry.value("headers"), QStringLiteral("headers"))) return problem;
        parsed.headers = entry.value("headers").toObject();
        for (auto it = parsed.headers.begin(); it != parsed.headers.end(); ++it) {
            if (hasLineBreak(it.key()) || hasLineBreak(it.value().toString()))
                return QStringLiteral("请求头%1含有回车或换行").arg(quoted(it.key()));
            if (it.key().isEmpty() || it.key().contains(QLatin1Char(':')) ||
                it.key().contains(QLatin1Char(' ')))
                return QStringLiteral("请求头名称%1无效").arg(quoted(it.key()));
        }
    }

    int bodies = 0;
    for (const auto& [member, kind] : {std::pair{"json", BodyKind::Json}, std::pair{"form", BodyKind::Form},
                                       std::pair{"multipart", BodyKind::Multipart}}) {
        if (!entry.contains(QLatin1String(member))) continue;
        ++bodies;
        const QJsonValue body = entry.value(QLatin1String(member));
        if (kind == BodyKind::Json && !body.isObject()) return QStringLiteral("json 应为对象");
        if (kind != BodyKind::Json)
            if (auto problem = stringFields(body, QLatin1String(member))) return problem;
        parsed.body = kind;
        parsed.fields = body.toObject();
    }
    if (bodies > 1) return QStringLiteral("json、form、multipart 只能有一个");
    if (bodies == 1 && parsed.method != QLatin1String("POST"))
        return QStringLiteral("只有 POST 请求能带请求体");

    parsed.answer = entry.value("answer").toString();
    QString answerProblem;
    if (!answerParts(parsed.answer, &answerProblem)) return answerProblem;

    if (!parsed.request.contains(urlMark) && !containsUrlMark(parsed.headers) &&
        !containsUrlMark(parsed.fields))
        return QStringLiteral("没有任何地方含有 {url}");
    config = std::move(parsed);
    return std::nullopt;
}

QJsonObject serviceEntryJson(const ServiceConfig& config) {
    QJsonObject entry{{"name", config.name}, {"request", config.request}};
    if (config.method != QLatin1String("GET")) entry["method"] = config.method;
    if (!config.headers.isEmpty()) entry["headers"] = config.headers;
    switch (config.body) {
    case BodyKind::None:
        break;
    case BodyKind::Json:
        entry["json"] = config.fields;
        break;
    case BodyKind::Form:
        entry["form"] = config.fields;
        break;
    case BodyKind::Multipart:
        entry["multipart"] = config.fields;
        break;
    }
    if (!config.answer.isEmpty()) entry["answer"] = config.answer;
    return entry;
}

void readServicesFile(const QString& path, ServicesSettings& settings, QStringList& problems) {
    QFile file(path);
    if (!file.exists()) return;
    const QString where = QStringLiteral("服务配置文件%1").arg(quoted(path));
    auto problem = [&](const QString& place, const QString& what) {
        problems << (place.isEmpty() ? QStringLiteral("%1：%2").arg(where, what)
                                     : QStringLiteral("%1，%2：%3").arg(where, place, what));
    };
    if (!file.open(QIODevice::ReadOnly)) {
        problem({}, QStringLiteral("无法读取"));
        return;
    }
    const QByteArray bytes = file.read(maxServicesFileSize + 1);
    if (bytes.size() > maxServicesFileSize) {
        problem({}, QStringLiteral("文件超过 1 MiB，整个文件未采用"));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        problem(QStringLiteral("第%1行").arg(lineOf(bytes, error.offset)),
                QStringLiteral("不是有效的 JSON（%1）").arg(error.errorString()));
        return;
    }
    if (!document.isObject()) {
        problem(QStringLiteral("第1行"), QStringLiteral("最外层应为对象"));
        return;
    }
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString& member = it.key();
        if (member == QLatin1String("services")) {
            if (!it.value().isObject()) {
                problem(member, QStringLiteral("应为对象"));
                continue;
            }
            const QJsonObject services = it.value().toObject();
            for (auto entry = services.begin(); entry != services.end(); ++entry) {
                const std::optional<int> number = boxNumber(entry.key());
                if (!number) {
                    problem(QStringLiteral("服务%1").arg(quoted(entry.key())),
                            QStringLiteral("编号不在 1-%1 之间").arg(serviceCount));
                    continue;
                }
                ServiceConfig config;
                if (auto what = parseServiceEntry(entry.value(), config))
                    problem(QStringLiteral("选择框%1").arg(*number), *what);
                else
                    settings.services[*number] = std::move(config);
            }
        } else if (member == QLatin1String("qr") || member == QLatin1String("announcement") ||
                   member == QLatin1String("download")) {
            if (!it.value().isString()) {
                problem(member, QStringLiteral("应为字符串"));
                continue;
            }
            const QString value = it.value().toString();
            if (member == QLatin1String("qr") && value == QLatin1String("local")) {
                settings.qr = value;
                continue;
            }
            if (auto what = addressProblem(value)) {
                problem(member, *what);
                continue;
            }
            if (member == QLatin1String("qr") && !value.contains(QLatin1String("{text}"))) {
                problem(member, QStringLiteral("地址中没有 {text}"));
                continue;
            }
            (member == QLatin1String("qr")             ? settings.qr
             : member == QLatin1String("announcement") ? settings.announcement
                                                       : settings.download) = value;
        } else if (member == QLatin1String("default")) {
            // A number, as a number or a text, or the name of a box.
            const QJsonValue value = it.value();
            const QString text = value.isDouble() ? QString::number(value.toDouble()) : value.toString();
            const std::optional<int> number = boxNumber(text);
            if ((!value.isDouble() && !value.isString()) || text.trimmed().isEmpty()) {
                problem(member, QStringLiteral("应为选择框的编号或服务名称"));
            } else if (value.isDouble() && !number) {
                problem(member, QStringLiteral("编号不在 1-%1 之间").arg(serviceCount));
            } else {
                settings.defaultBox = number ? QString::number(*number) : text;
            }
        } else {
            problem({}, QStringLiteral("未知成员%1").arg(quoted(member)));
        }
    }
}

QStringList servicesFiles(const QString& userFolder, const QStringList& systemFolders) {
    const QString name = QStringLiteral("/tovrel/services.json");
    QStringList files;
    for (auto it = systemFolders.rbegin(); it != systemFolders.rend(); ++it)
        if (!it->isEmpty()) files << *it + name;
    if (!userFolder.isEmpty()) files << userFolder + name;
    return files;
}

ServicesSettings readServices(const QStringList& files, QStringList& problems) {
    ServicesSettings settings;
    for (const QString& file : files)
        readServicesFile(file, settings, problems);
    return settings;
}

ConfigFolders systemConfigFolders() {
    ConfigFolders folders;
    folders.system = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    folders.system.removeAll(folders.user);
    return folders;
}

QString serviceName(const ServicesSettings& settings, int number) {
    const auto found = settings.services.find(number);
    if (found != settings.services.end()) return found->second.name;
    return QString::fromLatin1(serviceEntry(number).shortDomain);
}

HttpRequest serviceRequest(const ServicesSettings& settings, int number, std::string_view longAddress) {
    const auto found = settings.services.find(number);
    if (found != settings.services.end()) return configuredRequest(found->second, longAddress);
    HttpRequest request;
    request.address = requestAddress(serviceEntry(number), longAddress);
    return request;
}

Text serviceAnswerText(const ServicesSettings& settings, int number, const Bytes& body) {
    const auto found = settings.services.find(number);
    if (found != settings.services.end()) return configuredAnswer(found->second, body);
    return responseText(body);
}

std::optional<QString> writeServiceEntry(const QString& path, int number,
                                         const std::optional<ServiceConfig>& entry) {
    QJsonObject root;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) return QStringLiteral("无法读取%1").arg(quoted(path));
        const QByteArray bytes = existing.read(maxServicesFileSize + 1);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        // Never overwrite what the user could not get back.
        if (bytes.size() > maxServicesFileSize || error.error != QJsonParseError::NoError ||
            !document.isObject())
            return QStringLiteral("%1不是有效的服务配置文件，未保存").arg(quoted(path));
        root = document.object();
    }
    QJsonObject services = root.value("services").toObject();
    const QString key = QString::number(number);
    if (entry)
        services[key] = serviceEntryJson(*entry);
    else
        services.remove(key);
    if (services.isEmpty())
        root.remove("services");
    else
        root["services"] = services;

    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("无法创建文件夹%1").arg(quoted(info.absolutePath()));
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // A temporary file of mode 0600 in the same folder, renamed over the old one.
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.services.json.XXXXXX"));
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return QStringLiteral("无法写入%1").arg(quoted(path));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (step <= 0) break;
        written += step;
    }
    const bool whole = written == bytes.size() && fchmod(fd, S_IRUSR | S_IWUSR) == 0 && fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!whole || !closed || std::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return QStringLiteral("无法写入%1").arg(quoted(path));
    }
    return std::nullopt;
}

HttpRequest configuredRequest(const ServiceConfig& config, std::string_view longAddress) {
    const QString address = fromGbk(longAddress);
    const QString encoded = QString::fromLatin1(percentEncodedUtf8(address));
    HttpRequest request;
    request.address = QString(config.request).replace(urlMark, encoded).toStdString();
    request.method = config.method.toStdString();
    for (auto it = config.headers.begin(); it != config.headers.end(); ++it)
        request.headers.emplace_back(it.key().toStdString(),
                                     it.value().toString().replace(urlMark, encoded).toUtf8().toStdString());
    switch (config.body) {
    case BodyKind::None:
        break;
    case BodyKind::Json:
        request.contentType = "application/json";
        request.body = QJsonDocument(withLongAddress(config.fields, address).toObject())
                           .toJson(QJsonDocument::Compact)
                           .toStdString();
        break;
    case BodyKind::Form: {
        request.contentType = "application/x-www-form-urlencoded";
        QByteArray body;
        for (auto it = config.fields.begin(); it != config.fields.end(); ++it) {
            if (!body.isEmpty()) body += '&';
            body += percentEncodedUtf8(it.key()) + '=' +
                    percentEncodedUtf8(it.value().toString().replace(urlMark, address));
        }
        request.body = body.toStdString();
        break;
    }
    case BodyKind::Multipart: {
        QByteArray body;
        QString boundary;
        // A boundary that no field holds.
        do {
            boundary = multipartBoundary();
        } while (QJsonDocument(config.fields).toJson().contains(boundary.toLatin1()) ||
                 address.contains(boundary));
        for (auto it = config.fields.begin(); it != config.fields.end(); ++it) {
            body += "--" + boundary.toLatin1() + "\r\nContent-Disposition: form-data; name=\"" +
                    formFieldName(it.key()) + "\"\r\n\r\n" +
                    it.value().toString().replace(urlMark, address).toUtf8() + "\r\n";
        }
        body += "--" + boundary.toLatin1() + "--\r\n";
        request.contentType = "multipart/form-data; boundary=" + boundary.toStdString();
        request.body = body.toStdString();
        break;
    }
    }
    return request;
}

Text configuredAnswer(const ServiceConfig& config, const Bytes& body) {
    const std::optional<std::vector<AnswerPart>> parts = answerParts(config.answer, nullptr);
    if (!parts) return {};
    std::optional<QJsonDocument> document;
    Text answer;
    for (const AnswerPart& part : *parts) {
        switch (part.kind) {
        case AnswerPart::Literal:
            answer += toGbk(part.text);
            break;
        case AnswerPart::Response:
            answer += responseText(body);
            break;
        case AnswerPart::Pointer: {
            if (!document) {
                QJsonParseError error{};
                document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(body.data()),
                                                              static_cast<qsizetype>(body.size())),
                                                   &error);
                if (error.error != QJsonParseError::NoError) return {};
            }
            const QJsonValue root =
                document->isArray() ? QJsonValue(document->array()) : QJsonValue(document->object());
            const std::optional<QJsonValue> found = pointAt(root, part.text);
            if (!found || !found->isString()) return {};
            answer += toGbk(found->toString());
            break;
        }
        }
    }
    return answer;
}

} // namespace tovrel
