#include "history/history_store.h"
#include "window_part.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tovrel {

const WindowPart* loadWindowPart() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "tovrel: 找不到程序自身的位置：%s\n", error.message().c_str());
        return nullptr;
    }
    const std::filesystem::path module = program.parent_path() / "../lib/tovrel/tovrel-window.so";
    // Its symbols stay its own; it finds the model's in the program.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "tovrel: 无法载入窗口部分：%s\n", dlerror());
        return nullptr;
    }
    using Entry = const WindowPart* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, "tovrelWindowPart"));
    if (entry == nullptr) {
        std::fprintf(stderr, "tovrel: 窗口部分不完整：%s\n", dlerror());
        return nullptr;
    }
    return entry();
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
    CommandLinePlatform platform;
    platform.config = systemConfigFolders();
    platform.dataFolder = userDataFolder();
    platform.windowPart = loadWindowPart;
    return runCommandLine(args, platform, argc, argv);
}
