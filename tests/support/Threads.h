#pragma once
// The threads of the test process as the kernel lists them
// (/proc/self/task), for tests that see a thread start or end.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/thread/Thread.h"

namespace testsupport {

// The number of threads of this process.
inline size_t ThreadCount() {
    size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)task;
        ++count;
    }
    return count;
}

// Whether the thread with the kernel's id `tid` still exists in this process.
inline bool ThreadExists(uint32_t tid) { return std::filesystem::exists("/proc/self/task/" + std::to_string(tid)); }

// Polls `done` until it holds; false when it did not within a generous
// deadline (a safety net for a broken test, never a wait for time to pass).
template <class Done>
bool PollUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Names the calling thread for the scope, then gives it back its name.
class ScopedThreadName {
public:
    explicit ScopedThreadName(const std::string& name) : m_old(platform::GetCurrentThreadName()) {
        platform::SetCurrentThreadName(name);
    }
    ~ScopedThreadName() { platform::SetCurrentThreadName(m_old); }
    ScopedThreadName(const ScopedThreadName&) = delete;
    ScopedThreadName& operator=(const ScopedThreadName&) = delete;

private:
    std::string m_old;
};

}  // namespace testsupport
