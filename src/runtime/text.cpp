#include "runtime/text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace tovrel {

namespace {

// GB18030 keeps ASCII as it is; a text of ASCII alone needs no codec, whose first use costs milliseconds.
template <class Char> bool allAscii(const Char* begin, const Char* end) {
    return std::all_of(begin, end, [](Char c) { return static_cast<unsigned>(c) < 0x80; });
}

} // namespace

Text toGbk(QStringView text) {
    if (allAscii(text.utf16(), text.utf16() + text.size())) return text.toLatin1().toStdString();
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(text);
    return Text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromGbk(std::string_view gbk) {
    if (allAscii(gbk.data(), gbk.data() + gbk.size()))
        return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    QStringDecoder decoder("GB18030");
    return decoder.decode(QByteArrayView(gbk.data(), static_cast<qsizetype>(gbk.size())));
}

Text operator""_gbk(const char* utf8, std::size_t size) {
    return toGbk(QString::fromUtf8(utf8, static_cast<qsizetype>(size)));
}

} // namespace tovrel
