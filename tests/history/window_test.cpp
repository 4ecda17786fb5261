#include "app/app.h"
#include "app/message_presenter.h"
#include "history/history.h"
#include "history/history_window.h"
#include "startup.h"
#include "support/input.h"
#include "support/qr_decode.h"
#include "support/test_platform.h"
#include "support/test_server.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace tovrel;
using test::Response;

namespace {

// Types as the user does: ASCII from the keyboard, the rest committed by an input method.
void type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, static_cast<char>(ch.unicode()));
            continue;
        }
        QInputMethodEvent committed;
        committed.setCommitString(QString(ch));
        QApplication::sendEvent(widget, &committed);
    }
}

class HistoryWindowTest : public testing::Test {
protected:
    void SetUp() override {
        m_server.answer("api.kx6.cc/api.php", Response::text("http://kx6.cc/abc"));
        m_server.answer("dzw.cc/api.asp", Response::text("https://dzw.cc/q1"));
        m_world.http = m_server.options();
        start();
    }

    void start() {
        m_app.reset();
        m_app = startApp(m_world.platform());
    }
    History& history() { return *History::of(*m_app); }
    void click(QStringView name) {
        QTest::mouseClick(m_app->control(name), Qt::LeftButton, {}, QPoint(8, 12));
    }
    // Ticks a service box and lets it go again.
    void tick(int box) {
        click(QStringLiteral("选择框%1").arg(box));
        click(QStringLiteral("选择框%1").arg(box));
    }
    // Everything recorded is in the file and its news has reached the window.
    void settle() {
        history().flush();
        QCoreApplication::processEvents();
    }
    void add(const QString& service, const QString& shortLink, const QString& longAddress) {
        HistoryEntry entry;
        entry.made = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
        entry.box = 9;
        entry.service = service;
        entry.host = QStringLiteral("api.fj3.xyz");
        entry.shortLink = shortLink;
        entry.longAddress = longAddress;
        ASSERT_TRUE(history().store().record(entry));
    }

    HistoryWindow* open() {
        QTest::keyClick(m_app->control(u"编辑框1"), Qt::Key_H, Qt::ControlModifier);
        auto* window = m_app->window().findChild<HistoryWindow*>();
        if (window != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }
    template <class T> T* part(HistoryWindow* window, const char16_t* name) {
        return window->findChild<T*>(QString::fromUtf16(name));
    }
    // One column of the table as shown, top to bottom.
    static QStringList shown(HistoryWindow* window, int column = HistoryModel::ShortColumn) {
        QStringList texts;
        auto* table = window->findChild<QTableView*>(QStringLiteral("历史列表"));
        for (int row = 0; row < table->model()->rowCount(); ++row)
            texts << table->model()->index(row, column).data().toString();
        return texts;
    }
    // Right-clicks row `row` of the table and chooses `choice`; returns the menu's items.
    QStringList menu(HistoryWindow* window, int row, const QString& choice) {
        auto* table = part<QTableView>(window, u"历史列表");
        const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
        QStringList items;
        test::whenShown<QMenu>([&items, choice](QMenu* shownMenu) {
            QAction* chosen = nullptr;
            for (QAction* action : shownMenu->actions()) {
                if (!action->isSeparator()) items << action->text();
                if (action->text() == choice) chosen = action;
            }
            if (chosen != nullptr) {
                shownMenu->setActiveAction(chosen);
                QTest::keyClick(shownMenu, Qt::Key_Return);
            }
            if (shownMenu->isVisible()) shownMenu->close();
        });
        test::rightClick(table->viewport(), at);
        return items;
    }
    void selectRows(HistoryWindow* window, std::initializer_list<int> rows) {
        auto* table = part<QTableView>(window, u"历史列表");
        table->clearSelection();
        for (const int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    test::TestServer m_server;
    test::TestWorld m_world;
    std::unique_ptr<App> m_app;
};

} // namespace

TEST_F(HistoryWindowTest, TicksAndGenerateAreRecordedFailuresAreNot) {
    m_app->setText(u"编辑框1", "https://例子.cn/新闻?a=1"_gbk);
    tick(5);
    tick(11); // its service answers a page, not a link
    click(u"选择框24");
    click(u"生成按钮");
    m_server.answer("dzw.cc/api.asp", Response::text("", 500));
    click(u"生成按钮");
    settle();

    HistoryWindow* window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(shown(window),
              (QStringList{QStringLiteral("https://dzw.cc/q1"), QStringLiteral("http://kx6.cc/abc")}));
    EXPECT_EQ(shown(window, HistoryModel::ServiceColumn),
              (QStringList{QStringLiteral("dzw.cc"), QStringLiteral("kx6.cc")}));
    EXPECT_EQ(shown(window, HistoryModel::TimeColumn).value(0), QStringLiteral("2019-11-01 09:05:07"));
    const std::vector<HistoryEntry> stored = history().store().page({});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].box, 5);
    EXPECT_EQ(stored[1].host, QStringLiteral("api.kx6.cc"));
    EXPECT_EQ(stored[1].longAddress, QStringLiteral("https://例子.cn/新闻?a=1"));
    EXPECT_EQ(stored[1].source, LinkSource::Window);
    EXPECT_EQ(stored[0].box, 3);

