#include "services/sxcu.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tovrel;

TEST(SxcuImport, FilesUsersShareBecomeEntries) {
    struct Case {
        const char* what;
        QByteArray sxcu;
        const char* entry; // the services file's entry it becomes
    };
    const Case cases[] = {
        {"YOURLS-style GET with parameters, old member names",
         R"({"Name": "my yourls", "DestinationType": "URLShortener", "RequestType": "GET",
             "RequestURL": "https://sho.rt/yourls-api.php",
             "Arguments": {"signature": "0123abcd", "action": "shorturl", "format": "simple", "url": "$input$"},
             "ResponseType": "Text"})",
         R"({"name": "my yourls",
             "request": "https://sho.rt/yourls-api.php?action=shorturl&format=simple&signature=0123abcd&url={url}"})"},
        {"POST with a JSON Data and a header, new member names",
         R"({"Version": "14.0.1", "Name": "kutt", "DestinationType": "URLShortener", "RequestMethod": "POST",
             "RequestURL": "https://kutt.example/api/v2/links", "Headers": {"X-API-KEY": "secret"},
             "Body": "JSON", "Data": "{\n  \"target\": \"{input}\",\n  \"reuse\": false\n}", "URL": "{json:link}"})",
         R"({"name": "kutt", "method": "POST", "request": "https://kutt.example/api/v2/links",
             "headers": {"X-API-KEY": "secret"}, "json": {"target": "{url}", "reuse": false},
             "answer": "{json:/link}"})"},
        {"multipart POST with parameters in the query",
         R"({"Name": "mp", "DestinationType": "ImageUploader, URLShortener", "RequestMethod": "POST",
             "RequestURL": "https://polr.example/api", "Parameters": {"key": "a b"},
             "Body": "MultipartFormData", "Arguments": {"url": "{input}"}, "URL": "{response}"})",
         R"({"name": "mp", "method": "POST", "request": "https://polr.example/api?key=a%20b",
             "multipart": {"url": "{url}"}})"},
        {"form POST of the old kind, literal text around $json:…$ with an index",
         R"({"DestinationType": "URLShortener", "RequestType": "POST", "RequestURL": "https://zws.example/api",
             "Arguments": {"url": "$input$"}, "URL": "https://zws.example/$json:data.items[0].short$/"})",
         R"({"name": "zws.example", "method": "POST", "request": "https://zws.example/api",
             "form": {"url": "{url}"}, "answer": "https://zws.example/{json:/data/items/0/short}/"})"},
        {"the bracket form of a JSON path, in both syntaxes",
         R"({"DestinationType": "URLShortener", "RequestURL": "https://b.example/api?u={input}",
             "RequestMethod": "GET", "URL": "{json:data['short.url']}|$json:list[1][\"a b\"]$"})",
         R"({"name": "b.example", "request": "https://b.example/api?u={url}",
             "answer": "{json:/data/short.url}|{json:/list/1/a b}"})"},
        {"a regex list with a group by number and by name, and the whole match",
         R"x({"DestinationType": "URLShortener", "RequestMethod": "GET", "RequestURL": "https://r.example/?u={input}",
             "RegexList": ["href=\"(?<link>[^\"]+)\"", "id=(\\d+)"], "URL": "{regex:1|link}#{regex:2|1}{regex:2}"})x",
         R"x({"name": "r.example", "request": "https://r.example/?u={url}",
             "regex": ["href=\"(?<link>[^\"]+)\"", "id=(\\d+)"], "answer": "{regex:1|link}#{regex:2|1}{regex:2}"})x"},
        {"the older regex syntax",
         R"x({"DestinationType": "URLShortener", "RequestType": "GET", "RequestURL": "https://r.example/?u=$input$",
             "RegexList": ["l=(.*)"], "URL": "$regex:1,1$|$regex:1$"})x",
         R"x({"name": "r.example", "request": "https://r.example/?u={url}", "regex": ["l=(.*)"],
             "answer": "{regex:1|1}|{regex:1}"})x"},
        {"prompts in both syntaxes wherever the request is made",
         R"({"Name": "p", "DestinationType": "URLShortener", "RequestMethod": "POST",
             "RequestURL": "https://{prompt:Host|p.example}/api", "Parameters": {"key": "{prompt:API 密钥} x"},
             "Headers": {"X-Domain": "$prompt:Domain|d.example$"}, "Body": "JSON",
             "Data": "{\"url\": \"{input}\", \"alias\": \"{prompt}\"}", "URL": "{json:link}"})",
         R"({"name": "p", "method": "POST", "request": "https://{prompt:Host|p.example}/api?key={prompt:API 密钥}%20x",
             "headers": {"X-Domain": "{prompt:Domain|d.example}"},
             "json": {"url": "{url}", "alias": "{prompt:输入}"}, "answer": "{json:/link}"})"},
        {"a prompt in the arguments of a form",
         R"({"DestinationType": "URLShortener", "RequestMethod": "POST", "RequestURL": "https://f.example/",
             "Body": "FormURLEncoded", "Arguments": {"url": "{input}", "alias": "{prompt:Alias|}"}})",
         R"({"name": "f.example", "method": "POST", "request": "https://f.example/",
             "form": {"url": "{url}", "alias": "{prompt:Alias|}"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SxcuImport imported = importSxcuFile(c.sxcu);
        ASSERT_TRUE(imported.config) << imported.problem.toStdString();
        EXPECT_EQ(serviceEntryJson(*imported.config), QJsonDocument::fromJson(c.entry).object())
            << QJsonDocument(serviceEntryJson(*imported.config)).toJson().toStdString();
    }
}

