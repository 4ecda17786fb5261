#pragma once

#include "runtime/text.h"

#include <string_view>

namespace tovrel {

class App;

// A text passes when it starts with "http://" or "https://", ASCII letters in any case.
bool passesSchemeTest(std::string_view text);

// What box number's service answers for a long address, as 转换编辑框 holds it.
Text askService(App& app, int number, std::string_view longAddress);

// Service box 选择框n (1..21) was clicked.
void onServiceBox(App& app, int number);

void onPaste(App& app);
void onShorten(App& app);
void onCopy(App& app);

} // namespace tovrel
