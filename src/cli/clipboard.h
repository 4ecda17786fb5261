#pragma once

#include "cli/command_line.h"

#include <QString>

#include <cstdio>
#include <optional>

namespace tovrel {

// Shows a notification through the desktop's notification service (org.freedesktop.Notifications on the
// session bus); what went wrong when none could be shown.
std::optional<QString> notifyDesktop(const QString& summary, const QString& body);

// The clipboard command: the clipboard's text, shortened by `shorten`, the short link back on the
// clipboard, the desktop told either way. Needs a QGuiApplication.
int shortenClipboard(const ClipboardShortener& shorten, std::FILE* err);

// Serves the text on stdin as the clipboard until another program takes it; tells stdout once it owns it.
int keepClipboard();

} // namespace tovrel
