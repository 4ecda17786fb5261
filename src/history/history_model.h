#pragma once

#include "history/history_store.h"
#include "history/history_text.h"

#include <QAbstractTableModel>

#include <memory>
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
    ~HistoryModel() override;

    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    // Reads again what is shown, as many rows as are loaded now.
    void reload();

    const HistoryEntry& entry(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    // A search that reads every row runs beside the window; until its rows are in, the last ones stay.
    bool searching() const { return m_searching; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The rows of the current search are in.
    void searched();

private:
    class Scanner;
    void load(int count);
    void show(std::vector<HistoryEntry> rows, int count);

    HistoryStore& m_store;
    std::unique_ptr<Scanner> m_scanner;
    std::uint64_t m_generation = 0;
    bool m_searching = false;
    QString m_search;
    std::vector<HistoryEntry> m_rows;
    bool m_more = false;
};

} // namespace tovrel
