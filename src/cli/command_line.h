#pragma once

#include "runtime/http.h"
#include "services/service.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace tovrel {

struct WindowPart;
// Loads the window part; null, having said why on stderr, when it cannot.
using WindowPartLoader = const WindowPart* (*)();

// What the command line reaches the outside world through, handed in once by main.
struct CommandLinePlatform {
    HttpOptions http;
    ConfigFolders config;
    // The user's data folder, where the history lives; empty keeps none.
    QString dataFolder;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // The window part, for the one command that needs a display; null, having said why, when it cannot load.
    std::function<const WindowPart*()> windowPart;
};

// Exit statuses: everything done, something failed, the command line itself was wrong.
inline constexpr int exitDone = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitUsage = 2;

// Runs a subcommand (args without the program's name); its exit status. argc and argv go to the window
// part unchanged.
int runCommandLine(const QStringList& args, CommandLinePlatform& platform, int argc, char** argv);

// What the clipboard command asks of the model for the text it found on the clipboard.
struct ClipboardShortening {
    bool done = false;
    QString shortLink;
    QString failure; // the window's own failure text
    QString reason;  // why, when known
};
using ClipboardShortener = std::function<ClipboardShortening(const QString& clipboardText)>;

} // namespace tovrel

// The model's entry for the program: runs the command of argv (argv[1] on).
extern "C" int tovrelCommandLine(int argc, char** argv, tovrel::WindowPartLoader loadWindow);