    // A link made while the window is open shows at once, on top.
    m_server.answer("api.kx6.cc/api.php", Response::text("http://kx6.cc/later"));
    tick(5);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return shown(window).value(0) == QStringLiteral("http://kx6.cc/later"); }));
}

TEST_F(HistoryWindowTest, TheTextMenuOfBothBoxesOpensTheWindow) {
    for (const char16_t* box : {u"编辑框1", u"编辑框2"}) {
        SCOPED_TRACE(QString::fromUtf16(box).toStdString());
        if (auto* window = m_app->window().findChild<HistoryWindow*>()) window->close();
        QStringList items;
        test::whenShown<QMenu>([&items](QMenu* shownMenu) {
            for (QAction* action : shownMenu->actions())
                if (!action->isSeparator()) items << action->text();
            shownMenu->setActiveAction(shownMenu->actions().constLast());
            QTest::keyClick(shownMenu, Qt::Key_Return);
        });
        test::rightClick(m_app->control(box), QPoint(10, 10));
        EXPECT_GT(items.size(), 3); // the standard items stay
        EXPECT_EQ(items.value(items.size() - 1), QStringLiteral("历史记录…"));
        auto* window = m_app->window().findChild<HistoryWindow*>();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(HistoryWindowTest, TheSearchFiltersAsYouTypeLatinAndChinese) {
    add(QStringLiteral("fj3.xyz"), QStringLiteral("http://fj3.xyz/1"),
        QStringLiteral("https://GitHub.com/tovrel"));
    add(QStringLiteral("新浪短链"), QStringLiteral("http://fj3.xyz/2"),
        QStringLiteral("https://news.cn/新闻/视频"));
    add(QStringLiteral("fj3.xyz"), QStringLiteral("http://fj3.xyz/3"),
        QStringLiteral("https://新闻网.中国/github"));
    HistoryWindow* window = open();
    ASSERT_NE(window, nullptr);
    auto* search = part<QLineEdit>(window, u"搜索框");
    ASSERT_TRUE(search->hasFocus());
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("GITHUB"), {QStringLiteral("http://fj3.xyz/3"), QStringLiteral("http://fj3.xyz/1")}},
        {QStringLiteral("新闻"), {QStringLiteral("http://fj3.xyz/3"), QStringLiteral("http://fj3.xyz/2")}},
        {QStringLiteral("新闻/视"), {QStringLiteral("http://fj3.xyz/2")}},
        {QStringLiteral("浪短"), {QStringLiteral("http://fj3.xyz/2")}},
        {QStringLiteral("xyz/1"), {QStringLiteral("http://fj3.xyz/1")}},
        {QStringLiteral("没有"), {}},
        {QString(),
         {QStringLiteral("http://fj3.xyz/3"), QStringLiteral("http://fj3.xyz/2"),
          QStringLiteral("http://fj3.xyz/1")}},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed.toStdString());
        search->selectAll();
        QTest::keyClick(search, Qt::Key_Backspace);
        type(search, typed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->model().searching(); }));
        EXPECT_EQ(shown(window), expected);
        // A slower read for an earlier keystroke never lands over it.
        QTest::qWait(30);
        EXPECT_EQ(shown(window), expected);
    }
}

