#pragma once

#include "runtime/text.h"
#include "services/built_in.h"

#include <string_view>

namespace tovrel {

class App;

// What box number's service answers for a long address, as 转换编辑框 holds it.
Text askService(App& app, int number, std::string_view longAddress);

// Service box 选择框n (1..21) was clicked.
void onServiceBox(App& app, int number);

void onPaste(App& app);
void onShorten(App& app);
void onCopy(App& app);

} // namespace tovrel
