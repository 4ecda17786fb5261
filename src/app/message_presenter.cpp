#include "app/message_presenter.h"

#include <QInputDialog>
#include <QMessageBox>

namespace tovrel {

int QtMessagePresenter::present(const QString& text, int style, const QString& title) {
    QMessageBox box;
    box.setWindowTitle(title);
    // Texts quote files and servers: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setWindowModality(Qt::ApplicationModal);
    switch (style) {
    case StyleYesNo:
        box.setIcon(QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case StyleError:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ResultYes;
    case QMessageBox::No:
        return ResultNo;
    case QMessageBox::Cancel:
        return ResultCancel;
    default:
        return ResultOk;
    }
}

std::optional<QString> QtMessagePresenter::askText(const QString& title, const QString& label,
                                                   const QString& suggestion) {
    QInputDialog dialog;
    dialog.setObjectName(QStringLiteral("输入对话框"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(suggestion);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

} // namespace tovrel
