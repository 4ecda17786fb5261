#include "services/services_file.h"

#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tovrel;
using test::modeOf;
using test::readFile;
using test::writeFile;

namespace {

const QByteArray goodEntry = R"({"name": "sho.rt", "request": "https://sho.rt/api?url={url}"})";

QByteArray withService(const QByteArray& key, const QByteArray& entry) {
    return R"({"services": {")" + key + R"(": )" + entry + "}}";
}

} // namespace

TEST(ServicesFile, GoodAndBadFiles) {
    struct Case {
        const char* what;
        QByteArray file;
        std::vector<int> configured; // boxes the file configures
        QString problem;             // a part of the one problem line; empty: none
    };
    const Case cases[] = {
        {"plain GET", withService("5", goodEntry), {5}, {}},
        {"POST with json, headers and answer",
         withService("6", R"({"name": "k", "method": "POST", "request": "https://k.example/api",
                "headers": {"X-API-KEY": "s"}, "json": {"target": "{url}", "reuse": false, "n": [1, {"a": null}]},
                "answer": "https://z.example/{json:/data/0/short}"})"),
         {6},
         {}},
        {"form",
         withService("7", R"({"name": "p", "method": "POST", "request": "http://p.example/a",
                "form": {"key": "s", "url": "{url}"}})"),
         {7},
         {}},
        {"{url} only in a header",
         withService("8", R"({"name": "h", "request": "http://h.example/",
                "headers": {"X-Long": "{url}"}})"),
         {8},
         {}},
        {"qr, announcement, download",
         R"({"qr": "local", "announcement": "https://e.org/v.txt", "download": "https://e.org/"})",
         {},
         {}},
        {"default box by number", R"({"default": 5})", {}, {}},
        {"default box by name", R"({"default": "is.gd"})", {}, {}},
        {"default box out of range", R"({"default": 22})", {}, QStringLiteral("default：编号不在 1-21 之间")},
        {"default box of the wrong type",
         R"({"default": [5]})",
         {},
         QStringLiteral("default：应为选择框的编号或服务名称")},
        {"not JSON", "{\n \"services\": {\n  \"5\": }\n}", {}, QStringLiteral("第3行")},
        {"not an object", "[]", {}, QStringLiteral("最外层应为对象")},
        {"unknown member", R"({"servises": {}})", {}, QStringLiteral("未知成员“servises”")},
        {"services of the wrong type", R"({"services": []})", {}, QStringLiteral("services：应为对象")},
        {"box 0", withService("0", goodEntry), {}, QStringLiteral("服务“0”")},
        {"box 22", withService("22", goodEntry), {}, QStringLiteral("编号不在 1-21 之间")},
        {"box 05", withService("05", goodEntry), {}, QStringLiteral("服务“05”")},
        {"unknown entry member",
         withService("5", R"({"name": "a", "request": "http://a/{url}", "metod": "GET"})"),
         {},
         QStringLiteral("选择框5：未知成员“metod”")},
        {"name of the wrong type",
         withService("5", R"({"name": 5, "request": "http://a/{url}"})"),
         {},
         QStringLiteral("name应为字符串")},
        {"empty name",
         withService("5", R"({"name": "", "request": "http://a/{url}"})"),
         {},
         QStringLiteral("名称为空")},
        {"41-byte name",
         withService("5", R"({"name": ")" + QByteArray(41, 'n') + R"(", "request": "http://a/{url}"})"),
         {},
         QStringLiteral("名称超过 40 字节")},
        {"ftp address",
         withService("5", R"({"name": "a", "request": "ftp://a/{url}"})"),
         {},
         QStringLiteral("不是 http 或 https 地址")},
        {"space in the address",
         withService("5", R"({"name": "a", "request": "http://a/ {url}"})"),
         {},
         QStringLiteral("含有空格或控制字符")},
        {"control byte in the address",
         withService("5", R"({"name": "a", "request": "http://a/\u0001{url}"})"),
         {},
         QStringLiteral("含有空格或控制字符")},
        {"header with a line break",
         withService("5", R"({"name": "a", "request": "http://a/{url}", "headers": {"X": "a\r\nEvil: 1"}})"),
         {},
         QStringLiteral("请求头“X”含有回车或换行")},
        {"no {url}",
         withService("5", R"({"name": "a", "request": "http://a/"})"),
         {},
         QStringLiteral("没有任何地方含有 {url}")},
        {"PUT",
         withService("5", R"({"name": "a", "method": "PUT", "request": "http://a/{url}"})"),
         {},
         QStringLiteral("GET 或 POST")},
        {"GET with a body",
         withService("5", R"({"name": "a", "request": "http://a/", "form": {"u": "{url}"}})"),
         {},
         QStringLiteral("只有 POST")},
        {"two bodies",
         withService("5", R"({"name": "a", "method": "POST", "request": "http://a/",
                "form": {"u": "{url}"}, "json": {}})"),
         {},
         QStringLiteral("只能有一个")},
        {"form field not a string",
         withService("5", R"({"name": "a", "method": "POST", "request": "http://a/", "form": {"u": 1}})"),
         {},
         QStringLiteral("应为字符串")},
        {"unknown answer part",
         withService("5", R"({"name": "a", "request": "http://a/{url}", "answer": "{json:data}"})"),
         {},
         QStringLiteral("“{json:data}”无法识别")},
        {"regex with its marks, prompts in the address, a header and a body",
         withService("5", R"x({"name": "r", "method": "POST",
                "request": "https://{prompt:主机|r.example}/api?key={prompt:密钥}&u={url}",
                "headers": {"X-Domain": "{prompt:域名 (可选)|a b}"}, "form": {"alias": "{prompt:别名|}"},
                "regex": ["href=\"([^\"]+)\"", "(?<code>\\w+)$"],
                "answer": "{regex:1|1}{regex:2}{regex:2|code}{regex:1|0}"})x"),
         {5},
         {}},
        {"regex not a list of texts",
         withService("5", R"x({"name": "a", "request": "http://a/{url}", "regex": "(.*)"})x"),
         {},
         QStringLiteral("regex 应为字符串数组")},
        {"invalid pattern",
         withService("5", R"x({"name": "a", "request": "http://a/{url}", "regex": ["ok", "(unclosed"]})x"),
         {},
         QStringLiteral("第 2 个正则表达式“(unclosed”无效")},
        {"regex number beyond the list",
         withService("5", R"x({"name": "a", "request": "http://a/{url}", "regex": ["(.*)"],
                "answer": "{regex:2}"})x"),
         {},
         QStringLiteral("“{regex:2}”超出正则表达式列表（共 1 个）")},
        {"regex mark without a list",
         withService("5", R"({"name": "a", "request": "http://a/{url}", "answer": "{regex:1|1}"})"),
         {},
         QStringLiteral("超出正则表达式列表（共 0 个）")},
        {"regex group the pattern does not have",
         withService("5", R"x({"name": "a", "request": "http://a/{url}", "regex": ["(a)(?<n>b)"],
                "answer": "{regex:1|3}"})x"),
         {},
         QStringLiteral("第 1 个正则表达式没有这个分组")},
        {"regex group name the pattern does not have",
         withService("5", R"x({"name": "a", "request": "http://a/{url}", "regex": ["(?<n>b)"],
                "answer": "{regex:1|m}"})x"),
         {},
         QStringLiteral("第 1 个正则表达式没有这个分组")},
        {"regex mark of the wrong form",
         withService("5", R"({"name": "a", "request": "http://a/{url}", "regex": ["b"],
                "answer": "{regex:01}"})"),
         {},
         QStringLiteral("应写成 {regex:序号} 或 {regex:序号|分组}")},
        {"non-ASCII outside a prompt",
         withService("5", R"({"name": "a", "request": "http://a/{prompt:标题}/路径?u={url}"})"),
         {},
         QStringLiteral("含有非 ASCII 字符")},
        {"prompt without a title",
         withService("5", R"({"name": "a", "request": "http://a/{url}", "headers": {"X": "{prompt:|d}"}})"),
         {},
         QStringLiteral("提示“{prompt:|d}”没有标题")},
        {"prompt title with =",
         withService("5", R"({"name": "a", "method": "POST", "request": "http://a/",
                "json": {"u": "{url}", "k": ["{prompt:a=b}"]}})"),
         {},
         QStringLiteral("标题不能含有“=”")},
        {"prompt of the wrong form",
         withService("5", R"({"name": "a", "request": "http://a/{url}&k={prompt}"})"),
         {},
         QStringLiteral("“{prompt”应写成 {prompt:标题} 或 {prompt:标题|默认值}")},
        {"qr without {text}",
         R"({"qr": "https://q.example/qr"})",
         {},
         QStringLiteral("qr：地址中没有 {text}")},
        {"announcement not an address",
         R"({"announcement": "version.txt"})",
         {},
         QStringLiteral("announcement：")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("services.json"));
        writeFile(path, c.file);
        ServicesSettings settings;
        QStringList problems;
        readServicesFile(path, settings, problems);
        std::vector<int> configured;
        for (const auto& [number, config] : settings.services)
            configured.push_back(number);
        EXPECT_EQ(configured, c.configured);
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        } else {
            ASSERT_EQ(problems.size(), 1);
            EXPECT_TRUE(problems[0].contains(c.problem)) << problems[0].toStdString();
            EXPECT_TRUE(problems[0].contains(path)) << problems[0].toStdString();
        }
        // Reading changes nothing in the file.
        EXPECT_EQ(readFile(path), c.file);
    }
}

TEST(ServicesFile, OnlyTheBadEntryFallsBackAndTheUsersFileWins) {
    QTemporaryDir folder;
    const QString system = folder.filePath(QStringLiteral("system.json"));
    const QString user = folder.filePath(QStringLiteral("user.json"));
    writeFile(system, R"({"services": {"5": {"name": "sys5", "request": "http://s/{url}"},
                                        "6": {"name": "sys6", "request": "http://s/{url}"}},
                          "download": "https://sys.example/"})");
    writeFile(user, R"({"services": {"6": {"name": "user6", "request": "http://u/{url}"},
                                      "7": {"name": "", "request": "http://u/{url}"},
                                      "8": {"name": "user8", "request": "http://u/{url}"}},
                        "qr": "local"})");
    ServicesSettings settings;
    QStringList problems;
    readServicesFile(system, settings, problems);
    readServicesFile(user, settings, problems);
    ASSERT_EQ(settings.services.size(), 3u);
    EXPECT_EQ(settings.services[5].name, "sys5");
    EXPECT_EQ(settings.services[6].name, "user6");
    EXPECT_EQ(settings.services[8].name, "user8");
    EXPECT_EQ(settings.qr, "local");
    EXPECT_EQ(settings.download, "https://sys.example/");
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("选择框7：名称为空")));
}

TEST(ServicesFile, AFileOverOneMebibyteIsRefusedWhole) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("services.json"));
    QByteArray big = withService("5", goodEntry);
    big.append(QByteArray(maxServicesFileSize - big.size() + 1, ' '));
    writeFile(path, big);
    ServicesSettings settings;
    QStringList problems;
    readServicesFile(path, settings, problems);
    EXPECT_TRUE(settings.services.empty());
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("1 MiB")));
}

