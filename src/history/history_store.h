#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlError;

namespace tovrel {

// Where a short link was made.
enum class LinkSource { Window, CommandLine, Clipboard };

QString sourceName(LinkSource source);    // "window", "command line", "clipboard"
QString sourceCaption(LinkSource source); // 窗口, 命令行, 剪贴板

// One short link as the history keeps it.
struct HistoryEntry {
    std::int64_t id = 0;
    QDateTime made;
    int box = 0;
    QString service;
    QString host;
    QString longAddress;
    QString shortLink;
    LinkSource source = LinkSource::Window;
    bool operator==(const HistoryEntry&) const = default;
};

// Whether the search index answers a search: no text, or three characters and more. A shorter text is
// found by reading every row.
bool searchUsesIndex(const QString& search);

// The user's data folder: $XDG_DATA_HOME, by default ~/.local/share.
QString userDataFolder();
// The history file of a data folder: its tovrel folder's history.sqlite.
QString historyFileIn(const QString& dataFolder);

// The switch 记录历史, kept in the configuration folder; on unless turned off.
bool recordingWanted(const QString& configFolder);
void setRecordingWanted(const QString& configFolder, bool wanted);

// One connection to the history file, for the thread that made it. The file is made on first use (its
// folder 0700, itself 0600); a file that is not a history or is damaged is renamed aside and a new one
// started in its place. Every change is one transaction, so a process killed at any point leaves every
// committed row in place.
class HistoryStore final {
public:
    HistoryStore(QString file, std::function<QDateTime()> clock);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const QString& file() const { return m_file; }
    const std::function<QDateTime()>& clock() const { return m_clock; }
    // Why the last operation failed, in words for the user.
    const QString& error() const { return m_error; }

    // Opens the file now; false when it cannot be (the reason in error()).
    bool open();
    // Adds the entry and gives it its id.
    bool record(HistoryEntry& entry);
    // Newest first: up to `limit` entries older than `before` whose long address, short link or service name
    // contains `search` (ASCII letters in either case); a negative limit takes them all.
    std::vector<HistoryEntry> page(const QString& search, std::int64_t before = INT64_MAX, int limit = -1);
    bool remove(const std::vector<std::int64_t>& ids);
    // Removes every entry and leaves none of their text in the file.
    bool clear();
    // A damaged file renamed aside since the notice was last taken: the old file's new name.
    std::optional<QString> takeSetAsideNotice();

private:
    enum class Outcome { Done, Failed, Broken };
    bool ensureOpen();
    bool connect();
    void disconnect();
    bool prepareSchema();
    void setAside();
    // Runs `work` in one transaction, starting over once in a fresh file when the file turns out damaged.
    bool write(const std::function<bool()>& work);
    bool fail(const QSqlError& error);

    QString m_file;
    std::function<QDateTime()> m_clock;
    QString m_connection;
    std::unique_ptr<QSqlDatabase> m_db; // open while connected
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    QString m_error;
    bool m_broken = false;
};

} // namespace tovrel
