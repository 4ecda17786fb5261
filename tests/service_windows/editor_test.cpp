#include "app/app.h"
#include "app/message_presenter.h"
#include "service_windows/catalogue.h"
#include "service_windows/editor.h"
#include "services/service.h"
#include "services/sxcu.h"
#include "startup.h"
#include "support/files.h"
#include "support/input.h"
#include "support/test_platform.h"
#include "support/test_server.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

using namespace tovrel;
using test::modeOf;
using test::writeFile;

namespace {

QJsonObject readJson(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

class ServicesInTheWindow : public testing::Test {
protected:
    void SetUp() override { m_world.http = m_server.options(); }
    void start() { m_app = startApp(m_world.platform()); }

    QString caption(int number) {
        return qobject_cast<QCheckBox*>(m_app->control(checkBoxName(number)))->text();
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, 8)); }
    void click(const char16_t* name) { click(m_app->control(name)); }

    // Right-clicks a service box and picks an item of its menu.
    void pick(int number, const QString& item) {
        QWidget* box = m_app->control(checkBoxName(number));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(8, 8), box->mapToGlobal(QPoint(8, 8)));
        QApplication::sendEvent(box, &event);
        QPointer<QMenu> menu = m_app->window().findChild<QMenu*>(QStringLiteral("服务菜单"));
        ASSERT_TRUE(menu);
        QStringList items;
        for (QAction* action : menu->actions())
            items << action->text();
        EXPECT_EQ(items,
                  (QStringList{QStringLiteral("编辑服务…"), QStringLiteral("恢复默认"),
                               QStringLiteral("导入 ShareX 配置…"), QStringLiteral("导出 ShareX 配置…")}));
        menu->close();
        for (QAction* action : menu->actions())
            if (action->text() == item) action->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(menu);
    }
    ServiceEditor* editor() {
        for (ServiceEditor* each : m_app->window().findChildren<ServiceEditor*>())
            if (each->isVisible()) return each;
        return nullptr;
    }
    template <class W> W* field(const char* name) { return editor()->findChild<W*>(QString::fromUtf8(name)); }

    test::TestServer m_server{{"kutt.example", "sys.example"}};
    test::TestWorld m_world;
    std::unique_ptr<App> m_app;
};

} // namespace

TEST_F(ServicesInTheWindow, StartUpTakesTheFilesAndNamesWhatIsWrongOnce) {
    writeFile(m_world.systemServicesFile(),
              R"({"services": {"5": {"name": "sys five", "method": "POST", "request": "https://sys.example/s",
                                      "json": {"u": "{url}"}, "answer": "{json:/r}"},
                                "1": {"name": "sys one", "request": "https://sys.example/one?u={url}"}}})");
    writeFile(m_world.userServicesFile(),
              R"({"services": {"1": {"name": "mine", "request": "https://kutt.example/g?u={url}"},
                                "6": {"name": "broken", "request": "ftp://kutt.example/{url}"}}})");
    m_server.answer("/s", test::Response::text(R"({"r": "https://sys.example/x5"})"));
    start();

    EXPECT_EQ(caption(1), "mine");
    EXPECT_EQ(caption(22), "mine");
    EXPECT_EQ(caption(23), "tny.cc");
    EXPECT_EQ(caption(5), "sys five");
    EXPECT_EQ(caption(6), "qm5.ink");
    ASSERT_EQ(m_world.messages.shown.size(), 1u);
    const test::ShownMessage& box = m_world.messages.shown[0];
    EXPECT_EQ(box.title, QStringLiteral("错误"));
    EXPECT_EQ(box.style, StyleError);
    EXPECT_TRUE(box.text.contains(m_world.userServicesFile()));
    EXPECT_TRUE(
        box.text.contains(QStringLiteral("选择框6：地址“ftp://kutt.example/{url}”不是 http 或 https 地址")));
    EXPECT_EQ(m_app->getText(u"日志编辑框"), "欢迎使用Tovrel！\r\n"_gbk + toGbk(box.text));

    m_server.clearRequests();
    m_app->setText(u"编辑框1", "http://long.example/a");
    click(u"选择框5");
    click(u"缩短按钮");
    EXPECT_EQ(m_app->getText(u"编辑框2"), "https://sys.example/x5");
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].line(), "POST /s HTTP/1.1");
    EXPECT_EQ(requests[0].body, R"({"u":"http://long.example/a"})");
}

