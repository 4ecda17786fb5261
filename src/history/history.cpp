#include "history/history.h"

#include "app/app.h"
#include "app/message_presenter.h"
#include "history/history_writer.h"

#include <QFileInfo>

namespace tovrel {

History::History(App& app)
    : QObject(&app.window()), m_app(app), m_file(historyFileIn(app.platform().userDataFolder)),
      m_recording(recordingWanted(app.platform().userConfigFolder)) {
    setObjectName(QStringLiteral("历史记录"));
}

History::~History() = default;

History* History::of(App& app) {
    return app.window().findChild<History*>(QString(), Qt::FindDirectChildrenOnly);
}

void History::setRecording(bool on) {
    m_recording = on;
    setRecordingWanted(m_app.platform().userConfigFolder, on);
}

void History::record(int box, const Text& longAddress, const Text& shortLink, LinkSource source) {
    if (!m_recording || m_file.isEmpty()) return;
    if (!m_writer) {
        HistoryWriter::Events events;
        events.written = [this](const HistoryEntry&) {
            QMetaObject::invokeMethod(
                this, [this] { emit written(); }, Qt::QueuedConnection);
        };
        events.failed = [this](const QString& reason) {
            QMetaObject::invokeMethod(
                this,
                [this, reason] {
                    // Once a run: the shortening goes on, and the same reason again says nothing new.
                    if (m_failureLogged) return;
                    m_failureLogged = true;
                    m_app.appendLog("\r\n历史记录无法保存："_gbk + toGbk(reason));
                },
                Qt::QueuedConnection);
        };
        m_writer = std::make_unique<HistoryWriter>(m_file, m_app.platform().clock, std::move(events));
    }
    HistoryEntry entry;
    entry.made = m_app.platform().clock();
    entry.box = box;
    entry.service = serviceNameOf(m_app, box);
    entry.host = serviceHostOf(m_app, box);
    entry.longAddress = fromGbk(longAddress);
    entry.shortLink = fromGbk(shortLink);
    entry.source = source;
    m_writer->add(std::move(entry));
}

void History::flush() {
    if (m_writer) m_writer->flush();
}

HistoryStore& History::store() {
    if (!m_store) m_store = std::make_unique<HistoryStore>(m_file, m_app.platform().clock);
    return *m_store;
}

void History::reportSetAside() {
    // No file yet: nothing was set aside, and none is made for asking.
    if (m_file.isEmpty() || !QFileInfo::exists(m_file)) return;
    const std::optional<QString> aside = store().takeSetAsideNotice();
    if (!aside) return;
    m_app.showMessage(
        toGbk(QStringLiteral("历史记录文件已损坏，已改名为：\n%1\n并新建了：\n%2").arg(*aside, m_file)),
        StyleError, "错误"_gbk);
}

QString serviceNameOf(App& app, int number) {
    return app.services().service(number).name();
}

QString serviceHostOf(App& app, int number) {
    return app.services().service(number).host();
}

void recordShortLink(App& app, int box, const Text& longAddress, const Text& shortLink) {
    if (History* history = History::of(app)) history->record(box, longAddress, shortLink, LinkSource::Window);
}

} // namespace tovrel