TEST(SxcuImport, WhatCannotBeMappedIsRefusedByMember) {
    struct Case {
        const char* what;
        QByteArray sxcu;
        QString problem;
    };
    const QByteArray get = R"("DestinationType": "URLShortener", "RequestMethod": "GET", )";
    const Case cases[] = {
        {"not JSON", "Name=x", QStringLiteral("文件不是 JSON 对象")},
        {"an image uploader", R"({"DestinationType": "ImageUploader", "RequestURL": "https://i.example/up"})",
         QStringLiteral("DestinationType：不是网址缩短服务")},
        {"a regex result without a regex list",
         "{" + get + R"("RequestURL": "https://a/?u={input}", "URL": "{regex:1}"})",
         QStringLiteral("URL：答复模板中的“{regex:1}”超出正则表达式列表（共 0 个）")},
        {"a regex group the pattern does not have",
         "{" + get +
             R"x("RequestURL": "https://a/?u={input}", "RegexList": ["l=(.*)"], "URL": "$regex:1,2$"})x",
         QStringLiteral("URL：答复模板中的“{regex:1|2}”：第 1 个正则表达式没有这个分组")},
        {"an invalid pattern",
         "{" + get + R"x("RequestURL": "https://a/?u={input}", "RegexList": ["(x"], "URL": "{regex:1}"})x",
         QStringLiteral("RegexList：第 1 个正则表达式“(x”无效：%1")
             .arg(QRegularExpression(QStringLiteral("(x")).errorString())},
        {"a regex list that is no list of texts",
         "{" + get + R"("RequestURL": "https://a/?u={input}", "RegexList": [1], "URL": "{regex:1}"})",
         QStringLiteral("RegexList：应为字符串数组")},
        {"a regex in the request", "{" + get + R"("RequestURL": "https://a/?u={input}&r={regex:1}"})",
         QStringLiteral("RequestURL：正则表达式结果无法转换")},
        {"an XML result", "{" + get + R"("RequestURL": "https://a/?u={input}", "URL": "{xml:/r/url}"})",
         QStringLiteral("URL：XML 结果无法转换")},
        {"a prompt in the result",
         "{" + get + R"("RequestURL": "https://a/?u={input}", "URL": "{prompt:Link}"})",
         QStringLiteral("URL：需要询问用户的占位符{prompt:Link}无法转换")},
        {"a choice", "{" + get + R"("RequestURL": "https://a/?u={input}&d={select:a.example|b.example}"})",
         QStringLiteral("RequestURL：需要询问用户的占位符{select:a.example|b.example}无法转换")},
        {"a file upload",
         R"({"DestinationType": "URLShortener", "RequestMethod": "POST", "RequestURL": "https://a/",
             "Body": "MultipartFormData", "FileFormName": "file"})",
         QStringLiteral("FileFormName：上传文件无法转换")},
        {"a binary body",
         R"({"DestinationType": "URLShortener", "RequestMethod": "POST", "RequestURL": "https://a/",
             "Body": "Binary"})",
         QStringLiteral("Body：Binary 请求体无法转换")},
        {"JSON Data that is not an object", R"({"DestinationType": "URLShortener", "RequestMethod": "POST",
             "RequestURL": "https://a/", "Body": "JSON", "Data": "{\"url\": {input}}"})",
         QStringLiteral("Data：不是 JSON 对象")},
        {"a PUT",
         R"({"DestinationType": "URLShortener", "RequestMethod": "PUT", "RequestURL": "https://a/"})",
         QStringLiteral("RequestMethod：只能转换 GET 或 POST")},
        {"a JSON path that does not close",
         "{" + get + R"("RequestURL": "https://a/?u={input}", "URL": "{json:data['x}"})",
         QStringLiteral("URL：JSON 路径{json:data['x}无法转换")},
        {"another placeholder", "{" + get + R"("RequestURL": "https://a/?u={input}&n={random:1-9}"})",
         QStringLiteral("RequestURL：占位符{random:1-9}无法转换")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SxcuImport imported = importSxcuFile(c.sxcu);
        EXPECT_FALSE(imported.config);
        EXPECT_EQ(imported.problem, c.problem);
    }
}

