#pragma once

#include "runtime/http.h"
#include "runtime/text.h"
#include "services/services_file.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace tovrel {

// The request a tick sends for a long address (GBK, as 编辑框1 holds it).
HttpRequest configuredRequest(const ServiceConfig& config, std::string_view longAddress);

// The short link the answer template makes of a body; empty when the body does not fit it.
Text configuredAnswer(const ServiceConfig& config, const Bytes& body);

// What is wrong with an answer template, or nothing.
std::optional<QString> answerTemplateProblem(const QString& answer);

// Whether {url} stands anywhere the request is made from.
bool mentionsLongAddress(const ServiceConfig& config);

// Percent-encodes the UTF-8 bytes of a text where a query value needs it.
QByteArray percentEncodedUtf8(const QString& text);

} // namespace tovrel
