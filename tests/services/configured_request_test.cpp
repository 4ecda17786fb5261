#include "services/service.h"
#include "services/templates.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace tovrel;

namespace {

ServiceConfig parsed(const QByteArray& json) {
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
    const Text answer = configuredAnswer(config, m_client.exchange(configuredRequest(config, longAddress)));
    EXPECT_EQ(answer, "https://sho.rt/abc");
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string encoded = "https%3A%2F%2F%E4%BE%8B%E5%AD%90.cn%2Fa%20b%3Fx%3D1%26y%3D%C3%A9";
    EXPECT_EQ(requests[0].scheme, "https");
    EXPECT_EQ(requests[0].line(),
              "GET /yourls-api.php?signature=0123abcd&action=shorturl&format=simple&url=" + encoded +
                  " HTTP/1.1");
    EXPECT_EQ(headerOf(requests[0].head, "Host"), "sho.rt");
    EXPECT_EQ(headerOf(requests[0].head, "X-Trace"), encoded);
    EXPECT_EQ(headerOf(requests[0].head, "Content-Type"), "<none>");
}

TEST_F(ConfiguredRequest, SpeaksHttp11WithItsOwnAgentWhileBuiltInServicesKeepTheirHead) {
    m_server.answerDefault(test::Response::text("https://sho.rt/abc"));
    const ServiceConfig get = parsed(R"({"name": "g", "request": "https://sho.rt/g?u={url}"})");
    const ServiceConfig post =
        parsed(R"({"name": "p", "method": "POST", "request": "https://kutt.example/api",
        "headers": {"X-API-KEY": "secret"}, "json": {"target": "{url}"}})");
    // Named in any case, the configured agent is the only one.
    const ServiceConfig agent = parsed(R"({"name": "a", "request": "https://sho.rt/a?u={url}",
        "headers": {"user-AGENT": "curl/8.5.0"}})");
    const Service builtIn(5, std::nullopt);
    const struct {
        const char* what;
        HttpRequest request;
        std::string head;
        std::string alpn;
    } cases[] = {
        {"a configured GET", configuredRequest(get, "http://a/"),
         "GET /g?u=http%3A%2F%2Fa%2F HTTP/1.1\r\nHost: sho.rt\r\nUser-Agent: Tovrel/1.0\r\nAccept: "
         "*/*\r\n\r\n",
         "http/1.1"},
        {"a configured POST", configuredRequest(post, "http://a/"),
         "POST /api HTTP/1.1\r\nHost: kutt.example\r\nUser-Agent: Tovrel/1.0\r\nAccept: */*\r\n"
         "X-API-KEY: secret\r\nContent-Type: application/json\r\nContent-Length: 22\r\n\r\n",
         "http/1.1"},
        {"a configured agent", configuredRequest(agent, "http://a/"),
         "GET /a?u=http%3A%2F%2Fa%2F HTTP/1.1\r\nHost: sho.rt\r\nAccept: */*\r\nuser-AGENT: "
         "curl/8.5.0\r\n\r\n",
         "http/1.1"},
        {"a built-in service", builtIn.request("http://a/"),
         "GET /api.php?url=http%3A%2F%2Fa%2F&apikey=Hk7pWqM2zcYn5Vb942@kqt HTTP/1.0\r\nHost: api.kx6.cc\r\n"
         "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\nAccept: */*\r\n\r\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_server.clearRequests();
        m_client.send(c.request);
        const auto requests = m_server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].head, c.head);
        EXPECT_EQ(requests[0].alpn, c.alpn);
    }
}

