#include "shorten/expand_window.h"

#include "app/app.h"
#include "app/message_presenter.h"
#include "services/built_in.h"
#include "shorten/expand.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace tovrel {

void showLinkTrace(App& app, QStringView box) {
    const Text address = app.getText(box);
    if (!passesSchemeTest(address)) {
        app.showMessage("请在网址前添加http://或https://"_gbk, StyleError, "错误"_gbk);
        return;
    }
    LinkTrace trace;
    app.httpWork([&](const HttpClient& client) { trace = traceLink(client, address); });
    // Closed while it waited: nothing more is shown.
    if (app.closing()) return;

    QDialog dialog(&app.window());
    dialog.setObjectName(QStringLiteral("短链接去向对话框"));
    dialog.setWindowTitle(QStringLiteral("短链接去向"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* hops = new QListWidget(&dialog);
    hops->setObjectName(QStringLiteral("跳转列表"));
    for (const LinkHop& hop : trace.hops)
        hops->addItem(QStringLiteral("%1 %2").arg(hop.status).arg(QString::fromStdString(hop.address)));
    auto* outcome = new QLabel(&dialog);
    outcome->setObjectName(QStringLiteral("去向标签"));
    outcome->setWordWrap(true);
    outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outcome->setText(trace.stop == LinkTrace::Stop::Arrived
                         ? QStringLiteral("最终地址：%1").arg(QString::fromStdString(trace.final))
                         : traceProblem(trace));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(hops);
    layout->addWidget(outcome);
    layout->addWidget(buttons);
    dialog.resize(560, 300);
    dialog.exec();
}

} // namespace tovrel
