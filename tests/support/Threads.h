#pragma once
// The threads of the test process as the kernel lists them
// (/proc/self/task), by count and by the names they gave themselves, for
// tests of services that start and end threads of their own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/thread/Thread.h"

namespace testsupport {

// How many threads this process has now (one that ended has left the
// count, even before it is joined).
size_t CountThreads();

// How many threads of this process are named `name` now (as the system keeps
// names: their first 15 characters).
size_t CountThreadsNamed(const std::string& name);

// Polls until exactly `count` threads are named `name`; false when that did
// not happen within `bound`.
bool WaitForThreadsNamed(const std::string& name, size_t count,
                         std::chrono::milliseconds bound = std::chrono::seconds(20));

// Whether the thread with the kernel's id `tid` still exists in this process.
inline bool ThreadExists(uint32_t tid) { return std::filesystem::exists("/proc/self/task/" + std::to_string(tid)); }

// Polls `done` until it holds; false when it did not within `bound`, a
// generous deadline (a safety net for a broken test, never a wait for time
// to pass).
template <class Done>
bool PollUntil(Done done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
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
