#pragma once

#include "shorten/catalogue.h"

namespace tovrel {

class App;

// Service box 选择框n (1..21) was clicked.
void onServiceBox(App& app, int number);

void onPaste(App& app);
void onShorten(App& app);
void onCopy(App& app);

} // namespace tovrel
