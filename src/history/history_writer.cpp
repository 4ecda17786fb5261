#include "history/history_writer.h"

namespace tovrel {

HistoryWriter::HistoryWriter(QString file, std::function<QDateTime()> clock, Events events)
    : m_file(std::move(file)), m_clock(std::move(clock)), m_events(std::move(events)),
      m_thread([this] { run(); }) {}

HistoryWriter::~HistoryWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void HistoryWriter::add(HistoryEntry entry) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(entry));
    }
    m_wake.notify_one();
}

void HistoryWriter::flush() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void HistoryWriter::run() {
    // The connection belongs to this thread alone; opened at once, while the caller goes on with its work.
    HistoryStore store(m_file, m_clock);
    store.open();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) break;
        HistoryEntry entry = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        if (store.record(entry)) {
            if (m_events.written) m_events.written(entry);
        } else if (m_events.failed) {
            m_events.failed(store.error());
        }
        lock.lock();
        m_busy = false;
        if (m_queue.empty()) m_done.notify_all();
    }
    m_done.notify_all();
}

} // namespace tovrel
