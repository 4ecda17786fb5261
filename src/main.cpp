#include "cli/help.h"
#include "window_part.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tovrel {

namespace {

// One of the program's parts, in lib/tovrel beside its bin folder; null, having said why, when it cannot be
// loaded. The program itself links Qt Core alone: what it does not use it does not pay for at start.
void* loadPart(const char* file) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "tovrel：找不到程序自身的位置：%s\n", error.message().c_str());
        return nullptr;
    }
    const std::filesystem::path part = program.parent_path() / "../lib/tovrel" / file;
    // Lazily bound, as the dynamic loader binds a program: a part uses few of the functions it links.
    void* handle = dlopen(part.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) std::fprintf(stderr, "tovrel：无法载入程序的一部分：%s\n", dlerror());
    return handle;
}

template <class Entry> Entry entryOf(void* part, const char* name) {
    if (part == nullptr) return nullptr;
    const auto entry = reinterpret_cast<Entry>(dlsym(part, name));
    if (entry == nullptr) std::fprintf(stderr, "tovrel：程序的一部分不完整：%s\n", dlerror());
    return entry;
}

} // namespace

const WindowPart* loadWindowPart() {
    using Entry = const WindowPart* (*)();
    const auto entry = entryOf<Entry>(loadPart("tovrel-window.so"), "tovrelWindowPart");
    return entry != nullptr ? entry() : nullptr;
}

} // namespace tovrel

int main(int argc, char* argv[]) {
    using namespace tovrel;
    if (argc < 2 || argv[1] == std::string_view(keepClipboardCommand)) {
        const WindowPart* window = loadWindowPart();
        if (window == nullptr) return exitFailed;
        return argc < 2 ? window->runWindow(argc, argv) : window->keepClipboard(argc, argv);
    }
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (const auto answered = answerWithoutModel(args, stdout, stderr)) return *answered;
    using Entry = int (*)(int, char**, WindowPartLoader);
    const auto commandLine = entryOf<Entry>(loadPart("libtovrel-model.so"), "tovrelCommandLine");
    return commandLine != nullptr ? commandLine(argc, argv, loadWindowPart) : exitFailed;
}
