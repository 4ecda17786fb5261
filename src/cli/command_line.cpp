#include "cli/command_line.h"

#include "history/history_store.h"
#include "history/history_text.h"
#include "history/history_writer.h"
#include "qr/qr_code.h"
#include "services/built_in.h"
#include "services/service.h"
#include "shorten/expand.h"
#include "window_part.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace tovrel {

namespace {

const QString notALink = QStringLiteral("请在网址前添加http://或https://");
const QString shortenFailed = QStringLiteral("缩短失败！原因可能是接口失效");

// Where none is named, Qt finds no window system and ends the program.
bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void print(std::FILE* to, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), to);
}

void printJson(std::FILE* to, const QJsonObject& object) {
    print(to, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
}

// One command's arguments: flags, options with a value (the last one given, and every one in order), and
// the rest in order.
struct Arguments {
    QStringList flags;
    std::map<QString, QString> values;
    std::map<QString, QStringList> everyValue;
    QStringList rest;
};

// Parses against the command's flags and valued options, each given by every spelling it has; the first
// spelling names it. An error says what is wrong.
std::optional<Arguments> parse(const QStringList& args, const std::vector<QStringList>& flags,
                               const std::vector<QStringList>& valued, QString& error) {
    auto find = [](const std::vector<QStringList>& names, const QString& arg) -> QString {
        for (const QStringList& spellings : names)
            if (spellings.contains(arg)) return spellings.first();
        return {};
    };
    Arguments parsed;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args.at(i);
        if (optionsEnd || !arg.startsWith(u'-') || arg == QLatin1String("-")) {
            parsed.rest << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        std::optional<QString> inlineValue;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(u'=')) {
            inlineValue = arg.mid(arg.indexOf(u'=') + 1);
            arg = arg.left(arg.indexOf(u'='));
        }
        if (const QString flag = find(flags, arg); !flag.isEmpty() && !inlineValue) {
            parsed.flags << flag;
        } else if (const QString option = find(valued, arg); !option.isEmpty()) {
            if (!inlineValue && i + 1 >= args.size()) {
                error = QStringLiteral("选项 %1 需要一个值").arg(arg);
                return std::nullopt;
            }
            parsed.values[option] = inlineValue ? *inlineValue : args.at(++i);
            parsed.everyValue[option] << parsed.values[option];
        } else {
            error = QStringLiteral("未知选项 %1").arg(args.at(i));
            return std::nullopt;
        }
    }
    return parsed;
}

class CommandLine final {
public:
    CommandLine(CommandLinePlatform& platform, int argc, char** argv)
        : m_platform(platform), m_client(platform.http), m_argc(argc), m_argv(argv) {}

    int run(const QStringList& args);

private:
    int usage(const QString& command, const QString& what) {
        print(m_platform.err, QStringLiteral("tovrel %1：%2\n").arg(command, what));
        print(m_platform.err, QStringLiteral("用 tovrel %1 --help 查看用法。\n").arg(command));
        return exitUsage;
    }
    void warn(const QString& what) { print(m_platform.err, QStringLiteral("tovrel：%1\n").arg(what)); }

    // The services files as the window reads them; their problems go to stderr.
    const Services& services();
    QString boxList();
    std::optional<int> chooseBox(const std::optional<QString>& choice, QString& error);

    int shorten(const QStringList& args);
    int shortenClipboard(int box, const PromptValues& prompts);
    int expand(const QStringList& args);
    int qr(const QStringList& args);
    int listServices(const QStringList& args);
    int history(const QStringList& args);
    // Keeps a short link in the history unless the switch 记录历史 is off; a failure is said once.
    bool recording() const;
    HistoryEntry entryFor(int box, const QString& longAddress, const QString& shortLink, LinkSource source);
    void record(int box, const QString& longAddress, const QString& shortLink, LinkSource source);
    void recordFailed(const QString& reason);
    // For a run of links: the history is opened beside the first request, and written as each link is out.
    void startRecording();
    void finishRecording();
    // Qt's SQL driver is a plugin, which only an application object loads.
    void needApplication();

    struct Shortened {
        Text shortLink; // empty on failure
        QString reason;
        QString failure;
    };
    Shortened shortenOne(int box, const QString& longAddress, const PromptValues& prompts);
    // The values --prompt gives for box's prompts, or what is wrong with them.
    std::optional<PromptValues> promptValues(int box, const QStringList& given, QString& error);

