#pragma once
// Threads: start one and learn whether it started, join with a time-out,
// name it for debuggers, and set its scheduling priority.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class ThreadPriority { Idle, Lowest, Normal, Highest, TimeCritical };

// A joinable thread. Start reports failure instead of throwing.
class Thread {
public:
    Thread();
    ~Thread();  // joins a thread that is still joinable
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;

    // Starts `body` on a new thread; false when the thread could not be
    // created (the body then never runs). A stack size of 0 takes the default.
    bool Start(std::function<void()> body, size_t stackSize = 0);
    bool IsStarted() const;
    // True once the body has returned.
    bool HasEnded() const;
    // Waits for the thread to end; false when it is still running after
    // `timeoutMs` (0xFFFFFFFF: no limit) or when it was never started.
    bool Join(uint32_t timeoutMs = 0xFFFFFFFFu);
    // Lets the system reclaim the thread by itself once its body returns, so
    // that a thread that ended unjoined is no leak. Join still waits for the
    // body to return.
    void Detach();
    uint64_t NativeId() const;

public:
    struct State;  // shared with the running thread

private:
    std::shared_ptr<State> m_state;
};

// Makes thread creation fail while it lives, so that tests can check how a
// caller deals with it (the process-wide count of failures to inject).
class ScopedThreadStartFailure {
public:
    explicit ScopedThreadStartFailure(int failures = 1);
    ~ScopedThreadStartFailure();
};

// Names the calling thread (cut to the 15 characters Linux keeps).
void SetCurrentThreadName(const std::string& name);
std::string GetCurrentThreadName();
// Sets the calling thread's priority; false when the system refused.
bool SetCurrentThreadPriority(ThreadPriority priority);
// The kernel's id of the calling thread.
uint32_t CurrentThreadId();
// Gives the pages of the calling thread's stack below the caller's frame back
// to the system: the memory the calls that have returned touched (it is dead;
// a page touched again reads as zeros). A thread of ours does this when its
// body returns.
void ReleaseStackBelowCurrentFrame();

}  // namespace platform
