#include "services/sxcu.h"

#include "services/templates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace tovrel {

namespace {

const QString urlMark = QStringLiteral("{url}");

struct Refusal {
    QString problem;
};

QString refusal(const QString& member, const QString& why) {
    return QStringLiteral("%1：%2").arg(member, why);
}

// A placeholder in either syntax: {name} {name:argument} or $name$ $name:argument$; or a character escaped
// with a backslash, which stands for itself.
const QRegularExpression& placeholderPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(\{([A-Za-z]+)(?::([^{}]*))?\}|\$([A-Za-z]+)(?::([^$]*))?\$|\\(.))"));
    return pattern;
}

// A JSON path as ShareX writes it ("a.b[0]", "$.a", "data['short.url']") as a JSON pointer ("/a/b/0");
// nothing when it cannot be read.
std::optional<QString> pointerOf(const QString& path) {
    QStringList tokens;
    QString name;
    auto endName = [&] {
        if (!name.isEmpty()) tokens << name;
        name.clear();
    };
    qsizetype at = path.startsWith(QLatin1Char('$')) ? 1 : 0;
    while (at < path.size()) {
        const QChar ch = path.at(at);
        if (ch == QLatin1Char('.')) {
            endName();
            ++at;
        } else if (ch == QLatin1Char('[')) {
            endName();
            const QChar quote = at + 1 < path.size() ? path.at(at + 1) : QChar();
            if (quote == QLatin1Char('\'') || quote == QLatin1Char('"')) {
                const qsizetype close = path.indexOf(QString(quote) + QLatin1Char(']'), at + 2);
                if (close < 0) return std::nullopt;
                tokens << path.mid(at + 2, close - at - 2);
                at = close + 2;
            } else {
                const qsizetype close = path.indexOf(QLatin1Char(']'), at);
                if (close < 0 || close == at + 1) return std::nullopt;
                tokens << path.mid(at + 1, close - at - 1).trimmed();
                at = close + 1;
            }
        } else if (ch == QLatin1Char(']') || ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            return std::nullopt;
        } else {
            name += ch;
            ++at;
        }
    }
    endName();
    if (tokens.isEmpty()) return std::nullopt;
    QString pointer;
    for (QString token : tokens)
        pointer += QLatin1Char('/') + token.replace(QLatin1Char('~'), QLatin1String("~0"))
                                          .replace(QLatin1Char('/'), QLatin1String("~1"));
    return pointer;
}

// {regex:N}, {regex:N|G} and the older $regex:N,G$ as the answer template writes them.
QString regexMark(const QString& placeholder, const QString& argument, const QString& member) {
    static const QRegularExpression form(QStringLiteral(R"(^([1-9][0-9]{0,8})(?:[|,](\w+))?$)"));
    const QRegularExpressionMatch parts = form.match(argument);
    if (!parts.hasMatch())
        throw Refusal{refusal(member, QStringLiteral("正则表达式占位符%1无法转换").arg(placeholder))};
    return parts.captured(2).isEmpty()
               ? QStringLiteral("{regex:%1}").arg(parts.captured(1))
               : QStringLiteral("{regex:%1|%2}").arg(parts.captured(1), parts.captured(2));
}

// {prompt:TITLE|DEFAULT} in either syntax as the services file writes it; a prompt without a title gets one.
QString promptMark(const QString& placeholder, const QString& argument, const QString& member) {
    const qsizetype bar = argument.indexOf(QLatin1Char('|'));
    QString title = bar < 0 ? argument : argument.left(bar);
    if (title.trimmed().isEmpty()) title = QStringLiteral("输入");
    if (argument.contains(QLatin1Char('{')) || argument.contains(QLatin1Char('}')))
        throw Refusal{refusal(member, QStringLiteral("占位符%1无法转换").arg(placeholder))};
    return bar < 0 ? QStringLiteral("{prompt:%1}").arg(title)
                   : QStringLiteral("{prompt:%1|%2}").arg(title, argument.mid(bar + 1));
}

