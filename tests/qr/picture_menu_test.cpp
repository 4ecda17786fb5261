#include "app/app.h"
#include "app/message_presenter.h"
#include "qr/picture_menu.h"
#include "qr/qr_code.h"
#include "startup.h"
#include "support/input.h"
#include "support/qr_decode.h"
#include "support/test_platform.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace tovrel;

namespace {

Bytes pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// Types a file name as the user does: into the name field, which has the focus once the dialog shows.
void typeName(QFileDialog* dialog, const QString& name) {
    QLineEdit* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return field != nullptr && field->window() == dialog;
    }));
    field->selectAll();
    QTest::keyClicks(field, name);
    EXPECT_EQ(dialog->selectedFiles().value(0), name);
}

struct MenuState {
    bool shown = false;
    bool copyEnabled = false;
    bool saveEnabled = false;
};

// The start-up picture comes from no network, so the box shows the default code made here.
class PictureMenuTest : public testing::Test {
protected:
    void SetUp() override {
        m_app = startApp(m_world.platform());
        m_box = m_app->control(u"二维码图片框");
    }

    // A right click on the box; clicks the item named `choice`, or closes the menu when it is empty.
    MenuState rightClick(const QString& choice = {}) {
        MenuState state;
        test::whenShown<QMenu>([&](QMenu* menu) {
            state.shown = true;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("复制二维码图片"))
                    state.copyEnabled = action->isEnabled();
                if (action->text() == QStringLiteral("另存为…")) state.saveEnabled = action->isEnabled();
                if (action->text() == choice) chosen = action;
            }
            // Chosen from the keyboard: a click right after the menu opens is not always taken.
            if (chosen != nullptr) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            }
            // A disabled item leaves the menu open.
            if (menu->isVisible()) menu->close();
        });
        test::rightClick(m_box, QPoint(80, 80));
        return state;
    }

    // Saves through the menu's dialog as the user would fill it in.
    void saveAs(const QString& path, int side) {
        test::whenShown<QrSaveDialog>([this, path, side](QrSaveDialog* dialog) {
            EXPECT_EQ(dialog->directory().absolutePath(), QDir(m_world.desktop.path()).absolutePath());
            EXPECT_EQ(
                dialog->selectedFiles().value(0),
                QDir(m_world.desktop.path()).filePath(QStringLiteral("2019年11月1日9时5分7秒短地址.png")));
            typeName(dialog, path);
            dialog->findChild<QSpinBox*>(QStringLiteral("二维码尺寸框"))->setValue(side);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        rightClick(QStringLiteral("另存为…"));
    }

    test::TestWorld m_world;
    std::unique_ptr<App> m_app;
    QWidget* m_box = nullptr;
};

} // namespace

TEST_F(PictureMenuTest, ItemsAreDisabledWhileTheBoxShowsNoCode) {
    const MenuState withCode = rightClick();
    ASSERT_TRUE(withCode.shown);
    EXPECT_TRUE(withCode.copyEnabled && withCode.saveEnabled);

    QImage plain(50, 50, QImage::Format_RGB32);
    plain.fill(Qt::darkGreen);
    for (const Bytes& picture : {Bytes{}, Bytes{'<', 'h', 't', 'm', 'l', '>'}, pngBytes(plain)}) {
        m_app->setPicture(u"二维码图片框", picture);
        const MenuState state = rightClick(QStringLiteral("另存为…"));
        ASSERT_TRUE(state.shown);
        EXPECT_FALSE(state.copyEnabled || state.saveEnabled);
    }
    EXPECT_TRUE(QDir(m_world.desktop.path()).isEmpty());
}

TEST_F(PictureMenuTest, CopyPutsTheShownCodeOnTheClipboardAsAnImage) {
    QGuiApplication::clipboard()->clear();
    rightClick(QStringLiteral("复制二维码图片"));
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(test::decodeQr(pngBytes(copied)), std::string(defaultQrText));
}

TEST_F(PictureMenuTest, SaveAsWritesTheCodeMadeHereAsPngOfTheChosenSideOrSvg) {
    auto& keeper = qrPictureKeeper(*m_app);
    const int encodings = keeper.codes().encodings();
    const QDir desktop(m_world.desktop.path());
    for (const int side : {175, 2048}) {
        SCOPED_TRACE(side);
        const QString path = desktop.filePath(QStringLiteral("code%1.png").arg(side));
        saveAs(path, side);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QImage image = QImage::fromData(bytes, "PNG");
        EXPECT_EQ(image.size(), QSize(side, side));
        EXPECT_EQ(test::decodeQr(Bytes(bytes.begin(), bytes.end())), std::string(defaultQrText));
    }

    // SVG has no size of its own to pick.
    test::whenShown<QrSaveDialog>([&](QrSaveDialog* dialog) {
        dialog->selectNameFilter(QStringLiteral("SVG 矢量图 (*.svg)"));
        emit dialog->filterSelected(QStringLiteral("SVG 矢量图 (*.svg)"));
        EXPECT_FALSE(dialog->findChild<QSpinBox*>(QStringLiteral("二维码尺寸框"))->isEnabled());
        typeName(dialog, desktop.filePath(QStringLiteral("vector.svg")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    rightClick(QStringLiteral("另存为…"));
    QSvgRenderer svg(desktop.filePath(QStringLiteral("vector.svg")));
    ASSERT_TRUE(svg.isValid());
    QImage rendered(400, 400, QImage::Format_RGB32);
    rendered.fill(Qt::red); // the drawing must cover its ground itself
    QPainter painter(&rendered);
    svg.render(&painter);
    painter.end();
    EXPECT_EQ(rendered.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(test::decodeQr(pngBytes(rendered)), std::string(defaultQrText));

    EXPECT_EQ(keeper.codes().encodings(), encodings); // the code was made once, at start-up
    EXPECT_TRUE(m_world.messages.shown.empty());
}

TEST_F(PictureMenuTest, AFileThatCannotBeWrittenIsReported) {
    // A file for a folder: nobody, root included, can create a file under it.
    const QString file = QDir(m_world.desktop.path()).filePath(QStringLiteral("note.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    saveAs(file + QStringLiteral("/code.png"), 300);
    ASSERT_EQ(m_world.messages.shown.size(), 1u);
    EXPECT_EQ(m_world.messages.shown[0],
              (test::ShownMessage{QStringLiteral("保存二维码失败！"), StyleError, QStringLiteral("错误")}));
}
