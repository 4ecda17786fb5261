#pragma once

#include "services/services_file.h"

#include <QByteArray>

#include <optional>

namespace tovrel {

class App;

// A ShareX custom uploader file for a URL shortener, as an entry of the services file; or, when something
// cannot be mapped, the member and why.
struct SxcuImport {
    std::optional<ServiceConfig> config;
    QString problem;
};
SxcuImport importSxcuFile(const QByteArray& bytes);

// Asks for a .sxcu file and opens the editor of box number filled from it; a refusal is an error box.
void importSxcu(App& app, int number);

} // namespace tovrel
