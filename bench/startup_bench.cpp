// Time from process start to the first painted frame of the main window, and peak memory, beside a bare
// Qt window of the same size with the same kinds of widgets; the same while both start-up answers are
// held, and the whole start-up while they are held.
#include "app/app.h"
#include "app/message_presenter.h"
#include "app/window_definition.h"
#include "bench_util.h"
#include "local_server.h"
#include "startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <QEventLoop>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

using namespace tovrel;

namespace {

// Milliseconds on a clock that parent and child share; the parent starts counting just before it spawns
// the child, which is finer than the kernel's start time in ticks of 10 ms.
double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Prints the time of the first paint of a main window, or of any window, and the peak memory so far;
// the process ends there unless it waits for the end of start-up.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(bool exitThere) : m_exitThere(exitThere) {}
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow()) {
            m_done = true;
            std::printf("paint %f %f\n", nowMs(), peakKiB());
            std::fflush(stdout);
            if (m_exitThere) std::_Exit(0);
        }
        return false;
    }

private:
    bool m_exitThere;
    bool m_done = false;
};

// Holds every connection this long without a byte, then closes it: an answer that never comes in time.
class HoldingServer final {
public:
    explicit HoldingServer(int holdMs) : m_holdMs(holdMs) {
        m_socket = bench::listenOnLoopback(64, m_port);
        std::thread([this] {
            for (;;) {
                const int connection = accept(m_socket, nullptr, nullptr);
                if (connection < 0) return;
                std::thread([connection, hold = m_holdMs] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
                    close(connection);
                }).detach();
            }
        }).detach();
    }
    int port() const { return m_port; }

private:
    int m_holdMs;
    int m_socket = -1;
    int m_port = 0;
};

QWidget* bareWindow() {
    auto* window = new QWidget;
    window->setFixedSize(mainClientWidth, mainClientHeight);
    // A Chinese window needs a CJK face either way.
    window->setFont(QFont(defaultChineseFace(), 14));
    auto* group = new QGroupBox(QStringLiteral("网址缩短类型选择"), window);
    group->setGeometry(8, 80, 208, 448);
    for (int i = 0; i < 25; ++i)
        (new QCheckBox(QStringLiteral("box%1").arg(i), group))->setGeometry(8, 8 + 16 * i, 80, 16);
    for (int i = 0; i < 7; ++i)
        (new QPushButton(QStringLiteral("按钮"), window))->setGeometry(424, 72 + 40 * i, 176, 32);
    for (int i = 0; i < 5; ++i)
        (new QLabel(QStringLiteral("标签"), window))->setGeometry(216, 80 + 20 * i, 64, 20);
    for (int i = 0; i < 5; ++i)
        (new QLineEdit(window))->setGeometry(8, 13 + 30 * i, 400, 24);
    (new QPlainTextEdit(QStringLiteral("欢迎"), window))->setGeometry(216, 424, 192, 72);
    return window;
}