TEST_F(ConfiguredRequest, PostWithJsonSendsTheTextItselfAndTakesTheMember) {
    m_server.answer(
        "/api/v2/links",
        test::Response::text(R"({"id": 7, "link": "https://kutt.example/Xy1", "target": "ignored"})"));
    const ServiceConfig config = parsed(R"({"name": "kutt.example", "method": "POST",
        "request": "https://kutt.example/api/v2/links", "headers": {"X-API-KEY": "secret"},
        "json": {"target": "{url}", "reuse": false, "tags": ["{url}"]}, "answer": "{json:/link}"})");
    EXPECT_EQ(configuredAnswer(config, m_client.exchange(configuredRequest(config, longAddress))),
              "https://kutt.example/Xy1");
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].line(), "POST /api/v2/links HTTP/1.1");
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
    EXPECT_EQ(configuredAnswer(form, m_client.exchange(configuredRequest(form, longAddress))),
              "http://polr.example/q");
    const ServiceConfig multipart = parsed(R"({"name": "polr.example", "method": "POST",
        "request": "http://polr.example/api/v2/action/shorten", "multipart": {"key": "s", "url": "{url}"}})");
    EXPECT_EQ(configuredAnswer(multipart, m_client.exchange(configuredRequest(multipart, longAddress))),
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
    EXPECT_EQ(configuredAnswer(config, m_client.exchange(configuredRequest(config, "http://a"))), "");
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST(ConfiguredAnswer, TemplatesTakeTheirPartsOrNothing) {
    struct Case {
        const char* answer;
        std::string body;
        Text expected;
        long status = 200;
        bool whole = true;
    };
    const Case cases[] = {
        {"", std::string("http://a/b\0tail", 15), "http://a/b"},
        {"{response}", "http://a/b", "http://a/b"},
        {"{response}", " \r\nhttps://sho.rt/é\r\n", "https://sho.rt/é"_gbk},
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
        // Nothing came, or the answer was cut off: no template makes a link of it.
        {"https://zws.example/{response}", "", ""},
        {"https://zws.example/{response}", "abc", "", 200, false},
        {"{response}", "https://sho.rt/ab", "", 200, false},
        // An error page dressed up by literal text fails; an answer that is the link itself does not.
        {"https://zws.example/{response}", "Not Found", "", 404},
        {"{response}", "https://sho.rt/abc", "https://sho.rt/abc", 400},
        {"{json:/shorturl}", R"({"status": "fail", "shorturl": "https://sho.rt/abc"})", "https://sho.rt/abc",
         400},
        // What comes out must be a well-formed web link.
        {"{response}", "<html>503</html>", ""},
        {"{response}", "https://", ""},
        {"{response}", "https:///path", ""},
        {"{response}", "https://sho.rt/a b", ""},
        {"{json:/link}", R"({"link": "https://s.example/x\u0007"})", ""},
        {"https://zws.example/{json:/short}", R"({"short": "a\nb"})", ""},
        {"{response}", "ftp://sho.rt/abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " with " + c.body);
        ServiceConfig config;
        config.answer = QString::fromUtf8(c.answer);
        const HttpAnswer reply{c.status, Bytes(c.body.begin(), c.body.end()), c.whole};
        EXPECT_EQ(configuredAnswer(config, reply), c.expected);
    }
}

TEST_F(ConfiguredRequest, ARedirectRepeatsAPostOnlyFor307And308AndKeepsKeysAndBodyOnTheServicesHost) {
    const struct {
        const char* request;
        int status;
        const char* location;
        const char* line; // nullptr: not followed
        bool body;
        const char* key;
    } cases[] = {
        {"https://kutt.example/api", 303, "https://kutt.example/next", "GET /next HTTP/1.1", false, "secret"},
        {"https://kutt.example/api", 302, "https://kutt.example/next", "GET /next HTTP/1.1", false, "secret"},
        {"https://kutt.example/api", 307, "https://kutt.example/next", "POST /next HTTP/1.1", true, "secret"},
        {"https://Kutt.example/api", 308, "https://kutt.EXAMPLE/next", "POST /next HTTP/1.1", true, "secret"},
        {"https://kutt.example/api", 308, "https://polr.example/next", nullptr, false, ""},
        {"https://kutt.example/api", 307, "https://polr.example/next", nullptr, false, ""},
        {"https://kutt.example/api", 302, "https://polr.example/next", "GET /next HTTP/1.1", false, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " " + std::to_string(c.status) + " to " + c.location);
        const ServiceConfig config = parsed(QStringLiteral(R"({"name": "kutt.example", "method": "POST",
            "request": "%1", "headers": {"X-API-KEY": "secret"}, "json": {"target": "{url}"}})")
                                                .arg(QLatin1String(c.request))
                                                .toUtf8());
        m_server.clearRequests();
        m_server.answer("/api", test::Response::redirect(c.location, c.status));
        m_server.answer("/next", test::Response::text("https://kutt.example/r"));
        EXPECT_EQ(responseText(m_client.send(configuredRequest(config, "http://a.example/"))),
                  c.line != nullptr ? "https://kutt.example/r" : "");
        const auto requests = m_server.requests();
        ASSERT_EQ(requests.size(), c.line != nullptr ? 2u : 1u);
        if (c.line == nullptr) continue;
        EXPECT_EQ(requests[1].line(), c.line);
        EXPECT_EQ(requests[1].body.empty(), !c.body);
        if (c.body) {
            EXPECT_EQ(requests[1].body, requests[0].body);
        }
        EXPECT_EQ(headerOf(requests[1].head, "X-API-KEY"), c.key);
    }
}

TEST(ConfiguredAnswer, RegexMarksTakeAMatchOrAGroupOfTheTrimmedText) {
    struct Case {
        const char* answer;
        std::string body;
        Text expected;
        long status = 200;
    };
    const QStringList regexes = {QStringLiteral(R"x(href="(?<link>[^"]+)"(?: id="(\d+)")?)x"),
                                 QStringLiteral(R"x(^\S+$)x")};
    const Case cases[] = {
        {"{regex:1|1}", R"x(<a href="https://s.example/Ab" id="7">)x", "https://s.example/Ab"},
        {"{regex:1|link}", R"x(<a href="https://s.example/Ab">)x", "https://s.example/Ab"},
        {"https://s.example/{regex:1|2}", R"x(<a href="x" id="42">)x", "https://s.example/42"},
        // The whole text is trimmed first, as for {response}.
        {"{regex:2}", "\r\n https://s.example/whole \n", "https://s.example/whole"},
        {"{regex:2|0}", "https://s.example/zero\n", "https://s.example/zero"},
        {"{regex:2}", "https://s.example/\xE7\x9F\xAD", "https://s.example/短"_gbk},
        {"{regex:1|link}", "<p>nothing here</p>", ""},
        // A group that took no part in the match gives no link, even with text around it.
        {"https://s.example/{regex:1|2}", R"x(<a href="x">)x", ""},
        // The rules of every template still hold.
        {"https://s.example/{regex:1|2}", R"x(<a href="x" id="42">)x", "", 404},
        {"{regex:1|link}", R"x(<a href="https://s.example/old">)x", "https://s.example/old", 400},
        {"{regex:1|link}", R"x(<a href="ftp://s.example/Ab">)x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " with " + c.body);
        ServiceConfig config;
        config.answer = QString::fromUtf8(c.answer);
        config.regexes = regexes;
        ASSERT_EQ(answerTemplateProblem(config.answer, regexes), std::nullopt);
        const HttpAnswer reply{c.status, Bytes(c.body.begin(), c.body.end()), true};
        EXPECT_EQ(configuredAnswer(config, reply), c.expected);
    }
}

TEST_F(ConfiguredRequest, PromptValuesGoWhereTheirMarksStandEncodedForThePlace) {
    m_server.answer("/api", test::Response::text("https://kutt.example/p"));
    const QByteArray shared =
        R"("request": "https://kutt.example/api?d={prompt:域名|d.example}&k={prompt:密钥}",
        "headers": {"X-Alias": "{prompt:别名|无}", "X-Key": "k={prompt:密钥}"})";
    const ServiceConfig json = parsed(R"({"name": "k", "method": "POST", )" + shared +
                                      R"(, "json": {"target": "{url}", "alias": ["{prompt:别名|无}"]}})");
    const ServiceConfig form =
        parsed(R"({"name": "k", "method": "POST", )" + shared + R"(, "form": {"a": "{prompt:别名}-{url}"}})");
    const ServiceConfig multipart = parsed(R"({"name": "k", "method": "POST", )" + shared +
                                           R"(, "multipart": {"a": "{prompt:别名}", "u": "{url}"}})");
    EXPECT_EQ(promptsOf(json), (QList<Prompt>{{QStringLiteral("域名"), QStringLiteral("d.example"), true},
                                              {QStringLiteral("密钥"), QString(), false},
                                              {QStringLiteral("别名"), QStringLiteral("无"), true}}));
    // A value that looks like a mark stays as given; a title without a value takes its default.
    const PromptValues values = {{QStringLiteral("密钥"), QStringLiteral("a&b #短")},
                                 {QStringLiteral("别名"), QStringLiteral("{url} 别名")}};
    for (const ServiceConfig& config : {json, form, multipart})
        EXPECT_EQ(configuredAnswer(config, m_client.exchange(configuredRequest(config, "http://l/", values))),
                  "https://kutt.example/p");

    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.line(), "POST /api?d=d.example&k=a%26b%20%23%E7%9F%AD HTTP/1.1");
        EXPECT_EQ(headerOf(request.head, "X-Alias"), "{url} 别名");
        EXPECT_EQ(headerOf(request.head, "X-Key"), "k=a&b #短");
    }
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object(),
              (QJsonObject{{"target", "http://l/"}, {"alias", QJsonArray{QStringLiteral("{url} 别名")}}}));
    EXPECT_EQ(requests[1].body, "a=%7Burl%7D%20%E5%88%AB%E5%90%8D-http%3A%2F%2Fl%2F");
    EXPECT_NE(requests[2].body.find("name=\"a\"\r\n\r\n{url} 别名\r\n"), std::string::npos)
        << requests[2].body;

    // A line break would start a header of its own: such a request never leaves.
    m_server.clearRequests();
    EXPECT_EQ(promptValueProblem(QStringLiteral("别名"), QStringLiteral("a\r\nEvil: 1")),
              QStringLiteral("提示“别名”的值不能含有换行或控制字符"));
    const HttpRequest broken =
        configuredRequest(json, "http://l/", {{QStringLiteral("别名"), QStringLiteral("a\r\nEvil: 1")}});
    EXPECT_EQ(configuredAnswer(json, m_client.exchange(broken)), "");
    EXPECT_TRUE(m_server.requests().empty());
}
