#include "service_windows/editor.h"

#include "app/app.h"
#include "service_windows/catalogue.h"
#include "services/gallery.h"
#include "services/templates.h"
#include "shorten/commands.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace tovrel {

namespace {

// What the test asks for when 编辑框1 is empty.
constexpr std::string_view sampleAddress = "https://example.org/";
constexpr qsizetype shownAnswerChars = 300;

const QStringList bodyKinds = {QStringLiteral("无"), QStringLiteral("JSON"), QStringLiteral("表单"),
                               QStringLiteral("multipart")};

template <class W> W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

} // namespace

ServiceEditor::ServiceEditor(App& app, int number)
    : QDialog(&app.window()), m_app(app), m_number(number),
      m_gallery(named(new QComboBox(this), QStringLiteral("从服务库选择"))),
      m_name(named(new QLineEdit(this), QStringLiteral("名称编辑框"))),
      m_method(named(new QComboBox(this), QStringLiteral("方法选择框"))),
      m_request(named(new QLineEdit(this), QStringLiteral("地址编辑框"))),
      m_headers(named(new QPlainTextEdit(this), QStringLiteral("请求头编辑框"))),
      m_bodyKind(named(new QComboBox(this), QStringLiteral("请求体类型选择框"))),
      m_body(named(new QPlainTextEdit(this), QStringLiteral("请求体编辑框"))),
      m_answer(named(new QLineEdit(this), QStringLiteral("答复编辑框"))),
      m_regexes(named(new QPlainTextEdit(this), QStringLiteral("正则表达式编辑框"))),
      m_result(named(new QLabel(this), QStringLiteral("测试结果标签"))) {
    setObjectName(QStringLiteral("服务编辑器"));
    setWindowTitle(QStringLiteral("编辑服务 %1").arg(number));
    setAttribute(Qt::WA_DeleteOnClose);
    m_gallery->addItem(QStringLiteral("从服务库选择…"));
    const std::vector<GalleryEntry>& gallery = serviceGallery();
    for (std::size_t i = 0; i < gallery.size(); ++i) {
        if (i == 0 || gallery[i].group != gallery[i - 1].group) {
            m_gallery->addItem(gallery[i].group);
            // A group's header names it and cannot be picked.
            if (auto* model = qobject_cast<QStandardItemModel*>(m_gallery->model()))
                model->item(m_gallery->count() - 1)->setEnabled(false);
        }
        m_gallery->addItem(QStringLiteral("    ") + gallery[i].title, static_cast<int>(i));
    }
    connect(m_gallery, &QComboBox::currentIndexChanged, this, &ServiceEditor::fillFromGallery);
    m_method->addItems({QStringLiteral("GET"), QStringLiteral("POST")});
    m_bodyKind->addItems(bodyKinds);
    m_headers->setPlaceholderText(QStringLiteral("每行一个，如 X-API-KEY: secret"));
    m_body->setPlaceholderText(QStringLiteral("JSON 对象，如 {\"url\": \"{url}\"}"));
    m_answer->setPlaceholderText(QStringLiteral("{response}、{json:/link} 或 {regex:1|1}"));
    m_regexes->setPlaceholderText(QStringLiteral("每行一个，答复模板中用 {regex:1} 起的序号"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // It quotes what a server sent: never markup.
    m_result->setTextFormat(Qt::PlainText);
    // Esc closes at once, even under a test's wait, as the close box does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &ServiceEditor::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("名称"), m_name);
    form->addRow(QStringLiteral("方法"), m_method);
    form->addRow(QStringLiteral("地址"), m_request);
    form->addRow(QStringLiteral("请求头"), m_headers);
    form->addRow(QStringLiteral("请求体"), m_bodyKind);
    form->addRow(QString(), m_body);
    form->addRow(QStringLiteral("答复"), m_answer);
    form->addRow(QStringLiteral("正则表达式"), m_regexes);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* testButton = named(buttons->addButton(QStringLiteral("测试"), QDialogButtonBox::ActionRole),
                                    QStringLiteral("测试按钮"));
    QPushButton* saveButton = named(buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole),
                                    QStringLiteral("保存按钮"));
    QPushButton* cancelButton = named(
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole), QStringLiteral("取消按钮"));
    connect(testButton, &QPushButton::clicked, this, &ServiceEditor::test);
    connect(saveButton, &QPushButton::clicked, this, &ServiceEditor::save);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::close);
    saveButton->setAutoDefault(false);
    testButton->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_gallery);
    layout->addLayout(form);
    layout->addWidget(m_result);
    layout->addWidget(buttons);
    resize(520, 460);
}

ServiceEditor* ServiceEditor::open(App& app, int number, const ServiceConfig& config) {
    auto* editor = new ServiceEditor(app, number);
    editor->fill(config);
    editor->show();
    editor->raise();
    editor->activateWindow();
    return editor;
}