TEST_F(ServicesInTheWindow, EditorTestsSavesAndRestores) {
    start();
    m_server.answer("/api/v2/links",
                    test::Response::text(R"({"link": "https://kutt.example/Ab", "note": "短"})"));
    pick(6, QStringLiteral("编辑服务…"));
    ASSERT_NE(editor(), nullptr);
    // The built-in entry is where editing starts.
    EXPECT_EQ(field<QLineEdit>("名称编辑框")->text(), "qm5.ink");
    EXPECT_EQ(field<QLineEdit>("地址编辑框")->text(),
              "http://api.qm5.ink/api.php?url={url}&apikey=Hk7pWqM2zcYn5Vb942@kqt");

    field<QLineEdit>("名称编辑框")->setText(QString());
    click(field<QPushButton>("保存按钮"));
    EXPECT_EQ(field<QLabel>("测试结果标签")->text(), QStringLiteral("名称为空"));
    EXPECT_FALSE(QFile::exists(m_world.userServicesFile()));

    field<QLineEdit>("名称编辑框")->setText(QStringLiteral("kutt"));
    field<QComboBox>("方法选择框")->setCurrentText(QStringLiteral("POST"));
    field<QLineEdit>("地址编辑框")->setText(QStringLiteral("https://kutt.example/api/v2/links"));
    field<QPlainTextEdit>("请求头编辑框")->setPlainText(QStringLiteral("X-API-KEY: secret"));
    field<QComboBox>("请求体类型选择框")->setCurrentText(QStringLiteral("JSON"));
    field<QPlainTextEdit>("请求体编辑框")->setPlainText(QStringLiteral(R"({"target": "{url}"})"));
    field<QLineEdit>("答复编辑框")->setText(QStringLiteral("{json:/link}"));

    m_server.clearRequests();
    click(field<QPushButton>("测试按钮"));
    const QString result = field<QLabel>("测试结果标签")->text();
    EXPECT_TRUE(result.contains(QStringLiteral("短链接：https://kutt.example/Ab"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral(R"("note": "短")"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("通过：可作为短链接"))) << result.toStdString();
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"target":"https://example.org/"})");
    EXPECT_NE(requests[0].head.find("\r\nX-API-KEY: secret\r\n"), std::string::npos);

    m_server.answer("/api/v2/links", test::Response::text("rate limited"));
    click(field<QPushButton>("测试按钮"));
    EXPECT_TRUE(field<QLabel>("测试结果标签")->text().contains(QStringLiteral("不通过")));

    click(field<QPushButton>("保存按钮"));
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(caption(6), "kutt");
    EXPECT_EQ(readJson(m_world.userServicesFile()),
              QJsonDocument::fromJson(R"({"services": {"6": {"name": "kutt", "method": "POST",
                  "request": "https://kutt.example/api/v2/links", "headers": {"X-API-KEY": "secret"},
                  "json": {"target": "{url}"}, "answer": "{json:/link}"}}})")
                  .object());
    EXPECT_EQ(modeOf(m_world.userServicesFile()), 0600);

    pick(6, QStringLiteral("恢复默认"));
    EXPECT_EQ(caption(6), "qm5.ink");
    EXPECT_EQ(readJson(m_world.userServicesFile()), QJsonObject());
}

