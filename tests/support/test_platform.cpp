#include "support/test_platform.h"

#include "support/test_server.h"

namespace tovrel::test {

HttpOptions closedPortOptions() {
    HttpOptions options;
    options.connectTo = {closedPortEntry};
    return options;
}

Platform TestWorld::platform() {
    Platform platform;
    platform.http = http;
    platform.messages = &messages;
    platform.clock = [this] { return now; };
    platform.desktopFolder = [this] { return desktopOverride.isNull() ? desktop.path() : desktopOverride; };
    platform.openUrl = [this](const QString& address) { opened.push_back(address); };
    platform.userConfigFolder = userConfig.path();
    platform.systemConfigFolders = {systemConfig.path()};
    platform.userDataFolder = userData.path();
    platform.chooseFile = [this](const QString&, const QString&) { return chosenFile; };
    platform.chooseSaveFile = [this](const QString&, const QString&, const QString& suggested) {
        suggestedSaveFile = suggested;
        return chosenSaveFile;
    };
    return platform;
}

} // namespace tovrel::test
