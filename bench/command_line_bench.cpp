// The command line as a whole process: `tovrel shorten` against a loopback server beside `curl -s` for the
// same request, and `tovrel --help` beside a bare Qt Core program. Medians of alternating runs.
#include "bench_util.h"
#include "local_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs a program to its end, its output thrown away; false when it could not run or failed.
bool runQuietly(const std::vector<std::string>& command) {
    std::vector<char*> arguments;
    for (const std::string& part : command)
        arguments.push_back(const_cast<char*>(part.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Pair {
    double ours = 0;
    double bare = 0;
    bool ran = true;
};

// Alternating runs, so that a busy moment of the machine falls on both.
Pair compare(const std::vector<std::string>& ours, const std::vector<std::string>& bare, int runs = 41) {
    std::vector<double> oursMs, bareMs;
    Pair pair;
    for (int run = 0; run < runs; ++run) {
        oursMs.push_back(tovrel::bench::millisecondsOf([&] { pair.ran = runQuietly(ours) && pair.ran; }));
        bareMs.push_back(tovrel::bench::millisecondsOf([&] { pair.ran = runQuietly(bare) && pair.ran; }));
    }
    pair.ours = tovrel::bench::median(oursMs);
    pair.bare = tovrel::bench::median(bareMs);
    return pair;
}

} // namespace

int main() {
    tovrel::bench::LocalServer server;
    QTemporaryDir config;
    QDir(config.path()).mkpath(QStringLiteral("tovrel"));
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/api.php";
    QFile file(config.filePath(QStringLiteral("tovrel/services.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(R"({"services": {"5": {"name": "bench", "request": ")" + address +
                                         R"(?url={url}"}}})"));
    file.close();
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    // Each short link goes into a history of its own, not the user's.
    QTemporaryDir data;
    setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);

    const std::string longAddress = "https://www.example.org/a/long/address?with=a&query=1";
    const std::string encoded = "https%3A%2F%2Fwww.example.org%2Fa%2Flong%2Faddress%3Fwith%3Da%26query%3D1";
    const Pair shorten = compare({TOVREL_BINARY, "shorten", "-s", "5", longAddress},
                                 {"curl", "-s", address + "?url=" + encoded});
    if (shorten.ran)
        tovrel::bench::printRatioRow("tovrel shorten, whole process, vs curl -s", shorten.ours, shorten.bare,
                                     "ms", 1.5);
    else
        std::printf("%-46s not run: tovrel or curl failed\n", "tovrel shorten, whole process, vs curl -s");

    const Pair help = compare({TOVREL_BINARY, "--help"}, {TOVREL_BARE_CORE});
    tovrel::bench::printRatioRow("tovrel --help vs a bare Qt Core program", help.ours, help.bare, "ms", 1.5);
    return 0;
}
