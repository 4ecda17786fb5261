#include "history/history_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrel {

namespace {

constexpr int schemaVersion = 1;
constexpr int applicationId = 0x546f7672; // "Tovr"
constexpr int busyTimeoutMs = 5000;
const QString setAsideNote = QStringLiteral("set aside");

// SQLite's primary result codes that say the file is no database of ours to read.
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;
constexpr int sqliteReadOnly = 8;
constexpr int sqliteFull = 13;
constexpr int sqliteCannotOpen = 14;

const char* const schema[] = {
    "CREATE TABLE links(id INTEGER PRIMARY KEY, made INTEGER NOT NULL, box INTEGER NOT NULL,"
    " service TEXT NOT NULL, host TEXT NOT NULL, long TEXT NOT NULL, short TEXT NOT NULL, source TEXT NOT "
    "NULL)",
    // Substring search: trigrams of the three searched texts, which the rows keep; rowids alone keep it
    // small.
    "CREATE VIRTUAL TABLE links_text USING fts5(service, short, long, content='links', content_rowid='id',"
    " tokenize='trigram', detail='none', columnsize=0)",
    "CREATE TRIGGER links_added AFTER INSERT ON links BEGIN INSERT INTO links_text(rowid, service, short, "
    "long)"
    " VALUES (new.id, new.service, new.short, new.long); END",
    "CREATE TRIGGER links_removed AFTER DELETE ON links BEGIN INSERT INTO links_text(links_text, rowid, "
    "service,"
    " short, long) VALUES ('delete', old.id, old.service, old.short, old.long); END",
    "CREATE TABLE notes(name TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

const char* const columns = "l.id, l.made, l.box, l.service, l.host, l.long, l.short, l.source";

int primaryCode(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

LinkSource sourceFromName(const QString& name) {
    if (name == sourceName(LinkSource::CommandLine)) return LinkSource::CommandLine;
    if (name == sourceName(LinkSource::Clipboard)) return LinkSource::Clipboard;
    return LinkSource::Window;
}

QString likePattern(const QString& search) {
    QString escaped = search;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Trigrams that every row containing `search` has: back to back over the text and the last one, at most 16
// of them. Empty when the text is shorter than three characters, which no trigram can find.
QString trigramQuery(const QString& search) {
    const QList<uint> points = search.toUcs4();
    const qsizetype count = points.size();
    if (count < 3) return {};
    QList<qsizetype> starts;
    for (qsizetype at = 0; at + 3 <= count; at += 3)
        starts << at;
    if (starts.last() != count - 3) starts << count - 3;
    while (starts.size() > 16)
        for (qsizetype i = 1; i < starts.size() - 1 && starts.size() > 16; ++i)
            starts.removeAt(i);
    QStringList terms;
    for (const qsizetype at : starts) {
        const char32_t three[] = {points[at], points[at + 1], points[at + 2]};
        QString term = QString::fromUcs4(three, 3);
        term.replace(QLatin1Char('"'), QLatin1String("\"\""));
        terms << QLatin1Char('"') + term + QLatin1Char('"');
    }
    terms.removeDuplicates();
    return terms.join(QLatin1String(" AND "));
}

bool fileIdentity(const QString& file, std::uint64_t& device, std::uint64_t& inode) {
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0) return false;
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

// The folder for the user alone, the file too: links can tell where someone has been.
bool makeFile(const QString& file, QString& error) {
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("无法建立文件夹 %1").arg(folder);
        return false;
    }
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = QStringLiteral("无法写入 %1").arg(file);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

} // namespace

QString sourceName(LinkSource source) {
    switch (source) {
    case LinkSource::CommandLine:
        return QStringLiteral("command line");
    case LinkSource::Clipboard:
        return QStringLiteral("clipboard");
    case LinkSource::Window:
        break;
    }
    return QStringLiteral("window");
}

QString sourceCaption(LinkSource source) {
    switch (source) {
    case LinkSource::CommandLine:
        return QStringLiteral("命令行");
    case LinkSource::Clipboard:
        return QStringLiteral("剪贴板");
    case LinkSource::Window:
        break;
    }
    return QStringLiteral("窗口");
}

bool searchUsesIndex(const QString& search) {
    const QString text = search.trimmed();
    return text.isEmpty() || !trigramQuery(text).isEmpty();
}

QString userDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString historyFileIn(const QString& dataFolder) {
    if (dataFolder.isEmpty()) return {};
    return dataFolder + QStringLiteral("/tovrel/history.sqlite");
}

namespace {
QString switchFile(const QString& configFolder) {
    return configFolder + QStringLiteral("/tovrel/tovrel.conf");
}
} // namespace

bool recordingWanted(const QString& configFolder) {
    if (configFolder.isEmpty()) return true;
    return QSettings(switchFile(configFolder), QSettings::IniFormat)
        .value(QStringLiteral("history/record"), true)
        .toBool();
}

void setRecordingWanted(const QString& configFolder, bool wanted) {
    if (configFolder.isEmpty()) return;
    QSettings settings(switchFile(configFolder), QSettings::IniFormat);
    settings.setValue(QStringLiteral("history/record"), wanted);
    settings.sync();
}

HistoryStore::HistoryStore(QString file, std::function<QDateTime()> clock)
    : m_file(std::move(file)), m_clock(std::move(clock)) {
    static std::atomic<int> connections{0};
    m_connection = QStringLiteral("tovrel-history-%1").arg(++connections);
}

HistoryStore::~HistoryStore() {
    disconnect();
}

bool HistoryStore::fail(const QSqlError& error) {
    const int code = primaryCode(error);
    m_broken = code == sqliteCorrupt || code == sqliteNotADatabase;
    if (code == sqliteFull)
        m_error = QStringLiteral("磁盘已满");
    else if (code == sqliteReadOnly || code == sqliteCannotOpen)
        m_error = QStringLiteral("%1 不可写").arg(m_file);
    else
        m_error = error.text();
    return false;
}

void HistoryStore::disconnect() {
    if (!m_db) return;
    m_db->close();
    m_db.reset();
    QSqlDatabase::removeDatabase(m_connection);
}

bool HistoryStore::connect() {
    m_broken = false;
    if (m_file.isEmpty()) {
        m_error = QStringLiteral("没有存放历史记录的文件夹");
        return false;
    }
    if (!makeFile(m_file, m_error)) return false;
    fileIdentity(m_file, m_device, m_inode);
    m_db = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection));
    if (!m_db->isValid()) {
        m_error = QStringLiteral("缺少 Qt 的 SQLite 驱动");
        disconnect();
        return false;
    }
    m_db->setDatabaseName(m_file);
    m_db->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!m_db->open()) {
        fail(m_db->lastError());
        disconnect();
        return false;
    }
    // The last connection to close leaves the log for the next writer to fold in, rather than syncing the
    // disk twice on its way out: a command that records one link ends at once.
    const QVariant handle = m_db->driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (auto* native = *static_cast<sqlite3* const*>(handle.constData()))
            sqlite3_db_config(native, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    bool set = true;
    {
        QSqlQuery query(*m_db);
        // Readers never wait for a writer, and a commit costs no sync of the disk; deleted text is
        // overwritten; the log shrinks back after each fold.
        for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                                   "PRAGMA secure_delete=ON", "PRAGMA journal_size_limit=1048576"})
            if (set && !query.exec(QString::fromLatin1(pragma))) set = fail(query.lastError());
    }
    if (!set || !prepareSchema()) {
        disconnect();
        return false;
    }
    return true;
}

