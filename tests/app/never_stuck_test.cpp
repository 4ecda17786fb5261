#include "app/app.h"
#include "app/message_presenter.h"
#include "startup.h"
#include "support/input.h"
#include "support/qr_decode.h"
#include "support/test_platform.h"
#include "support/test_server.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

using namespace tovrel;
using test::Response;

namespace {

constexpr char announcementPath[] = "pan.tovfile.com/tovrel/version.txt";
constexpr char qrPath[] = "qr.tovrel.net/user/a/wvideo/getQRCode.do";

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Response held(std::string body, double seconds) {
    Response response = Response::text(std::move(body));
    response.delaySeconds = seconds;
    return response;
}

// One byte every 100 ms for as long as anyone listens.
Response endless() {
    Response response = Response::text(std::string(1 << 20, 'x'));
    response.trickleBytes = 1;
    response.trickleEveryMs = 100;
    return response;
}

MainWindow* mainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(top)) return window;
    return nullptr;
}

bool busy() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::BusyCursor;
}

class NeverStuckTest : public testing::Test {
protected:
    void SetUp() override { m_world.http = m_server.options(); }

    test::TestServer m_server;
    test::TestWorld m_world;
};

TEST_F(NeverStuckTest, StartUpShowsTheWindowAtOnceAndAwaitsBothAnswersSideBySide) {
    m_server.answer(announcementPath, held("1.0", 0.3));
    m_server.answer(qrPath, held("no picture", 1.0));

    struct Seen {
        bool visible = false, busy = false;
        std::size_t requests = 0;
        Text announcement;
    } early, between;
    QTimer::singleShot(150, [&] {
        MainWindow* window = mainWindow();
        early = {window != nullptr && window->isVisible(), busy(), m_server.requests().size(), {}};
    });
    // After the announcement, before the picture; the update check clicked now runs only once
    // start-up has ended, and finds the announcement.
    QTimer::singleShot(700, [&] {
        MainWindow* window = mainWindow();
        ASSERT_NE(window, nullptr);
        between = {window->isVisible(), busy(), 0,
                   qobject_cast<TextField*>(window->control(u"编辑框3"))->text()};
        test::queueClick(window->control(u"更新按钮"));
    });
    const auto app = startApp(m_world.platform());

    // Both asked for before either answered; the first answer shown while the second is awaited.
    EXPECT_TRUE(early.visible);
    EXPECT_TRUE(early.busy);
    EXPECT_EQ(early.requests, 2u);
    EXPECT_TRUE(between.visible);
    EXPECT_TRUE(between.busy);
    EXPECT_EQ(between.announcement, "1.0");
    EXPECT_FALSE(busy());
    EXPECT_EQ(app->getText(u"日志编辑框"), "欢迎使用Tovrel！"_gbk);
    EXPECT_EQ(test::decodeQr(app->getPicture(u"二维码图片框")), "https://www.tovrel.net/");
    EXPECT_TRUE(m_world.messages.shown.empty());

    QTest::qWait(100);
    ASSERT_EQ(m_world.messages.shown.size(), 1u);
    EXPECT_EQ(m_world.messages.shown[0].text, QStringLiteral("当前已是新版本"));
}

TEST_F(NeverStuckTest, ACloseDuringAClickEndsTheWaitAtOnceAndShowsNothing) {
    for (const test::CloseWay& way : test::closeWays) {
        SCOPED_TRACE(way.name);
        m_server.answerDefault(Response::text("not found", 404));
        m_server.answer(announcementPath, Response::text("1.0"));
        const auto app = startApp(m_world.platform());
        m_server.answerDefault(endless());
        m_server.clearRequests();
        app->setText(u"编辑框1", "http://www.example.org/page"_gbk);
        QTest::mouseClick(app->control(u"选择框22"), Qt::LeftButton, {}, QPoint(8, 12));

        MainWindow& window = app->window();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        std::chrono::steady_clock::time_point closed;
        QTimer::singleShot(300, [&] {
            closed = std::chrono::steady_clock::now();
            way.close(&window);
        });
        // The service request trickles on; without the close the handler would wait a whole minute and
        // then report the failure in a box.
        test::queueClick(app->control(u"生成按钮"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 3000));
        EXPECT_LT(secondsSince(closed), 0.5);
        EXPECT_TRUE(m_world.messages.shown.empty());
        EXPECT_EQ(m_server.requests().size(), 1u); // the default picture was not asked for again
        EXPECT_TRUE(QDir(m_world.desktop.path()).isEmpty());
        EXPECT_FALSE(busy());
    }
}

TEST_F(NeverStuckTest, ACloseDuringStartUpEndsItAtOnce) {
    m_server.answerDefault(endless());
    const auto start = std::chrono::steady_clock::now();
    QTimer::singleShot(300, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<MainWindow*>(top) != nullptr) test::queueClose(top);
    });
    const auto app = startApp(m_world.platform());
    EXPECT_LT(secondsSince(start), 0.8);
    EXPECT_FALSE(app->window().isVisible());
    EXPECT_TRUE(m_world.messages.shown.empty());
}

} // namespace
