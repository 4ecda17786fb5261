#include "history/history_store.h"
#include "history/history_text.h"
#include "history/history_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <csignal>
#include <sys/stat.h>

using namespace tovrel;

namespace {

const QDateTime fixedNow{QDate(2019, 11, 1), QTime(9, 5, 7)};

HistoryEntry entry(const QString& service, const QString& shortLink, const QString& longAddress) {
    HistoryEntry e;
    e.made = fixedNow;
    e.box = 3;
    e.service = service;
    e.host = QStringLiteral("dzw.cc");
    e.shortLink = shortLink;
    e.longAddress = longAddress;
    return e;
}

std::vector<std::int64_t> idsOf(const std::vector<HistoryEntry>& entries) {
    std::vector<std::int64_t> ids;
    for (const HistoryEntry& e : entries)
        ids.push_back(e.id);
    return ids;
}

// What one statement answers, read through a connection of its own.
QString askFile(const QString& file, const QString& statement) {
    const QString name = QStringLiteral("probe");
    QString answer;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement) && query.next()) answer = query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return answer;
}

class HistoryStoreTest : public testing::Test {
protected:
    QString file() const { return m_data.path() + QStringLiteral("/tovrel/history.sqlite"); }
    std::unique_ptr<HistoryStore> store() {
        return std::make_unique<HistoryStore>(file(), [] { return fixedNow; });
    }

    QTemporaryDir m_data;
};

} // namespace

