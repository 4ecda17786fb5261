#include "shorten/commands.h"

#include "app/app.h"
#include "app/message_presenter.h"
#include "history/history.h"
#include "services/built_in.h"
#include "services/service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tovrel {

std::optional<PromptValues> askPromptValues(App& app, const QString& serviceName,
                                            const QList<Prompt>& prompts) {
    PromptValues values;
    for (const Prompt& prompt : prompts) {
        const std::optional<Text> value =
            app.askText(toGbk(serviceName), toGbk(prompt.title), toGbk(prompt.defaultValue));
        if (!value) return std::nullopt;
        const QString text = fromGbk(*value);
        if (const std::optional<QString> problem = promptValueProblem(prompt.title, text)) {
            app.showMessage(toGbk(*problem), StyleError, "错误"_gbk);
            return std::nullopt;
        }
        values.insert(prompt.title, text);
    }
    return values;
}

std::optional<Text> askService(App& app, int number, std::string_view longAddress) {
    const Service service = app.services().service(number);
    const std::optional<PromptValues> prompts = askPromptValues(app, service.name(), service.prompts());
    if (!prompts) return std::nullopt;
    return service.answer(app.httpExchange(service.request(longAddress, *prompts)));
}

void onServiceBox(App& app, int number) {
    const bool ticked = app.isChecked(checkBoxName(number));
    setOthersDisabled(app, 1, serviceCount, number, ticked);
    if (!ticked) return;
    const Text longAddress = app.getText(u"编辑框1");
    const std::optional<Text> asked = askService(app, number, longAddress);
    if (!asked) {
        // Cancelled before anything was sent: the boxes are as they were before the tick.
        app.setChecked(checkBoxName(number), false);
        setOthersDisabled(app, 1, serviceCount, number, false);
        app.setText(u"转换编辑框", "");
        app.appendLog("\r\n已取消缩短，没有发送请求"_gbk);
        return;
    }
    app.setText(u"转换编辑框", *asked);
    // A short link the shorten command will take is kept, beside the long address it was asked for.
    const Text answer = app.getText(u"转换编辑框");
    if (passesSchemeTest(answer)) recordShortLink(app, number, longAddress, answer);
}

void onPaste(App& app) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    app.setText(u"编辑框1", data != nullptr && data->hasText() ? toGbk(data->text()) : Text());
    app.appendLog("\r\n已粘贴长链接"_gbk);
}

void onShorten(App& app) {
    if (!anyChecked(app, 1, serviceCount)) {
        const Text failure = "请先选中需要缩短的类型"_gbk;
        app.showMessage(failure, StyleError, "错误"_gbk);
        app.appendLog("\r\n" + failure);
        return;
    }
    const Text answer = app.getText(u"转换编辑框");
    if (passesSchemeTest(answer)) {
        app.setText(u"编辑框2", answer);
        app.setLog(app.getText(u"编辑框1") + "\r\n缩短\r\n"_gbk + app.getText(u"编辑框2"));
        return;
    }
    const Text failure = "缩短失败！原因可能是接口失效"_gbk;
    app.showMessage(failure, StyleError, "错误"_gbk);
    app.appendLog("\r\n" + failure);
    app.setText(u"编辑框2", "");
    // Out of the box every box names a host that shortens nothing: say so once, where it is first felt.
    const int box = checkedBox(app, 1, serviceCount);
    if (box > 0 && !app.services().service(box).configured() && app.placeholderHintDue())
        app.appendLog("\r\n提示：内置的服务地址只是占位，并不能缩短链接；"
                      "右键单击选择框，选择“编辑服务…”即可从服务库选择可用的服务"_gbk);
}

void onCopy(App& app) {
    QGuiApplication::clipboard()->setText(fromGbk(app.getText(u"编辑框2")));
    app.appendLog("\r\n已复制短连接"_gbk);
}

} // namespace tovrel
