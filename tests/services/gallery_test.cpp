#include "services/gallery.h"
#include "services/templates.h"
#include "support/test_server.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <set>

using namespace tovrel;

namespace {

// The entry of that title as the user leaves it: key and host written over the placeholders.
ServiceConfig filledIn(const QString& title) {
    for (const GalleryEntry& entry : serviceGallery()) {
        if (entry.title != title) continue;
        QString json = QString::fromUtf8(QJsonDocument(serviceEntryJson(entry.config)).toJson());
        json.replace(QString::fromUtf16(keyPlaceholder), QStringLiteral("k3y"))
            .replace(QString::fromUtf16(domainPlaceholder), QStringLiteral("links.example"));
        ServiceConfig config;
        const auto problem = parseServiceEntry(QJsonDocument::fromJson(json.toUtf8()).object(), config);
        EXPECT_EQ(problem, std::nullopt) << problem.value_or(QString()).toStdString();
        return config;
    }
    ADD_FAILURE() << "no gallery entry " << title.toStdString();
    return {};
}

std::string headerOf(const std::string& head, const std::string& name) {
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "<none>";
    const std::size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

const Text longAddress = "https://例子.cn/新闻?a=1&b=2#第3节"_gbk;
const std::string encoded =
    "https%3A%2F%2F%E4%BE%8B%E5%AD%90.cn%2F%E6%96%B0%E9%97%BB%3Fa%3D1%26b%3D2%23%E7%AC%AC3%E8%8A%82";
const QString longUtf8 = QStringLiteral("https://例子.cn/新闻?a=1&b=2#第3节");

} // namespace

TEST(Gallery, EachEntrySpeaksToItsServiceAsItsDocumentationShows) {
    struct Case {
        const char* title;
        const char* host;
        std::string target; // the request line up to its version
        test::Response answer;
        const char* short_;
        const char* header = nullptr; // the key's header and its value
        const char* value = nullptr;
        QJsonObject body = {};
    };
    const char* bitly = R"({"created_at": "2024-01-01T00:00:00+0000", "id": "bit.ly/3xYz",
                            "link": "https://bit.ly/3xYz", "long_url": "https://example.cn/"})";
    const char* tinyurl = R"({"data": {"domain": "tinyurl.com", "alias": "4bc",
                              "tiny_url": "https://tinyurl.com/4bc"}, "code": 0, "errors": []})";
    const char* kutt = R"({"id": "0b1c", "address": "Xy1", "link": "https://links.example/Xy1",
                           "target": "https://example.cn/", "visit_count": 0})";
    const Case cases[] = {
        {"is.gd", "is.gd", "GET /create.php?format=simple&url=" + encoded,
         test::Response::text("https://is.gd/AbCdEf"), "https://is.gd/AbCdEf"},
        {"v.gd", "v.gd", "GET /create.php?format=simple&url=" + encoded,
         test::Response::text("https://v.gd/AbCd"), "https://v.gd/AbCd"},
        {"TinyURL", "tinyurl.com", "GET /api-create.php?url=" + encoded,
         test::Response::text("https://tinyurl.com/2p8x7kzm"), "https://tinyurl.com/2p8x7kzm"},
        {"da.gd", "da.gd", "GET /s?url=" + encoded, test::Response::text("https://da.gd/xYz1\n"),
         "https://da.gd/xYz1"},
        {"clck.ru", "clck.ru", "GET /--?url=" + encoded, test::Response::text("https://clck.ru/3AbCd"),
         "https://clck.ru/3AbCd"},
        {"Bitly",
         "api-ssl.bitly.com",
         "POST /v4/shorten",
         test::Response::text(bitly, 201),
         "https://bit.ly/3xYz",
         "Authorization",
         "Bearer k3y",
         {{"long_url", longUtf8}}},
        {"TinyURL（API 令牌）",
         "api.tinyurl.com",
         "POST /create",
         test::Response::text(tinyurl),
         "https://tinyurl.com/4bc",
         "Authorization",
         "Bearer k3y",
         {{"url", longUtf8}}},
        {"YOURLS", "links.example",
         "GET /yourls-api.php?signature=k3y&action=shorturl&format=simple&url=" + encoded,
         test::Response::text("https://links.example/1a"), "https://links.example/1a"},
        // An address it already knows: 400 and the link it made before.
        {"YOURLS", "links.example",
         "GET /yourls-api.php?signature=k3y&action=shorturl&format=simple&url=" + encoded,
         test::Response::text("https://links.example/1a", 400), "https://links.example/1a"},
        {"Shlink", "links.example",
         "GET /rest/v3/short-urls/shorten?apiKey=k3y&longUrl=" + encoded + "&format=txt",
         test::Response::text("https://links.example/abc12"), "https://links.example/abc12"},
        {"Kutt",
         "links.example",
         "POST /api/v2/links",
         test::Response::text(kutt, 201),
         "https://links.example/Xy1",
         "X-API-KEY",
         "k3y",
         {{"target", longUtf8}}},
        {"Polr", "links.example",
         "GET /api/v2/action/shorten?key=k3y&url=" + encoded + "&response_type=plain_text",
         test::Response::text("https://links.example/5kq"), "https://links.example/5kq"},
    };
    std::set<QString> covered;
    for (const Case& c : cases)
        covered.insert(QString::fromUtf8(c.title));
    for (const GalleryEntry& entry : serviceGallery())
        EXPECT_TRUE(covered.count(entry.title)) << "no case for " << entry.title.toStdString();

    test::TestServer server({"is.gd", "v.gd", "tinyurl.com", "da.gd", "clck.ru", "api-ssl.bitly.com",
                             "api.tinyurl.com", "links.example"});
    HttpClient client(server.options());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const ServiceConfig config = filledIn(QString::fromUtf8(c.title));
        server.clearRequests();
        server.answerDefault(c.answer);
        EXPECT_EQ(configuredAnswer(config, client.exchange(configuredRequest(config, longAddress))),
                  c.short_);

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const std::string line = requests[0].line();
        EXPECT_EQ(line.substr(0, line.find(" HTTP/")), c.target);
        EXPECT_EQ(requests[0].scheme, "https");
        EXPECT_EQ(headerOf(requests[0].head, "Host"), c.host);
        if (c.header != nullptr) {
            EXPECT_EQ(headerOf(requests[0].head, c.header), c.value);
        }
        if (c.body.isEmpty()) {
            EXPECT_EQ(headerOf(requests[0].head, "Content-Type"), "<none>");
            EXPECT_EQ(requests[0].body, "");
        } else {
            EXPECT_EQ(headerOf(requests[0].head, "Content-Type"), "application/json");
            EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object(), c.body);
        }
    }
}

