#include "app/app.h"
#include "app/message_presenter.h"
#include "shorten/commands.h"
#include "startup.h"
#include "support/files.h"
#include "support/test_platform.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <utility>

using namespace tovrel;

TEST(SchemeTest, AcceptsBothSchemesInAnyCaseAndNothingBeforeThem) {
    struct Case {
        std::string_view text;
        bool passes;
    };
    const Case cases[] = {
        {"http://", true},       {"https://", true}, {"HTTP://A.CC", true}, {"hTtPs://x", true},
        {"http:/", false},       {"https:/", false}, {"", false},           {" http://a", false},
        {"\r\nhttp://a", false}, {"ftp://a", false}, {"http:\\\\a", false}, {"\xA3\xA8http://", false},
        {"httpx://a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passesSchemeTest(c.text), c.passes) << c.text;
}

namespace {

// What the first failure of a built-in box in a run adds to the log.
const Text placeholderHint = "\r\n提示：内置的服务地址只是占位，并不能缩短链接；"
                             "右键单击选择框，选择“编辑服务…”即可从服务库选择可用的服务"_gbk;

class ShortenTest : public testing::Test {
protected:
    void SetUp() override { m_app = startApp(m_world.platform()); }

    void click(const char16_t* name) {
        QTest::mouseClick(m_app->control(name), Qt::LeftButton, {}, QPoint(8, 12));
    }
    Text log() const { return m_app->getText(u"日志编辑框"); }

    test::TestWorld m_world;
    std::unique_ptr<App> m_app;
};

} // namespace

TEST_F(ShortenTest, ShortenAcceptsOnlyALinkAndShowsItWhole) {
    struct Case {
        Text answer;
        bool accepted;
    };
    const Case cases[] = {
        {"HTTP://Tny.CC/AbC", true},
        {"https://tny.cc/x", true},
        {"http://", true},
        {"http://tny.cc/x\r\nrate limited", true},
        {"http://s.example/abc\n", true},
        {"http:/", false},
        {" http://tny.cc/x", false},
        {"\r\nhttp://tny.cc/x", false},
        {"", false},
        {"<html>502</html>", false},
    };
    click(u"选择框2");
    Text hint = placeholderHint;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_app->setText(u"编辑框1", "https://example.com/长?a=1&b=2"_gbk);
        m_app->setText(u"编辑框2", "previous");
        m_app->setLog("before"_gbk);
        m_app->setText(u"转换编辑框", c.answer);
        m_world.messages.shown.clear();
        click(u"缩短按钮");
        if (c.accepted) {
            EXPECT_TRUE(m_world.messages.shown.empty());
            EXPECT_EQ(m_app->getText(u"编辑框2"), c.answer);
            EXPECT_EQ(log(), "https://example.com/长?a=1&b=2\r\n缩短\r\n"_gbk + c.answer);
            const int answerLines = c.answer.find("\r\n") == Text::npos ? 1 : 2;
            EXPECT_EQ(qobject_cast<QPlainTextEdit*>(m_app->control(u"日志编辑框"))->blockCount(),
                      2 + answerLines);
        } else {
            ASSERT_EQ(m_world.messages.shown.size(), 1u);
            EXPECT_EQ(m_world.messages.shown[0],
                      (test::ShownMessage{QStringLiteral("缩短失败！原因可能是接口失效"), StyleError,
                                          QStringLiteral("错误")}));
            EXPECT_EQ(m_app->getText(u"编辑框2"), "");
            EXPECT_EQ(log(), "before\r\n缩短失败！原因可能是接口失效"_gbk + std::exchange(hint, Text()));
        }
    }
}

TEST_F(ShortenTest, ARejectedAnswerShowsTheBoxThenLogsThenEmptiesTheShortLink) {
    qobject_cast<QCheckBox*>(m_app->control(u"选择框2"))->setChecked(true);
    m_app->setText(u"转换编辑框", "<html>502</html>");
    m_app->setText(u"编辑框2", "http://previous");
    m_app->setLog("before"_gbk);
    std::vector<Text> steps;
    m_world.messages.whileOpen = [&] {
        steps.push_back("box: " + log() + " | " + m_app->getText(u"编辑框2"));
    };
    QObject::connect(qobject_cast<QLineEdit*>(m_app->control(u"编辑框2")), &QLineEdit::textChanged,
                     [&] { steps.push_back("emptied: " + log()); });
    click(u"缩短按钮");
    EXPECT_EQ(steps, (std::vector<Text>{"box: before | http://previous",
                                        "emptied: before\r\n缩短失败！原因可能是接口失效"_gbk}));
}

TEST_F(ShortenTest, FailureLinesComeAfterTheBoxIsClosed) {
    Text logWhileOpen;
    m_world.messages.whileOpen = [&] { logWhileOpen = log(); };
    click(u"缩短按钮");
    EXPECT_EQ(logWhileOpen, "欢迎使用Tovrel！"_gbk);
    EXPECT_EQ(log(), "欢迎使用Tovrel！\r\n请先选中需要缩短的类型"_gbk);
    EXPECT_EQ(m_world.messages.shown.back().text, QStringLiteral("请先选中需要缩短的类型"));
}

TEST_F(ShortenTest, WithoutATickedServiceTheShortLinkStaysAsItWas) {
    click(u"选择框4");
    m_app->setText(u"转换编辑框", "http://urlx.cc/ok");
    click(u"选择框4");
    m_app->setText(u"编辑框2", "http://kept");
    click(u"缩短按钮");
    EXPECT_EQ(m_app->getText(u"编辑框2"), "http://kept");
    EXPECT_EQ(m_world.messages.shown.size(), 1u);
}

TEST_F(ShortenTest, TwoShortensInARowLeaveOnlyTheSecondOnesLines) {
    click(u"选择框1");
    m_app->setText(u"转换编辑框", "http://wbo.cc/1");
    click(u"缩短按钮");
    m_app->setText(u"编辑框1", "");
    m_app->setText(u"转换编辑框", "http://wbo.cc/2");
    click(u"缩短按钮");
    EXPECT_EQ(log(), "\r\n缩短\r\nhttp://wbo.cc/2"_gbk);
}

TEST_F(ShortenTest, PasteAndCopyGoThroughTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("https://例子.cn/a b"));
    click(u"粘贴按钮");
    EXPECT_EQ(m_app->getText(u"编辑框1"), "https://例子.cn/a b"_gbk);

    // An image on the clipboard: no text, so the long address is cleared.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    clipboard->setImage(image);
    click(u"粘贴按钮");
    EXPECT_EQ(m_app->getText(u"编辑框1"), "");

    m_app->setText(u"编辑框2", "http://tny.cc/短"_gbk);
    click(u"复制按钮");
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://tny.cc/短"));
    // Copying an empty short link still replaces what the clipboard held.
    m_app->setText(u"编辑框2", "");
    click(u"复制按钮");
    EXPECT_EQ(clipboard->text(), QString());
    EXPECT_EQ(log(), "欢迎使用Tovrel！\r\n已粘贴长链接\r\n已粘贴长链接\r\n已复制短连接\r\n已复制短连接"_gbk);
}