void ServiceEditor::fill(const ServiceConfig& config) {
    m_name->setText(config.name);
    m_method->setCurrentText(config.method);
    m_request->setText(config.request);
    QStringList headers;
    for (auto it = config.headers.begin(); it != config.headers.end(); ++it)
        headers << it.key() + QStringLiteral(": ") + it.value().toString();
    m_headers->setPlainText(headers.join(QLatin1Char('\n')));
    m_bodyKind->setCurrentIndex(static_cast<int>(config.body));
    m_body->setPlainText(
        config.body == BodyKind::None
            ? QString()
            : QString::fromUtf8(QJsonDocument(config.fields).toJson(QJsonDocument::Indented)));
    m_answer->setText(config.answer);
    m_regexes->setPlainText(config.regexes.join(QLatin1Char('\n')));
}

void ServiceEditor::fillFromGallery(int index) {
    const QVariant entry = m_gallery->itemData(index);
    if (!entry.isValid()) return;
    const ServiceConfig& config = serviceGallery().at(static_cast<std::size_t>(entry.toInt())).config;
    fill(config);
    // What is left to write in, said at once rather than at 保存.
    m_result->setText(placeholderProblem(serviceEntryJson(config)).value_or(QString()));
}

std::optional<QString> ServiceEditor::readFields(ServiceConfig& config) const {
    QJsonObject entry{
        {"name", m_name->text()}, {"method", m_method->currentText()}, {"request", m_request->text()}};
    QJsonObject headers;
    const QStringList lines = m_headers->toPlainText().split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty()) continue;
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon < 0) return QStringLiteral("请求头第%1行缺少冒号").arg(i + 1);
        headers[lines[i].left(colon).trimmed()] = lines[i].mid(colon + 1).trimmed();
    }
    if (!headers.isEmpty()) entry["headers"] = headers;
    const auto kind = static_cast<BodyKind>(m_bodyKind->currentIndex());
    if (kind != BodyKind::None) {
        const QString text = m_body->toPlainText().trimmed();
        QJsonParseError error{};
        const QJsonDocument body = QJsonDocument::fromJson(text.isEmpty() ? "{}" : text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !body.isObject())
            return QStringLiteral("请求体不是 JSON 对象");
        const char* member = kind == BodyKind::Json ? "json" : kind == BodyKind::Form ? "form" : "multipart";
        entry[QLatin1String(member)] = body.object();
    }
    if (!m_answer->text().isEmpty()) entry["answer"] = m_answer->text();
    QJsonArray regexes;
    for (const QString& line : m_regexes->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) regexes.append(line);
    if (!regexes.isEmpty()) entry["regex"] = regexes;
    return parseServiceEntry(entry, config);
}

void ServiceEditor::test() {
    ServiceConfig config;
    if (auto problem = readFields(config)) {
        m_result->setText(*problem);
        return;
    }
    Text longAddress = m_app.getText(u"编辑框1");
    if (longAddress.empty()) longAddress = sampleAddress;
    const std::optional<PromptValues> prompts = askPromptValues(m_app, config.name, promptsOf(config));
    if (!prompts) {
        m_result->setText(QStringLiteral("已取消测试，没有发送请求"));
        return;
    }
    HttpCancel cancel;
    m_testing = &cancel;
    const HttpAnswer reply = m_app.httpExchange(configuredRequest(config, longAddress, *prompts), &cancel);
    m_testing = nullptr;
    if (m_closeAfterTest) {
        // Closed while it waited: the editor goes only now that nothing of it is in use.
        QMetaObject::invokeMethod(this, &ServiceEditor::reject, Qt::QueuedConnection);
        return;
    }
    const Bytes& body = reply.body;
    const Text answer = configuredAnswer(config, reply);
    // A configured service answers in UTF-8, as its answer template reads it.
    const QString received = QString::fromStdString(responseText(body));
    QString report = QStringLiteral("收到 %1 字节：%2\n短链接：%3\n")
                         .arg(body.size())
                         .arg(received.left(shownAnswerChars), fromGbk(answer));
    report += passesSchemeTest(answer) ? QStringLiteral("通过：可作为短链接")
                                       : QStringLiteral("不通过：不是以 http:// 或 https:// 开头的链接");
    m_result->setText(report);
}

void ServiceEditor::reject() {
    if (m_testing != nullptr) {
        m_closeAfterTest = true;
        m_testing->cancel();
        return;
    }
    QDialog::reject();
}

void ServiceEditor::save() {
    ServiceConfig config;
    if (auto problem = readFields(config)) {
        m_result->setText(*problem);
        return;
    }
    ServiceCatalogue* catalogue = ServiceCatalogue::of(m_app);
    if (catalogue == nullptr) return;
    if (auto problem = catalogue->save(m_number, config)) {
        m_result->setText(*problem);
        return;
    }
    close();
}

} // namespace tovrel
