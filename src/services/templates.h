#pragma once

#include "runtime/http.h"
#include "runtime/text.h"
#include "services/services_file.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>

namespace tovrel {

// A value the user gives at shorten time, written {prompt:TITLE} or {prompt:TITLE|DEFAULT} in the request
// address, a header value or a body field.
struct Prompt {
    QString title;
    QString defaultValue;
    bool hasDefault = false; // written with a bar, even with nothing after it
    bool operator==(const Prompt&) const = default;
};
// Prompt values by title.
using PromptValues = QMap<QString, QString>;

// The prompts a service asks for, each title once, in the order they stand; a title's first default counts.
QList<Prompt> promptsOf(const ServiceConfig& config);
// What is wrong with the prompts of an entry, or nothing.
std::optional<QString> promptsProblem(const ServiceConfig& config);
// What is wrong with a value given for a prompt, or nothing: a value is one line without control characters.
std::optional<QString> promptValueProblem(const QString& title, const QString& value);
// {url}, or a prompt: its title (1) and, after a bar, its default (2).
const QRegularExpression& requestMarkPattern();
// A request text rewritten piece by piece: each {url} or prompt mark by mark, the text between them by
// literal; what either returns is never read again.
QString rewriteRequestMarks(const QString& text, const std::function<QString(const QString&)>& literal,
                            const std::function<QString(const QRegularExpressionMatch&)>& mark);

// The request a tick sends for a long address (GBK, as 编辑框1 holds it); a prompt without a value takes
// its default. A value that would break a header line leaves the request without an address, so it is
// never sent.
HttpRequest configuredRequest(const ServiceConfig& config, std::string_view longAddress,
                              const PromptValues& prompts = {});

// The short link the answer template makes of an answer; empty when the answer is cut off or empty,
// does not fit the template, or gives no http or https link. {response} is the body up to its first zero
// byte as UTF-8 without the white space around it; {regex:N} is the first match of pattern N in that text
// and {regex:N|G} its group G, by number or name.
Text configuredAnswer(const ServiceConfig& config, const HttpAnswer& reply);

// An http or https link with a host and neither white space nor control characters.
bool isWebLink(const QString& text);

// What is wrong with an answer template, given the patterns it may name, or nothing.
std::optional<QString> answerTemplateProblem(const QString& answer, const QStringList& regexes = {});
// What is wrong with the patterns of an answer, or nothing.
std::optional<QString> regexesProblem(const QStringList& regexes);

// Whether {url} stands anywhere the request is made from.
bool mentionsLongAddress(const ServiceConfig& config);

// Percent-encodes the UTF-8 bytes of a text where a query value needs it.
QByteArray percentEncodedUtf8(const QString& text);

} // namespace tovrel