    CommandLinePlatform& m_platform;
    HttpClient m_client;
    int m_argc;
    char** m_argv;
    std::optional<Services> m_services;
    std::unique_ptr<QCoreApplication> m_application;
    std::unique_ptr<HistoryWriter> m_writer;
    std::mutex m_failureMutex;
    QString m_writerFailure;
    bool m_recordFailed = false;
};

void CommandLine::needApplication() {
    if (QCoreApplication::instance() == nullptr)
        m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
}

bool CommandLine::recording() const {
    return !m_platform.dataFolder.isEmpty() && recordingWanted(m_platform.config.user);
}

HistoryEntry CommandLine::entryFor(int box, const QString& longAddress, const QString& shortLink,
                                   LinkSource source) {
    const Service service = services().service(box);
    HistoryEntry entry;
    entry.made = QDateTime::currentDateTime();
    entry.box = box;
    entry.service = service.name();
    entry.host = service.host();
    entry.longAddress = longAddress;
    entry.shortLink = shortLink;
    entry.source = source;
    return entry;
}

void CommandLine::recordFailed(const QString& reason) {
    if (m_recordFailed) return;
    m_recordFailed = true;
    warn(QStringLiteral("历史记录无法保存：%1").arg(reason));
}

void CommandLine::record(int box, const QString& longAddress, const QString& shortLink, LinkSource source) {
    if (!recording()) return;
    needApplication();
    HistoryStore store(historyFileIn(m_platform.dataFolder), [] { return QDateTime::currentDateTime(); });
    HistoryEntry entry = entryFor(box, longAddress, shortLink, source);
    if (!store.record(entry)) recordFailed(store.error());
}

void CommandLine::startRecording() {
    if (!recording()) return;
    needApplication();
    HistoryWriter::Events events;
    events.failed = [this](const QString& reason) {
        std::lock_guard lock(m_failureMutex);
        if (m_writerFailure.isEmpty()) m_writerFailure = reason;
    };
    m_writer = std::make_unique<HistoryWriter>(
        historyFileIn(m_platform.dataFolder), [] { return QDateTime::currentDateTime(); }, std::move(events));
}

void CommandLine::finishRecording() {
    m_writer.reset();
    std::lock_guard lock(m_failureMutex);
    if (!m_writerFailure.isEmpty()) recordFailed(m_writerFailure);
}

int CommandLine::history(const QStringList& args) {
    QString error;
    const auto parsed = parse(args, {{"--json"}, {"--csv"}}, {{"--search"}, {"--limit"}}, error);
    if (!parsed) return usage(QStringLiteral("history"), error);
    if (!parsed->rest.isEmpty()) return usage(QStringLiteral("history"), QStringLiteral("不需要参数"));
    const bool json = parsed->flags.contains(QLatin1String("--json"));
    const bool csv = parsed->flags.contains(QLatin1String("--csv"));
    if (json && csv) return usage(QStringLiteral("history"), QStringLiteral("--json 与 --csv 只能选一个"));
    int limit = -1;
    if (const auto given = parsed->values.find(QStringLiteral("--limit")); given != parsed->values.end()) {
        bool isNumber = false;
        limit = given->second.toInt(&isNumber);
        if (!isNumber || limit < 1)
            return usage(QStringLiteral("history"), QStringLiteral("--limit 应是正整数"));
    }
    const auto search = parsed->values.find(QStringLiteral("--search"));
    const QString text = search != parsed->values.end() ? search->second : QString();
    const QString file = historyFileIn(m_platform.dataFolder);
    std::vector<HistoryEntry> entries;
    // No file yet: nothing was recorded, and reading makes none.
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        needApplication();
        HistoryStore store(file, [] { return QDateTime::currentDateTime(); });
        if (!store.open()) {
            warn(QStringLiteral("无法读取历史记录：%1").arg(store.error()));
            return exitFailed;
        }
        entries = store.page(text, INT64_MAX, limit);
        if (const std::optional<QString> aside = store.takeSetAsideNotice())
            warn(QStringLiteral("历史记录文件已损坏，已改名为 %1，并新建了 %2").arg(*aside, file));
    }
    if (csv) {
        const QByteArray bytes = historyCsv(entries);
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), m_platform.out);
        return exitDone;
    }
    for (const HistoryEntry& entry : entries) {
        if (json)
            printJson(m_platform.out, historyJson(entry));
        else
            print(m_platform.out, historyLine(entry) + u'\n');
    }
    return exitDone;
}

