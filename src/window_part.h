#pragma once

// The meeting point of the program and its window part, a module loaded only when a window or the
// clipboard is wanted. Both sides are built together: the types may be C++ ones.

namespace tovrel {

struct WindowPart {
    // The main window, until it is closed.
    int (*runWindow)(int argc, char** argv);
};

// Loads the module beside the program (../lib/tovrel/tovrel-window.so); null, with what went wrong on
// stderr, when it cannot.
const WindowPart* loadWindowPart();

} // namespace tovrel

// The module's one exported entry.
extern "C" const tovrel::WindowPart* tovrelWindowPart();
