#include "app/app.h"

#include "app/message_presenter.h"
#include "runtime/picture_box.h"
#include "runtime/wait.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tovrel {

namespace {

// Only "\r\n" breaks a line of the log. A lone CR or LF is shown as its control picture, marked by
// this property so that it reads back as the byte while the same picture typed by the user stays itself.
constexpr int loneBreakProperty = QTextFormat::UserProperty + 1;
constexpr char16_t lonePicture[] = {u'\u240D', u'\u240A'}; // CR, LF

// Writes a text of the log at the cursor: "\r\n" becomes a paragraph break (the cursor reads it as one),
// every other byte stays.
void insertLogText(QTextCursor& cursor, const Text& text) {
    const QString decoded = fromGbk(text);
    QTextCharFormat marked;
    marked.setProperty(loneBreakProperty, true);
    qsizetype start = 0;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar ch = decoded.at(i);
        if (ch == u'\r' && i + 1 < decoded.size() && decoded.at(i + 1) == u'\n') {
            ++i;
        } else if (ch == u'\r' || ch == u'\n') {
            if (i > start) cursor.insertText(decoded.mid(start, i - start), QTextCharFormat());
            cursor.insertText(QString(QChar(lonePicture[ch == u'\n'])), marked);
            start = i + 1;
        }
    }
    if (decoded.size() > start) cursor.insertText(decoded.mid(start), QTextCharFormat());
}

Text logText(const QTextDocument* document) {
    QString text = document->toRawText(); // every character as written: a no-break space stays one
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().hasProperty(loneBreakProperty)) continue;
            for (int at = fragment.position(); at < fragment.position() + fragment.length(); ++at) {
                if (text.at(at) == QChar(lonePicture[0])) text[at] = u'\r';
                if (text.at(at) == QChar(lonePicture[1])) text[at] = u'\n';
            }
        }
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    return toGbk(text);
}

void showFromStart(QPlainTextEdit* log) {
    QTextCursor start(log->document());
    log->setTextCursor(start);
    log->verticalScrollBar()->setValue(0);
    log->horizontalScrollBar()->setValue(0);
}

} // namespace

App::App(Platform platform)
    : m_platform(std::move(platform)), m_http(m_platform.http),
      m_window(std::make_unique<MainWindow>(*this, mainWindowDefinition())) {}

App::~App() = default;

QWidget* App::control(QStringView name) const {
    return m_window->control(name);
}

Text App::getText(QStringView name) const {
    QWidget* widget = control(name);
    if (auto* field = qobject_cast<TextField*>(widget)) return field->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return toGbk(edit->text());
    if (auto* log = qobject_cast<QPlainTextEdit*>(widget)) return logText(log->document());
    return {};
}

void App::setText(QStringView name, const Text& text) {
    QWidget* widget = control(name);
    if (auto* field = qobject_cast<TextField*>(widget)) {
        field->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(fromGbk(text));
        edit->setCursorPosition(0);
    } else if (auto* log = qobject_cast<QPlainTextEdit*>(widget)) {
        log->setPlainText(QString());
        QTextCursor start(log->document());
        insertLogText(start, text);
        showFromStart(log);
    }
}

bool App::isChecked(QStringView name) const {
    auto* check = qobject_cast<QCheckBox*>(control(name));
    return check != nullptr && check->isChecked();
}

void App::setChecked(QStringView name, bool checked) {
    if (auto* check = qobject_cast<QCheckBox*>(control(name))) check->setChecked(checked);
}

void App::setDisabled(QStringView name, bool disabled) {
    if (QWidget* widget = control(name)) widget->setDisabled(disabled);
}

void App::setPicture(QStringView name, const Bytes& bytes) {
    if (auto* picture = qobject_cast<PictureBox*>(control(name))) picture->setPicture(bytes);
}

Bytes App::getPicture(QStringView name) const {
    auto* picture = qobject_cast<PictureBox*>(control(name));
    return picture != nullptr ? picture->picture() : Bytes{};
}

int App::showMessage(const Text& text, int style, const std::optional<Text>& title) {
    // The answer that does nothing further.
    if (m_closing) return style == StyleYesNo ? ResultNo : ResultOk;
    const QString shownTitle = title ? fromGbk(*title) : QStringLiteral("信息：");
    return m_platform.messages->present(fromGbk(text), style, shownTitle);
}

