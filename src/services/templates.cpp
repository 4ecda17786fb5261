#include "services/templates.h"

#include "services/built_in.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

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

std::optional<QString> answerTemplateProblem(const QString& answer) {
    QString problem;
    if (answerParts(answer, &problem)) return std::nullopt;
    return problem;
}

bool mentionsLongAddress(const ServiceConfig& config) {
    return config.request.contains(urlMark) || containsUrlMark(config.headers) ||
           containsUrlMark(config.fields);
}

HttpRequest configuredRequest(const ServiceConfig& config, std::string_view longAddress) {
    const QString address = fromGbk(longAddress);
    const QString encoded = QString::fromLatin1(percentEncodedUtf8(address));
    HttpRequest request;
    request.protocol = HttpRequest::Protocol::Current;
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

Text configuredAnswer(const ServiceConfig& config, const HttpAnswer& reply) {
    const std::optional<std::vector<AnswerPart>> parts = answerParts(config.answer, nullptr);
    // A cut-off or empty answer holds no link, whatever the template adds to it.
    if (!parts || !reply.whole || reply.body.empty()) return {};
    const QByteArray body(reinterpret_cast<const char*>(reply.body.data()),
                          static_cast<qsizetype>(reply.body.size()));
    bool literal = false;
    std::optional<QJsonDocument> document;
    QString answer;
    for (const AnswerPart& part : *parts) {
        switch (part.kind) {
        case AnswerPart::Literal:
            literal = true;
            answer += part.text;
            break;
        case AnswerPart::Response:
            answer += QString::fromUtf8(body.first(body.contains('\0') ? body.indexOf('\0') : body.size()))
                          .trimmed();
            break;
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
