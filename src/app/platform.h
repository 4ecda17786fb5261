#pragma once

#include "runtime/http.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace tovrel {

class MessagePresenter;

// Everything that reaches the outside world, handed in once at start-up.
struct Platform {
    HttpOptions http;
    MessagePresenter* messages = nullptr;
    std::function<QDateTime()> clock;            // local date and time
    std::function<QString()> desktopFolder;      // empty when the system cannot tell
    std::function<void(const QString&)> openUrl; // the default browser
    // Configuration folders, the tovrel folder inside them: the user's own, then the system's, most
    // important first. An empty user folder reads nothing.
    QString userConfigFolder;
    QStringList systemConfigFolders;
    // The user's data folder; the history lives in the tovrel folder inside it. Empty keeps no history.
    QString userDataFolder;
    // A file to open, chosen by the user; empty when none was chosen.
    std::function<QString(const QString& title, const QString& filter)> chooseFile;
    // A file to write, chosen by the user starting from a suggested path; empty when none was chosen.
    std::function<QString(const QString& title, const QString& filter, const QString& suggested)>
        chooseSaveFile;
};

// The production platform: QMessageBox, the system clock, the XDG desktop, xdg-open.
Platform systemPlatform(MessagePresenter& messages);

} // namespace tovrel
