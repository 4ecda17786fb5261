// The history with 100,000 rows: opening its window to the first painted rows, one search keystroke beside a
// plain LIKE scan of the same rows, recording one link beside a plain insert, and the file's size beside
// the same rows without the search index.
#include "app/app.h"
#include "app/message_presenter.h"
#include "bench_util.h"
#include "history/history.h"
#include "history/history_store.h"
#include "history/history_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace tovrel;

namespace {

constexpr int rowCount = 100000;

// Addresses as people shorten them: a site, a path of words and numbers, now and then Chinese, a query.
std::vector<HistoryEntry> makeRows() {
    QRandomGenerator random(20);
    const QStringList hosts{QStringLiteral("www.example.com"),  QStringLiteral("github.com"),
                            QStringLiteral("news.sina.com.cn"), QStringLiteral("item.jd.com"),
                            QStringLiteral("www.bilibili.com"), QStringLiteral("zhuanlan.zhihu.com"),
                            QStringLiteral("docs.python.org"),  QStringLiteral("mp.weixin.qq.com")};
    const QStringList words{QStringLiteral("news"),    QStringLiteral("article"), QStringLiteral("product"),
                            QStringLiteral("search"),  QStringLiteral("watch"),   QStringLiteral("item"),
                            QStringLiteral("profile"), QStringLiteral("report"),  QStringLiteral("新闻"),
                            QStringLiteral("视频"),    QStringLiteral("文章"),    QStringLiteral("商品详情")};
    const QStringList services{QStringLiteral("wbo.cc"), QStringLiteral("tny.cc"), QStringLiteral("kx6.cc"),
                               QStringLiteral("is.gd"), QStringLiteral("短链服务")};
    const QString alphabet = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    std::vector<HistoryEntry> rows;
    for (int n = 0; n < rowCount; ++n) {
        HistoryEntry row;
        row.made = QDateTime::fromSecsSinceEpoch(1500000000 + n * 60);
        row.box = 1 + n % 21;
        row.service = services[n % services.size()];
        row.host = QStringLiteral("api.") + row.service;
        QString path;
        for (int part = 0, parts = 2 + random.bounded(4); part < parts; ++part)
            path += QLatin1Char('/') + words[random.bounded(words.size())] +
                    QString::number(random.bounded(100000));
        row.longAddress = QStringLiteral("https://%1%2?id=%3&from=%4")
                              .arg(hosts[random.bounded(hosts.size())], path)
                              .arg(random.bounded(1000000000))
                              .arg(words[random.bounded(words.size())]);
        QString code;
        for (int i = 0; i < 7; ++i)
            code += alphabet[random.bounded(alphabet.size())];
        row.shortLink = QStringLiteral("https://%1/%2").arg(row.service, code);
        rows.push_back(std::move(row));
    }
    return rows;
}

// A plain insert of one link: it fills the files, and it is the floor that recording is measured against.
const QString bareInsert = QStringLiteral("INSERT INTO links(made, box, service, host, long, short, source) "
                                          "VALUES (?, ?, ?, ?, ?, ?, 'window')");

void bindLink(QSqlQuery& query, const HistoryEntry& link) {
    query.addBindValue(link.made.toSecsSinceEpoch());
    query.addBindValue(link.box);
    query.addBindValue(link.service);
    query.addBindValue(link.host);
    query.addBindValue(link.longAddress);
    query.addBindValue(link.shortLink);
}

// Fills a file in one transaction: the history's own schema (triggers and all) or a bare table.
bool fill(const QString& file, const std::vector<HistoryEntry>& rows, bool bare) {
    if (!bare) {
        HistoryStore store(file, [] { return QDateTime::currentDateTime(); });
        if (!store.open()) return false;
    }
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery query(db);
        if (bare) {
            query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            query.exec(QStringLiteral(
                "CREATE TABLE links(id INTEGER PRIMARY KEY, made INTEGER NOT NULL, box INTEGER NOT "
                "NULL, service TEXT NOT NULL, host TEXT NOT NULL, long TEXT NOT NULL, short TEXT "
                "NOT NULL, source TEXT NOT NULL)"));
        }
        ok = ok && query.exec(QStringLiteral("BEGIN"));
        ok = ok && query.prepare(bareInsert);
        for (const HistoryEntry& row : rows) {
            if (!ok) break;
            bindLink(query, row);
            ok = query.exec();
        }
        ok = ok && QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// Runs the event loop until the widget has painted once.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintWatch() override { m_widget->removeEventFilter(this); }
    void wait() {
        while (!m_painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) m_painted = true;
        return false;
    }

private:
    QWidget* m_widget;
    bool m_painted = false;
};

// Search texts a user types: pieces of stored addresses and links, Chinese ones, and ones found nowhere.
QStringList searches(const std::vector<HistoryEntry>& rows, bool shortOnes) {
    QRandomGenerator random(7);
    QStringList texts;
    for (int i = 0; i < 40; ++i) {
        const HistoryEntry& row = rows[random.bounded(static_cast<int>(rows.size()))];
        const QString& from = i % 4 == 0 ? row.shortLink : row.longAddress;
        const int length = shortOnes ? 1 + i % 2 : 3 + random.bounded(8);
        texts << from.mid(random.bounded(static_cast<int>(from.size()) - length), length);
    }
    if (shortOnes) {
        texts << QStringLiteral("闻") << QStringLiteral("Zq") << QStringLiteral("详情")
              << QStringLiteral("@");
    } else {
        texts << QStringLiteral("新闻1") << QStringLiteral("商品详情9") << QStringLiteral("没有这个")
              << QStringLiteral("qq.com/视频") << QStringLiteral("zzqx9")
              << QStringLiteral("github.com/report");
    }
    return texts;
}

double plainScan(const QString& file, const QString& search) {
    double ms = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scan"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(
            QStringLiteral("SELECT id, made, box, service, host, long, short, source FROM links WHERE "
                           "long LIKE ? OR short LIKE ? OR service LIKE ? ORDER BY id DESC LIMIT 100"));
        for (int i = 0; i < 3; ++i)
            query.addBindValue(QLatin1Char('%') + search + QLatin1Char('%'));
        ms = bench::millisecondsOf([&] {
            if (!query.exec()) std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            while (query.next()) {
            }
        });
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scan"));
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir data, bareData;
    const QString file = historyFileIn(data.path());
    const QString bareFile = bareData.path() + QStringLiteral("/bare.sqlite");
    const std::vector<HistoryEntry> rows = makeRows();
    if (!fill(file, rows, false) || !fill(bareFile, rows, true)) {
        std::fprintf(stderr, "could not fill the history\n");
        return 1;
    }
    const double megabytes = double(QFileInfo(file).size()) / 1e6;
    const double bareMegabytes = double(QFileInfo(bareFile).size()) / 1e6;

