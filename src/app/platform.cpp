#include "app/platform.h"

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
    // XDG_CONFIG_HOME first, then XDG_CONFIG_DIRS (by default /etc/xdg).
    QStringList config = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    platform.userConfigFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    config.removeAll(platform.userConfigFolder);
    platform.systemConfigFolders = config;
    // XDG_DATA_HOME, by default ~/.local/share.
    platform.userDataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    platform.chooseFile = [](const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(nullptr, title, QString(), filter);
    };
    return platform;
}

} // namespace tovrel
