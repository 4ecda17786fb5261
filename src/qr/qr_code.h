#pragma once

#include "runtime/text.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace tovrel {

// What the default QR picture encodes.
inline constexpr std::string_view defaultQrText = "https://www.tovrel.net/";

inline constexpr int qrQuietZone = 4;  // modules of white around a code
inline constexpr int qrBoxSide = 175;  // pixels a side of the QR picture box
inline constexpr int qrMaxSide = 2048; // the largest picture a user may save

// A QR code made here: medium error correction, the text's characters as UTF-8 bytes (scanners
// expect UTF-8; the GBK bytes would scan as garbage).
class QrCode final {
public:
    // Null when the text is too long for a QR code.
    static std::shared_ptr<const QrCode> encode(std::string_view text);

    int width() const { return m_width; } // modules a side, without the quiet zone
    bool dark(int x, int y) const { return m_dark[static_cast<std::size_t>(y * m_width + x)] != 0; }
    // Modules a side with the quiet zone.
    int sideModules() const { return m_width + 2 * qrQuietZone; }

    // The code with its quiet zone in a square of `side` pixels, whole pixels a module, centred, as grey
    // levels row by row; the side is raised to one pixel a module when it is smaller.
    std::vector<std::uint8_t> pixels(int& side) const;
    Bytes png(int side) const;
    // The smallest picture of whole pixels a module that covers the picture box.
    Bytes boxPng() const;
    // The code as an SVG drawing of one unit a module, quiet zone included.
    QByteArray svg() const;

private:
    QrCode(int width, std::vector<std::uint8_t> dark) : m_width(width), m_dark(std::move(dark)) {}

    int m_width;
    std::vector<std::uint8_t> m_dark;
};

// The box picture of a text's code made here; empty when the text cannot be encoded.
Bytes renderQrPng(std::string_view text);

// The codes made here, kept per text so that a text is encoded once while it is in use.
class QrCodeCache final {
public:
    // The code of a text; null when it cannot be encoded (also kept, so it is not tried again).
    std::shared_ptr<const QrCode> code(std::string_view text);
    // The code's box picture, made once; empty when the text cannot be encoded.
    const Bytes& boxPicture(std::string_view text);
    // How many texts were encoded so far.
    int encodings() const { return m_encodings; }

private:
    struct Entry {
        Text text;
        std::shared_ptr<const QrCode> code;
        Bytes boxPng;
    };
    Entry& entry(std::string_view text);

    static constexpr std::size_t kKept = 16;
    std::deque<Entry> m_entries; // the most recently used first
    int m_encodings = 0;
};

// "2019年11月1日9时5分7秒": no leading zeros, the time shortened from the right, nothing at midnight.
Text exportTimeStamp(const QDateTime& when);

} // namespace tovrel
