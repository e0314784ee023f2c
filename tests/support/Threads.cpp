#include "tests/support/Threads.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace testsupport {

size_t CountThreads() {
    size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error))
        ++count;
    return count;
}

size_t CountThreadsNamed(const std::string& name) {
    const std::string kept = name.substr(0, 15);
    size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        std::ifstream comm(task->path() / "comm");
        std::string line;
        // A thread that ended meanwhile has no name left to read (getline
        // takes the read error as the end of the stream, never throws).
        if (std::getline(comm, line) && line == kept) ++count;
    }
    return count;
}

bool WaitForThreadsNamed(const std::string& name, size_t count, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (CountThreadsNamed(name) == count) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace testsupport