TEST_F(HistoryStoreTest, TheFileIsTheUsersAloneKeptInWalWithASchemaVersion) {
    auto history = store();
    HistoryEntry made = entry(QStringLiteral("dzw.cc"), QStringLiteral("http://dzw.cc/a"),
                              QStringLiteral("https://例子.cn/长"));
    made.source = LinkSource::Clipboard;
    ASSERT_TRUE(history->record(made)) << history->error().toStdString();
    EXPECT_EQ(made.id, 1);
    EXPECT_EQ(history->page({}), std::vector<HistoryEntry>{made});

    auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    EXPECT_EQ(mode(file()), 0600u);
    EXPECT_EQ(mode(file() + QStringLiteral("-wal")), 0600u);
    EXPECT_EQ(mode(QFileInfo(file()).absolutePath()), 0700u);
    EXPECT_EQ(askFile(file(), QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(askFile(file(), QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
}

TEST_F(HistoryStoreTest, SearchFindsWhatAPlainScanFindsNewestFirstAndPageByPage) {
    auto history = store();
    const std::vector<HistoryEntry> rows{
        entry(QStringLiteral("wbo.cc"), QStringLiteral("http://wbo.cc/AbC"),
              QStringLiteral("https://GitHub.com/tovrel")),
        entry(QStringLiteral("短链服务"), QStringLiteral("https://sho.rt/x1"),
              QStringLiteral("https://news.cn/新闻/视频?id=5")),
        entry(QStringLiteral("is.gd"), QStringLiteral("https://is.gd/q_1"),
              QStringLiteral("http://a.b/50%off")),
        entry(QStringLiteral("is.gd"), QStringLiteral("https://is.gd/q21"),
              QStringLiteral("http://a.b/50xoff\\x\"q")),
        entry(QStringLiteral("tny.cc"), QStringLiteral("http://tny.cc/zz"),
              QStringLiteral("https://新闻网.中国/文章")),
        entry(QStringLiteral("kx6.cc"), QStringLiteral("http://kx6.cc/😀ab"),
              QStringLiteral("https://github.io/😀abc")),
        entry(QStringLiteral("Kx6.CC"), QStringLiteral("HTTP://KX6.CC/UP"),
              QStringLiteral("https://ÉCOLE.fr/Été")),
    };
    for (HistoryEntry row : rows)
        ASSERT_TRUE(history->record(row));
    // The plain scan: a substring of the long address, the short link or the service name, ASCII letters
    // in either case.
    auto asciiLower = [](QString text) {
        for (QChar& c : text)
            if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
        return text;
    };
    auto scan = [&](const QString& search) {
        std::vector<std::int64_t> ids;
        const QString wanted = asciiLower(search.trimmed());
        for (std::int64_t id = static_cast<std::int64_t>(rows.size()); id >= 1; --id) {
            const HistoryEntry& row = rows[static_cast<std::size_t>(id - 1)];
            for (const QString& text : {row.longAddress, row.shortLink, row.service})
                if (asciiLower(text).contains(wanted)) {
                    ids.push_back(id);
                    break;
                }
        }
        return ids;
    };
    const QString searches[] = {
        QString(),
        QStringLiteral("github"),
        QStringLiteral("GITHUB.COM"),
        QStringLiteral("新"),
        QStringLiteral("新闻"),
        QStringLiteral("新闻网.中"),
        QStringLiteral("链服务"),
        QStringLiteral("is.gd"),
        QStringLiteral("50%"),
        QStringLiteral("q_1"),
        QStringLiteral("\\x\"q"),
        QStringLiteral("😀ab"),
        QStringLiteral("  kx6 "),
        QStringLiteral("été"),
        QStringLiteral("Été"),
        QStringLiteral("zz"),
        QStringLiteral("没有这个"),
        QStringLiteral("https://news.cn/新闻/视频?id=5"),
        QStringLiteral("x"),
    };
    for (const QString& search : searches) {
        SCOPED_TRACE(search.toStdString());
        const std::vector<std::int64_t> expected = scan(search);
        EXPECT_EQ(idsOf(history->page(search)), expected);
        // Page by page, each starting below the last one seen.
        std::vector<std::int64_t> paged;
        std::int64_t before = INT64_MAX;
        for (std::vector<HistoryEntry> page; !(page = history->page(search, before, 2)).empty();) {
            for (const HistoryEntry& e : page)
                paged.push_back(e.id);
            before = page.back().id;
        }
        EXPECT_EQ(paged, expected);
    }
    EXPECT_FALSE(scan(QStringLiteral("新闻")).empty());
    EXPECT_EQ(scan(QStringLiteral("été")).size(), 0u); // only ASCII letters fold
}

TEST_F(HistoryStoreTest, RemoveTakesRowsAndClearLeavesNoTextInTheFile) {
    auto history = store();
    for (int n = 1; n <= 5; ++n) {
        HistoryEntry row = entry(QStringLiteral("tny.cc"), QStringLiteral("http://tny.cc/%1").arg(n),
                                 QStringLiteral("https://秘密地址.example/%1").arg(n));
        ASSERT_TRUE(history->record(row));
    }
    ASSERT_TRUE(history->remove({2, 4}));
    EXPECT_EQ(idsOf(history->page({})), (std::vector<std::int64_t>{5, 3, 1}));
    EXPECT_EQ(idsOf(history->page(QStringLiteral("秘密地址.example/4"))), std::vector<std::int64_t>{});

    ASSERT_TRUE(history->clear());
    EXPECT_TRUE(history->page({}).empty());
    QByteArray bytes;
    for (const QString& name : {file(), file() + QStringLiteral("-wal")}) {
        QFile stored(name);
        if (stored.open(QIODevice::ReadOnly)) bytes += stored.readAll();
    }
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(QStringLiteral("秘密地址").toUtf8()));
    EXPECT_FALSE(bytes.contains("tny.cc/3"));

    HistoryEntry after =
        entry(QStringLiteral("tny.cc"), QStringLiteral("http://tny.cc/new"), QStringLiteral("https://a.b/"));
    ASSERT_TRUE(history->record(after));
    EXPECT_EQ(history->page(QStringLiteral("tny.cc/new")).size(), 1u);
}

TEST_F(HistoryStoreTest, AFileThatIsNoHistoryOrIsDamagedIsSetAsideAndANewOneStarted) {
    // A real history with every page but the first overwritten.
    QByteArray damaged;
    {
        QTemporaryDir other;
        HistoryStore source(other.path() + QStringLiteral("/tovrel/history.sqlite"), [] { return fixedNow; });
        for (int n = 0; n < 300; ++n) {
            HistoryEntry row =
                entry(QStringLiteral("wbo.cc"), QStringLiteral("http://wbo.cc/%1").arg(n),
                      QStringLiteral("https://example.com/%1").arg(QString(40, QLatin1Char('x'))));
            ASSERT_TRUE(source.record(row));
        }
        ASSERT_EQ(askFile(source.file(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")),
                  QStringLiteral("0"));
        QFile file(source.file());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        damaged = file.readAll();
        ASSERT_GT(damaged.size(), 3 * 4096);
        for (qsizetype at = 4096; at < damaged.size(); ++at)
            damaged[at] = static_cast<char>(0x5a + at % 7);
    }
    const std::pair<const char*, QByteArray> cases[] = {
        {"not SQLite", QByteArray("these are not the links you are looking for\n").repeated(200)},
        {"damaged", damaged},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        QTemporaryDir data;
        const QString path = data.path() + QStringLiteral("/tovrel/history.sqlite");
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        HistoryStore history(path, [] { return fixedNow; });
        HistoryEntry row = entry(QStringLiteral("dzw.cc"), QStringLiteral("http://dzw.cc/new"),
                                 QStringLiteral("https://a.b/"));
        ASSERT_TRUE(history.record(row)) << history.error().toStdString();
        EXPECT_EQ(row.id, 1);
        EXPECT_EQ(history.page({}).size(), 1u);

        const QString aside = path + QStringLiteral(".broken-20191101-090507");
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        // Told once, by whichever connection asks first.
        HistoryStore later(path, [] { return fixedNow; });
        EXPECT_EQ(later.takeSetAsideNotice(), aside);
        EXPECT_EQ(history.takeSetAsideNotice(), std::nullopt);
    }
}

TEST_F(HistoryStoreTest, TwoProcessesAndAThreadWritingAtOnceAllSucceed) {
    constexpr int each = 200;
    std::vector<std::unique_ptr<QProcess>> children;
    for (const char* tag : {"first", "second"}) {
        auto child = std::make_unique<QProcess>();
        child->start(QStringLiteral(TOVREL_HISTORY_CHILD),
                     {file(), QString::number(each), QString::fromLatin1(tag)});
        children.push_back(std::move(child));
    }
    int failures = 0;
    {
        HistoryWriter writer(file(), [] { return fixedNow; }, {nullptr, [&](const QString&) { ++failures; }});
        for (int n = 0; n < each; ++n)
            writer.add(entry(QStringLiteral("is.gd"), QStringLiteral("http://is.gd/w%1").arg(n),
                             QStringLiteral("https://a.b/")));
    }
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForFinished(60000));
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
    }
    EXPECT_EQ(failures, 0);
    auto history = store();
    EXPECT_EQ(history->page({}).size(), 3u * each);
    EXPECT_EQ(history->page(QStringLiteral("zd8.top/first")).size(), std::size_t{each});
    EXPECT_EQ(history->page(QStringLiteral("zd8.top/second")).size(), std::size_t{each});
}

TEST_F(HistoryStoreTest, AWriterKilledInTheMiddleLosesNothingItCommitted) {
    std::set<std::int64_t> committed;
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        child.start(QStringLiteral(TOVREL_HISTORY_CHILD),
                    {file(), QStringLiteral("0"), QStringLiteral("k%1-").arg(round)});
        ASSERT_TRUE(child.waitForStarted());
        // Killed at a different moment each round, inside its loop of inserts.
        QByteArray out;
        while (out.count('\n') < 20 + round * 37 && child.waitForReadyRead(10000))
            out += child.readAllStandardOutput();
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        out += child.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n'))
            if (!line.isEmpty()) committed.insert(line.toLongLong());
    }
    ASSERT_GT(committed.size(), 100u);
    EXPECT_EQ(askFile(file(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    auto history = store();
    std::set<std::int64_t> stored;
    for (const HistoryEntry& e : history->page({}))
        stored.insert(e.id);
    for (const std::int64_t id : committed)
        EXPECT_TRUE(stored.count(id)) << id;
    // The index agrees with the rows.
    EXPECT_EQ(history->page(QStringLiteral("zd8.top/k")).size(), stored.size());
}

TEST_F(HistoryStoreTest, AFolderThatCannotBeMadeFailsWithAReason) {
    QFile blocker(m_data.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    HistoryStore history(blocker.fileName() + QStringLiteral("/tovrel/history.sqlite"),
                         [] { return fixedNow; });
    HistoryEntry row =
        entry(QStringLiteral("dzw.cc"), QStringLiteral("http://dzw.cc/a"), QStringLiteral("https://a.b/"));
    EXPECT_FALSE(history.record(row));
    EXPECT_FALSE(history.error().isEmpty());
    EXPECT_TRUE(history.page({}).empty());
}

TEST(HistoryLine, NeverCarriesControlCharacters) {
    // A tick keeps a service's answer whole, line breaks and escape sequences included.
    HistoryEntry row = entry(QStringLiteral("dzw.cc"), QStringLiteral("http://dzw.cc/a\x1b[2J\r\nmore\t"),
                             QStringLiteral("https://例子.cn/\x7f"));
    EXPECT_EQ(historyLine(row),
              QStringLiteral("2019-11-01 09:05:07\tdzw.cc\thttp://dzw.cc/a%1B[2J%0D%0Amore%09\t"
                             "https://例子.cn/%7F"));
}
