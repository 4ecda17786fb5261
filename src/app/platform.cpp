#include "app/platform.h"

#include "history/history_store.h"
#include "services/service.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

namespace tovrel {

Platform systemPlatform(MessagePresenter& messages) {
    Platform platform;
    platform.messages = &messages;
    platform.clock = [] { return QDateTime::currentDateTime(); };
    platform.desktopFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); };
    platform.openUrl = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
    const ConfigFolders config = systemConfigFolders();
    platform.userConfigFolder = config.user;
    platform.systemConfigFolders = config.system;
    platform.userDataFolder = userDataFolder();
    platform.chooseFile = [](const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(nullptr, title, QString(), filter);
    };
    platform.chooseSaveFile = [](const QString& title, const QString& filter, const QString& suggested) {
        return QFileDialog::getSaveFileName(nullptr, title, suggested, filter);
    };
    return platform;
}

} // namespace tovrel
