#include "history/history_text.h"

#include <QStringList>

#include <algorithm>

namespace tovrel {

namespace {

QString csvField(const QString& text) {
    static const QString special = QStringLiteral("\",\r\n");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); })) return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// As a terminal may show it: control characters (a service's answer is kept whole) percent-encoded.
QString shown(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            safe += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            safe += c;
    }
    return safe;
}

} // namespace

QString historyTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray historyCsv(const std::vector<HistoryEntry>& entries) {
    QString text = QStringLiteral("时间,服务,短链接,长链接,服务框,主机,来源\r\n");
    for (const HistoryEntry& entry : entries) {
        const QStringList fields{historyTime(entry.made),
                                 entry.service,
                                 entry.shortLink,
                                 entry.longAddress,
                                 QString::number(entry.box),
                                 entry.host,
                                 sourceCaption(entry.source)};
        QStringList quoted;
        for (const QString& field : fields)
            quoted << csvField(field);
        text += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    // The mark tells spreadsheet programs that the Chinese is UTF-8.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QJsonObject historyJson(const HistoryEntry& entry) {
    return QJsonObject{{QStringLiteral("time"), entry.made.toLocalTime().toString(Qt::ISODate)},
                       {QStringLiteral("box"), entry.box},
                       {QStringLiteral("service"), entry.service},
                       {QStringLiteral("host"), entry.host},
                       {QStringLiteral("long"), entry.longAddress},
                       {QStringLiteral("short"), entry.shortLink},
                       {QStringLiteral("source"), sourceName(entry.source)}};
}

QString historyLine(const HistoryEntry& entry) {
    return QStringList{historyTime(entry.made), shown(entry.service), shown(entry.shortLink),
                       shown(entry.longAddress)}
        .join(QLatin1Char('\t'));
}

} // namespace tovrel
