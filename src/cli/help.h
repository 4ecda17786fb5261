#pragma once

#include <QStringList>

#include <cstdio>
#include <optional>

namespace tovrel {

// What the program answers before it loads anything: help, its version, a command it does not know. The
// exit status when that was all; nothing when a command is to run.
std::optional<int> answerWithoutModel(const QStringList& args, std::FILE* out, std::FILE* err);

} // namespace tovrel
