#include "qr/qr_code.h"

#include <png.h>
#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace tovrel {

std::shared_ptr<const QrCode> QrCode::encode(std::string_view text) {
    const QByteArray utf8 = fromGbk(text).toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(utf8.size()),
                          reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) return nullptr;
    const int width = code->width;
    std::vector<std::uint8_t> dark(static_cast<std::size_t>(width) * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = code->data[i] & 1;
    return std::shared_ptr<const QrCode>(new QrCode(width, std::move(dark)));
}

std::vector<std::uint8_t> QrCode::pixels(int& side) const {
    side = std::max(side, sideModules());
    const int scale = side / sideModules();
    // What whole modules leave over widens the quiet zone evenly.
    const int origin = (side - m_width * scale) / 2;
    const auto rowLength = static_cast<std::size_t>(side);
    std::vector<std::uint8_t> picture(rowLength * rowLength, 255);
    for (int y = 0; y < m_width; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (!dark(x, y)) continue;
            for (int dy = 0; dy < scale; ++dy) {
                const std::size_t row = static_cast<std::size_t>(origin + y * scale + dy) * rowLength;
                std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>(
                                                  row + static_cast<std::size_t>(origin + x * scale)),
                            scale, std::uint8_t{0});
            }
        }
    }
    return picture;
}

Bytes QrCode::png(int side) const {
    const std::vector<std::uint8_t> grey = pixels(side);
    png_image picture{};
    picture.version = PNG_IMAGE_VERSION;
    picture.width = static_cast<png_uint_32>(side);
    picture.height = static_cast<png_uint_32>(side);
    picture.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&picture, nullptr, &size, 0, grey.data(), side, nullptr)) return {};
    Bytes bytes(size);
    if (!png_image_write_to_memory(&picture, bytes.data(), &size, 0, grey.data(), side, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

Bytes QrCode::boxPng() const {
    const int modules = sideModules();
    return png((qrBoxSide + modules - 1) / modules * modules);
}

QByteArray QrCode::svg() const {
    const int side = sideModules();
    QByteArray out =
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"0 0 ") +
        QByteArray::number(side) + ' ' + QByteArray::number(side) + "\" width=\"" +
        QByteArray::number(side * 8) + "\" height=\"" + QByteArray::number(side * 8) +
        "\" shape-rendering=\"crispEdges\">\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
        "<path fill=\"#000\" d=\"";
    // One rectangle per horizontal run of dark modules keeps the drawing small.
    for (int y = 0; y < m_width; ++y) {
        for (int x = 0; x < m_width;) {
            if (!dark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < m_width && dark(x, y))
                ++x;
            out += 'M' + QByteArray::number(start + qrQuietZone) + ' ' + QByteArray::number(y + qrQuietZone) +
                   'h' + QByteArray::number(x - start) + "v1h-" + QByteArray::number(x - start) + 'z';
        }
    }
    out += "\"/>\n</svg>\n";
    return out;
}

Bytes renderQrPng(std::string_view text) {
    const auto code = QrCode::encode(text);
    return code ? code->boxPng() : Bytes{};
}

QrCodeCache::Entry& QrCodeCache::entry(std::string_view text) {
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.text == text; });
    if (found != m_entries.end()) {
        if (found != m_entries.begin()) std::rotate(m_entries.begin(), found, found + 1);
        return m_entries.front();
    }
    ++m_encodings;
    m_entries.push_front(Entry{Text(text), QrCode::encode(text), {}});
    if (m_entries.size() > kKept) m_entries.pop_back();
    return m_entries.front();
}

std::shared_ptr<const QrCode> QrCodeCache::code(std::string_view text) {
    return entry(text).code;
}

const Bytes& QrCodeCache::boxPicture(std::string_view text) {
    Entry& kept = entry(text);
    if (kept.code && kept.boxPng.empty()) kept.boxPng = kept.code->boxPng();
    return kept.boxPng;
}

Text exportTimeStamp(const QDateTime& when) {
    const QDate date = when.date();
    const QTime time = when.time();
    QString stamp = QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
    if (time.second() != 0)
        stamp += QStringLiteral("%1时%2分%3秒").arg(time.hour()).arg(time.minute()).arg(time.second());
    else if (time.minute() != 0)
        stamp += QStringLiteral("%1时%2分").arg(time.hour()).arg(time.minute());
    else if (time.hour() != 0)
        stamp += QStringLiteral("%1时").arg(time.hour());
    return toGbk(stamp);
}

} // namespace tovrel
