#include "tests/support/ThreadNames.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace testsupport {

size_t CountThreadsNamed(const std::string& name) {
    size_t count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        // A thread that ended meanwhile has no name left to read.
        if (std::getline(comm, line) && line == name) ++count;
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
