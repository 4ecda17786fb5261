#pragma once

#include "cli/command_line.h"

// The meeting point of the program and its window part, a module loaded only when a window or the
// clipboard is wanted. Both sides are built together: the types may be C++ ones.

namespace tovrel {

struct WindowPart {
    // The main window, until it is closed.
    int (*runWindow)(int argc, char** argv);
    // Shortens the address on the clipboard, puts the short link there and tells the desktop; the exit
    // status. `err` takes what the user should read when no notification can be shown.
    int (*shortenClipboard)(int argc, char** argv, const ClipboardShortener& shorten, std::FILE* err);
    // Tells the desktop through its notification service; says on `err` when it cannot.
    void (*notify)(int argc, char** argv, const QString& summary, const QString& body, std::FILE* err);
    // Serves a text read from stdin as the clipboard until another program takes the clipboard over;
    // writes one byte to stdout once it owns the clipboard.
    int (*keepClipboard)(int argc, char** argv);
};

// Loads the module beside the program (../lib/tovrel/tovrel-window.so); null, with what went wrong on
// stderr, when it cannot.
const WindowPart* loadWindowPart();

// The internal command that keeps a clipboard text served after the clipboard command has returned.
inline constexpr const char* keepClipboardCommand = "--keep-clipboard";

} // namespace tovrel

// The module's one exported entry.
extern "C" const tovrel::WindowPart* tovrelWindowPart();
