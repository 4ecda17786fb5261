#include "cli/clipboard.h"

#include "window_part.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

extern char** environ;

namespace tovrel {

namespace {

// A notification service that does not answer within this is taken for none.
constexpr int notifyTimeoutMs = 5000;
// The keeper must own the clipboard within this, or the text is set here instead.
constexpr int keeperReadyMs = 5000;

void print(std::FILE* to, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), to);
    std::fflush(to);
}

// Starts the keeper, this program again with the internal command, in a session of its own: it reads the
// text from a pipe and tells through another one when it owns the clipboard. False when it could not.
bool startKeeper(const QString& text) {
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) return false;
    int input[2];
    int ready[2];
    if (pipe2(input, O_CLOEXEC) != 0) return false;
    if (pipe2(ready, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
    // Nothing of the keeper's reaches whoever reads this command's output, which ends with the command.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string command = keepClipboardCommand;
    char* arguments[] = {const_cast<char*>(program.c_str()), command.data(), nullptr};
    pid_t keeper = 0;
    const bool started =
        posix_spawn(&keeper, program.c_str(), &actions, &attributes, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    close(ready[1]);
    bool owns = false;
    if (started) {
        const QByteArray utf8 = text.toUtf8();
        const bool sent =
            write(input[1], utf8.constData(), static_cast<std::size_t>(utf8.size())) == utf8.size();
        close(input[1]);
        pollfd wait{ready[0], POLLIN, 0};
        char byte = 0;
        owns = sent && poll(&wait, 1, keeperReadyMs) == 1 && read(ready[0], &byte, 1) == 1 && byte == '1';
        // Not waited for: it outlives this command; a keeper that failed ends on its own.
        if (!owns) kill(keeper, SIGTERM);
    } else {
        close(input[1]);
    }
    close(ready[0]);
    return owns;
}

// On X11 a clipboard lasts only as long as its owner: a keeper serves it after this command has ended.
bool putOnClipboard(const QString& text) {
    if (QGuiApplication::platformName() == QLatin1String("xcb") && startKeeper(text)) return true;
    QGuiApplication::clipboard()->setText(text);
    return QGuiApplication::platformName() != QLatin1String("xcb");
}

} // namespace

std::optional<QString> notifyDesktop(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return QStringLiteral("没有会话总线（%1）").arg(bus.lastError().message());
    QDBusInterface notifications(QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications"), bus);
    notifications.setTimeout(notifyTimeoutMs);
    const QDBusReply<uint> reply =
        notifications.call(QStringLiteral("Notify"), QStringLiteral("Tovrel"), 0u, QStringLiteral("tovrel"),
                           summary, body, QStringList(), QVariantMap(), -1);
    if (!reply.isValid()) return reply.error().message();
    return std::nullopt;
}

int shortenClipboard(const ClipboardShortener& shorten, std::FILE* err) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QString text = data != nullptr && data->hasText() ? data->text() : QString();
    const ClipboardShortening outcome = shorten(text);
    QString summary = outcome.failure;
    QString body = outcome.reason;
    if (outcome.done) {
        summary = QStringLiteral("已复制短链接：%1").arg(outcome.shortLink);
        body.clear();
        if (!putOnClipboard(outcome.shortLink))
            print(err, QStringLiteral("tovrel：短链接已放到剪贴板，但本命令结束后无法继续提供\n"));
        print(stdout, outcome.shortLink + u'\n');
    }
    if (const auto missing = notifyDesktop(summary, body))
        print(err, QStringLiteral("tovrel：无法显示桌面通知：%1\n").arg(*missing));
    return outcome.done ? exitDone : exitFailed;
}

int keepClipboard() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) return exitFailed;
    const QString text = QString::fromUtf8(input.readAll());
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    if (!clipboard->ownsClipboard()) return exitFailed;
    print(stdout, QStringLiteral("1"));
    // The command has its answer; from here on this process holds nothing of it open.
    const int nothing = open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        close(nothing);
    }
    QObject::connect(clipboard, &QClipboard::changed, clipboard, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) QGuiApplication::quit();
    });
    return QGuiApplication::exec();
}

} // namespace tovrel
