#include "services/templates.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace tovrel;

namespace {

ServiceConfig parsed(const char* json) {
    ServiceConfig config;
    const auto problem = parseServiceEntry(QJsonDocument::fromJson(json).object(), config);
    EXPECT_EQ(problem, std::nullopt) << problem.value_or(QString()).toStdString();
    return config;
}

std::string headerOf(const std::string& head, const std::string& name) {
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "<none>";
    const std::size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

class ConfiguredRequest : public testing::Test {
protected:
    test::TestServer m_server{{"sho.rt", "kutt.example", "polr.example"}};
    HttpClient m_client{m_server.options()};
};

// A long address with GBK characters, a space and the characters a query must escape.
const Text longAddress = "https://例子.cn/a b?x=1&y=é"_gbk;

} // namespace

TEST_F(ConfiguredRequest, GetCarriesTheAddressPercentEncodedAsUtf8) {
    m_server.answer("/yourls-api.php", test::Response::text("https://sho.rt/abc\n"));
    const ServiceConfig config = parsed(R"({"name": "sho.rt",
        "request": "https://sho.rt/yourls-api.php?signature=0123abcd&action=shorturl&format=simple&url={url}",
        "headers": {"X-Trace": "{url}"}})");
    const Text answer = configuredAnswer(config, m_client.send(configuredRequest(config, longAddress)));
    EXPECT_EQ(answer, "https://sho.rt/abc\n");
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string encoded = "https%3A%2F%2F%E4%BE%8B%E5%AD%90.cn%2Fa%20b%3Fx%3D1%26y%3D%C3%A9";
    EXPECT_EQ(requests[0].scheme, "https");
    EXPECT_EQ(requests[0].line(),
              "GET /yourls-api.php?signature=0123abcd&action=shorturl&format=simple&url=" + encoded +
                  " HTTP/1.0");
    EXPECT_EQ(headerOf(requests[0].head, "Host"), "sho.rt");
    EXPECT_EQ(headerOf(requests[0].head, "X-Trace"), encoded);
    EXPECT_EQ(headerOf(requests[0].head, "Content-Type"), "<none>");
}

TEST_F(ConfiguredRequest, PostWithJsonSendsTheTextItselfAndTakesTheMember) {
    m_server.answer(
        "/api/v2/links",
        test::Response::text(R"({"id": 7, "link": "https://kutt.example/Xy1", "target": "ignored"})"));
    const ServiceConfig config = parsed(R"({"name": "kutt.example", "method": "POST",
        "request": "https://kutt.example/api/v2/links", "headers": {"X-API-KEY": "secret"},
        "json": {"target": "{url}", "reuse": false, "tags": ["{url}"]}, "answer": "{json:/link}"})");
    EXPECT_EQ(configuredAnswer(config, m_client.send(configuredRequest(config, longAddress))),
              "https://kutt.example/Xy1");
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].line(), "POST /api/v2/links HTTP/1.0");
    EXPECT_EQ(headerOf(requests[0].head, "X-API-KEY"), "secret");
    EXPECT_EQ(headerOf(requests[0].head, "Content-Type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
    EXPECT_EQ(body, (QJsonObject{{"target", QStringLiteral("https://例子.cn/a b?x=1&y=é")},
                                 {"reuse", false},
                                 {"tags", QJsonArray{QStringLiteral("https://例子.cn/a b?x=1&y=é")}}}));
}

TEST_F(ConfiguredRequest, PostWithAFormAndWithMultipartFields) {
    m_server.answer("/api/v2/action/shorten", test::Response::text("http://polr.example/q"));
    const ServiceConfig form = parsed(R"({"name": "polr.example", "method": "POST",
        "request": "http://polr.example/api/v2/action/shorten", "form": {"key": "s e", "url": "{url}"}})");
    EXPECT_EQ(configuredAnswer(form, m_client.send(configuredRequest(form, longAddress))),
              "http://polr.example/q");
    const ServiceConfig multipart = parsed(R"({"name": "polr.example", "method": "POST",
        "request": "http://polr.example/api/v2/action/shorten", "multipart": {"key": "s", "url": "{url}"}})");
    EXPECT_EQ(configuredAnswer(multipart, m_client.send(configuredRequest(multipart, longAddress))),
              "http://polr.example/q");

    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(headerOf(requests[0].head, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body,
              "key=s%20e&url=https%3A%2F%2F%E4%BE%8B%E5%AD%90.cn%2Fa%20b%3Fx%3D1%26y%3D%C3%A9");

    const std::string type = headerOf(requests[1].head, "Content-Type");
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
    const std::string boundary = type.substr(type.find('=') + 1);
    EXPECT_EQ(requests[1].body, "--" + boundary +
                                    "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\ns\r\n--" +
                                    boundary + "\r\nContent-Disposition: form-data; name=\"url\"\r\n\r\n" +
                                    "https://例子.cn/a b?x=1&y=é\r\n--" + boundary + "--\r\n");
}