TEST_F(ServicesInTheWindow, AFileChangedByHandIsReadAgainWithinASecond) {
    start();
    writeFile(m_world.userServicesFile(),
              R"({"services": {"9": {"name": "by hand", "request": "http://h/{url}"}}})");
    const QDeadlineTimer deadline(1000);
    while (caption(9) != QLatin1String("by hand") && !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(caption(9), "by hand");

    // Replaced the way editors do: a new file renamed over the old one.
    const QString fresh = m_world.userServicesFile() + QStringLiteral(".new");
    writeFile(fresh, R"({"services": {"9": {"name": "", "request": "http://h/{url}"}}})");
    ASSERT_TRUE(std::rename(QFile::encodeName(fresh).constData(),
                            QFile::encodeName(m_world.userServicesFile()).constData()) == 0);
    const QDeadlineTimer again(1000);
    while (caption(9) != QLatin1String("fj3.xyz") && !again.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(caption(9), "fj3.xyz");
    EXPECT_TRUE(fromGbk(m_app->getText(u"日志编辑框")).endsWith(QStringLiteral("选择框9：名称为空")));
}

TEST_F(ServicesInTheWindow, QrAnnouncementAndDownloadFollowTheFile) {
    writeFile(
        m_world.userServicesFile(),
        R"({"qr": "local", "announcement": "https://sys.example/v.txt", "download": "https://sys.example/get"})");
    m_server.answer("/v.txt", test::Response::text("9.9"));
    start();
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].head.find("\r\nHost: sys.example\r\n"), std::string::npos);
    EXPECT_FALSE(m_app->getPicture(u"二维码图片框").empty());
    EXPECT_EQ(m_app->getText(u"编辑框3"), "9.9");
    m_world.messages.answerNext(ResultYes);
    click(u"更新按钮");
    EXPECT_EQ(m_world.opened, QStringList{QStringLiteral("https://sys.example/get")});
}

TEST_F(ServicesInTheWindow, ImportOpensTheEditorFilledOrRefusesWithABox) {
    start();
    QTemporaryDir folder;
    m_world.chosenFile = folder.filePath(QStringLiteral("kutt.sxcu"));
    writeFile(m_world.chosenFile,
              R"({"Name": "kutt", "DestinationType": "URLShortener", "RequestMethod": "POST",
        "RequestURL": "https://kutt.example/api/v2/links", "Body": "JSON", "Data": "{\"target\": \"{input}\"}",
        "URL": "{json:link}"})");
    pick(7, QStringLiteral("导入 ShareX 配置…"));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(field<QLineEdit>("名称编辑框")->text(), "kutt");
    EXPECT_EQ(field<QComboBox>("方法选择框")->currentText(), "POST");
    EXPECT_EQ(field<QComboBox>("请求体类型选择框")->currentText(), "JSON");
    EXPECT_EQ(field<QLineEdit>("答复编辑框")->text(), "{json:/link}");
    // Nothing is saved before the user says so.
    EXPECT_FALSE(QFile::exists(m_world.userServicesFile()));
    editor()->close();

    writeFile(m_world.chosenFile, R"({"DestinationType": "ImageUploader", "RequestURL": "https://a/"})");
    pick(7, QStringLiteral("导入 ShareX 配置…"));
    EXPECT_EQ(editor(), nullptr);
    ASSERT_EQ(m_world.messages.shown.size(), 1u);
    EXPECT_EQ(m_world.messages.shown[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(m_world.messages.shown[0].text.contains(QStringLiteral("DestinationType：不是网址缩短服务")));
    EXPECT_FALSE(QFile::exists(m_world.userServicesFile()));

    // A file without end is read no further than the cap.
    m_world.chosenFile = folder.filePath(QStringLiteral("zero.sxcu"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), m_world.chosenFile));
    pick(7, QStringLiteral("导入 ShareX 配置…"));
    EXPECT_EQ(editor(), nullptr);
    ASSERT_EQ(m_world.messages.shown.size(), 2u);
    EXPECT_TRUE(m_world.messages.shown[1].text.endsWith(QStringLiteral("文件超过 1 MiB")));
}

TEST_F(ServicesInTheWindow, ExportWritesAFileTheImportReadsBackAsTheSameService) {
    writeFile(m_world.userServicesFile(),
              R"({"services": {"6": {"name": "kutt", "method": "POST", "request": "https://kutt.example/api",
                  "headers": {"X-API-KEY": "secret"}, "json": {"target": "{url}"}, "answer": "{json:/link}"}}})");
    start();
    QTemporaryDir folder;
    const auto exportedAs = [&](int number, const QString& name) -> std::optional<ServiceConfig> {
        m_world.chosenSaveFile = folder.filePath(name);
        pick(number, QStringLiteral("导出 ShareX 配置…"));
        QFile file(m_world.chosenSaveFile);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return importSxcuFile(file.readAll()).config;
    };
    EXPECT_EQ(exportedAs(6, QStringLiteral("kutt.sxcu")), m_app->services().service(6).entry());
    EXPECT_EQ(m_world.suggestedSaveFile, m_world.desktop.filePath(QStringLiteral("kutt.sxcu")));
    EXPECT_EQ(modeOf(m_world.chosenSaveFile), 0600);
    // A built-in box gives its address template.
    EXPECT_EQ(exportedAs(7, QStringLiteral("seven.sxcu")), m_app->services().service(7).entry());
    EXPECT_TRUE(m_world.messages.shown.empty());

    EXPECT_EQ(exportedAs(6, QStringLiteral("missing/kutt.sxcu")), std::nullopt);
    ASSERT_EQ(m_world.messages.shown.size(), 1u);
    EXPECT_EQ(m_world.messages.shown[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(m_world.messages.shown[0].text.startsWith(
        QStringLiteral("无法写入“%1”：").arg(folder.filePath(QStringLiteral("missing/kutt.sxcu")))));
}

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One byte every 100 ms for as long as anyone listens.
test::Response endless() {
    test::Response response = test::Response::text(std::string(1 << 20, 'x'));
    response.trickleBytes = 1;
    response.trickleEveryMs = 100;
    return response;
}

} // namespace

TEST_F(ServicesInTheWindow, AnEditorClosedDuringItsTestCancelsItAndGoes) {
    start();
    m_server.answer("/slow", endless());
    m_server.answer("/quick", test::Response::text("https://kutt.example/q"));
    for (const test::CloseWay& way : test::closeWays) {
        SCOPED_TRACE(way.name);
        pick(6, QStringLiteral("编辑服务…"));
        QPointer<ServiceEditor> opened = editor();
        ASSERT_TRUE(opened);
        field<QLineEdit>("地址编辑框")->setText(QStringLiteral("https://kutt.example/slow?u={url}"));
        opened->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(opened));
        std::chrono::steady_clock::time_point closed;
        QTimer::singleShot(300, [&] {
            closed = std::chrono::steady_clock::now();
            way.close(opened);
        });
        click(field<QPushButton>("测试按钮"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); }, 1000));
        EXPECT_LT(secondsSince(closed), 1.0);
        // The window's own requests go on.
        EXPECT_EQ(m_app->httpFetch("https://kutt.example/quick"),
                  Bytes(std::string_view("https://kutt.example/q").begin(),
                        std::string_view("https://kutt.example/q").end()));
        EXPECT_TRUE(m_app->window().isVisible());
    }
}

