#pragma once

#include "services/services_file.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace tovrel {

// What the user writes over before a gallery entry can be saved or tried.
inline constexpr char16_t keyPlaceholder[] = u"<你的密钥>";
inline constexpr char16_t domainPlaceholder[] = u"<你的域名>";

// A known shortener the editor can fill a box from: its group, the name the list shows and the entry as
// the services file holds it, placeholders where the user's key or host belongs.
struct GalleryEntry {
    QString group;
    QString title;
    ServiceConfig config;
};

const std::vector<GalleryEntry>& serviceGallery();

// Which field of an entry (as the services file holds it) still holds a placeholder, as a request to
// replace it, or nothing.
std::optional<QString> placeholderProblem(const QJsonObject& entry);

} // namespace tovrel
