#include "qr/commands.h"

#include "app/app.h"
#include "app/message_presenter.h"
#include "history/history.h"
#include "qr/picture_menu.h"
#include "qr/qr_check.h"
#include "qr/qr_code.h"
#include "runtime/picture_box.h"
#include "shorten/commands.h"

#include <QFile>

namespace tovrel {

namespace {

void showQrPicture(App& app, std::string_view text) {
    // Made here: no request, and nothing served to check.
    const Services& services = app.services();
    const Bytes served = services.qrMadeHere() ? Bytes{} : app.httpFetch(services.qrAddressFor(text));
    showCheckedQrPicture(app, text, served);
}

void requestQrPicture(App& app, int entry) {
    const Text longAddress = app.getText(u"编辑框1");
    const std::optional<Text> asked = askService(app, entry, longAddress);
    if (!asked) {
        // Cancelled before anything was sent: no failure to report.
        app.setText(u"二维码网址编辑框", "");
        app.appendLog("\r\n已取消生成二维码，没有发送请求"_gbk);
        return;
    }
    app.setText(u"二维码网址编辑框", *asked);
    const Text link = app.getText(u"二维码网址编辑框");
    if (passesSchemeTest(link)) {
        recordShortLink(app, entry, longAddress, link);
        showQrPicture(app, link);
        app.appendLog("\r\n已将网址"_gbk + app.getText(u"编辑框2") + "生成二维码"_gbk);
        return;
    }
    const Text failure = "生成二维码失败！原因可能是短连接接口失效"_gbk;
    app.showMessage(failure, StyleError, "错误"_gbk);
    app.appendLog("\r\n" + failure);
    showDefaultQrPicture(app);
}

bool writeWhole(const QString& path, const Bytes& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const auto size = static_cast<qint64>(bytes.size());
    const bool written = size == 0 || file.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
    file.close();
    const bool ok = written && file.error() == QFileDevice::NoError;
    if (!ok) file.remove();
    return ok;
}

} // namespace

void onQrTypeBox(App& app, int number) {
    setOthersDisabled(app, 22, 25, number, app.isChecked(checkBoxName(number)));
}

void onGenerate(App& app) {
    if (!anyChecked(app, 22, 25)) {
        app.showMessage("请先选择需要生成二维码的短网址类型"_gbk, StyleError, "错误"_gbk);
        return;
    }
    if (!passesSchemeTest(app.getText(u"编辑框1"))) {
        app.showMessage("请在网址前添加http://或https://"_gbk, StyleError, "错误"_gbk);
        app.appendLog("\r\n请在长网址前添加http://或https://"_gbk);
        return;
    }
    for (int box = 22; box <= 25; ++box)
        if (app.isChecked(checkBoxName(box))) requestQrPicture(app, box - 21);
}

void onExport(App& app) {
    Text folder = toGbk(app.platform().desktopFolder());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const Text name = folder + exportTimeStamp(app.platform().clock()) + "短地址.jpg"_gbk;
    if (writeWhole(fromGbk(name), app.getPicture(u"二维码图片框"))) {
        app.appendLog("\r\n已将二维码导出到桌面"_gbk);
        return;
    }
    const Text failure = "导出二维码失败！"_gbk;
    app.showMessage(failure, StyleError, "错误"_gbk);
    app.appendLog("\r\n" + failure);
}

void showCheckedQrPicture(App& app, std::string_view text, const Bytes& served) {
    QrPictureKeeper& keeper = qrPictureKeeper(app);
    const Text link(text);
    app.setPicture(u"二维码图片框", served);
    const bool servedPicture = keeper.box().hasImage();
    if (servedPicture && picturesSayExactly(keeper.box().frames(), link)) {
        keeper.showsCodeOf(link);
        return;
    }
    const Bytes& local = keeper.codes().boxPicture(link);
    if (local.empty()) {
        // Too long for a code of ours: bytes that are no picture stay as served, a wrong code is not shown.
        if (servedPicture) app.setPicture(u"二维码图片框", {});
        keeper.showsNoCode();
        return;
    }
    app.setPicture(u"二维码图片框", local);
    keeper.showsCodeOf(link);
    if (servedPicture) app.appendLog("\r\n二维码服务返回的图片与链接不符，已改用本机生成的二维码"_gbk);
}

void showDefaultQrPicture(App& app) {
    showQrPicture(app, defaultQrText);
}

std::string defaultQrAddress(App& app) {
    return app.services().qrAddressFor(defaultQrText);
}

void showDefaultQrAnswer(App& app, const Bytes& answer) {
    showCheckedQrPicture(app, defaultQrText, answer);
}

} // namespace tovrel
