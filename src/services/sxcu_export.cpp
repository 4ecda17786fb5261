#include "services/sxcu.h"

#include "services/templates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <optional>
#include <utility>
#include <vector>

namespace tovrel {

namespace {

const QString urlMark = QStringLiteral("{url}");
const QString inputMark = QStringLiteral("{input}");

// Literal text as ShareX's syntax reads it: braces, the parameter delimiter, the escape itself and the old
// syntax's dollar stand escaped; inside a parameter, all but the dollar.
QString escaped(const QString& text, QStringView syntax = u"\\{}|$") {
    QString out;
    for (const QChar ch : text) {
        if (syntax.contains(ch)) out += QLatin1Char('\\');
        out += ch;
    }
    return out;
}

// A text of the request with {url} as {input}; a prompt keeps its mark, which both syntaxes read alike.
QString withInput(const QString& text) {
    return rewriteRequestMarks(
        text, [](const QString& piece) { return escaped(piece); },
        [](const QRegularExpressionMatch& mark) {
            return mark.captured(0) == urlMark ? inputMark : mark.captured(0);
        });
}

QJsonObject withInput(const QJsonObject& object) {
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out[it.key()] = withInput(it.value().toString());
    return out;
}

// A JSON pointer as a ShareX JSON path: "/data/items/0" as "data.items[0]"; nothing for the whole document,
// which a path cannot name.
std::optional<QString> jsonPath(const QString& pointer) {
    if (pointer.isEmpty()) return std::nullopt;
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression index(QStringLiteral("^[0-9]+$"));
    QString path;
    for (QString token : pointer.mid(1).split(QLatin1Char('/'))) {
        token.replace(QLatin1String("~1"), QLatin1String("/"))
            .replace(QLatin1String("~0"), QLatin1String("~"));
        if (index.match(token).hasMatch())
            path += QLatin1Char('[') + token + QLatin1Char(']');
        else if (name.match(token).hasMatch())
            path += (path.isEmpty() ? QString() : QStringLiteral(".")) + token;
        else if (!token.contains(QLatin1String("']")))
            path += QStringLiteral("['%1']").arg(token);
        else
            path += QStringLiteral("[\"%1\"]").arg(token);
    }
    return escaped(path, u"\\{}|");
}

// The answer template as ShareX's URL member; nothing when a part has no ShareX form.
std::optional<QString> resultUrl(const QString& answer) {
    if (answer.isEmpty()) return QStringLiteral("{response}");
    QString url;
    qsizetype at = 0;
    while (at < answer.size()) {
        const qsizetype open = answer.indexOf(QLatin1Char('{'), at);
        url += escaped(answer.mid(at, open < 0 ? -1 : open - at));
        if (open < 0) break;
        const qsizetype close = answer.indexOf(QLatin1Char('}'), open);
        if (close < 0) return std::nullopt;
        const QString mark = answer.mid(open, close - open + 1);
        if (mark == QLatin1String("{response}") || mark.startsWith(QLatin1String("{regex:"))) {
            url += mark;
        } else if (mark.startsWith(QLatin1String("{json:"))) {
            const std::optional<QString> path = jsonPath(mark.mid(6, mark.size() - 7));
            if (!path) return std::nullopt;
            url += QStringLiteral("{json:%1}").arg(*path);
        } else {
            return std::nullopt;
        }
        at = close + 1;
    }
    return url;
}

// Members in the order ShareX writes them, each on a line of its own.
QByteArray jsonFile(const std::vector<std::pair<const char*, QJsonValue>>& members) {
    QByteArray out = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        const QByteArray value = QJsonDocument(QJsonArray{members[i].second}).toJson(QJsonDocument::Compact);
        out += "  \"" + QByteArray(members[i].first) + "\": " + value.mid(1, value.size() - 2) +
               (i + 1 < members.size() ? ",\n" : "\n");
    }
    return out + "}\n";
}

} // namespace

SxcuExport exportSxcuFile(const ServiceConfig& config) {
    const std::optional<QString> url = resultUrl(config.answer);
    if (!url) return {{}, QStringLiteral("答复模板“%1”在 ShareX 配置中无法表达").arg(config.answer)};
    std::vector<std::pair<const char*, QJsonValue>> members{
        // Written in the braces syntax, which ShareX reads as it is from this version on.
        {"Version", QStringLiteral("14.0.0")},
        {"Name", config.name},
        {"DestinationType", QStringLiteral("URLShortener")},
        {"RequestMethod", config.method},
        {"RequestURL", withInput(config.request)},
    };
    if (!config.headers.isEmpty()) members.emplace_back("Headers", withInput(config.headers));
    switch (config.body) {
    case BodyKind::None:
        members.emplace_back("Body", QStringLiteral("None"));
        break;
    case BodyKind::Json:
        members.emplace_back("Body", QStringLiteral("JSON"));
        members.emplace_back("Data", withInput(QString::fromUtf8(
                                         QJsonDocument(config.fields).toJson(QJsonDocument::Compact))));
        break;
    case BodyKind::Form:
    case BodyKind::Multipart:
        members.emplace_back("Body", config.body == BodyKind::Form ? QStringLiteral("FormURLEncoded")
                                                                   : QStringLiteral("MultipartFormData"));
        members.emplace_back("Arguments", withInput(config.fields));
        break;
    }
    if (!config.regexes.isEmpty())
        members.emplace_back("RegexList", QJsonArray::fromStringList(config.regexes));
    members.emplace_back("URL", *url);
    const QByteArray bytes = jsonFile(members);

    // What cannot come back as the same service is not written: an empty template and {response} are one.
    ServiceConfig same = config;
    if (same.answer == QLatin1String("{response}")) same.answer.clear();
    const SxcuImport back = importSxcuFile(bytes);
    if (!back.config || !(*back.config == same))
        return {{}, QStringLiteral("此服务无法原样写成 ShareX 配置")};
    return {bytes, {}};
}

} // namespace tovrel
