#include "history/history_model.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tovrel {

// Reads every row for a search the index cannot answer, on a thread of its own with a connection of its
// own, so that a keystroke never waits for it; only the latest search asked for is run.
class HistoryModel::Scanner final {
public:
    Scanner(HistoryModel& model, QString file, std::function<QDateTime()> clock)
        : m_model(model), m_file(std::move(file)), m_clock(std::move(clock)), m_thread([this] { run(); }) {}
    ~Scanner() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void ask(std::uint64_t generation, QString search, int count) {
        {
            std::lock_guard lock(m_mutex);
            m_pending = Request{generation, std::move(search), count};
        }
        m_wake.notify_one();
    }

private:
    struct Request {
        std::uint64_t generation;
        QString search;
        int count;
    };

    void run() {
        std::optional<HistoryStore> store;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_pending.has_value(); });
            if (m_stop) break;
            Request request = std::move(*m_pending);
            m_pending.reset();
            lock.unlock();
            if (!store) store.emplace(m_file, m_clock);
            std::vector<HistoryEntry> rows = store->page(request.search, INT64_MAX, request.count);
            // Handed to the window's thread; dropped there when a newer search has been asked for since.
            QMetaObject::invokeMethod(
                &m_model,
                [model = &m_model, generation = request.generation, rows = std::move(rows),
                 count = request.count]() mutable {
                    if (generation == model->m_generation) model->show(std::move(rows), count);
                },
                Qt::QueuedConnection);
            lock.lock();
        }
    }

    HistoryModel& m_model;
    QString m_file;
    std::function<QDateTime()> m_clock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    bool m_stop = false;
    std::thread m_thread;
};

HistoryModel::HistoryModel(HistoryStore& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store) {
    load(pageSize);
}

HistoryModel::~HistoryModel() = default;

void HistoryModel::setSearch(const QString& search) {
    m_search = search;
    load(pageSize);
}

void HistoryModel::reload() {
    load(std::max<int>(pageSize, static_cast<int>(m_rows.size())));
}

void HistoryModel::load(int count) {
    ++m_generation;
    if (!searchUsesIndex(m_search)) {
        if (!m_scanner) m_scanner = std::make_unique<Scanner>(*this, m_store.file(), m_store.clock());
        m_searching = true;
        m_scanner->ask(m_generation, m_search, count);
        return;
    }
    show(m_store.page(m_search, INT64_MAX, count), count);
}

void HistoryModel::show(std::vector<HistoryEntry> rows, int count) {
    m_searching = false;
    beginResetModel();
    m_rows = std::move(rows);
    m_more = static_cast<int>(m_rows.size()) == count;
    endResetModel();
    emit searched();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const HistoryEntry& row = entry(index.row());
    switch (index.column()) {
    case TimeColumn:
        return historyTime(row.made);
    case ServiceColumn:
        return row.service;
    case ShortColumn:
        return row.shortLink;
    case LongColumn:
        return row.longAddress;
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case TimeColumn:
        return QStringLiteral("时间");
    case ServiceColumn:
        return QStringLiteral("服务");
    case ShortColumn:
        return QStringLiteral("短链接");
    case LongColumn:
        return QStringLiteral("长链接");
    default:
        return {};
    }
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_more && !m_searching;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent) || m_rows.empty()) return;
    std::vector<HistoryEntry> more = m_store.page(m_search, m_rows.back().id, pageSize);
    m_more = static_cast<int>(more.size()) == pageSize;
    if (more.empty()) return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
    for (HistoryEntry& entry : more)
        m_rows.push_back(std::move(entry));
    endInsertRows();
}

} // namespace tovrel
