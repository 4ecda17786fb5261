#include "services/templates.h"

#include "services/built_in.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace tovrel {

namespace {

const QString urlMark = QStringLiteral("{url}");

QString quoted(const QString& text) {
    return QStringLiteral("“%1”").arg(text);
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

bool hasControlCharacter(const QString& text) {
    for (const QChar ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) return true;
    return false;
}

// A text of the request with {url} and every prompt filled in; what was filled in is never read again, so
// a long address or a value that looks like a mark stays as it is.
QString filledIn(const QString& text, const QString& urlText, const PromptValues& prompts,
                 bool encodePrompts) {
    return rewriteRequestMarks(
        text, [](const QString& piece) { return piece; },
        [&](const QRegularExpressionMatch& mark) {
            if (mark.captured(0) == urlMark) return urlText;
            const QString value = prompts.value(mark.captured(1), mark.captured(2).mid(1));
            return encodePrompts ? QString::fromLatin1(percentEncodedUtf8(value)) : value;
        });
}

QJsonValue filledIn(const QJsonValue& value, const QString& longAddress, const PromptValues& prompts) {
    if (value.isString()) return filledIn(value.toString(), longAddress, prompts, false);
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = filledIn(it.value(), longAddress, prompts);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = filledIn(*it, longAddress, prompts);
        return array;
    }
    return value;
}

void forEachString(const QJsonValue& value, const std::function<void(const QString&)>& visit) {
    if (value.isString()) visit(value.toString());
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            forEachString(it.value(), visit);
    }
    if (value.isArray())
        for (const QJsonValue& item : value.toArray())
            forEachString(item, visit);
}

// Every text of the request where marks stand: the address, the header values, the body's strings.
void forEachRequestText(const ServiceConfig& config, const std::function<void(const QString&)>& visit) {
    visit(config.request);
    forEachString(config.headers, visit);
    forEachString(config.fields, visit);
}

bool isNumber(const QString& text) {
    if (text.isEmpty() || (text.size() > 1 && text.at(0) == QLatin1Char('0'))) return false;
    for (const QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return text.size() <= 9;
}

// One part of an answer template: literal text, the whole body, a JSON pointer, or a pattern's match.
struct AnswerPart {
    enum Kind { Literal, Response, Pointer, Regex } kind;
    QString text; // the literal text, the pointer, or the group of the pattern (empty: the whole match)
    qsizetype regex = -1;
};

std::optional<QString> regexMarkProblem(const QString& mark, const QStringList& regexes, AnswerPart& part) {
    const QString argument = mark.mid(7, mark.size() - 8);
    const qsizetype bar = argument.indexOf(QLatin1Char('|'));
    const QString index = bar < 0 ? argument : argument.left(bar);
    part = {AnswerPart::Regex, bar < 0 ? QString() : argument.mid(bar + 1), -1};
    if (!isNumber(index) || (bar >= 0 && part.text.isEmpty()))
        return QStringLiteral("答复模板中的%1应写成 {regex:序号} 或 {regex:序号|分组}").arg(quoted(mark));
    part.regex = index.toLongLong() - 1;
    if (part.regex < 0 || part.regex >= regexes.size())
        return QStringLiteral("答复模板中的%1超出正则表达式列表（共 %2 个）")
            .arg(quoted(mark))
            .arg(regexes.size());
    const QRegularExpression pattern(regexes.at(part.regex));
    // An invalid pattern is named on its own.
    if (!pattern.isValid() || part.text.isEmpty()) return std::nullopt;
    if (isNumber(part.text) ? part.text.toInt() > pattern.captureCount()
                            : !pattern.namedCaptureGroups().contains(part.text))
        return QStringLiteral("答复模板中的%1：第 %2 个正则表达式没有这个分组")
            .arg(quoted(mark))
            .arg(part.regex + 1);
    return std::nullopt;
}

std::optional<std::vector<AnswerPart>> answerParts(const QString& answer, const QStringList& regexes,
                                                   QString* problem) {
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
        } else if (mark.startsWith(QLatin1String("{regex:")) && close >= 0) {
            AnswerPart part{AnswerPart::Literal, {}};
            if (const std::optional<QString> wrong = regexMarkProblem(mark, regexes, part)) {
                if (problem) *problem = *wrong;
                return std::nullopt;
            }
            parts.push_back(part);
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

std::optional<QString> answerTemplateProblem(const QString& answer, const QStringList& regexes) {
    QString problem;
    if (answerParts(answer, regexes, &problem)) return std::nullopt;
    return problem;
}

std::optional<QString> regexesProblem(const QStringList& regexes) {
    for (qsizetype i = 0; i < regexes.size(); ++i) {
        const QRegularExpression pattern(regexes.at(i));
        if (!pattern.isValid())
            return QStringLiteral("第 %1 个正则表达式%2无效：%3")
                .arg(i + 1)
                .arg(quoted(regexes.at(i)), pattern.errorString());
    }
    return std::nullopt;
}

const QRegularExpression& requestMarkPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(\{url\}|\{prompt:([^{}|]*)(\|[^{}]*)?\})"));
    return pattern;
}

QString rewriteRequestMarks(const QString& text, const std::function<QString(const QString&)>& literal,
                            const std::function<QString(const QRegularExpressionMatch&)>& mark) {
    QString out;
    qsizetype at = 0;
    auto marks = requestMarkPattern().globalMatch(text);
    while (marks.hasNext()) {
        const QRegularExpressionMatch found = marks.next();
        out += literal(text.mid(at, found.capturedStart() - at)) + mark(found);
        at = found.capturedEnd();
    }
    return out + literal(text.mid(at));
}

QList<Prompt> promptsOf(const ServiceConfig& config) {
    QList<Prompt> prompts;
    forEachRequestText(config, [&prompts](const QString& text) {
        auto it = requestMarkPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch mark = it.next();
            if (mark.captured(0) == urlMark) continue;
            const bool known = std::any_of(prompts.begin(), prompts.end(), [&](const Prompt& prompt) {
                return prompt.title == mark.captured(1);
            });
            if (!known) prompts.push_back({mark.captured(1), mark.captured(2).mid(1), mark.hasCaptured(2)});
        }
    });
    return prompts;
}

