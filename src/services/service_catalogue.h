#pragma once

#include "runtime/text.h"
#include "services/services_file.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <optional>
#include <string_view>

namespace tovrel {

class App;

// The services as they stand now: the built-in table where the services files say nothing. It belongs to
// the main window, re-reads the files when they change and keeps the service boxes' captions current.
class ServiceCatalogue final : public QObject {
    Q_OBJECT
public:
    // Reads the files the platform names, sets the captions and offers the boxes' right-click menu.
    explicit ServiceCatalogue(App& app);

    // The catalogue of the app's window; none for a window made without one.
    static ServiceCatalogue* of(App& app);

    const ServicesSettings& settings() const { return m_settings; }
    // What the last reading found wrong, one line each.
    const QStringList& problems() const { return m_problems; }
    // The user's own file, the one the editor writes.
    QString userFile() const;
    std::optional<ServiceConfig> configured(int number) const;
    // The caption of service box number (1..21).
    QString caption(int number) const;

    // Reads every file again; captions follow and new problems go to the log.
    void reload();
    // Writes the entry of a box into the user's file (none: removes it) and takes it at once.
    std::optional<QString> save(int number, const std::optional<ServiceConfig>& entry);

    // Right-click menu of service box number at a global position.
    void openMenu(int number, const QPoint& where);

private:
    void read();
    void watch();
    void applyCaptions();
    QStringList files() const;

    App& m_app;
    ServicesSettings m_settings;
    QStringList m_problems;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};

// Start-up: one error box for everything the files got wrong, and the same words in the log.
void reportServiceProblems(App& app);

// What a service answers a tick with, as 转换编辑框 holds it.
Text serviceAnswer(App& app, int number, std::string_view longAddress);

// QR pictures: made here alone, or the address that asks for the picture of a text.
bool qrMadeHere(App& app);
Text qrAddressFor(App& app, std::string_view text);

std::string announcementAddressOf(App& app);
QString downloadPageOf(App& app);

} // namespace tovrel