const Services& CommandLine::services() {
    if (!m_services) {
        QStringList problems;
        m_services = Services(
            readServicesFiles(servicesFiles(m_platform.config.user, m_platform.config.system), problems));
        for (const QString& problem : problems)
            warn(problem);
    }
    return *m_services;
}

QString CommandLine::boxList() {
    QString list = QStringLiteral("服务框：\n");
    for (int number = 1; number <= serviceCount; ++number)
        list += QStringLiteral("  %1  %2\n").arg(number, 2).arg(services().service(number).name());
    return list;
}

std::optional<int> CommandLine::chooseBox(const std::optional<QString>& choice, QString& error) {
    if (!choice) {
        error = QStringLiteral("没有选择服务框：请用 -s 给出编号或名称，或在服务配置文件中设定 \"default\"");
        return std::nullopt;
    }
    bool isNumber = false;
    const int number = choice->toInt(&isNumber);
    if (isNumber && number >= 1 && number <= serviceCount) return number;
    std::vector<int> named;
    for (int box = 1; box <= serviceCount; ++box)
        if (services().service(box).name() == *choice) named.push_back(box);
    if (named.size() == 1) return named.front();
    error = named.empty() ? QStringLiteral("没有叫“%1”的服务框").arg(*choice)
                          : QStringLiteral("有 %1 个服务框叫“%2”，请用编号").arg(named.size()).arg(*choice);
    return std::nullopt;
}

std::optional<PromptValues> CommandLine::promptValues(int box, const QStringList& given, QString& error) {
    const Service service = services().service(box);
    const QList<Prompt> prompts = service.prompts();
    PromptValues values;
    for (const QString& each : given) {
        const qsizetype equals = each.indexOf(u'=');
        const QString title = each.left(equals);
        const bool asked = std::any_of(prompts.begin(), prompts.end(),
                                       [&title](const Prompt& prompt) { return prompt.title == title; });
        if (equals < 0) {
            error = QStringLiteral("--prompt 应写成 标题=值：%1").arg(each);
        } else if (!asked) {
            error = QStringLiteral("服务框 %1（%2）没有提示“%3”").arg(box).arg(service.name(), title);
        } else if (const std::optional<QString> problem = promptValueProblem(title, each.mid(equals + 1))) {
            error = *problem;
        } else {
            values.insert(title, each.mid(equals + 1));
            continue;
        }
        return std::nullopt;
    }
    // A prompt with a default takes it, as the window's input box would.
    for (const Prompt& prompt : prompts) {
        if (values.contains(prompt.title) || prompt.hasDefault) continue;
        error = QStringLiteral("服务框 %1（%2）需要提示“%3”的值：请用 --prompt %3=值 给出")
                    .arg(box)
                    .arg(service.name(), prompt.title);
        return std::nullopt;
    }
    return values;
}

CommandLine::Shortened CommandLine::shortenOne(int box, const QString& longAddress,
                                               const PromptValues& prompts) {
    const Text address = toGbk(longAddress);
    if (!passesSchemeTest(address)) return {{}, {}, notALink};
    HttpReport report;
    const Service service = services().service(box);
    const Bytes body = m_client.send(service.request(address, prompts), &report);
    const Text answer = service.answer({report.status, body, report.end == HttpReport::End::Answered});
    // A body cut short by silence could hold half a link: only a whole answer counts.
    if (report.end == HttpReport::End::Answered && passesSchemeTest(answer)) {
        // The link is the answer's first line; a plain-text service ends it with a line break.
        const std::size_t end = answer.find_first_of("\r\n");
        Text link = answer.substr(0, end);
        while (!link.empty() && (link.back() == ' ' || link.back() == '\t'))
            link.pop_back();
        // What goes to a terminal or a script must not carry control characters.
        const bool printable = std::none_of(link.begin(), link.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        });
        if (printable) return {link, {}, {}};
        return {{}, QStringLiteral("服务的回答不是链接"), shortenFailed};
    }
    const auto seconds = [](std::chrono::milliseconds limit) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    };
    QString reason;
    using End = HttpReport::End;
    switch (report.end) {
    case End::Answered:
        reason = report.status >= 200 && report.status <= 299
                     ? QStringLiteral("服务的回答不是链接")
                     : QStringLiteral("服务回答了状态 %1").arg(report.status);
        break;
    case End::NoAnswer:
        reason = QStringLiteral("服务没有回答");
        break;
    case End::Broken:
        reason = QStringLiteral("连接在回答结束前中断");
        break;
    case End::Silent:
        reason = QStringLiteral("服务 %1 秒没有发送数据").arg(seconds(m_client.options().silenceLimit));
        break;
    case End::OutOfTime:
        reason = QStringLiteral("超过 %1 秒的时间限制").arg(seconds(m_client.options().wholeLimit));
        break;
    case End::TooLarge:
        reason = QStringLiteral("回答超过大小上限");
        break;
    case End::Downgrade:
        reason = QStringLiteral("服务从 https 跳转到 http，未跟随");
        break;
    case End::TooManyRedirects:
        reason = QStringLiteral("跳转超过 10 次");
        break;
    case End::NotSent:
    case End::Abandoned:
        reason = QStringLiteral("服务的请求地址无效");
        break;
    }
    return {{}, reason, shortenFailed};
}