    QtMessagePresenter messages;
    Platform platform = systemPlatform(messages);
    platform.userDataFolder = data.path();
    platform.userConfigFolder.clear();

    // Opening: a new window each time, from the call to its first painted rows.
    std::vector<double> openMs, bareOpenMs;
    for (int round = 0; round < 15; ++round) {
        App app(platform);
        installHistory(app);
        double ms = bench::millisecondsOf([&] {
            HistoryWindow* window = openHistoryWindow(app);
            PaintWatch(window->findChild<QTableView*>()->viewport()).wait();
        });
        if (app.window().findChild<HistoryWindow*>()->model().rowCount() == 0) {
            std::fprintf(stderr, "the window shows no rows\n");
            return 1;
        }
        openMs.push_back(ms);

        // The floor: the same kind of window over the first rows already in memory.
        ms = bench::millisecondsOf([&] {
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(new QLineEdit(&window));
            auto* table = new QTableView(&window);
            layout->addWidget(table);
            QStandardItemModel model(HistoryModel::pageSize, HistoryModel::ColumnCount);
            for (int row = 0; row < HistoryModel::pageSize; ++row) {
                const HistoryEntry& entry = rows[static_cast<std::size_t>(rowCount - 1 - row)];
                model.setItem(row, 0, new QStandardItem(historyTime(entry.made)));
                model.setItem(row, 1, new QStandardItem(entry.service));
                model.setItem(row, 2, new QStandardItem(entry.shortLink));
                model.setItem(row, 3, new QStandardItem(entry.longAddress));
            }
            table->setModel(&model);
            window.resize(760, 460);
            window.show();
            PaintWatch(table->viewport()).wait();
        });
        bareOpenMs.push_back(ms);
    }
    bench::printRow("history: open window to first rows, 100k rows", bench::median(openMs),
                    bench::median(bareOpenMs), "ms", "<= 100 ms", bench::median(openMs) <= 100.0);