TEST(Gallery, AKeyOrHostLeftToWriteInIsRefusedNamingItsField) {
    struct Case {
        const char* entry;
        const char* problem; // nullptr: accepted
    };
    const Case cases[] = {
        {R"({"name": "<你的域名>", "request": "https://s.example/?u={url}"})",
         "请把名称中的<你的域名>换成实际的值"},
        {R"({"name": "s", "request": "https://<你的域名>/a?key=<你的密钥>&u={url}"})",
         "请把地址中的<你的域名>和<你的密钥>换成实际的值"},
        {R"({"name": "s", "request": "https://s.example/a?key=<你的密钥>&u={url}"})",
         "请把地址中的<你的密钥>换成实际的值"},
        {R"({"name": "s", "request": "https://s.example/?u={url}", "headers": {"X-Key": "Bearer <你的密钥>"}})",
         "请把请求头中的<你的密钥>换成实际的值"},
        {R"({"name": "s", "method": "POST", "request": "https://s.example/",
             "json": {"url": "{url}", "auth": {"keys": ["<你的密钥>"]}}})",
         "请把请求体中的<你的密钥>换成实际的值"},
        {R"({"name": "s", "method": "POST", "request": "https://s.example/", "form": {"url": "{url}", "k": "<你的密钥>"}})",
         "请把请求体中的<你的密钥>换成实际的值"},
        {R"({"name": "s", "request": "https://s.example/?u={url}", "answer": "https://<你的域名>/{response}"})",
         "请把答复中的<你的域名>换成实际的值"},
        {R"({"name": "s", "request": "https://s.example/?key=<key>&u={url}"})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ServiceConfig config;
        const auto problem = parseServiceEntry(QJsonDocument::fromJson(c.entry).object(), config);
        if (c.problem == nullptr) {
            EXPECT_EQ(problem, std::nullopt) << problem.value_or(QString()).toStdString();
        } else {
            EXPECT_EQ(problem, QString::fromUtf8(c.problem));
        }
    }
    // The gallery's own entries: only those without a key or host are whole as they stand.
    for (const GalleryEntry& entry : serviceGallery()) {
        SCOPED_TRACE(entry.title.toStdString());
        ServiceConfig config;
        const auto problem = parseServiceEntry(serviceEntryJson(entry.config), config);
        EXPECT_EQ(problem.has_value(), entry.group != QStringLiteral("无需密钥的公共服务"));
        if (problem) {
            EXPECT_TRUE(problem->startsWith(QStringLiteral("请把"))) << problem->toStdString();
        }
    }
}
