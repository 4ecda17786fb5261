#pragma once

#include <functional>
#include <vector>

namespace tovrel {

// Runs work on a worker thread while this thread waits in a local event loop that keeps windows
// painting but holds user input, shortcuts included, back until the work is done, under a busy cursor;
// a window close and Esc still arrive, and a drag and drop is refused. Without an application object the work
// simply runs here.
void runWaiting(const std::function<void()>& work);

struct WaitTask {
    std::function<void()> work; // on a worker thread of its own
    std::function<void()> done; // on this thread, as soon as its work has finished; may be empty
};

// The same for several pieces of work that run side by side; the wait ends when all are done.
void runWaiting(const std::vector<WaitTask>& tasks);

} // namespace tovrel
