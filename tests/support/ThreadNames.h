#pragma once
// The threads of the test process by the names they gave themselves, read
// from /proc/self/task, for tests of services that start and end threads of
// their own.
#include <chrono>
#include <cstddef>
#include <string>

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

}  // namespace testsupport
