#pragma once

#include "runtime/text.h"

#include <array>
#include <string_view>

namespace tovrel {

enum class ServiceGroup { Keyless, Keyed };

// One link-shortening web service and the template of its request address.
struct ShortenService {
    int number;                     // 1..21, the number of its check box 选择框n
    ServiceGroup group;             // keyless for 1-4, keyed for 5-21
    std::string_view shortDomain;   // caption of its check box
    std::string_view requestPrefix; // scheme, API host, path and query up to the long address
    std::string_view requestSuffix; // what follows the long address
};

inline constexpr int serviceCount = 21;

const std::array<ShortenService, serviceCount>& serviceCatalogue();

// Entry by its number, 1..21.
const ShortenService& serviceEntry(int number);

// Bytes of a query value: everything but A-Z a-z 0-9 - . _ ~ becomes %XX.
Text percentEncode(std::string_view text);

// Prefix, the long address as a query value, suffix.
Text requestAddress(const ShortenService& entry, std::string_view longAddress);

// A text passes when it starts with "http://" or "https://", ASCII letters in any case.
bool passesSchemeTest(std::string_view text);

// Where QR pictures, the announcement and the download page are, unless the services files say otherwise.
inline constexpr std::string_view qrServicePrefix = "https://qr.tovrel.net/user/a/wvideo/getQRCode.do?text=";
inline constexpr const char* announcementAddress = "https://pan.tovfile.com/tovrel/version.txt";
inline constexpr const char* downloadPage = "https://pan.tovfile.com/b0djjxmsf";

// The QR image service's address for a text, the text as a query value.
Text qrRequestAddress(std::string_view text);

} // namespace tovrel
