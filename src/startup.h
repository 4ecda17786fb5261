#pragma once

#include "app/platform.h"

#include <memory>

namespace tovrel {

class App;

// Creates the main window, shows it centred and runs its window-created handler; a close during that
// handler leaves the window closed when this returns.
std::unique_ptr<App> startApp(Platform platform);

// The window-created handler: announcement, default QR picture, welcome line.
void onWindowCreated(App& app);

} // namespace tovrel
