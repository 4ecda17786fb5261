#pragma once

#include "qr/qr_code.h"
#include "runtime/picture_decode.h"

#include <QImage>

#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// A code made here as a picture of `side` pixels (see QrCode::pixels).
QImage qrImage(const QrCode& code, int side);

// What the QR codes in a picture say, each as UTF-8 text; empty when it holds no readable code.
std::vector<std::string> readQrCodes(const QImage& image);

// True when every frame holds a QR code and every code found says exactly `text` (GBK), compared as
// the characters a scanner shows.
bool picturesSayExactly(const std::vector<PictureFrame>& frames, std::string_view text);

} // namespace tovrel