TEST_F(HistoryWindowTest, RowsAreCopiedOpenedShownAsCodesAndDeleted) {
    add(QStringLiteral("fj3.xyz"), QStringLiteral("http://fj3.xyz/a"), QStringLiteral("https://a.example/"));
    add(QStringLiteral("fj3.xyz"), QStringLiteral("http://fj3.xyz/b"), QStringLiteral("https://b.example/"));
    add(QStringLiteral("fj3.xyz"), QStringLiteral("http://fj3.xyz/c"), QStringLiteral("https://c.example/"));
    HistoryWindow* window = open();
    ASSERT_NE(window, nullptr);
    auto* table = part<QTableView>(window, u"历史列表");
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Enter and a double click copy the short link.
    table->setFocus();
    table->setCurrentIndex(table->model()->index(1, 0));
    clipboard->clear();
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://fj3.xyz/b"));
    const QPoint third = table->visualRect(table->model()->index(2, 2)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://fj3.xyz/a"));

    selectRows(window, {0, 2});
    const QStringList items = menu(window, 0, QStringLiteral("复制长链接"));
    EXPECT_EQ(items, (QStringList{QStringLiteral("复制短链接"), QStringLiteral("复制长链接"),
                                  QStringLiteral("在浏览器中打开"), QStringLiteral("显示二维码"),
                                  QStringLiteral("删除")}));
    EXPECT_EQ(clipboard->text(), QStringLiteral("https://c.example/\nhttps://a.example/"));
    selectRows(window, {0, 2});
    menu(window, 2, QStringLiteral("复制短链接"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://fj3.xyz/c\nhttp://fj3.xyz/a"));

    selectRows(window, {1});
    menu(window, 1, QStringLiteral("在浏览器中打开"));
    EXPECT_EQ(m_world.opened, QStringList{QStringLiteral("http://fj3.xyz/b")});

    menu(window, 1, QStringLiteral("显示二维码"));
    EXPECT_EQ(m_app->getText(u"二维码网址编辑框"), "http://fj3.xyz/b");
    EXPECT_EQ(test::decodeQr(m_app->getPicture(u"二维码图片框")), "http://fj3.xyz/b");

    selectRows(window, {0, 2});
    menu(window, 0, QStringLiteral("删除"));
    EXPECT_EQ(shown(window), QStringList{QStringLiteral("http://fj3.xyz/b")});
    EXPECT_EQ(history().store().page({}).size(), 1u);
    EXPECT_TRUE(m_world.messages.shown.empty());
}

TEST_F(HistoryWindowTest, ClearingAsksFirst) {
    add(QStringLiteral("fj3.xyz"), QStringLiteral("http://fj3.xyz/a"), QStringLiteral("https://a.example/"));
    HistoryWindow* window = open();
    ASSERT_NE(window, nullptr);
    auto* clear = part<QPushButton>(window, u"清空历史按钮");
    m_world.messages.answerNext(ResultNo);
    clear->click();
    ASSERT_EQ(m_world.messages.shown.size(), 1u);
    EXPECT_EQ(m_world.messages.shown[0].style, StyleYesNo);
    EXPECT_EQ(shown(window).size(), 1);
    m_world.messages.answerNext(ResultYes);
    clear->click();
    EXPECT_EQ(m_world.messages.shown.size(), 2u);
    EXPECT_TRUE(shown(window).isEmpty());
    EXPECT_TRUE(history().store().page({}).empty());
}

TEST_F(HistoryWindowTest, ExportWritesWhatTheSearchShowsAsUtf8CsvWithAMark) {
    add(QStringLiteral("新浪短链"), QStringLiteral("http://fj3.xyz/a"),
        QStringLiteral("https://a.example/?x=1,2&q=\"引号\""));
    add(QStringLiteral("fj3.xyz"), QStringLiteral("http://fj3.xyz/b"), QStringLiteral("https://b.example/"));
    add(QStringLiteral("fj3.xyz"), QStringLiteral("http://fj3.xyz/c"),
        QStringLiteral("https://a.example/新闻"));
    HistoryWindow* window = open();
    ASSERT_NE(window, nullptr);
    type(part<QLineEdit>(window, u"搜索框"), QStringLiteral("a.example"));
    const QString path = m_world.desktop.path() + QStringLiteral("/导出.csv");
    test::whenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("导出CSV对话框"));
        EXPECT_EQ(dialog->selectedFiles().value(0), m_world.desktop.path() + QStringLiteral("/历史记录.csv"));
        QLineEdit* field = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return field != nullptr && field->window() == dialog;
        }));
        field->selectAll();
        type(field, path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    part<QPushButton>(window, u"导出CSV按钮")->click();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(
        QString::fromUtf8(bytes.mid(3)),
        QStringLiteral(
            "时间,服务,短链接,长链接,服务框,主机,来源\r\n"
            "2020-01-02 03:04:05,fj3.xyz,http://fj3.xyz/c,https://a.example/新闻,9,api.fj3.xyz,窗口\r\n"
            "2020-01-02 03:04:05,新浪短链,http://fj3.xyz/a,\"https://a.example/?x=1,2&q=\"\"引号\"\"\",9,"
            "api.fj3.xyz,窗口\r\n"));
}