std::optional<QString> promptsProblem(const ServiceConfig& config) {
    std::optional<QString> problem;
    forEachRequestText(config, [&problem](const QString& text) {
        auto it = requestMarkPattern().globalMatch(text);
        while (it.hasNext() && !problem) {
            const QRegularExpressionMatch mark = it.next();
            if (mark.captured(0) == urlMark) continue;
            if (mark.captured(1).trimmed().isEmpty())
                problem = QStringLiteral("提示%1没有标题").arg(quoted(mark.captured(0)));
            // The command line gives a value as TITLE=VALUE.
            else if (mark.captured(1).contains(QLatin1Char('=')))
                problem = QStringLiteral("提示%1的标题不能含有“=”").arg(quoted(mark.captured(0)));
        }
        if (!problem && QString(text).remove(requestMarkPattern()).contains(QLatin1String("{prompt")))
            problem = QStringLiteral("“{prompt”应写成 {prompt:标题} 或 {prompt:标题|默认值}");
    });
    return problem;
}

std::optional<QString> promptValueProblem(const QString& title, const QString& value) {
    if (hasControlCharacter(value))
        return QStringLiteral("提示%1的值不能含有换行或控制字符").arg(quoted(title));
    return std::nullopt;
}

bool mentionsLongAddress(const ServiceConfig& config) {
    return config.request.contains(urlMark) || containsUrlMark(config.headers) ||
           containsUrlMark(config.fields);
}

HttpRequest configuredRequest(const ServiceConfig& config, std::string_view longAddress,
                              const PromptValues& prompts) {
    const QString address = fromGbk(longAddress);
    const QString encoded = QString::fromLatin1(percentEncodedUtf8(address));
    HttpRequest request;
    request.protocol = HttpRequest::Protocol::Current;
    request.address = filledIn(config.request, encoded, prompts, true).toStdString();
    request.method = config.method.toStdString();
    bool brokenHeader = false;
    for (auto it = config.headers.begin(); it != config.headers.end(); ++it) {
        const QString value = filledIn(it.value().toString(), encoded, prompts, false);
        brokenHeader = brokenHeader || hasControlCharacter(value);
        request.headers.emplace_back(it.key().toStdString(), value.toUtf8().toStdString());
    }
    if (brokenHeader) request.address.clear();
    switch (config.body) {
    case BodyKind::None:
        break;
    case BodyKind::Json:
        request.contentType = "application/json";
        request.body = QJsonDocument(filledIn(config.fields, address, prompts).toObject())
                           .toJson(QJsonDocument::Compact)
                           .toStdString();
        break;
    case BodyKind::Form: {
        request.contentType = "application/x-www-form-urlencoded";
        QByteArray body;
        for (auto it = config.fields.begin(); it != config.fields.end(); ++it) {
            if (!body.isEmpty()) body += '&';
            body += percentEncodedUtf8(it.key()) + '=' +
                    percentEncodedUtf8(filledIn(it.value().toString(), address, prompts, false));
        }
        request.body = body.toStdString();
        break;
    }
    case BodyKind::Multipart: {
        std::vector<std::pair<QByteArray, QByteArray>> parts;
        for (auto it = config.fields.begin(); it != config.fields.end(); ++it)
            parts.emplace_back(formFieldName(it.key()),
                               filledIn(it.value().toString(), address, prompts, false).toUtf8());
        // A boundary that no field holds.
        QByteArray boundary;
        const auto inAnyPart = [&parts](const QByteArray& candidate) {
            return std::any_of(parts.begin(), parts.end(), [&candidate](const auto& part) {
                return part.first.contains(candidate) || part.second.contains(candidate);
            });
        };
        do {
            boundary = multipartBoundary().toLatin1();
        } while (inAnyPart(boundary));
        QByteArray body;
        for (const auto& [name, value] : parts)
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                    value + "\r\n";
        body += "--" + boundary + "--\r\n";
        request.contentType = "multipart/form-data; boundary=" + boundary.toStdString();
        request.body = body.toStdString();
        break;
    }
    }
    return request;
}