bool HistoryStore::prepareSchema() {
    QSqlQuery query(*m_db);
    auto version = [&]() -> int {
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) return -1;
        return query.value(0).toInt();
    };
    int found = version();
    if (found < 0) return fail(query.lastError());
    if (found == schemaVersion) return true;
    if (found > schemaVersion) {
        m_error = QStringLiteral("%1 由更新版本的 Tovrel 写成").arg(m_file);
        return false;
    }
    // Another process may be making the same file: the write lock first, then look again.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) return fail(query.lastError());
    found = version();
    bool ok = found >= 0;
    if (ok && found == 0) {
        for (const char* statement : schema)
            if (ok) ok = query.exec(QString::fromLatin1(statement));
        if (ok) ok = query.exec(QStringLiteral("PRAGMA application_id=%1").arg(applicationId));
        if (ok) ok = query.exec(QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion));
    }
    if (ok) ok = query.exec(QStringLiteral("COMMIT"));
    if (!ok) {
        fail(query.lastError());
        QSqlQuery(*m_db).exec(QStringLiteral("ROLLBACK"));
    }
    return ok;
}

bool HistoryStore::ensureOpen() {
    if (m_db && m_db->isOpen()) {
        // Removed or replaced by someone else since: the name, not the old file, is the history.
        std::uint64_t device = 0, inode = 0;
        if (fileIdentity(m_file, device, inode) && device == m_device && inode == m_inode) return true;
        disconnect();
    }
    if (connect()) return true;
    if (!m_broken) return false;
    setAside();
    return m_db && m_db->isOpen();
}

