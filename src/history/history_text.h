#pragma once

#include "history/history_store.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace tovrel {

// "yyyy-MM-dd HH:mm:ss" in local time, as the window and the exports show it.
QString historyTime(const QDateTime& time);

// The history's CSV: UTF-8 with a byte order mark, a header line, one line per entry, CRLF line ends.
QByteArray historyCsv(const std::vector<HistoryEntry>& entries);

// One entry as JSON: time (ISO 8601 with its offset), box, service, host, long, short, source.
QJsonObject historyJson(const HistoryEntry& entry);

// One entry as a line of text: time, service, short link and long address, separated by tabs; control
// characters in them are percent-encoded.
QString historyLine(const HistoryEntry& entry);

} // namespace tovrel