int CommandLine::shorten(const QStringList& args) {
    QString error;
    const auto parsed =
        parse(args, {{"--json"}, {"--clipboard"}}, {{"-s", "--service"}, {"--prompt"}}, error);
    if (!parsed) return usage(QStringLiteral("shorten"), error);
    const bool json = parsed->flags.contains(QLatin1String("--json"));
    const bool clipboard = parsed->flags.contains(QLatin1String("--clipboard"));
    if (clipboard && (json || !parsed->rest.isEmpty()))
        return usage(QStringLiteral("shorten"), QStringLiteral("--clipboard 不与链接或 --json 同用"));
    if (!clipboard && parsed->rest.isEmpty())
        return usage(QStringLiteral("shorten"), QStringLiteral("没有给出要缩短的链接"));
    const auto given = parsed->values.find(QStringLiteral("-s"));
    const std::optional<QString> choice =
        given != parsed->values.end() ? std::optional(given->second) : services().settings().defaultBox;
    const std::optional<int> box = chooseBox(choice, error);
    std::optional<PromptValues> prompts;
    const auto promptsGiven = parsed->everyValue.find(QStringLiteral("--prompt"));
    if (box)
        prompts = promptValues(
            *box, promptsGiven != parsed->everyValue.end() ? promptsGiven->second : QStringList(), error);
    if (!box || !prompts) {
        print(m_platform.err, QStringLiteral("tovrel shorten：%1\n").arg(error));
        if (!box) print(m_platform.err, boxList());
        // Started by a key or a launcher, nobody reads stderr.
        if (clipboard && hasDisplay())
            if (const WindowPart* window = m_platform.windowPart ? m_platform.windowPart() : nullptr)
                window->notify(m_argc, m_argv, shortenFailed, error, m_platform.err);
        return exitUsage;
    }
    if (clipboard) return shortenClipboard(*box, *prompts);

    startRecording();
    int status = exitDone;
    for (const QString& longAddress : parsed->rest) {
        const Shortened result = shortenOne(*box, longAddress, *prompts);
        const QString failure = result.reason.isEmpty()
                                    ? result.failure
                                    : QStringLiteral("%1（%2）").arg(result.failure, result.reason);
        if (result.shortLink.empty()) {
            status = exitFailed;
            print(m_platform.err, QStringLiteral("tovrel：%1：%2\n").arg(longAddress, failure));
        }
        if (json) {
            QJsonObject line{
                {"long", longAddress},
                {"short", result.shortLink.empty() ? QJsonValue() : QJsonValue(fromGbk(result.shortLink))},
                {"box", *box},
                {"service", services().service(*box).name()},
                {"error", result.shortLink.empty() ? QJsonValue(failure) : QJsonValue()}};
            printJson(m_platform.out, line);
        } else if (!result.shortLink.empty()) {
            print(m_platform.out, fromGbk(result.shortLink) + u'\n');
        }
        std::fflush(m_platform.out);
        // After the link is out: a script reading it never waits for the history.
        if (!result.shortLink.empty() && m_writer)
            m_writer->add(entryFor(*box, longAddress, fromGbk(result.shortLink), LinkSource::CommandLine));
    }
    finishRecording();
    return status;
}

