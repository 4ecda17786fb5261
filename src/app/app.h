#pragma once

#include "app/platform.h"
#include "app/window_definition.h"
#include "runtime/http.h"
#include "runtime/text.h"
#include "runtime/wait.h"
#include "services/service.h"

#include <QHash>
#include <QPointer>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrel {

class MainWindow;

// The program's context: the outside world it was handed, the main window and the operations
// that every command works through. Commands keep no state of their own; the controls are the state.
class App final {
public:
    explicit App(Platform platform);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    MainWindow& window() { return *m_window; }
    Platform& platform() { return m_platform; }
    // The services as the files describe them now; all built in until something reads the files.
    Services& services() { return m_services; }
    const Services& services() const { return m_services; }

    // Control operations, by control name.
    Text getText(QStringView name) const;
    void setText(QStringView name, const Text& text);
    bool isChecked(QStringView name) const;
    void setChecked(QStringView name, bool checked);
    void setDisabled(QStringView name, bool disabled);
    void setPicture(QStringView name, const Bytes& bytes);
    Bytes getPicture(QStringView name) const;

    // A modal message box; with no title, "信息：".
    int showMessage(const Text& text, int style, const std::optional<Text>& title = std::nullopt);
    // A modal input box for one line, the suggestion filled in; nothing when cancelled.
    std::optional<Text> askText(const Text& title, const Text& label, const Text& suggestion);

    // The activity log.
    void appendLog(const Text& words);
    void setLog(const Text& text);

    // A GET that keeps the window painting while it waits.
    Bytes httpFetch(std::string_view address);
    // Any request, the same way.
    Bytes httpSend(const HttpRequest& request);
    // The same, with the status and whether the body came whole; a cancel ends this request alone.
    HttpAnswer httpExchange(const HttpRequest& request, const HttpCancel* cancel = nullptr);

    // GETs that wait side by side; each answer is handed over here as soon as it arrives.
    struct PendingFetch {
        std::string address;
        std::function<void(const Bytes&)> arrived;
    };
    void httpFetchEach(const std::vector<PendingFetch>& fetches);
    // Any work with the app's client (requests one after another), the same way.
    void httpWork(const std::function<void(const HttpClient&)>& work);
    // Whether the hint that the built-in hosts are placeholders is yet to be given in this run; asking
    // counts as giving it.
    bool placeholderHintDue() { return !std::exchange(m_placeholderHintGiven, true); }

    // The window is closing: a handler that is still running should show nothing more.
    bool closing() const { return m_closing; }

    // The window is closing under a running handler or wait: every wait ends at once, and what is left
    // of the handler sends no request and shows no message box.
    void abandonWaits();
    // Whether a request is being waited for, whoever asked for it.
    bool waiting() const { return m_waits > 0; }

    QWidget* control(QStringView name) const;

private:
    // Every wait goes through here, so that a close of the window knows of it.
    void wait(const std::vector<WaitTask>& tasks);

    Platform m_platform;
    Services m_services;
    HttpClient m_http;
    bool m_closing = false;
    bool m_placeholderHintGiven = false;
    int m_waits = 0;
    std::unique_ptr<MainWindow> m_window;
};

// The main window, built from its definition; it defers a close asked for while a handler runs.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    MainWindow(App& app, const std::vector<ControlDef>& definition);

    QWidget* control(QStringView name) const { return m_controls.value(name.toString()); }
    const QHash<QString, QWidget*>& controls() const { return m_controls; }

    // Runs a click handler; a close that arrives meanwhile ends its waits at once and happens once it
    // has returned.
    void runHandler(const std::function<void(App&)>& handler);
    // A wait has ended: a close held back for it happens now, unless a handler is still running.
    void waitEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    App& m_app;
    QHash<QString, QWidget*> m_controls;
    int m_running = 0;
    bool m_closePending = false;
};

// The check boxes 选择框first..last form a group whose ticked member locks the others.
QString checkBoxName(int number);
bool anyChecked(const App& app, int first, int last);
// The number of the group's ticked box, or 0.
int checkedBox(const App& app, int first, int last);
// Disables (or enables) every box of the group but 选择框number.
void setOthersDisabled(App& app, int first, int last, int number, bool disabled);

// Client size of the main window and its outer size on the original frame.
inline constexpr int mainClientWidth = 621;
inline constexpr int mainClientHeight = 531;
inline constexpr int mainOuterWidth = 627;
inline constexpr int mainOuterHeight = 560;

const std::vector<ControlDef>& mainWindowDefinition();

} // namespace tovrel
