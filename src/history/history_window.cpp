#include "history/history_window.h"

#include "app/app.h"
#include "app/message_presenter.h"
#include "history/history.h"
#include "history/history_text.h"
#include "qr/picture_menu.h"
#include "runtime/picture_box.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrel {

HistoryWindow::HistoryWindow(App& app, History& history)
    : QWidget(&app.window(), Qt::Window), m_app(app), m_history(history), m_model(history.store(), this),
      m_search(new QLineEdit(this)), m_switch(new QCheckBox(QStringLiteral("记录历史"), this)),
      m_table(new QTableView(this)), m_status(new QLabel(this)) {
    setObjectName(QStringLiteral("历史记录窗口"));
    setWindowTitle(QStringLiteral("历史记录"));
    resize(760, 460);

    m_search->setObjectName(QStringLiteral("搜索框"));
    m_search->setPlaceholderText(QStringLiteral("搜索长链接、短链接或服务名"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, &m_model, &HistoryModel::setSearch);

    m_switch->setObjectName(QStringLiteral("记录历史选择框"));
    m_switch->setChecked(history.recording());
    connect(m_switch, &QCheckBox::toggled, &history, &History::setRecording);

    m_table->setObjectName(QStringLiteral("历史列表"));
    m_table->setModel(&m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(HistoryModel::TimeColumn, 150);
    m_table->setColumnWidth(HistoryModel::ServiceColumn, 100);
    m_table->setColumnWidth(HistoryModel::ShortColumn, 220);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &HistoryWindow::openMenu);
    // Enter, or a double click where a single one does not activate.
    connect(m_table, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { copyShortLink(index.row()); });

    auto* clear = new QPushButton(QStringLiteral("清空历史"), this);
    clear->setObjectName(QStringLiteral("清空历史按钮"));
    connect(clear, &QPushButton::clicked, this, &HistoryWindow::clearAll);
    auto* exportButton = new QPushButton(QStringLiteral("导出 CSV"), this);
    exportButton->setObjectName(QStringLiteral("导出CSV按钮"));
    connect(exportButton, &QPushButton::clicked, this, &HistoryWindow::exportCsv);
    m_status->setObjectName(QStringLiteral("状态标签"));

    auto* top = new QHBoxLayout;
    top->addWidget(m_search, 1);
    top->addWidget(m_switch);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(exportButton);
    bottom->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(&history, &History::written, &m_model, &HistoryModel::reload);
}

std::vector<int> HistoryWindow::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void HistoryWindow::say(const QString& text) {
    m_status->setText(text);
}

void HistoryWindow::copyShortLink(int row) {
    if (row < 0 || row >= m_model.rowCount()) return;
    const QString link = m_model.entry(row).shortLink;
    QGuiApplication::clipboard()->setText(link);
    say(QStringLiteral("已复制短链接：%1").arg(link));
}

void HistoryWindow::copyRows(const std::vector<int>& rows, bool shortLinks) {
    QStringList lines;
    for (const int row : rows)
        lines << (shortLinks ? m_model.entry(row).shortLink : m_model.entry(row).longAddress);
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    say(shortLinks ? QStringLiteral("已复制 %1 个短链接").arg(rows.size())
                   : QStringLiteral("已复制 %1 个长链接").arg(rows.size()));
}

void HistoryWindow::showQrCode(int row) {
    const Text link = toGbk(m_model.entry(row).shortLink);
    QrPictureKeeper& keeper = qrPictureKeeper(m_app);
    const Bytes& code = keeper.codes().boxPicture(link);
    if (code.empty()) {
        m_app.showMessage("链接太长，无法生成二维码"_gbk, StyleError, "错误"_gbk);
        return;
    }
    // As generate leaves it: the link beside its code, so that export and the picture's menu follow.
    m_app.setText(u"二维码网址编辑框", link);
    m_app.setPicture(u"二维码图片框", code);
    keeper.showsCodeOf(link);
    m_app.window().raise();
    m_app.window().activateWindow();
}

void HistoryWindow::removeRows(const std::vector<int>& rows) {
    std::vector<std::int64_t> ids;
    for (const int row : rows)
        ids.push_back(m_model.entry(row).id);
    if (!m_history.store().remove(ids))
        m_app.showMessage(toGbk(QStringLiteral("删除失败：") + m_history.store().error()), StyleError,
                          "错误"_gbk);
    m_model.reload();
    say(QStringLiteral("已删除 %1 条记录").arg(ids.size()));
}

void HistoryWindow::clearAll() {
    if (m_app.showMessage("确定要清空全部历史记录吗？清空后无法恢复。"_gbk, StyleYesNo, "清空历史"_gbk) !=
        ResultYes)
        return;
    if (!m_history.store().clear())
        m_app.showMessage(toGbk(QStringLiteral("清空历史失败：") + m_history.store().error()), StyleError,
                          "错误"_gbk);
    m_model.reload();
    say(QStringLiteral("历史记录已清空"));
}

void HistoryWindow::exportCsv() {
    QFileDialog dialog(this, QStringLiteral("导出 CSV"));
    dialog.setObjectName(QStringLiteral("导出CSV对话框"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("CSV 文件 (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    const QString desktop = m_app.platform().desktopFolder();
    if (!desktop.isEmpty()) dialog.setDirectory(desktop);
    dialog.selectFile(QStringLiteral("历史记录.csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // What the search shows, all of it, not only the rows read so far.
    const QByteArray csv = historyCsv(m_history.store().page(m_model.search()));
    QSaveFile file(dialog.selectedFiles().constFirst());
    const bool written = file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size() && file.commit();
    if (!written) {
        m_app.showMessage("导出历史记录失败！"_gbk, StyleError, "错误"_gbk);
        return;
    }
    say(QStringLiteral("已导出到 %1").arg(dialog.selectedFiles().constFirst()));
}

void HistoryWindow::openMenu(const QPoint& at) {
    std::vector<int> rows = selectedRows();
    const QModelIndex under = m_table->indexAt(at);
    if (rows.empty() && under.isValid()) rows.push_back(under.row());
    if (rows.empty()) return;
    // The row clicked when it is among the chosen ones, else the first of them.
    const int one = under.isValid() && std::find(rows.begin(), rows.end(), under.row()) != rows.end()
                        ? under.row()
                        : rows.front();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("历史菜单"));
    QAction* copyShort = menu.addAction(QStringLiteral("复制短链接"));
    QAction* copyLong = menu.addAction(QStringLiteral("复制长链接"));
    QAction* open = menu.addAction(QStringLiteral("在浏览器中打开"));
    QAction* qr = menu.addAction(QStringLiteral("显示二维码"));
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("删除"));
    QAction* chosen = menu.exec(m_table->viewport()->mapToGlobal(at));
    if (chosen == nullptr) return;
    if (chosen == copyShort) copyRows(rows, true);
    if (chosen == copyLong) copyRows(rows, false);
    if (chosen == open) m_app.platform().openUrl(m_model.entry(one).shortLink);
    if (chosen == qr) showQrCode(one);
    if (chosen == remove) removeRows(rows);
}

HistoryWindow* openHistoryWindow(App& app) {
    History* history = History::of(app);
    if (history == nullptr) return nullptr;
    auto* window = app.window().findChild<HistoryWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (window == nullptr) {
        window = new HistoryWindow(app, *history);
    } else {
        window->model().reload();
    }
    window->show();
    window->raise();
    window->activateWindow();
    if (auto* search = window->findChild<QLineEdit*>(QStringLiteral("搜索框"))) search->setFocus();
    return window;
}

void installHistory(App& app) {
    new History(app);
    auto* keys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), &app.window());
    keys->setContext(Qt::WindowShortcut);
    QObject::connect(keys, &QShortcut::activated, &app.window(), [&app] { openHistoryWindow(app); });
}

EditBoxMenuItem historyMenuItem() {
    return {QStringLiteral("历史记录…"), [](App& app, QStringView) { openHistoryWindow(app); }};
}

} // namespace tovrel
