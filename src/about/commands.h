#pragma once

#include "runtime/text.h"

namespace tovrel {

class App;

inline constexpr const char* versionText = "1.0";

// Start-up: the announcement text into 编辑框3; empty when it cannot be had.
void prepareAnnouncementText(App& app);
// The same from an answer fetched elsewhere.
void showAnnouncement(App& app, const Bytes& answer);

void onUpdateCheck(App& app);
void onAbout(App& app);

} // namespace tovrel