std::optional<Text> App::askText(const Text& title, const Text& label, const Text& suggestion) {
    // A closing window asks nothing: the handler ends as if cancelled.
    if (m_closing) return std::nullopt;
    const std::optional<QString> text =
        m_platform.messages->askText(fromGbk(title), fromGbk(label), fromGbk(suggestion));
    if (!text) return std::nullopt;
    return toGbk(*text);
}

void App::appendLog(const Text& words) {
    // Inserting at the end leaves the same text as reading it and writing it back, at a cost that
    // does not grow with the log.
    auto* log = qobject_cast<QPlainTextEdit*>(control(u"日志编辑框"));
    if (log == nullptr) return;
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    insertLogText(end, words);
    showFromStart(log);
}

void App::setLog(const Text& text) {
    setText(u"日志编辑框", text);
}

Bytes App::httpFetch(std::string_view address) {
    HttpRequest request;
    request.address = address;
    return httpSend(request);
}

Bytes App::httpSend(const HttpRequest& request) {
    return httpExchange(request).body;
}

HttpAnswer App::httpExchange(const HttpRequest& request, const HttpCancel* cancel) {
    HttpAnswer answer;
    if (m_closing) return answer;
    wait({{[&] { answer = m_http.exchange(request, cancel); }, {}}});
    return answer;
}

void App::httpFetchEach(const std::vector<PendingFetch>& fetches) {
    std::vector<Bytes> answers(fetches.size());
    std::vector<WaitTask> tasks;
    for (std::size_t i = 0; i < fetches.size(); ++i)
        tasks.push_back({[this, &fetches, &answers, i] { answers[i] = m_http.fetch(fetches[i].address); },
                         [&fetches, &answers, i] { fetches[i].arrived(answers[i]); }});
    wait(tasks);
}

void App::httpWork(const std::function<void(const HttpClient&)>& work) {
    if (m_closing) return;
    wait({{[&] { work(m_http); }, {}}});
}

void App::wait(const std::vector<WaitTask>& tasks) {
    ++m_waits;
    runWaiting(tasks);
    --m_waits;
    m_window->waitEnded();
}

void App::abandonWaits() {
    m_closing = true;
    m_http.abandon();
}

QString checkBoxName(int number) {
    return QStringLiteral("选择框%1").arg(number);
}

bool anyChecked(const App& app, int first, int last) {
    return checkedBox(app, first, last) != 0;
}

int checkedBox(const App& app, int first, int last) {
    for (int number = first; number <= last; ++number)
        if (app.isChecked(checkBoxName(number))) return number;
    return 0;
}

void setOthersDisabled(App& app, int first, int last, int number, bool disabled) {
    for (int other = first; other <= last; ++other)
        if (other != number) app.setDisabled(checkBoxName(other), disabled);
}

MainWindow::MainWindow(App& app, const std::vector<ControlDef>& definition) : m_app(app) {
    setWindowTitle(QStringLiteral("Tovrel v1.0"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(mainClientWidth, mainClientHeight);
    m_controls = buildControls(this, definition);
    for (const ControlDef& def : definition) {
        if (!def.onClick) continue;
        QWidget* widget = m_controls.value(def.name);
        const auto handler = def.onClick;
        if (auto* check = qobject_cast<QCheckBox*>(widget))
            connect(check, &QCheckBox::clicked, this, [this, handler] { runHandler(handler); });
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            connect(button, &QPushButton::clicked, this, [this, handler] { runHandler(handler); });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void MainWindow::runHandler(const std::function<void(App&)>& handler) {
    ++m_running;
    handler(m_app);
    --m_running;
    if (m_running == 0 && !m_app.waiting() && m_closePending) {
        m_closePending = false;
        close();
    }
}

void MainWindow::waitEnded() {
    if (m_running > 0 || m_app.waiting() || !m_closePending) return;
    m_closePending = false;
    // Once whoever waited has taken its answer.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_running > 0 || m_app.waiting()) {
        m_closePending = true;
        m_app.abandonWaits();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace tovrel