int CommandLine::shortenClipboard(int box, const PromptValues& prompts) {
    if (!hasDisplay()) {
        warn(QStringLiteral("剪贴板需要图形显示，但没有 DISPLAY 或 WAYLAND_DISPLAY"));
        return exitFailed;
    }
    const WindowPart* window = m_platform.windowPart ? m_platform.windowPart() : nullptr;
    if (window == nullptr) return exitFailed;
    const ClipboardShortener shortener = [this, box, prompts](const QString& text) {
        const QString address = text.trimmed();
        ClipboardShortening outcome;
        if (address.isEmpty() || address.contains(u'\n') || !passesSchemeTest(toGbk(address))) {
            outcome.failure = notALink;
            outcome.reason = QStringLiteral("剪贴板中没有 http 或 https 链接");
        } else {
            const Shortened result = shortenOne(box, address, prompts);
            outcome.done = !result.shortLink.empty();
            outcome.shortLink = fromGbk(result.shortLink);
            outcome.failure = result.failure;
            outcome.reason = result.reason;
            if (outcome.done) record(box, address, outcome.shortLink, LinkSource::Clipboard);
        }
        if (!outcome.done) warn(QStringLiteral("%1（%2）").arg(outcome.failure, outcome.reason));
        return outcome;
    };
    return window->shortenClipboard(m_argc, m_argv, shortener, m_platform.err);
}

int CommandLine::expand(const QStringList& args) {
    QString error;
    const auto parsed = parse(args, {{"--json"}}, {}, error);
    if (!parsed) return usage(QStringLiteral("expand"), error);
    if (parsed->rest.isEmpty()) return usage(QStringLiteral("expand"), QStringLiteral("没有给出链接"));
    const bool json = parsed->flags.contains(QLatin1String("--json"));
    int status = exitDone;
    bool first = true;
    for (const QString& address : parsed->rest) {
        const LinkTrace trace = traceLink(m_client, address.toStdString());
        const QString failure = traceProblem(trace);
        if (!failure.isEmpty()) {
            status = exitFailed;
            print(m_platform.err, QStringLiteral("tovrel：%1：%2\n").arg(address, failure));
        }
        if (json) {
            QJsonArray hops;
            for (const LinkHop& hop : trace.hops)
                hops.append(QJsonObject{{"address", QString::fromStdString(hop.address)},
                                        {"status", static_cast<int>(hop.status)}});
            printJson(m_platform.out,
                      QJsonObject{
                          {"url", address},
                          {"hops", hops},
                          {"final", trace.final.empty() ? QJsonValue() : QString::fromStdString(trace.final)},
                          {"error", failure.isEmpty() ? QJsonValue() : QJsonValue(failure)}});
        } else {
            if (!first) print(m_platform.out, QStringLiteral("\n"));
            for (const LinkHop& hop : trace.hops)
                print(m_platform.out,
                      QStringLiteral("%1 %2\n").arg(hop.status).arg(QString::fromStdString(hop.address)));
            if (trace.stop == LinkTrace::Stop::Downgrade)
                print(m_platform.out, QStringLiteral("未跟随 %1\n").arg(QString::fromStdString(trace.next)));
        }
        first = false;
        std::fflush(m_platform.out);
    }
    return status;
}

// The code in the terminal: two rows of modules a line in half blocks, dark on light, quiet zone
// included. On a terminal the colours are set, so that a dark background does not invert the code.
QString terminalCode(const QrCode& code, bool colours) {
    const int side = code.sideModules();
    auto dark = [&](int x, int y) {
        x -= qrQuietZone;
        y -= qrQuietZone;
        return x >= 0 && y >= 0 && x < code.width() && y < code.width() && code.dark(x, y);
    };
    QString drawing;
    for (int y = 0; y < side; y += 2) {
        if (colours) drawing += QStringLiteral("\x1b[30;107m");
        for (int x = 0; x < side; ++x) {
            const bool top = dark(x, y);
            const bool bottom = y + 1 < side && dark(x, y + 1);
            drawing += top && bottom ? u'\u2588' : top ? u'\u2580' : bottom ? u'\u2584' : u' ';
        }
        if (colours) drawing += QStringLiteral("\x1b[0m");
        drawing += u'\n';
    }
    return drawing;
}