TEST(ServicesFile, WritingAnEntryKeepsTheRestAndIsForTheUserAlone) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tovrel/services.json"));
    writeFile(path, R"({"services": {"5": {"name": "a", "request": "http://a/{url}"}}, "qr": "local"})");
    ServiceConfig config;
    config.name = QStringLiteral("新");
    config.method = QStringLiteral("POST");
    config.request = QStringLiteral("https://n.example/api?domain={prompt:域名|s.example}");
    config.body = BodyKind::Json;
    config.fields = QJsonObject{{"url", "{url}"}, {"alias", "{prompt:别名}"}};
    config.answer = QStringLiteral("https://s.example/{regex:1|code}");
    config.regexes = QStringList{QStringLiteral(R"x("code":\s*"(?<code>\w+)")x")};
    EXPECT_EQ(writeServiceEntry(path, 9, config), std::nullopt);
    EXPECT_EQ(modeOf(path), 0600u);

    ServicesSettings settings;
    QStringList problems;
    readServicesFile(path, settings, problems);
    EXPECT_TRUE(problems.isEmpty());
    ASSERT_EQ(settings.services.size(), 2u);
    EXPECT_EQ(settings.services[9], config);
    EXPECT_EQ(settings.qr, "local");

    EXPECT_EQ(writeServiceEntry(path, 5, std::nullopt), std::nullopt);
    EXPECT_EQ(writeServiceEntry(path, 9, std::nullopt), std::nullopt);
    EXPECT_EQ(QJsonDocument::fromJson(readFile(path)).object(), (QJsonObject{{"qr", "local"}}));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A file the user broke by hand is not overwritten, nor one whose services are of the wrong type.
    for (const QByteArray& broken :
         {QByteArray("{ broken"), QByteArray(R"({"services": [{"name": "a"}]})")}) {
        writeFile(path, broken);
        EXPECT_NE(writeServiceEntry(path, 9, config), std::nullopt) << broken.constData();
        EXPECT_EQ(readFile(path), broken);
    }
}

