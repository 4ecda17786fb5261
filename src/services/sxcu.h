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

// An entry of the services file as a ShareX custom uploader file for a URL shortener (UTF-8), which ShareX
// and importSxcuFile read back as the same service; or, when it cannot be written so, why.
struct SxcuExport {
    QByteArray bytes;
    QString problem;
};
SxcuExport exportSxcuFile(const ServiceConfig& config);

} // namespace tovrel