TEST_F(ServicesInTheWindow, ClosingTheMainWindowDuringTheEditorsTestEndsItAtOnce) {
    start();
    m_server.answer("/slow", endless());
    pick(6, QStringLiteral("编辑服务…"));
    ASSERT_NE(editor(), nullptr);
    field<QLineEdit>("地址编辑框")->setText(QStringLiteral("https://kutt.example/slow?u={url}"));
    std::chrono::steady_clock::time_point closed;
    QTimer::singleShot(300, [&] {
        closed = std::chrono::steady_clock::now();
        test::queueClose(&m_app->window());
    });
    click(field<QPushButton>("测试按钮"));
    EXPECT_LT(secondsSince(closed), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_app->window().isVisible(); }, 1000));
    EXPECT_LT(secondsSince(closed), 1.0);
    EXPECT_TRUE(m_world.messages.shown.empty());
}

TEST_F(ServicesInTheWindow, AFailedRequestIsNeverAShortLinkWhateverTheTemplateAdds) {
    struct Case {
        const char* name;
        test::Response answer;
        const char* request;
    };
    const Case cases[] = {
        {"unreachable", test::Response::text("unused"), "https://zws.example/api?u={url}"},
        {"error page", test::Response::text("<h1>Not Found</h1><!--", 404),
         "https://kutt.example/api?u={url}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_world.userServicesFile(),
                  QStringLiteral(R"({"services": {"5": {"name": "zws", "request": "%1",
                                    "answer": "https://zws.example/{response}"}}})")
                      .arg(QLatin1String(c.request))
                      .toUtf8());
        m_server.answer("/api", c.answer);
        m_world.messages.shown.clear();
        start();
        m_app->setText(u"编辑框1", "http://long.example/a");
        click(u"选择框5");
        click(u"缩短按钮");
        EXPECT_EQ(m_app->getText(u"编辑框2"), "");
        ASSERT_EQ(m_world.messages.shown.size(), 1u);
        EXPECT_EQ(m_world.messages.shown[0].text, QStringLiteral("缩短失败！原因可能是接口失效"));

        pick(5, QStringLiteral("编辑服务…"));
        ASSERT_NE(editor(), nullptr);
        click(field<QPushButton>("测试按钮"));
        auto* result = field<QLabel>("测试结果标签");
        EXPECT_EQ(result->textFormat(), Qt::PlainText);
        EXPECT_TRUE(result->text().contains(QStringLiteral("不通过"))) << result->text().toStdString();
        editor()->close();
    }
}