bool HistoryStore::open() {
    return ensureOpen();
}

void HistoryStore::setAside() {
    const std::uint64_t device = m_device, inode = m_inode;
    disconnect();
    // Another process may have set it aside already and started anew under the same name.
    std::uint64_t nowDevice = 0, nowInode = 0;
    if (fileIdentity(m_file, nowDevice, nowInode) && nowDevice == device && nowInode == inode) {
        const QString base =
            m_file + QStringLiteral(".broken-") +
            (m_clock ? m_clock() : QDateTime::currentDateTime()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = base;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = base + QStringLiteral("-%1").arg(n);
        if (QFile::rename(m_file, aside)) {
            // The log belongs to the old file: left here, it would be read into the new one.
            const QString wal = m_file + QStringLiteral("-wal");
            if (QFileInfo::exists(wal)) QFile::rename(wal, aside + QStringLiteral("-wal"));
            QFile::remove(m_file + QStringLiteral("-shm"));
            if (connect()) {
                QSqlQuery note(*m_db);
                const bool noted =
                    note.prepare(QStringLiteral("INSERT OR REPLACE INTO notes(name, value) VALUES (?, ?)"));
                note.addBindValue(setAsideNote);
                note.addBindValue(aside);
                if (!noted || !note.exec()) fail(note.lastError());
            }
            return;
        }
        m_error = QStringLiteral("%1 已损坏，且无法改名").arg(m_file);
        return;
    }
    connect();
}

bool HistoryStore::write(const std::function<bool()>& work) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ensureOpen()) return false;
        QSqlQuery begin(*m_db);
        bool ok = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!ok) fail(begin.lastError());
        if (ok) ok = work();
        if (ok) {
            QSqlQuery commit(*m_db);
            ok = commit.exec(QStringLiteral("COMMIT"));
            if (!ok) fail(commit.lastError());
        }
        if (ok) return true;
        QSqlQuery(*m_db).exec(QStringLiteral("ROLLBACK"));
        if (!m_broken) return false;
        setAside();
    }
    return false;
}

bool HistoryStore::record(HistoryEntry& entry) {
    return write([&] {
        QSqlQuery query(*m_db);
        if (!query.prepare(QStringLiteral("INSERT INTO links(made, box, service, host, long, short, source)"
                                          " VALUES (?, ?, ?, ?, ?, ?, ?)")))
            return fail(query.lastError());
        query.addBindValue(entry.made.toSecsSinceEpoch());
        query.addBindValue(entry.box);
        query.addBindValue(entry.service);
        query.addBindValue(entry.host);
        query.addBindValue(entry.longAddress);
        query.addBindValue(entry.shortLink);
        query.addBindValue(sourceName(entry.source));
        if (!query.exec()) return fail(query.lastError());
        entry.id = query.lastInsertId().toLongLong();
        return true;
    });
}

