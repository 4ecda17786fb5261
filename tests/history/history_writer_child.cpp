// Records COUNT entries (forever when COUNT is 0) into FILE one by one, printing each id once it is
// committed: the other side of the tests of two writers and of a writer killed in the middle.
#include "history/history_store.h"

#include <QCoreApplication>

#include <cstdio>

using namespace tovrel;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4) return 2;
    HistoryStore store(QString::fromLocal8Bit(argv[1]), [] { return QDateTime::currentDateTime(); });
    const long count = std::atol(argv[2]);
    const QString tag = QString::fromLocal8Bit(argv[3]);
    for (long n = 1; count == 0 || n <= count; ++n) {
        HistoryEntry entry;
        entry.made = QDateTime::currentDateTime();
        entry.box = 7;
        entry.service = QStringLiteral("zd8.top");
        entry.host = QStringLiteral("api.zd8.top");
        entry.longAddress = QStringLiteral("https://example.com/%1/%2").arg(tag).arg(n);
        entry.shortLink = QStringLiteral("http://zd8.top/%1%2").arg(tag).arg(n);
        entry.source = LinkSource::CommandLine;
        if (!store.record(entry)) {
            std::fprintf(stderr, "%s\n", qPrintable(store.error()));
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(entry.id));
        std::fflush(stdout);
    }
    return 0;
}