// argv: --ours|--bare [paint|done [PORT HOLD_MS]]. With a port, ours reaches both start-up services
// there; the bare window's start-up is one wait of HOLD_MS.
int child(int argc, char** argv, bool ours) {
    const bool untilDone = argc > 2 && std::strcmp(argv[2], "done") == 0;
    const int port = argc > 3 ? std::atoi(argv[3]) : 0;
    const int holdMs = argc > 4 ? std::atoi(argv[4]) : 0;
    QApplication application(argc, argv);
    FirstPaint firstPaint(!untilDone);
    application.installEventFilter(&firstPaint);
    QtMessagePresenter messages;
    std::unique_ptr<App> app;
    std::unique_ptr<QWidget> bare;
    if (ours) {
        Platform platform = systemPlatform(messages);
        platform.userDataFolder.clear(); // the user's own history stays untouched
        if (port != 0)
            for (const char* host : {"pan.tovfile.com", "qr.tovrel.net"})
                platform.http.connectTo.push_back(std::string(host) +
                                                  ":443:127.0.0.1:" + std::to_string(port));
        // Nothing leaves the machine: what is not held goes to a loopback port where nothing listens.
        platform.http.connectTo.push_back("::127.0.0.1:1");
        app = startApp(std::move(platform));
    } else {
        bare.reset(bareWindow());
        bare->show();
        if (holdMs > 0) {
            QEventLoop hold;
            QTimer::singleShot(holdMs, &hold, &QEventLoop::quit);
            hold.exec();
        }
    }
    if (untilDone) {
        std::printf("done %f\n", nowMs());
        std::fflush(stdout);
        std::_Exit(0);
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--ours") == 0 || std::strcmp(argv[1], "--bare") == 0))
        return child(argc, argv, std::strcmp(argv[1], "--ours") == 0);

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each figure is the median of child processes run in alternation, each kind of ours beside a bare
    // window in the same surroundings: a network namespace costs by itself, and so does a held answer.
    const HoldingServer heldLong(2000);
    const HoldingServer heldShort(500);
    struct Variant {
        const char* name;
        QString program;
        QStringList arguments;
        std::vector<double> ms, kib, doneMs;
    };
    const QString self = QString::fromLocal8Bit(argv[0]);
    const QString longPort = QString::number(heldLong.port());
    const QString shortPort = QString::number(heldShort.port());
    const QString paint = QStringLiteral("paint"), done = QStringLiteral("done");
    std::vector<Variant> variants = {
        {"ours", self, {QStringLiteral("--ours")}, {}, {}, {}},
        {"ours, no route",
         QStringLiteral("unshare"),
         {QStringLiteral("-n"), self, QStringLiteral("--ours")},
         {},
         {},
         {}},
        {"ours, answers held 2 s", self, {QStringLiteral("--ours"), paint, longPort}, {}, {}, {}},
        {"ours, answers held 500 ms", self, {QStringLiteral("--ours"), done, shortPort}, {}, {}, {}},
        {"bare", self, {QStringLiteral("--bare")}, {}, {}, {}},
        {"bare, no route",
         QStringLiteral("unshare"),
         {QStringLiteral("-n"), self, QStringLiteral("--bare")},
         {},
         {},
         {}},
        {"bare, one wait of 500 ms",
         self,
         {QStringLiteral("--bare"), done, QStringLiteral("0"), QStringLiteral("500")},
         {},
         {},
         {}},
    };
    for (int round = 0; round < 15; ++round) {
        for (Variant& variant : variants) {
            QProcess process;
            const double started = nowMs();
            process.start(variant.program, variant.arguments);
            process.waitForFinished(60000);
            double paintMs = 0, kib = 0, doneMs = 0;
            for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> words = line.trimmed().split(' ');
                if (words.size() == 3 && words[0] == "paint") {
                    paintMs = words[1].toDouble() - started;
                    kib = words[2].toDouble();
                } else if (words.size() == 2 && words[0] == "done") {
                    doneMs = words[1].toDouble() - started;
                }
            }
            if (paintMs <= 0) continue;
            variant.ms.push_back(paintMs);
            variant.kib.push_back(kib);
            if (doneMs > 0) variant.doneMs.push_back(doneMs);
        }
    }
    const auto row = [&](const std::string& figure, std::size_t ours, std::size_t bare, double target) {
        if (variants[ours].ms.empty() || variants[bare].ms.empty()) return;
        bench::printRatioRow(figure + ", " + variants[ours].name, bench::median(variants[ours].ms),
                             bench::median(variants[bare].ms), "ms", target);
    };
    row("start-up to first paint", 0, 4, 1.15);
    bench::printRatioRow("start-up peak memory, ours", bench::median(variants[0].kib) / 1024,
                         bench::median(variants[4].kib) / 1024, "MiB", 1.2);
    row("start-up to first paint", 1, 5, 1.15);
    row("start-up to first paint", 2, 4, 1.15);
    if (!variants[3].doneMs.empty() && !variants[6].doneMs.empty())
        bench::printRatioRow("whole start-up, ours, answers held 500 ms", bench::median(variants[3].doneMs),
                             bench::median(variants[6].doneMs), "ms", 1.2);
    return 0;
}
