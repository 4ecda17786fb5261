#pragma once

#include "runtime/text.h"

#include <string>

namespace tovrel {

class App;

// QR type box 选择框n (22..25) was clicked.
void onQrTypeBox(App& app, int number);

void onGenerate(App& app);
void onExport(App& app);

// Start-up: the default QR picture into 二维码图片框.
void showDefaultQrPicture(App& app);
// The same from an answer to defaultQrAddress() fetched elsewhere.
std::string defaultQrAddress(App& app);
void showDefaultQrAnswer(App& app, const Bytes& answer);

} // namespace tovrel