// Rewrites the placeholders of one member: the input becomes {url}; with answer, the result parts become
// the answer template's. Anything else cannot be mapped.
QString mapped(const QString& text, const QString& member, bool answer,
               const std::function<QString(const QString&)>& literal) {
    QString out;
    qsizetype at = 0;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += literal(text.mid(at, match.capturedStart() - at));
        at = match.capturedEnd();
        if (match.capturedStart(5) >= 0) {
            out += literal(match.captured(5));
            continue;
        }
        const QString name = (match.captured(1).isEmpty() ? match.captured(3) : match.captured(1)).toLower();
        static const QRegularExpression escape(QStringLiteral(R"(\\(.))"));
        const QString argument =
            (match.captured(1).isEmpty() ? match.captured(4) : match.captured(2)).replace(escape, "\\1");
        if (name == QLatin1String("input") && !answer) {
            out += urlMark;
        } else if (answer && name == QLatin1String("response")) {
            out += QStringLiteral("{response}");
        } else if (answer && name == QLatin1String("json") && !argument.isEmpty()) {
            const std::optional<QString> pointer = pointerOf(argument);
            if (!pointer)
                throw Refusal{refusal(member, QStringLiteral("JSON 路径%1无法转换").arg(match.captured(0)))};
            out += QStringLiteral("{json:%1}").arg(*pointer);
        } else if (answer && name == QLatin1String("regex")) {
            out += regexMark(match.captured(0), argument, member);
        } else if (name == QLatin1String("regex")) {
            throw Refusal{refusal(member, QStringLiteral("正则表达式结果无法转换"))};
        } else if (name == QLatin1String("xml")) {
            throw Refusal{refusal(member, QStringLiteral("XML 结果无法转换"))};
        } else if (!answer && name == QLatin1String("prompt")) {
            out += promptMark(match.captured(0), argument, member);
        } else if (name == QLatin1String("prompt") || name == QLatin1String("select")) {
            throw Refusal{
                refusal(member, QStringLiteral("需要询问用户的占位符%1无法转换").arg(match.captured(0)))};
        } else {
            throw Refusal{refusal(member, QStringLiteral("占位符%1无法转换").arg(match.captured(0)))};
        }
    }
    return out + literal(text.mid(at));
}

QString kept(const QString& text) {
    return text;
}

// A query text encoded around its marks, which stay as they are.
QString queryEncoded(const QString& text) {
    return rewriteRequestMarks(
        text, [](const QString& piece) { return QString::fromLatin1(percentEncodedUtf8(piece)); },
        [](const QRegularExpressionMatch& mark) { return mark.captured(0); });
}

QJsonObject stringObject(const QJsonObject& sxcu, const QString& member) {
    const QJsonValue value = sxcu.value(member);
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isObject()) throw Refusal{refusal(member, QStringLiteral("应为对象"))};
    QJsonObject out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString() && !it.value().isDouble() && !it.value().isBool())
            throw Refusal{refusal(member, QStringLiteral("%1应为字符串").arg(it.key()))};
        const QString text =
            it.value().isString() ? it.value().toString() : it.value().toVariant().toString();
        out[it.key()] = mapped(text, member, false, kept);
    }
    return out;
}

QString stringMember(const QJsonObject& sxcu, const QString& member) {
    const QJsonValue value = sxcu.value(member);
    if (!value.isUndefined() && !value.isNull() && !value.isString())
        throw Refusal{refusal(member, QStringLiteral("应为字符串"))};
    return value.toString();
}

