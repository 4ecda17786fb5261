#include "services/services_file.h"

#include "services/built_in.h"
#include "services/gallery.h"
#include "services/templates.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace tovrel {

namespace {

QString quoted(const QString& text) {
    return QStringLiteral("“%1”").arg(text);
}

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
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

} // namespace

QString shownAddress(const QString& address) {
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    QString shown = address.left(address.indexOf(queryOrFragment) < 0 ? address.size()
                                                                      : address.indexOf(queryOrFragment));
    // A user and password may stand before the host.
    const qsizetype hostStart =
        shown.indexOf(QLatin1String("://")) < 0 ? 0 : shown.indexOf(QLatin1String("://")) + 3;
    const qsizetype pathStart = shown.indexOf(QLatin1Char('/'), hostStart);
    const qsizetype at = shown.lastIndexOf(QLatin1Char('@'), pathStart < 0 ? -1 : pathStart);
    if (at >= hostStart) shown.remove(hostStart, at + 1 - hostStart);
    return shown;
}

std::optional<QString> addressProblem(const QString& written, bool promptsAllowed) {
    const QString shown = quoted(shownAddress(written));
    // A prompt's title may be any text: the address is checked as if a value stood there.
    const QString address =
        promptsAllowed ? QString(written).replace(requestMarkPattern(), QStringLiteral("x")) : written;
    const QString lower = address.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return QStringLiteral("地址%1不是 http 或 https 地址").arg(shown);
    for (const QChar ch : address)
        if (ch.unicode() <= 0x20 || ch.unicode() == 0x7F)
            return QStringLiteral("地址%1含有空格或控制字符").arg(shown);
    for (const QChar ch : address)
        if (ch.unicode() > 0x7F) return QStringLiteral("地址%1含有非 ASCII 字符，请先编码").arg(shown);
    const qsizetype hostStart = address.indexOf(QLatin1String("://")) + 3;
    if (hostStart >= address.size() || QStringLiteral("/?#").contains(address.at(hostStart)))
        return QStringLiteral("地址%1没有主机名").arg(shown);
    return std::nullopt;
}

std::optional<QString> parseServiceEntry(const QJsonValue& value, ServiceConfig& config) {
    if (!value.isObject()) return QStringLiteral("应为对象");
    const QJsonObject entry = value.toObject();
    static const QStringList known = {"name", "method",    "request", "headers", "json",
                                      "form", "multipart", "answer",  "regex"};
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (!known.contains(it.key())) return QStringLiteral("未知成员%1").arg(quoted(it.key()));
    for (const char* member : {"name", "method", "request", "answer"})
        if (entry.contains(QLatin1String(member)) && !entry.value(QLatin1String(member)).isString())
            return QStringLiteral("%1应为字符串").arg(QLatin1String(member));
    // Before the address checks, which would refuse a placeholder host for its characters alone.
    if (auto problem = placeholderProblem(entry)) return problem;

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
    if (auto problem = addressProblem(parsed.request, true)) return problem;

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

    if (entry.contains("regex")) {
        const QJsonValue regexes = entry.value("regex");
        const QJsonArray list = regexes.toArray();
        if (!regexes.isArray() || std::any_of(list.begin(), list.end(),
                                              [](const QJsonValue& pattern) { return !pattern.isString(); }))
            return QStringLiteral("regex 应为字符串数组");
        for (const QJsonValue& pattern : list)
            parsed.regexes << pattern.toString();
        if (auto problem = regexesProblem(parsed.regexes)) return problem;
    }
    parsed.answer = entry.value("answer").toString();
    if (auto problem = answerTemplateProblem(parsed.answer, parsed.regexes)) return problem;
    if (auto problem = promptsProblem(parsed)) return problem;

    if (!mentionsLongAddress(parsed)) return QStringLiteral("没有任何地方含有 {url}");
    config = std::move(parsed);
    return std::nullopt;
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

} // namespace tovrel
