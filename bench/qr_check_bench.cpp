// Reading back a 550 x 550 QR picture as the service sends it and comparing it with the link, beside the
// bare decoder call on the same grey pixels.

#define ZX_USE_UTF8 1

#include "bench_util.h"
#include "qr/qr_check.h"
#include "qr/qr_code.h"

#include <QGuiApplication>
#include <QImage>

#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    // Pictures only: no display needed.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    const std::string link = "http://urlx.cc/k7Qm2Zx";
    const QImage served =
        tovrel::qrImage(*tovrel::QrCode::encode(link), 550).convertToFormat(QImage::Format_RGB32);
    const std::vector<tovrel::PictureFrame> frames{{served, 0}};
    const QImage grey = served.convertToFormat(QImage::Format_Grayscale8);

    constexpr int runs = 41;
    std::vector<double> ours, bare;
    bool agreed = true;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(
            tovrel::bench::millisecondsOf([&] { agreed &= tovrel::picturesSayExactly(frames, link); }));
        bare.push_back(tovrel::bench::millisecondsOf([&] {
            const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                        ZXing::ImageFormat::Lum, static_cast<int>(grey.bytesPerLine()));
            agreed &= ZXing::ReadBarcode(view).text() == link;
        }));
    }
    if (!agreed) std::fprintf(stderr, "the code did not read back as the link\n");
    const double ourMs = tovrel::bench::median(ours);
    tovrel::bench::printRow("check a 550 x 550 QR picture against its link", ourMs,
                            tovrel::bench::median(bare), "ms", "< 10 ms", agreed && ourMs < 10.0);
    return agreed ? 0 : 1;
}