TEST_F(ServicesInTheWindow, NamesAreShownAsWrittenAndGiveNoShortcutKey) {
    writeFile(
        m_world.userServicesFile(),
        R"({"services": {"5": {"name": "&Five <b>x</b>", "request": "https://kutt.example/a?u={url}"}}})");
    start();
    auto* box = qobject_cast<QCheckBox*>(m_app->control(checkBoxName(5)));
    m_app->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_app->window()));
    test::queueKey(&m_app->window(), Qt::Key_F, Qt::AltModifier);
    QTest::qWait(200);
    EXPECT_FALSE(box->isChecked());
    const QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("&Five <b>x</b>"));
    QTextDocument tip;
    tip.setHtml(box->toolTip());
    EXPECT_EQ(tip.toPlainText(), QStringLiteral("&Five <b>x</b>"));
}

TEST_F(ServicesInTheWindow, TheGalleryFillsEveryFieldAndAPlaceholderIsNeitherSavedNorSent) {
    start();
    pick(6, QStringLiteral("编辑服务…"));
    ASSERT_NE(editor(), nullptr);
    auto* gallery = field<QComboBox>("从服务库选择");
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->currentText(), QStringLiteral("从服务库选择…"));
    int kutt = -1;
    QStringList headers;
    for (int i = 0; i < gallery->count(); ++i) {
        if (gallery->itemText(i).trimmed() == QStringLiteral("Kutt")) kutt = i;
        const auto* model = qobject_cast<QStandardItemModel*>(gallery->model());
        if (!model->item(i)->isEnabled()) headers << gallery->itemText(i);
    }
    EXPECT_EQ(headers, (QStringList{QStringLiteral("无需密钥的公共服务"),
                                    QStringLiteral("需要密钥的公共服务"), QStringLiteral("自建服务")}));
    ASSERT_GT(kutt, 0);

    gallery->setCurrentIndex(kutt);
    EXPECT_EQ(field<QLineEdit>("名称编辑框")->text(), QStringLiteral("Kutt"));
    EXPECT_EQ(field<QComboBox>("方法选择框")->currentText(), QStringLiteral("POST"));
    EXPECT_EQ(field<QLineEdit>("地址编辑框")->text(), QStringLiteral("https://<你的域名>/api/v2/links"));
    EXPECT_EQ(field<QPlainTextEdit>("请求头编辑框")->toPlainText(), QStringLiteral("X-API-KEY: <你的密钥>"));
    EXPECT_EQ(field<QComboBox>("请求体类型选择框")->currentText(), QStringLiteral("JSON"));
    EXPECT_EQ(QJsonDocument::fromJson(field<QPlainTextEdit>("请求体编辑框")->toPlainText().toUtf8()).object(),
              (QJsonObject{{"target", "{url}"}}));
    EXPECT_EQ(field<QLineEdit>("答复编辑框")->text(), QStringLiteral("{json:/link}"));

    // Each field in turn is named until nothing of the placeholders is left; nothing is written or sent.
    auto* result = field<QLabel>("测试结果标签");
    EXPECT_EQ(result->text(), QStringLiteral("请把地址中的<你的域名>换成实际的值"));
    m_server.clearRequests();
    for (auto* button : {field<QPushButton>("测试按钮"), field<QPushButton>("保存按钮")}) {
        result->clear();
        click(button);
        EXPECT_EQ(result->text(), QStringLiteral("请把地址中的<你的域名>换成实际的值"));
    }
    field<QLineEdit>("地址编辑框")->setText(QStringLiteral("https://kutt.example/api/v2/links"));
    click(field<QPushButton>("保存按钮"));
    EXPECT_EQ(result->text(), QStringLiteral("请把请求头中的<你的密钥>换成实际的值"));
    EXPECT_NE(editor(), nullptr);
    EXPECT_FALSE(QFile::exists(m_world.userServicesFile()));
    EXPECT_TRUE(m_server.requests().empty());

    field<QPlainTextEdit>("请求头编辑框")->setPlainText(QStringLiteral("X-API-KEY: secret"));
    m_server.answer("/api/v2/links", test::Response::text(R"({"link": "https://kutt.example/Q1"})", 201));
    click(field<QPushButton>("测试按钮"));
    EXPECT_TRUE(result->text().contains(QStringLiteral("短链接：https://kutt.example/Q1")))
        << result->text().toStdString();
    click(field<QPushButton>("保存按钮"));
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(caption(6), QStringLiteral("Kutt"));
    EXPECT_EQ(readJson(m_world.userServicesFile()),
              QJsonDocument::fromJson(R"({"services": {"6": {"name": "Kutt", "method": "POST",
                  "request": "https://kutt.example/api/v2/links", "headers": {"X-API-KEY": "secret"},
                  "json": {"target": "{url}"}, "answer": "{json:/link}"}}})")
                  .object());
}