TEST(ServicesFile, WritingThroughALinkKeepsTheLink) {
    QTemporaryDir folder;
    const QString kept = folder.filePath(QStringLiteral("dotfiles/tovrel.json"));
    const QString path = folder.filePath(QStringLiteral("config/tovrel/services.json"));
    writeFile(kept, R"({"qr": "local"})");
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::link(QStringLiteral("../../dotfiles/tovrel.json"), path));
    ServiceConfig config;
    config.name = QStringLiteral("linked");
    config.request = QStringLiteral("https://n.example/{url}");
    EXPECT_EQ(writeServiceEntry(path, 9, config), std::nullopt);

    EXPECT_TRUE(QFileInfo(path).isSymLink());
    ServicesSettings settings;
    QStringList problems;
    readServicesFile(kept, settings, problems);
    EXPECT_EQ(settings.services[9], config);
    EXPECT_EQ(settings.qr, "local");
    EXPECT_EQ(modeOf(kept), 0600u);
    // Nothing is left beside the link.
    EXPECT_EQ(
        QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
}

TEST(ServicesFile, AddressProblemsNameSchemeHostAndPathButNoKey) {
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"ftp://sho.rt/yourls-api.php?signature=SECRET&url={url}", "ftp://sho.rt/yourls-api.php"},
        {"https://user:SECRET@sho.rt/a b?k=1", "https://sho.rt/a b"},
        {"sho.rt/api#SECRET", "sho.rt/api"},
        {"https://?SECRET", "https://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::optional<QString> problem = addressProblem(QString::fromUtf8(c.address));
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->contains(QStringLiteral("“%1”").arg(QString::fromUtf8(c.shown))))
            << problem->toStdString();
        EXPECT_FALSE(problem->contains(QLatin1String("SECRET"))) << problem->toStdString();
    }
}