TEST_F(HistoryWindowTest, TheSwitchStopsRecordingAndIsRemembered) {
    HistoryWindow* window = open();
    ASSERT_NE(window, nullptr);
    auto* recording = part<QCheckBox>(window, u"记录历史选择框");
    EXPECT_TRUE(recording->isChecked());
    recording->click();
    m_app->setText(u"编辑框1", "https://example.com/private"_gbk);
    tick(5);
    settle();
    EXPECT_TRUE(history().store().page({}).empty());

    start();
    window = open();
    ASSERT_NE(window, nullptr);
    recording = part<QCheckBox>(window, u"记录历史选择框");
    EXPECT_FALSE(recording->isChecked());
    recording->click();
    tick(5);
    settle();
    EXPECT_EQ(shown(window), QStringList{QStringLiteral("http://kx6.cc/abc")});
}

TEST_F(HistoryWindowTest, ADamagedFileIsNamedWithItsSuccessorInOneBoxAtTheNextStart) {
    m_app.reset();
    QDir().mkpath(QFileInfo(m_world.historyFile()).absolutePath());
    QFile file(m_world.historyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("no database here\n").repeated(100));
    file.close();
    start();
    const QString aside = m_world.historyFile() + QStringLiteral(".broken-20191101-090507");
    ASSERT_EQ(m_world.messages.shown.size(), 1u);
    EXPECT_EQ(m_world.messages.shown[0],
              (test::ShownMessage{QStringLiteral("历史记录文件已损坏，已改名为：\n%1\n并新建了：\n%2")
                                      .arg(aside, m_world.historyFile()),
                                  StyleError, QStringLiteral("错误")}));
    EXPECT_TRUE(QFileInfo::exists(aside));
    tick(5);
    settle();
    EXPECT_EQ(history().store().page({}).size(), 1u);

    m_world.messages.shown.clear();
    start();
    EXPECT_TRUE(m_world.messages.shown.empty());
}

TEST_F(HistoryWindowTest, AHistoryThatCannotBeSavedNeverStopsShorteningAndIsLoggedOnce) {
    m_app.reset();
    // A file where the history's folder should be: nobody, root included, can make the folder.
    QFile blocker(m_world.userData.path() + QStringLiteral("/tovrel"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start();
    m_app->setText(u"编辑框1", "https://example.com/a"_gbk);
    tick(5);
    settle();
    tick(5);
    settle();
    const QString log = fromGbk(m_app->getText(u"日志编辑框"));
    EXPECT_EQ(log.count(QStringLiteral("历史记录无法保存：")), 1) << log.toStdString();
    click(u"选择框5");
    click(u"缩短按钮");
    EXPECT_EQ(m_app->getText(u"编辑框2"), "http://kx6.cc/abc");
    EXPECT_TRUE(m_world.messages.shown.empty());
}

TEST_F(HistoryWindowTest, ScrollingDownReadsTheRestPageByPage) {
    constexpr int count = 2 * HistoryModel::pageSize + 30;
    for (int n = 1; n <= count; ++n)
        add(QStringLiteral("fj3.xyz"), QStringLiteral("http://fj3.xyz/%1").arg(n),
            QStringLiteral("https://a.example/"));
    HistoryWindow* window = open();
    ASSERT_NE(window, nullptr);
    auto* table = part<QTableView>(window, u"历史列表");
    EXPECT_EQ(table->model()->rowCount(), HistoryModel::pageSize);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        table->scrollToBottom();
        return table->model()->rowCount() == count;
    }));
    QStringList expected;
    for (int n = count; n >= 1; --n)
        expected << QStringLiteral("http://fj3.xyz/%1").arg(n);
    EXPECT_EQ(shown(window), expected);
}