    // Keystrokes: the search field set as typing sets it, the table painted again.
    App app(platform);
    installHistory(app);
    HistoryWindow* window = openHistoryWindow(app);
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("搜索框"));
    auto* viewport = window->findChild<QTableView*>()->viewport();
    PaintWatch(viewport).wait();
    HistoryModel& model = window->model();
    for (const bool shortOnes : {false, true}) {
        std::vector<double> keyMs, scanMs, shownMs;
        for (const QString& text : searches(rows, shortOnes)) {
            // Each text three times, its median kept: one busy moment of the machine does not decide it.
            std::vector<double> key, shownAfter, scan;
            for (int repeat = 0; repeat < 3; ++repeat) {
                search->clear();
                QCoreApplication::processEvents();
                const double typed = bench::millisecondsOf([&] {
                    search->setText(text);
                    viewport->repaint();
                });
                // A text too short for the index is read beside the window: its rows come a little later.
                const double rest = bench::millisecondsOf([&] {
                    if (model.searching()) {
                        QEventLoop loop;
                        QObject::connect(&model, &HistoryModel::searched, &loop, &QEventLoop::quit);
                        loop.exec();
                    }
                    viewport->repaint();
                });
                key.push_back(typed);
                shownAfter.push_back(typed + rest);
                scan.push_back(plainScan(bareFile, text));
            }
            keyMs.push_back(bench::median(key));
            shownMs.push_back(bench::median(shownAfter));
            scanMs.push_back(bench::median(scan));
        }
        const double slowest = *std::max_element(keyMs.begin(), keyMs.end());
        const double slowestScan = *std::max_element(scanMs.begin(), scanMs.end());
        const std::string kind = shortOnes ? "1-2 characters" : "3+ characters";
        bench::printRow("history: search keystroke, " + kind + " (median)", bench::median(keyMs),
                        bench::median(scanMs), "ms", "<= 16 ms", bench::median(keyMs) <= 16.0);
        bench::printRow("history: search keystroke, " + kind + " (slowest)", slowest, slowestScan, "ms",
                        "<= 16 ms", slowest <= 16.0);
        if (shortOnes)
            bench::printRatioRow("history: 1-2 characters, rows shown (slowest)",
                                 *std::max_element(shownMs.begin(), shownMs.end()), slowestScan, "ms", 1.5);
    }

    // Recording: what the tick pays (handing the entry over), and the writer's commit into 100,000 rows
    // beside a plain insert of the same row into the bare table.
    History& history = *History::of(app);
    std::vector<double> handMs, commitMs, bareCommitMs;
    HistoryStore store(file, [] { return QDateTime::currentDateTime(); });
    QSqlDatabase bareDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
    bareDb.setDatabaseName(bareFile);
    bareDb.open();
    QSqlQuery(bareDb).exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    for (int i = 0; i < 200; ++i) {
        const HistoryEntry& source = rows[static_cast<std::size_t>(i * 397 % rowCount)];
        handMs.push_back(bench::millisecondsOf([&] {
            history.record(5, toGbk(source.longAddress), toGbk(source.shortLink), LinkSource::Window);
        }));
        history.flush();
        HistoryEntry entry = source;
        bool recorded = false;
        commitMs.push_back(bench::millisecondsOf([&] { recorded = store.record(entry); }));
        if (!recorded) {
            std::fprintf(stderr, "%s\n", qPrintable(store.error()));
            return 1;
        }
        bareCommitMs.push_back(bench::millisecondsOf([&] {
            QSqlQuery query(bareDb);
            query.prepare(bareInsert);
            bindLink(query, entry);
            query.exec();
        }));
    }
    bench::printRow("history: record one link, on the tick's path", bench::median(handMs), 0.0, "ms",
                    "<= 2 ms", bench::median(handMs) <= 2.0);
    bench::printRow("history: record one link, writer's commit", bench::median(commitMs),
                    bench::median(bareCommitMs), "ms", "<= 2 ms", bench::median(commitMs) <= 2.0);
    bench::printRow("history: file size, 100k rows", megabytes, bareMegabytes, "MB", "< 30 MB",
                    megabytes < 30.0);
    return 0;
}
