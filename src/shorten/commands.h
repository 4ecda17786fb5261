#pragma once

#include "runtime/text.h"
#include "services/built_in.h"
#include "services/templates.h"

#include <optional>
#include <string_view>

namespace tovrel {

class App;

// The values of a service's prompts, each asked for in an input box titled with the service's name, its
// default filled in; nothing when one is cancelled or its value cannot be sent (a box says why).
std::optional<PromptValues> askPromptValues(App& app, const QString& serviceName,
                                            const QList<Prompt>& prompts);

// What box number's service answers for a long address, as 转换编辑框 holds it; nothing when its prompts
// were cancelled, and then nothing was sent.
std::optional<Text> askService(App& app, int number, std::string_view longAddress);

// Service box 选择框n (1..21) was clicked.
void onServiceBox(App& app, int number);

void onPaste(App& app);
void onShorten(App& app);
void onCopy(App& app);

} // namespace tovrel
