#pragma once

#include "app/platform.h"
#include "support/recording_presenter.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

namespace tovrel::test {

// Every host and port connects to a loopback port where nothing listens.
HttpOptions closedPortOptions();

// The outside world as the tests see it: recorded message boxes and opened addresses, a clock that
// says what the test wants, a desktop folder of its own.
struct TestWorld {
    RecordingPresenter messages;
    QDateTime now{QDate(2019, 11, 1), QTime(9, 5, 7)};
    QTemporaryDir desktop;
    QString desktopOverride; // when set, the desktop folder reported instead of the temporary one
    QStringList opened;
    // Unless a test routes them to its server, requests go to a closed loopback port: none leaves the
    // machine.
    HttpOptions http = closedPortOptions();
    QTemporaryDir userConfig;   // stands for ~/.config
    QTemporaryDir systemConfig; // stands for /etc/xdg
    QTemporaryDir userData;     // stands for ~/.local/share
    QString chosenFile;         // what the file chooser answers
    QString chosenSaveFile;     // what the save question answers
    QString suggestedSaveFile;  // what the save question last suggested

    // Where the program looks for the user's and the system's services file.
    QString userServicesFile() const { return userConfig.path() + QStringLiteral("/tovrel/services.json"); }
    QString systemServicesFile() const {
        return systemConfig.path() + QStringLiteral("/tovrel/services.json");
    }

    // Where the program keeps its history.
    QString historyFile() const { return userData.path() + QStringLiteral("/tovrel/history.sqlite"); }

    Platform platform();
};

} // namespace tovrel::test