std::vector<HistoryEntry> HistoryStore::page(const QString& search, std::int64_t before, int limit) {
    const QString text = search.trimmed();
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<HistoryEntry> entries;
        if (!ensureOpen()) return entries;
        QSqlQuery query(*m_db);
        query.setForwardOnly(true);
        const QString matches = QStringLiteral("(l.long LIKE ? ESCAPE '\\' OR l.short LIKE ? ESCAPE '\\'"
                                               " OR l.service LIKE ? ESCAPE '\\')");
        const QString trigrams = trigramQuery(text);
        bool prepared = false;
        if (!trigrams.isEmpty()) {
            // The index finds the rows that hold every trigram; the pattern keeps those that hold the text.
            prepared = query.prepare(
                QStringLiteral("SELECT %1 FROM links_text JOIN links l ON l.id = links_text.rowid"
                               " WHERE links_text MATCH ? AND links_text.rowid < ? AND %2"
                               " ORDER BY links_text.rowid DESC LIMIT ?")
                    .arg(QLatin1String(columns), matches));
            query.addBindValue(trigrams);
        } else {
            prepared = query.prepare(
                QStringLiteral("SELECT %1 FROM links l WHERE l.id < ? %2 ORDER BY l.id DESC LIMIT ?")
                    .arg(QLatin1String(columns),
                         text.isEmpty() ? QString() : QStringLiteral("AND ") + matches));
        }
        query.addBindValue(static_cast<qlonglong>(before));
        if (!text.isEmpty()) {
            const QString pattern = likePattern(text);
            for (int i = 0; i < 3; ++i)
                query.addBindValue(pattern);
        }
        query.addBindValue(limit);
        if (prepared && query.exec()) {
            while (query.next()) {
                HistoryEntry entry;
                entry.id = query.value(0).toLongLong();
                entry.made = QDateTime::fromSecsSinceEpoch(query.value(1).toLongLong());
                entry.box = query.value(2).toInt();
                entry.service = query.value(3).toString();
                entry.host = query.value(4).toString();
                entry.longAddress = query.value(5).toString();
                entry.shortLink = query.value(6).toString();
                entry.source = sourceFromName(query.value(7).toString());
                entries.push_back(std::move(entry));
            }
            if (!query.lastError().isValid()) return entries;
        }
        fail(query.lastError());
        if (!m_broken) return {};
        setAside();
    }
    return {};
}

bool HistoryStore::remove(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return true;
    return write([&] {
        QSqlQuery query(*m_db);
        if (!query.prepare(QStringLiteral("DELETE FROM links WHERE id = ?"))) return fail(query.lastError());
        for (const std::int64_t id : ids) {
            query.addBindValue(static_cast<qlonglong>(id));
            if (!query.exec()) return fail(query.lastError());
        }
        return true;
    });
}

bool HistoryStore::clear() {
    const bool cleared = write([&] {
        QSqlQuery query(*m_db);
        // Emptied at once rather than row by row through the trigger.
        for (const char* statement :
             {"DROP TRIGGER links_removed", "INSERT INTO links_text(links_text) VALUES ('delete-all')",
              "DELETE FROM links", schema[3]})
            if (!query.exec(QString::fromLatin1(statement))) return fail(query.lastError());
        return true;
    });
    if (!cleared) return false;
    // Nothing of the old rows stays behind: not in free pages, not in the write-ahead log.
    QSqlQuery query(*m_db);
    query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    query.exec(QStringLiteral("VACUUM"));
    query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return true;
}

std::optional<QString> HistoryStore::takeSetAsideNotice() {
    if (!ensureOpen()) return std::nullopt;
    QSqlQuery query(*m_db);
    if (!query.prepare(QStringLiteral("SELECT value FROM notes WHERE name = ?"))) return std::nullopt;
    query.addBindValue(setAsideNote);
    if (!query.exec() || !query.next()) return std::nullopt;
    const QString aside = query.value(0).toString();
    query.finish();
    // Taken once: whoever removes the note tells the user.
    int removed = 0;
    const bool ok = write([&] {
        QSqlQuery forget(*m_db);
        if (!forget.prepare(QStringLiteral("DELETE FROM notes WHERE name = ?")))
            return fail(forget.lastError());
        forget.addBindValue(setAsideNote);
        if (!forget.exec()) return fail(forget.lastError());
        removed = forget.numRowsAffected();
        return true;
    });
    if (!ok || removed == 0) return std::nullopt;
    return aside;
}

} // namespace tovrel