TEST(PlaceholderHint, OnlyTheFirstFailureOfABuiltInBoxInARunGetsIt) {
    test::TestWorld world;
    test::writeFile(world.userServicesFile(),
                    R"({"services": {"5": {"name": "mine", "request": "https://sho.rt/x?u={url}"}}})");
    std::unique_ptr<App> app = startApp(world.platform());
    auto click = [&](const char16_t* name) {
        QTest::mouseClick(app->control(name), Qt::LeftButton, {}, QPoint(8, 12));
    };
    // Every request fails at the closed port. A configured box's failure neither gets the hint nor uses it
    // up.
    const struct {
        const char16_t* box;
        bool hint;
    } steps[] = {{u"选择框5", false},
                 {u"选择框2", true},
                 {u"选择框2", false},
                 {u"选择框7", false},
                 {u"选择框5", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(QString::fromUtf16(step.box).toStdString());
        click(step.box);
        app->setLog("before"_gbk);
        world.messages.shown.clear();
        click(u"缩短按钮");
        ASSERT_EQ(world.messages.shown.size(), 1u);
        EXPECT_EQ(world.messages.shown[0].text, QStringLiteral("缩短失败！原因可能是接口失效"));
        EXPECT_EQ(app->getText(u"日志编辑框"),
                  "before\r\n缩短失败！原因可能是接口失效"_gbk + (step.hint ? placeholderHint : Text()));
        click(step.box);
    }

    // A new run says it again.
    app.reset();
    app = startApp(world.platform());
    click(u"选择框2");
    click(u"缩短按钮");
    EXPECT_TRUE(app->getText(u"日志编辑框").ends_with(placeholderHint));
}
