#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace tovrel {

class App;
struct ServiceConfig;

// The services files as they stand now, kept in the app's model: it belongs to the main window, re-reads
// the files when they change, keeps the service boxes' captions current and offers their right-click menu.
class ServiceCatalogue final : public QObject {
    Q_OBJECT
public:
    explicit ServiceCatalogue(App& app);

    // The catalogue of the app's window; none for a window made without one.
    static ServiceCatalogue* of(App& app);

    // What the last reading found wrong, one line each.
    const QStringList& problems() const { return m_problems; }
    // The user's own file, the one the editor writes.
    QString userFile() const;

    // Reads every file again; captions follow and new problems go to the log.
    void reload();
    // Writes the entry of a box into the user's file (none: removes it) and takes it at once.
    std::optional<QString> save(int number, const std::optional<ServiceConfig>& entry);

private:
    void read();
    void watch();
    void applyCaptions();
    QStringList files() const;

    App& m_app;
    QStringList m_problems;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};

// Start-up: one error box for everything the files got wrong, and the same words in the log.
void reportServiceProblems(App& app);

} // namespace tovrel
