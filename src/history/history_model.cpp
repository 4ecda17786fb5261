#include "history/history_model.h"

namespace tovrel {

QString historyTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

HistoryModel::HistoryModel(HistoryStore& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store) {
    load(pageSize);
}

void HistoryModel::setSearch(const QString& search) {
    m_search = search;
    load(pageSize);
}

void HistoryModel::reload() {
    load(std::max<int>(pageSize, static_cast<int>(m_rows.size())));
}

void HistoryModel::load(int count) {
    beginResetModel();
    m_rows = m_store.page(m_search, INT64_MAX, count);
    m_more = static_cast<int>(m_rows.size()) == count;
    endResetModel();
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
    return !parent.isValid() && m_more;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !m_more || m_rows.empty()) return;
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