TEST_F(ServicesInTheWindow, ATickAsksForEachPromptAndCancelSendsNothing) {
    writeFile(m_world.userServicesFile(), R"({"services": {"5": {"name": "k", "method": "POST",
        "request": "https://kutt.example/api?d={prompt:域名|kutt.example}", "headers": {"X-Key": "{prompt:密钥}"},
        "json": {"target": "{url}", "key": "{prompt:密钥}"}, "regex": ["(?<id>\\w+)$"],
        "answer": "https://kutt.example/{regex:1|id}"}}})");
    m_server.answer("/api", test::Response::text("made: Xy1\n"));
    start();
    m_server.clearRequests();
    m_app->setText(u"编辑框1", "http://long.example/a");

    m_world.messages.answerTextNext(QStringLiteral("s.example"));
    m_world.messages.answerTextNext(QStringLiteral("密 1"));
    click(u"选择框5");
    EXPECT_EQ(m_world.messages.asked,
              (std::vector<test::AskedText>{
                  {QStringLiteral("k"), QStringLiteral("域名"), QStringLiteral("kutt.example")},
                  {QStringLiteral("k"), QStringLiteral("密钥"), QString()}}));
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].line(), "POST /api?d=s.example HTTP/1.1");
    EXPECT_NE(requests[0].head.find("\r\nX-Key: 密 1\r\n"), std::string::npos) << requests[0].head;
    EXPECT_EQ(requests[0].body, R"({"key":"密 1","target":"http://long.example/a"})");
    click(u"缩短按钮");
    EXPECT_EQ(m_app->getText(u"编辑框2"), "https://kutt.example/Xy1");

    // Unticked and ticked again, asked again; a Cancel at the second question sends nothing and leaves the
    // boxes as they were before the tick.
    click(u"选择框5");
    m_server.clearRequests();
    m_world.messages.asked.clear();
    m_world.messages.answerTextNext(QStringLiteral("s.example"));
    m_world.messages.answerTextNext(std::nullopt);
    click(u"选择框5");
    EXPECT_EQ(m_world.messages.asked.size(), 2u);
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_FALSE(m_app->isChecked(u"选择框5"));
    for (int other = 1; other <= 25; ++other)
        EXPECT_TRUE(m_app->control(checkBoxName(other))->isEnabled()) << other;
    EXPECT_EQ(m_app->getText(u"转换编辑框"), "");
    EXPECT_TRUE(
        fromGbk(m_app->getText(u"日志编辑框")).endsWith(QStringLiteral("\r\n已取消缩短，没有发送请求")));
    EXPECT_TRUE(m_world.messages.shown.empty());

    // The editor's test asks the same way, and a Cancel there sends nothing either.
    pick(5, QStringLiteral("编辑服务…"));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(field<QPlainTextEdit>("正则表达式编辑框")->toPlainText(), QStringLiteral("(?<id>\\w+)$"));
    m_world.messages.answerTextNext(std::nullopt);
    click(field<QPushButton>("测试按钮"));
    EXPECT_EQ(field<QLabel>("测试结果标签")->text(), QStringLiteral("已取消测试，没有发送请求"));
    EXPECT_TRUE(m_server.requests().empty());
    m_world.messages.answerTextNext(QStringLiteral("kutt.example"));
    m_world.messages.answerTextNext(QStringLiteral("k2"));
    click(field<QPushButton>("测试按钮"));
    EXPECT_TRUE(
        field<QLabel>("测试结果标签")->text().contains(QStringLiteral("短链接：https://kutt.example/Xy1")));
    ASSERT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(m_server.requests()[0].body, R"({"key":"k2","target":"http://long.example/a"})");
}

TEST_F(ServicesInTheWindow, TheEditorKeepsOnePatternALineAndRefusesABadOne) {
    start();
    pick(7, QStringLiteral("编辑服务…"));
    ASSERT_NE(editor(), nullptr);
    field<QLineEdit>("名称编辑框")->setText(QStringLiteral("r"));
    field<QLineEdit>("地址编辑框")->setText(QStringLiteral("https://kutt.example/r?u={url}"));
    field<QLineEdit>("答复编辑框")->setText(QStringLiteral("{regex:2|1}"));
    auto* patterns = field<QPlainTextEdit>("正则表达式编辑框");
    patterns->setPlainText(QStringLiteral("(x\n"));
    click(field<QPushButton>("保存按钮"));
    EXPECT_TRUE(
        field<QLabel>("测试结果标签")->text().startsWith(QStringLiteral("第 1 个正则表达式“(x”无效")));
    patterns->setPlainText(QStringLiteral("^a\n\nlink: (\\S+) \n"));
    click(field<QPushButton>("保存按钮"));
    EXPECT_EQ(editor(), nullptr);
    const QJsonObject saved = readJson(m_world.userServicesFile())["services"].toObject()["7"].toObject();
    EXPECT_EQ(saved["regex"].toArray(), (QJsonArray{QStringLiteral("^a"), QStringLiteral("link: (\\S+) ")}));
}
