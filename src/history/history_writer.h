#pragma once

#include "history/history_store.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tovrel {

// Writes entries to the history on a thread of its own, so that no caller waits for the disk or for
// another process's lock. Entries are written in the order given; the object writes what is left before
// it goes.
class HistoryWriter final {
public:
    struct Events {
        std::function<void(const HistoryEntry&)> written; // on the writer's thread
        std::function<void(const QString&)> failed;       // why an entry could not be written
    };

    HistoryWriter(QString file, std::function<QDateTime()> clock, Events events);
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Never waits.
    void add(HistoryEntry entry);
    // Waits until every entry added so far is written or has failed.
    void flush();

private:
    void run();

    QString m_file;
    std::function<QDateTime()> m_clock;
    Events m_events;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<HistoryEntry> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace tovrel
