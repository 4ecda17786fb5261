#pragma once

#include "app/edit_box_menu.h"
#include "history/history_model.h"

#include <QFileDialog>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace tovrel {

class App;
class History;

// The history window: a search field, the switch 记录历史, the table newest first, 清空历史 and 导出 CSV.
// Enter or a double click copies a row's short link; a right click offers the rest.
class HistoryWindow final : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(App& app, History& history);

    HistoryModel& model() { return m_model; }
    // The right-click menu at a point of the table's viewport; runs the chosen item.
    void openMenu(const QPoint& at);

private:
    std::vector<int> selectedRows() const;
    void copyShortLink(int row);
    void copyRows(const std::vector<int>& rows, bool shortLinks);
    void showQrCode(int row);
    void removeRows(const std::vector<int>& rows);
    void clearAll();
    void exportCsv();
    void say(const QString& text);

    App& m_app;
    History& m_history;
    HistoryModel m_model;
    QLineEdit* m_search;
    QCheckBox* m_switch;
    QTableView* m_table;
    QLabel* m_status;
};

// Gives the app's window its history, opened with Ctrl+H.
void installHistory(App& app);
// 历史记录… for the right-click menu of 编辑框1 and 编辑框2.
EditBoxMenuItem historyMenuItem();
// Opens (or brings forward) the history window.
HistoryWindow* openHistoryWindow(App& app);

} // namespace tovrel
