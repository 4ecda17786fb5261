#pragma once

#include "history/history_store.h"

#include <QAbstractTableModel>

#include <vector>

namespace tovrel {

// The history as a table, newest first, filtered by a search text: time, service, short link, long address.
// Rows are read a page at a time as the view scrolls down.
class HistoryModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, ServiceColumn, ShortColumn, LongColumn, ColumnCount };
    static constexpr int pageSize = 100;

    explicit HistoryModel(HistoryStore& store, QObject* parent = nullptr);

    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    // Reads again what is shown, as many rows as are loaded now.
    void reload();

    const HistoryEntry& entry(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void load(int count);

    HistoryStore& m_store;
    QString m_search;
    std::vector<HistoryEntry> m_rows;
    bool m_more = false;
};

// "yyyy-MM-dd HH:mm:ss" in local time, as the window and the exports show it.
QString historyTime(const QDateTime& time);

} // namespace tovrel
