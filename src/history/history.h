#pragma once

#include "history/history_store.h"
#include "runtime/text.h"

#include <QObject>

#include <memory>

namespace tovrel {

class App;
class HistoryWriter;

// The history of the app's window: records what the window makes without keeping it waiting, keeps the
// switch 记录历史, and owns the connection the history window reads through.
class History final : public QObject {
    Q_OBJECT
public:
    explicit History(App& app);
    ~History() override;

    // The history of the app's window; none for a window made without one.
    static History* of(App& app);

    const QString& file() const { return m_file; }
    bool recording() const { return m_recording; }
    void setRecording(bool on);

    // Records a short link that box made of a long address (GBK texts), unless the switch is off.
    void record(int box, const Text& longAddress, const Text& shortLink, LinkSource source);
    // Waits until everything recorded so far is in the file.
    void flush();

    // The connection of the window's thread.
    HistoryStore& store();

    // Start-up: one box when a damaged file was set aside since the last start.
    void reportSetAside();

signals:
    // An entry is in the file.
    void written();

private:
    App& m_app;
    QString m_file;
    bool m_recording = true;
    bool m_failureLogged = false;
    std::unique_ptr<HistoryStore> m_store;
    std::unique_ptr<HistoryWriter> m_writer;
};

// The name and the request host of box number's service as it stands now.
QString serviceNameOf(App& app, int number);
QString serviceHostOf(App& app, int number);

// A short link accepted in the window: into the history, if the window has one.
void recordShortLink(App& app, int box, const Text& longAddress, const Text& shortLink);

} // namespace tovrel