int CommandLine::qr(const QStringList& args) {
    QString error;
    const auto parsed = parse(args, {}, {{"-o", "--output"}, {"--size"}}, error);
    if (!parsed) return usage(QStringLiteral("qr"), error);
    if (parsed->rest.size() != 1) return usage(QStringLiteral("qr"), QStringLiteral("需要一个文本"));
    const auto code = QrCode::encode(toGbk(parsed->rest.first()));
    const auto output = parsed->values.find(QStringLiteral("-o"));
    const auto sizeGiven = parsed->values.find(QStringLiteral("--size"));
    int size = 512;
    QString path;
    bool svg = false;
    if (output != parsed->values.end()) {
        path = output->second;
        const QString suffix = path.section(u'.', -1).toLower();
        if (!path.contains(u'.') || (suffix != QLatin1String("png") && suffix != QLatin1String("svg")))
            return usage(QStringLiteral("qr"), QStringLiteral("文件名须以 .png 或 .svg 结尾"));
        svg = suffix == QLatin1String("svg");
    }
    if (sizeGiven != parsed->values.end()) {
        bool isNumber = false;
        size = sizeGiven->second.toInt(&isNumber);
        if (path.isEmpty() || svg)
            return usage(QStringLiteral("qr"), QStringLiteral("--size 只用于 PNG 文件"));
        if (!isNumber || size < qrBoxSide || size > qrMaxSide)
            return usage(QStringLiteral("qr"),
                         QStringLiteral("--size 应在 %1 到 %2 之间").arg(qrBoxSide).arg(qrMaxSide));
    }
    if (!code) {
        warn(QStringLiteral("文本太长，无法生成二维码"));
        return exitFailed;
    }
    if (path.isEmpty()) {
        print(m_platform.out, terminalCode(*code, isatty(fileno(m_platform.out)) != 0));
        return exitDone;
    }
    if (!svg && size < code->sideModules())
        return usage(QStringLiteral("qr"),
                     QStringLiteral("这个二维码至少需要 %1 像素").arg(code->sideModules()));
    QByteArray bytes;
    if (svg) {
        bytes = code->svg();
    } else {
        const Bytes png = code->png(size);
        bytes = QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    }
    QSaveFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        warn(QStringLiteral("保存二维码失败！%1").arg(file.errorString()));
        return exitFailed;
    }
    return exitDone;
}

int CommandLine::listServices(const QStringList& args) {
    QString error;
    const auto parsed = parse(args, {{"--json"}}, {}, error);
    if (!parsed) return usage(QStringLiteral("services"), error);
    if (!parsed->rest.isEmpty()) return usage(QStringLiteral("services"), QStringLiteral("不需要参数"));
    const bool json = parsed->flags.contains(QLatin1String("--json"));
    QString chosen;
    const std::optional<int> defaultBox = chooseBox(services().settings().defaultBox, chosen);
    for (int number = 1; number <= serviceCount; ++number) {
        const Service service = services().service(number);
        // The host alone: the query and the headers may hold a key.
        const QString host = service.host();
        const QString method = QString::fromStdString(service.request("").method);
        const bool configured = service.configured();
        const bool isDefault = defaultBox == number;
        if (json) {
            printJson(m_platform.out, QJsonObject{{"box", number},
                                                  {"name", service.name()},
                                                  {"kind", configured ? "configured" : "built-in"},
                                                  {"method", method},
                                                  {"host", host},
                                                  {"default", isDefault}});
        } else {
            print(m_platform.out, QStringLiteral("%1  %2  %3  %4  %5%6\n")
                                      .arg(number, 2)
                                      .arg(service.name(), -20)
                                      .arg(configured ? QStringLiteral("配置") : QStringLiteral("内置"))
                                      .arg(method, -4)
                                      .arg(host)
                                      .arg(isDefault ? QStringLiteral("  （默认）") : QString()));
        }
    }
    return exitDone;
}

int CommandLine::run(const QStringList& args) {
    const QString command = args.value(0);
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("shorten")) return shorten(rest);
    if (command == QLatin1String("expand")) return expand(rest);
    if (command == QLatin1String("qr")) return qr(rest);
    if (command == QLatin1String("history")) return history(rest);
    if (command == QLatin1String("services")) return listServices(rest);
    print(m_platform.err, QStringLiteral("tovrel：未知命令 %1\n").arg(command));
    return exitUsage;
}

} // namespace

int runCommandLine(const QStringList& args, CommandLinePlatform& platform, int argc, char** argv) {
    CommandLine commandLine(platform, argc, argv);
    const int status = commandLine.run(args);
    std::fflush(platform.out);
    return status;
}

} // namespace tovrel

extern "C" __attribute__((visibility("default"))) int tovrelCommandLine(int argc, char** argv,
                                                                        tovrel::WindowPartLoader loadWindow) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    tovrel::CommandLinePlatform platform;
    platform.config = tovrel::systemConfigFolders();
    platform.dataFolder = tovrel::userDataFolder();
    platform.windowPart = loadWindow;
    return tovrel::runCommandLine(args, platform, argc, argv);
}