TEST_F(ConfiguredRequest, APostKeepsTheFetchRules) {
    // Redirected down from https to http: nothing, as for every fetch.
    m_server.answer("/api", test::Response::redirect("http://polr.example/down", 302));
    m_server.answer("/down", test::Response::text("http://polr.example/shouldnotarrive"));
    const ServiceConfig config =
        parsed(R"({"name": "p", "method": "POST", "request": "https://polr.example/api",
        "form": {"url": "{url}"}})");
    EXPECT_EQ(configuredAnswer(config, m_client.send(configuredRequest(config, "http://a"))), "");
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST(ConfiguredAnswer, TemplatesTakeTheirPartsOrNothing) {
    struct Case {
        const char* answer;
        std::string body;
        Text expected;
    };
    const Case cases[] = {
        {"", std::string("http://a/b\0tail", 15), "http://a/b"},
        {"{response}", "http://a/b", "http://a/b"},
        {"{json:/data/shortUrl}", R"({"data": {"shortUrl": "https://s.example/1"}})", "https://s.example/1"},
        {"{json:/items/0/url}", R"({"items": [{"url": "https://s.example/2"}]})", "https://s.example/2"},
        {"{json:/1}", R"(["x", "https://s.example/top"])", "https://s.example/top"},
        {"{json:/a~1b/c~0d}", R"({"a/b": {"c~d": "https://s.example/esc"}})", "https://s.example/esc"},
        {"https://zws.example/{json:/short}", R"({"short": "abc"})", "https://zws.example/abc"},
        {"{json:/link}", R"({"link": "https://s.example/短"})", "https://s.example/短"_gbk},
        {"{json:/link}", "https://s.example/not-json", ""},
        {"{json:/link}", R"({"other": "x"})", ""},
        {"{json:/link}", R"({"link": 5})", ""},
        {"{json:/items/01}", R"({"items": ["a", "b"]})", ""},
        {"{json:/items/2}", R"({"items": ["a", "b"]})", ""},
        {"https://zws.example/{json:/short}", R"({"short": null})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ServiceConfig config;
        config.answer = QString::fromUtf8(c.answer);
        EXPECT_EQ(configuredAnswer(config, Bytes(c.body.begin(), c.body.end())), c.expected);
    }
}

TEST_F(ConfiguredRequest, ARedirectRepeatsAPostOnlyFor307And308AndKeepsKeysOnTheServicesHost) {
    const ServiceConfig config = parsed(R"({"name": "kutt.example", "method": "POST",
        "request": "https://kutt.example/api", "headers": {"X-API-KEY": "secret"}, "json": {"target": "{url}"}})");
    const struct {
        int status;
        const char* location;
        const char* line;
        bool body;
        const char* key;
    } cases[] = {
        {303, "https://kutt.example/next", "GET /next HTTP/1.0", false, "secret"},
        {302, "https://kutt.example/next", "GET /next HTTP/1.0", false, "secret"},
        {307, "https://kutt.example/next", "POST /next HTTP/1.0", true, "secret"},
        {308, "https://polr.example/next", "POST /next HTTP/1.0", true, "<none>"},
        {302, "https://polr.example/next", "GET /next HTTP/1.0", false, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " to " + c.location);
        m_server.clearRequests();
        m_server.answer("/api", test::Response::redirect(c.location, c.status));
        m_server.answer("/next", test::Response::text("https://kutt.example/r"));
        EXPECT_EQ(responseText(m_client.send(configuredRequest(config, "http://a.example/"))),
                  "https://kutt.example/r");
        const auto requests = m_server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].line(), c.line);
        EXPECT_EQ(requests[1].body.empty(), !c.body);
        if (c.body) {
            EXPECT_EQ(requests[1].body, requests[0].body);
        }
        EXPECT_EQ(headerOf(requests[1].head, "X-API-KEY"), c.key);
    }
}
