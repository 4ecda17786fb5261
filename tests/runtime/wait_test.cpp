#include "runtime/wait.h"
#include "support/input.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

TEST(WaitTest, TheWindowPaintsWhileInputWaitsForTheWorkToFinish) {
    QWidget window;
    window.resize(200, 100);
    auto* button = new QPushButton(QStringLiteral("go"), &window);
    button->setGeometry(10, 10, 80, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    PaintCounter counter;
    window.installEventFilter(&counter);
    std::vector<std::string> order;
    QObject::connect(button, &QPushButton::clicked, [&] { order.push_back("click"); });

    int paintsDuringWork = -1;
    QTimer::singleShot(50, [&] {
        tovrel::test::queueClick(button);
        window.update();
    });
    tovrel::runWaiting([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        order.push_back("work done");
    });
    paintsDuringWork = counter.paints;
    order.push_back("returned");
    QTest::qWait(50);

    EXPECT_GT(paintsDuringWork, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"work done", "returned", "click"}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WaitTest, HeldClicksKeysAndShortcutsReplayInTheirOrderAndDropsAreRefused) {
    QWidget window;
    window.resize(300, 100);
    auto* first = new QPushButton(QStringLiteral("first"), &window);
    first->setGeometry(10, 10, 80, 30);
    auto* second = new QPushButton(QStringLiteral("second"), &window);
    second->setGeometry(100, 10, 80, 30);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(10, 50, 200, 30);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    std::vector<std::string> order;
    QObject::connect(first, &QPushButton::clicked, [&] { order.push_back("first"); });
    QObject::connect(second, &QPushButton::clicked, [&] { order.push_back("second"); });
    QObject::connect(edit, &QLineEdit::textChanged,
                     [&](const QString& text) { order.push_back(text.toStdString()); });
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_G), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { order.push_back("shortcut"); });
    bool dropTaken = true;
    QTimer::singleShot(50, [&] {
        tovrel::test::queueKey(edit, Qt::Key_X);
        tovrel::test::queueClick(second);
        tovrel::test::queueKey(edit, Qt::Key_G, Qt::AltModifier);
        tovrel::test::queueClick(first);
    });
    QTimer::singleShot(150, [&] { dropTaken = tovrel::test::dropText(edit, QStringLiteral("dropped")); });
    tovrel::runWaiting([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        order.push_back("work done");
    });
    order.push_back("returned");
    QTest::qWait(50);

    EXPECT_EQ(order, (std::vector<std::string>{"work done", "returned", "x", "second", "shortcut", "first"}));
    EXPECT_EQ(edit->text(), QStringLiteral("x"));
    EXPECT_FALSE(dropTaken);
}

TEST(WaitTest, WorkThatFinishesAtOnceDoesNotHang) {
    for (int i = 0; i < 50; ++i) {
        int result = 0;
        tovrel::runWaiting([&] { result = i; });
        ASSERT_EQ(result, i);
    }
}
