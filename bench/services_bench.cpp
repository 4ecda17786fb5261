// Start-up to the first painted frame with a services file that configures all 21 boxes, beside start-up
// with no file at all. Every request goes to a closed loopback port, so the network costs neither anything.
#include "app/app.h"
#include "app/message_presenter.h"
#include "bench_util.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

using namespace tovrel;

namespace {

class FirstPaint final : public QObject {
public:
    explicit FirstPaint(std::chrono::steady_clock::time_point start) : m_start(start) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
            QTimer::singleShot(0, [ms] {
                std::printf("%f\n", ms);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    std::chrono::steady_clock::time_point m_start;
    bool m_done = false;
};

int child(int argc, char** argv, const QString& configFolder) {
    const auto start = std::chrono::steady_clock::now();
    QApplication application(argc, argv);
    FirstPaint firstPaint(start);
    QtMessagePresenter messages;
    Platform platform = systemPlatform(messages);
    platform.userConfigFolder = configFolder;
    platform.systemConfigFolders.clear();
    platform.userDataFolder.clear(); // the user's own history stays untouched
    platform.http.connectTo = {"::127.0.0.1:9"};
    const auto app = startApp(std::move(platform));
    app->window().installEventFilter(&firstPaint);
    return QApplication::exec();
}

QByteArray allBoxes() {
    QByteArray services;
    for (int number = 1; number <= 21; ++number) {
        if (!services.isEmpty()) services += ",\n";
        services += QStringLiteral(R"("%1": {"name": "svc%1.example", "method": "POST",
            "request": "https://svc%1.example/api/v2/links", "headers": {"X-API-KEY": "secret%1"},
            "json": {"target": "{url}", "reuse": false}, "answer": "https://svc%1.example/{json:/data/0/short}"})")
                        .arg(number)
                        .toUtf8();
    }
    return "{\"services\": {\n" + services + "\n}}\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--config") == 0)
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir none, all;
    QDir().mkpath(all.path() + QStringLiteral("/tovrel"));
    QFile file(all.path() + QStringLiteral("/tovrel/services.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(allBoxes()) < 0) return 1;
    file.close();

    const QString self = QString::fromLocal8Bit(argv[0]);
    std::vector<double> noneMs, allMs;
    // Alternating child processes, so that a busy moment of the machine falls on both.
    for (int round = 0; round < 31; ++round) {
        for (const auto& [folder, figures] : {std::pair{&none, &noneMs}, std::pair{&all, &allMs}}) {
            QProcess process;
            process.start(self, {QStringLiteral("--config"), folder->path()});
            process.waitForFinished(60000);
            bool ok = false;
            const double ms = process.readAllStandardOutput().trimmed().toDouble(&ok);
            if (ok) figures->push_back(ms);
        }
    }
    bench::printRatioRow("start-up to first paint, 21 configured boxes", bench::median(allMs),
                         bench::median(noneMs), "ms", 1.05);
    return 0;
}
