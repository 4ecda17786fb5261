#pragma once

#include "services/services_file.h"

#include <QByteArray>

#include <optional>

namespace tovrel {

// A ShareX custom uploader file for a URL shortener, as an entry of the services file; or, when something
// cannot be mapped, the member and why.
struct SxcuImport {
    std::optional<ServiceConfig> config;
    QString problem;
};
SxcuImport importSxcuFile(const QByteArray& bytes);

} // namespace tovrel
