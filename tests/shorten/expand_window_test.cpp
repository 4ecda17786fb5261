#include "app/app.h"
#include "app/message_presenter.h"
#include "startup.h"
#include "support/input.h"
#include "support/test_platform.h"
#include "support/test_server.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

using namespace tovrel;
using test::Response;

namespace {

// What a right click on an edit box offered, and what the chosen item showed.
struct Seen {
    QStringList items; // the menu's captions, separators as ""
    QStringList hops;
    QString outcome;
};

class LinkTraceTest : public testing::Test {
protected:
    void SetUp() override {
        m_world.http = m_server.options();
        m_app = startApp(m_world.platform());
        m_server.clearRequests();
    }

    // Right-clicks the box and chooses 查看短链接去向; reads the dialog it shows, if any, and closes it.
    Seen traceFrom(const QString& box) {
        Seen seen;
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [&seen, poll] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (!widget->isVisible()) continue;
                if (auto* menu = qobject_cast<QMenu*>(widget); menu != nullptr && seen.items.isEmpty()) {
                    QAction* trace = nullptr;
                    for (QAction* action : menu->actions()) {
                        seen.items << (action->isSeparator() ? QString() : action->text());
                        if (action->text() == QStringLiteral("查看短链接去向")) trace = action;
                    }
                    // Chosen from the keyboard: a click right after the menu opens is not always taken.
                    menu->setActiveAction(trace);
                    QTest::keyClick(menu, Qt::Key_Return);
                } else if (auto* dialog = qobject_cast<QDialog*>(widget);
                           dialog != nullptr && dialog->objectName() == QStringLiteral("短链接去向对话框")) {
                    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("跳转列表"));
                    for (int row = 0; row < list->count(); ++row)
                        seen.hops << list->item(row)->text();
                    seen.outcome = dialog->findChild<QLabel*>(QStringLiteral("去向标签"))->text();
                    dialog->accept();
                    poll->stop();
                    poll->deleteLater();
                }
            }
        });
        poll->start();
        test::rightClick(m_app->control(box), QPoint(10, 10));
        // Nothing to wait for once a message box took the dialog's place.
        if (poll->isActive()) {
            poll->stop();
            poll->deleteLater();
        }
        return seen;
    }

    test::TestServer m_server;
    test::TestWorld m_world;
    std::unique_ptr<App> m_app;
};

} // namespace

TEST_F(LinkTraceTest, BothBoxesKeepTheTextMenuAndShowTheHops) {
    m_server.answer("/a", Response::redirect("/b", 301));
    m_server.answer("/b", Response::redirect("https://dzw.cc/c", 302));
    m_server.answer("/c", Response::text("<html>the destination</html>"));
    for (const QString& box : {QStringLiteral("编辑框1"), QStringLiteral("编辑框2")}) {
        SCOPED_TRACE(box.toStdString());
        m_app->setText(box, "http://dzw.cc/a");
        const Seen seen = traceFrom(box);
        // The standard items (undo, cut, copy, paste, select all...) come first, then a separator and the
        // program's own.
        ASSERT_GE(seen.items.size(), 7);
        EXPECT_EQ(seen.items.mid(seen.items.size() - 3),
                  QStringList({QString(), QStringLiteral("查看短链接去向"), QStringLiteral("历史记录…")}));
        EXPECT_EQ(seen.hops,
                  QStringList({QStringLiteral("301 http://dzw.cc/a"), QStringLiteral("302 http://dzw.cc/b"),
                               QStringLiteral("200 https://dzw.cc/c")}));
        EXPECT_EQ(seen.outcome, QStringLiteral("最终地址：https://dzw.cc/c"));
        EXPECT_TRUE(m_world.messages.shown.empty());
    }
}

TEST_F(LinkTraceTest, ADowngradeIsReportedAndWhatIsNoLinkIsNotAsked) {
    m_server.answer("/s", Response::redirect("http://dzw.cc/plain", 301));
    m_app->setText(u"编辑框2", "https://dzw.cc/s");
    const Seen seen = traceFrom(QStringLiteral("编辑框2"));
    EXPECT_EQ(seen.hops, QStringList({QStringLiteral("301 https://dzw.cc/s")}));
    EXPECT_EQ(seen.outcome, QStringLiteral("从 https 跳转到 http，未跟随：http://dzw.cc/plain"));

    m_server.clearRequests();
    m_app->setText(u"编辑框1", "dzw.cc/s");
    const Seen refused = traceFrom(QStringLiteral("编辑框1"));
    EXPECT_TRUE(refused.hops.isEmpty());
    EXPECT_EQ(m_world.messages.shown,
              std::vector<test::ShownMessage>(
                  {{QStringLiteral("请在网址前添加http://或https://"), StyleError, QStringLiteral("错误")}}));
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(LinkTraceTest, ClosingTheMainWindowDuringTheTraceEndsItAtOnceAndShowsNothing) {
    Response late = Response::text("late");
    late.delaySeconds = 30;
    m_server.answer("/late", late);
    for (const test::CloseWay& way : test::closeWays) {
        SCOPED_TRACE(way.name);
        m_app = startApp(m_world.platform());
        m_server.clearRequests();
        m_app->setText(u"编辑框2", "http://dzw.cc/late");
        MainWindow& window = m_app->window();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        std::chrono::steady_clock::time_point closed;
        QTimer::singleShot(300, [&] {
            closed = std::chrono::steady_clock::now();
            way.close(&window);
        });
        // Without the close the first hop's head would keep the trace waiting for half a minute.
        const Seen seen = traceFrom(QStringLiteral("编辑框2"));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count(), 0.5);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(seen.hops.isEmpty());
        EXPECT_TRUE(seen.outcome.isEmpty());
        EXPECT_TRUE(m_world.messages.shown.empty());
        EXPECT_EQ(m_server.requests().size(), 1u);
    }
}