namespace {

ServiceConfig entry(const QByteArray& json) {
    ServiceConfig config;
    const auto problem = parseServiceEntry(QJsonDocument::fromJson(json).object(), config);
    EXPECT_EQ(problem, std::nullopt) << json.toStdString() << problem.value_or(QString()).toStdString();
    return config;
}

} // namespace

TEST(SxcuExport, EveryFormComesBackAsTheSameService) {
    const char* const entries[] = {
        // A query in its own order, kept in the address.
        R"({"name": "yourls",
            "request": "https://sho.rt/yourls-api.php?signature=0123abcd&action=shorturl&format=simple&url={url}"})",
        R"({"name": "kutt", "method": "POST", "request": "https://kutt.example/api/v2/links",
            "headers": {"X-API-KEY": "secret", "Accept": "application/json"},
            "json": {"target": "{url}", "reuse": false, "n": 1.5, "tags": ["{url}", {"a": null}]},
            "answer": "{json:/link}"})",
        R"({"name": "polr 短链", "method": "POST", "request": "http://polr.example/api?key=a%20b",
            "form": {"key": "s e", "url": "{url}"}, "answer": "https://polr.example/{response}/"})",
        R"({"name": "mp", "method": "POST", "request": "https://polr.example/api",
            "multipart": {"url": "{url}"}, "answer": "{json:/data/items/0/short}"})",
        R"({"name": "empty form", "method": "POST", "request": "https://polr.example/api?u={url}", "form": {}})",
        // Prompts keep their marks wherever the request names them; patterns go to RegexList.
        R"j({"name": "rx", "method": "POST", "request": "https://sho.rt/api?k={prompt:密钥}&u={url}",
            "headers": {"X-Domain": "{prompt:域名|sho.rt}"}, "form": {"url": "{url}", "alias": "{prompt:别名|}"},
            "regex": ["short: (\\S+)", "(?<id>\\w+)$"], "answer": "https://sho.rt/{regex:2|id}{regex:1}"})j",
        // What ShareX would read as syntax is escaped, and read back as text.
        R"({"name": "odd", "method": "POST", "request": "https://zws.example/a|b?u={url}&p=$x$",
            "headers": {"Authorization": "Bearer a|b\\c$d$ {x}"},
            "json": {"t": "{url}", "note": "$prompt:x$ \\ \"{y}\""},
            "answer": "https://zws.example/$1$|{json:/data/short.url}{json:/list/1/a b}{json:/it's/x|y}"})",
    };
for (const char* json : entries) {
    SCOPED_TRACE(json);
    const ServiceConfig config = entry(json);
    const SxcuExport exported = exportSxcuFile(config);
    ASSERT_FALSE(exported.bytes.isEmpty()) << exported.problem.toStdString();
    const SxcuImport imported = importSxcuFile(exported.bytes);
    ASSERT_TRUE(imported.config) << imported.problem.toStdString() << exported.bytes.toStdString();
    EXPECT_EQ(serviceEntryJson(*imported.config), serviceEntryJson(config)) << exported.bytes.toStdString();
}

// {response} alone is the empty template.
ServiceConfig whole =
    entry(R"({"name": "w", "request": "https://w.example/?u={url}", "answer": "{response}"})");
const SxcuImport imported = importSxcuFile(exportSxcuFile(whole).bytes);
ASSERT_TRUE(imported.config);
whole.answer.clear();
EXPECT_EQ(*imported.config, whole);

// A pointer to the whole document has no ShareX path.
const SxcuExport refused =
    exportSxcuFile(entry(R"({"name": "w", "request": "https://w.example/?u={url}", "answer": "{json:}"})"));
EXPECT_TRUE(refused.bytes.isEmpty());
EXPECT_EQ(refused.problem, QStringLiteral("答复模板“{json:}”在 ShareX 配置中无法表达"));
}

TEST(SxcuExport, WritesTheUrlShortenerKindInShareXsOwnSyntax) {
    const ServiceConfig config = entry(R"({"name": "kutt", "method": "POST",
        "request": "https://kutt.example/api/v2/links?u={url}", "headers": {"X-API-KEY": "k|1"},
        "json": {"target": "{url}"}, "answer": "https://kutt.example/{json:/data/0/id}"})");
    EXPECT_EQ(exportSxcuFile(config).bytes.toStdString(), R"({
  "Version": "14.0.0",
  "Name": "kutt",
  "DestinationType": "URLShortener",
  "RequestMethod": "POST",
  "RequestURL": "https://kutt.example/api/v2/links?u={input}",
  "Headers": {"X-API-KEY":"k\\|1"},
  "Body": "JSON",
  "Data": "\\{\"target\":\"{input}\"\\}",
  "URL": "https://kutt.example/{json:data[0].id}"
}
)");
}
