#pragma once

#include "runtime/text.h"

#include <string>
#include <string_view>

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

// Shows what a QR request for `text` gave when it holds a code that says exactly the text; otherwise
// the code of the text made here, noted in the log when the service sent a picture of something else.
void showCheckedQrPicture(App& app, std::string_view text, const Bytes& served);

} // namespace tovrel
