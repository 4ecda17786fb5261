#include "services/gallery.h"

#include <QJsonArray>

namespace tovrel {

namespace {

const QString keyless = QStringLiteral("无需密钥的公共服务");
const QString keyed = QStringLiteral("需要密钥的公共服务");
const QString selfHosted = QStringLiteral("自建服务");

bool holds(const QJsonValue& value, QStringView placeholder) {
    if (value.isString()) return value.toString().contains(placeholder);
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            if (holds(item, placeholder)) return true;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.key().contains(placeholder) || holds(it.value(), placeholder)) return true;
    }
    return false;
}

ServiceConfig get(const QString& name, const QString& request) {
    ServiceConfig config;
    config.name = name;
    config.request = request;
    return config;
}

ServiceConfig postJson(const QString& name, const QString& request, const QJsonObject& headers,
                       const QJsonObject& json, const QString& answer) {
    ServiceConfig config = get(name, request);
    config.method = QStringLiteral("POST");
    config.headers = headers;
    config.body = BodyKind::Json;
    config.fields = json;
    config.answer = answer;
    return config;
}

} // namespace

const std::vector<GalleryEntry>& serviceGallery() {
    static const std::vector<GalleryEntry> gallery = {
        // https://is.gd/apishorteningreference.php
        {keyless, QStringLiteral("is.gd"),
         get(QStringLiteral("is.gd"), QStringLiteral("https://is.gd/create.php?format=simple&url={url}"))},
        // https://v.gd/apishorteningreference.php (the same interface as is.gd)
        {keyless, QStringLiteral("v.gd"),
         get(QStringLiteral("v.gd"), QStringLiteral("https://v.gd/create.php?format=simple&url={url}"))},
        // https://tinyurl.com/app/dev: the keyless address answers the short link as plain text
        {keyless, QStringLiteral("TinyURL"),
         get(QStringLiteral("tinyurl.com"), QStringLiteral("https://tinyurl.com/api-create.php?url={url}"))},
        // https://da.gd/help: /s (or /shorten) answers the short link and a line end
        {keyless, QStringLiteral("da.gd"),
         get(QStringLiteral("da.gd"), QStringLiteral("https://da.gd/s?url={url}"))},
        // https://clck.ru/: the /-- address answers the short link as plain text
        {keyless, QStringLiteral("clck.ru"),
         get(QStringLiteral("clck.ru"), QStringLiteral("https://clck.ru/--?url={url}"))},
        // https://dev.bitly.com/api-reference/#createBitlink: 201 for a new link, 200 for one it had
        {keyed, QStringLiteral("Bitly"),
         postJson(QStringLiteral("bit.ly"), QStringLiteral("https://api-ssl.bitly.com/v4/shorten"),
                  {{QStringLiteral("Authorization"), QStringLiteral("Bearer <你的密钥>")}},
                  {{QStringLiteral("long_url"), QStringLiteral("{url}")}}, QStringLiteral("{json:/link}"))},
        // https://tinyurl.com/app/dev (POST /create with an API token, the link in data.tiny_url)
        {keyed, QStringLiteral("TinyURL（API 令牌）"),
         postJson(QStringLiteral("tinyurl.com"), QStringLiteral("https://api.tinyurl.com/create"),
                  {{QStringLiteral("Authorization"), QStringLiteral("Bearer <你的密钥>")}},
                  {{QStringLiteral("url"), QStringLiteral("{url}")}},
                  QStringLiteral("{json:/data/tiny_url}"))},
        // https://yourls.org/docs/guide/advanced/passwordless-api and https://yourls.org/docs/development/api
        {selfHosted, QStringLiteral("YOURLS"),
         get(QStringLiteral("YOURLS"),
             QStringLiteral("https://<你的域名>/yourls-api.php?signature=<你的密钥>&"
                            "action=shorturl&format=simple&url={url}"))},
        // https://shlink.io/documentation/api-docs/ (single-step creation, GET /rest/v3/short-urls/shorten)
        {selfHosted, QStringLiteral("Shlink"),
         get(QStringLiteral("Shlink"), QStringLiteral("https://<你的域名>/rest/v3/short-urls/shorten?"
                                                      "apiKey=<你的密钥>&longUrl={url}&format=txt"))},
        // https://docs.kutt.it/ (POST /api/v2/links answers 201 with the link)
        {selfHosted, QStringLiteral("Kutt"),
         postJson(QStringLiteral("Kutt"), QStringLiteral("https://<你的域名>/api/v2/links"),
                  {{QStringLiteral("X-API-KEY"), QStringLiteral("<你的密钥>")}},
                  {{QStringLiteral("target"), QStringLiteral("{url}")}}, QStringLiteral("{json:/link}"))},
        // https://docs.polr.me/en/latest/developer-guide/api/ (response_type is plain_text or json)
        {selfHosted, QStringLiteral("Polr"),
         get(QStringLiteral("Polr"), QStringLiteral("https://<你的域名>/api/v2/action/shorten?key=<你的密钥>&"
                                                    "url={url}&response_type=plain_text"))},
    };
    return gallery;
}

std::optional<QString> placeholderProblem(const QJsonObject& entry) {
    const std::pair<const char*, QString> fields[] = {
        {"name", QStringLiteral("名称")},      {"request", QStringLiteral("地址")},
        {"headers", QStringLiteral("请求头")}, {"json", QStringLiteral("请求体")},
        {"form", QStringLiteral("请求体")},    {"multipart", QStringLiteral("请求体")},
        {"answer", QStringLiteral("答复")},
    };
    for (const auto& [member, field] : fields) {
        QStringList left;
        for (QStringView placeholder : {QStringView(domainPlaceholder), QStringView(keyPlaceholder)})
            if (holds(entry.value(QLatin1String(member)), placeholder)) left << placeholder.toString();
        if (!left.isEmpty())
            return QStringLiteral("请把%1中的%2换成实际的值").arg(field, left.join(QStringLiteral("和")));
    }
    return std::nullopt;
}

} // namespace tovrel
