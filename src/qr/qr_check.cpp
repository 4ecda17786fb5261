// The decoder's text() gives UTF-8 with this set.
#define ZX_USE_UTF8 1

#include "qr/qr_check.h"

#include "runtime/text.h"

#include <algorithm>

#include <ZXing/ReadBarcode.h>

namespace tovrel {

namespace {

// Larger pictures are scaled down first: a code in them stays readable and the decode stays quick.
constexpr int kLargestReadSide = 2048;

// The picture as the box shows it, in grey: transparent parts over white, not black. Done by hand: Qt's
// own conversion to grey costs more than the decode.
QImage greyForReading(const QImage& image) {
    QImage source = image;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32_Premultiplied)
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage grey(source.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < source.width(); ++x)
            out[x] = static_cast<uchar>(std::min(255, qGray(in[x]) + 255 - qAlpha(in[x])));
    }
    if (grey.width() > kLargestReadSide || grey.height() > kLargestReadSide)
        grey = grey.scaled(kLargestReadSide, kLargestReadSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return grey;
}

} // namespace

QImage qrImage(const QrCode& code, int side) {
    const std::vector<std::uint8_t> grey = code.pixels(side);
    QImage picture(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y)
        std::copy_n(grey.begin() + static_cast<std::ptrdiff_t>(y) * side, side, picture.scanLine(y));
    return picture;
}

std::vector<std::string> readQrCodes(const QImage& image) {
    if (image.isNull()) return {};
    const QImage grey = greyForReading(image);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    const auto hints =
        ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::MicroQRCode);
    std::vector<std::string> texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid()) texts.push_back(result.text());
    return texts;
}

bool picturesSayExactly(const std::vector<PictureFrame>& frames, std::string_view text) {
    if (frames.empty()) return false;
    const QByteArray utf8 = fromGbk(text).toUtf8();
    const std::string_view wanted(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    for (const PictureFrame& frame : frames) {
        const std::vector<std::string> said = readQrCodes(frame.image);
        if (said.empty()) return false;
        for (const std::string& one : said)
            if (one != wanted) return false;
    }
    return true;
}

} // namespace tovrel