Text configuredAnswer(const ServiceConfig& config, const HttpAnswer& reply) {
    const std::optional<std::vector<AnswerPart>> parts = answerParts(config.answer, config.regexes, nullptr);
    // A cut-off or empty answer holds no link, whatever the template adds to it.
    if (!parts || !reply.whole || reply.body.empty()) return {};
    const QByteArray body(reinterpret_cast<const char*>(reply.body.data()),
                          static_cast<qsizetype>(reply.body.size()));
    const QString text =
        QString::fromUtf8(body.first(body.contains('\0') ? body.indexOf('\0') : body.size())).trimmed();
    bool literal = false;
    std::optional<QJsonDocument> document;
    std::vector<std::optional<QRegularExpressionMatch>> matches(
        static_cast<std::size_t>(config.regexes.size()));
    QString answer;
    for (const AnswerPart& part : *parts) {
        switch (part.kind) {
        case AnswerPart::Literal:
            literal = true;
            answer += part.text;
            break;
        case AnswerPart::Response:
            answer += text;
            break;
        case AnswerPart::Regex: {
            std::optional<QRegularExpressionMatch>& match = matches[static_cast<std::size_t>(part.regex)];
            if (!match) match = QRegularExpression(config.regexes.at(part.regex)).match(text);
            const bool byName = !part.text.isEmpty() && !isNumber(part.text);
            const int group = byName || part.text.isEmpty() ? 0 : part.text.toInt();
            // No match, or a group that took no part in it, gives no link.
            if (byName ? !match->hasCaptured(part.text) : !match->hasCaptured(group)) return {};
            answer += byName ? match->captured(part.text) : match->captured(group);
            break;
        }
        case AnswerPart::Pointer: {
            if (!document) {
                QJsonParseError error{};
                document = QJsonDocument::fromJson(body, &error);
                if (error.error != QJsonParseError::NoError) return {};
            }
            const QJsonValue root =
                document->isArray() ? QJsonValue(document->array()) : QJsonValue(document->object());
            const std::optional<QJsonValue> found = pointAt(root, part.text);
            if (!found || !found->isString()) return {};
            answer += found->toString();
            break;
        }
        }
    }
    // An error page dressed up by the template's own text is no link; an answer that is the link itself
    // counts whatever the status (a service may say 400 with the link it made before).
    const bool success = reply.status >= 200 && reply.status <= 299;
    if ((!success && literal) || !isWebLink(answer)) return {};
    return toGbk(answer);
}

bool isWebLink(const QString& text) {
    const QString lower = text.left(8).toLower();
    const qsizetype schemeEnd = lower.startsWith(QLatin1String("https://"))  ? 8
                                : lower.startsWith(QLatin1String("http://")) ? 7
                                                                             : -1;
    if (schemeEnd < 0) return false;
    for (const QChar ch : text)
        if (ch.isSpace() || ch.category() == QChar::Other_Control || ch.unicode() == 0x7F) return false;
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    const QString rest = text.mid(schemeEnd);
    const qsizetype end = rest.indexOf(authorityEnd);
    const QString authority = end < 0 ? rest : rest.left(end);
    const QString host = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    return !host.isEmpty() && !host.startsWith(QLatin1Char(':'));
}

} // namespace tovrel