ServiceConfig mapSxcu(const QJsonObject& sxcu) {
    const QStringList destinations =
        stringMember(sxcu, QStringLiteral("DestinationType")).split(QLatin1Char(','));
    bool shortener = false;
    for (const QString& destination : destinations)
        shortener = shortener || destination.trimmed() == QLatin1String("URLShortener");
    if (!shortener)
        throw Refusal{refusal(QStringLiteral("DestinationType"), QStringLiteral("不是网址缩短服务"))};
    if (!stringMember(sxcu, QStringLiteral("FileFormName")).isEmpty())
        throw Refusal{refusal(QStringLiteral("FileFormName"), QStringLiteral("上传文件无法转换"))};
    const QString responseType = stringMember(sxcu, QStringLiteral("ResponseType"));
    if (!responseType.isEmpty() && responseType != QLatin1String("Text"))
        throw Refusal{refusal(QStringLiteral("ResponseType"), QStringLiteral("只能转换以正文作答的服务"))};

    ServiceConfig config;
    const QString methodMember = sxcu.contains(QStringLiteral("RequestMethod"))
                                     ? QStringLiteral("RequestMethod")
                                     : QStringLiteral("RequestType");
    config.method = stringMember(sxcu, methodMember).toUpper();
    if (config.method.isEmpty()) config.method = QStringLiteral("POST");
    if (config.method != QLatin1String("GET") && config.method != QLatin1String("POST"))
        throw Refusal{refusal(methodMember, QStringLiteral("只能转换 GET 或 POST"))};

    const QString address = stringMember(sxcu, QStringLiteral("RequestURL"));
    if (address.isEmpty())
        throw Refusal{refusal(QStringLiteral("RequestURL"), QStringLiteral("缺少请求地址"))};
    config.request = mapped(address, QStringLiteral("RequestURL"), false, kept);

    QJsonObject query = stringObject(sxcu, QStringLiteral("Parameters"));
    const QJsonObject arguments = stringObject(sxcu, QStringLiteral("Arguments"));
    QString body = stringMember(sxcu, QStringLiteral("Body"));
    // Files of the old kind have no Body: their arguments go in the query of a GET, in a form of a POST.
    if (body.isEmpty() && !arguments.isEmpty()) {
        if (config.method == QLatin1String("GET"))
            for (auto it = arguments.begin(); it != arguments.end(); ++it)
                query[it.key()] = it.value();
        else
            body = QStringLiteral("FormURLEncoded");
    }
    if (body == QLatin1String("JSON")) {
        const QString data =
            mapped(stringMember(sxcu, QStringLiteral("Data")), QStringLiteral("Data"), false, kept);
        const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8());
        if (!document.isObject())
            throw Refusal{refusal(QStringLiteral("Data"), QStringLiteral("不是 JSON 对象"))};
        config.body = BodyKind::Json;
        config.fields = document.object();
    } else if (body == QLatin1String("FormURLEncoded") || body == QLatin1String("MultipartFormData")) {
        config.body = body == QLatin1String("FormURLEncoded") ? BodyKind::Form : BodyKind::Multipart;
        config.fields = arguments;
    } else if (!body.isEmpty() && body != QLatin1String("None")) {
        throw Refusal{refusal(QStringLiteral("Body"), QStringLiteral("%1 请求体无法转换").arg(body))};
    }
    if (config.body != BodyKind::None && config.method != QLatin1String("POST"))
        throw Refusal{refusal(QStringLiteral("Body"), QStringLiteral("只有 POST 请求能带请求体"))};

    for (auto it = query.begin(); it != query.end(); ++it) {
        config.request += config.request.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
        config.request += queryEncoded(it.key()) + QLatin1Char('=') + queryEncoded(it.value().toString());
    }
    config.headers = stringObject(sxcu, QStringLiteral("Headers"));
    const QJsonValue regexes = sxcu.value(QStringLiteral("RegexList"));
    if (!regexes.isUndefined() && !regexes.isNull()) {
        const QJsonArray list = regexes.toArray();
        if (!regexes.isArray() ||
            std::any_of(list.begin(), list.end(), [](const QJsonValue& item) { return !item.isString(); }))
            throw Refusal{refusal(QStringLiteral("RegexList"), QStringLiteral("应为字符串数组"))};
        for (const QJsonValue& item : list)
            config.regexes << item.toString();
        if (auto problem = regexesProblem(config.regexes))
            throw Refusal{refusal(QStringLiteral("RegexList"), *problem)};
    }
    const QString result = stringMember(sxcu, QStringLiteral("URL"));
    config.answer = mapped(result, QStringLiteral("URL"), true, kept);
    if (auto problem = answerTemplateProblem(config.answer, config.regexes))
        throw Refusal{refusal(QStringLiteral("URL"), *problem)};
    if (config.answer == QLatin1String("{response}")) config.answer.clear();
    config.name = stringMember(sxcu, QStringLiteral("Name"));
    if (config.name.isEmpty()) config.name = QUrl(address).host();
    return config;
}

} // namespace

SxcuImport importSxcuFile(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {std::nullopt, QStringLiteral("文件不是 JSON 对象")};
    try {
        return {mapSxcu(document.object()), {}};
    } catch (const Refusal& refused) {
        return {std::nullopt, refused.problem};
    }
}

} // namespace tovrel
