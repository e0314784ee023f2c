#include "framework/core/timers/TimerThread.h"

#include <mutex>
#include <utility>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"

namespace Tav::Ng {

CTimerThreadState::CTimerThreadState(ITimerClock& timerClock)
    : clock(timerClock),
      wakeup(timerClock.CreateWakeup()),
      frameworkMutex(Synchronization::CSynchronization::GetFrameworkMutex()) {}

bool CTimerThreadState::StartThread(const std::shared_ptr<CTimerThreadState>& state, CThreadPool* pool,
                                    const char* jobName) {
    CTimerThreadState& s = *state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    s.stop = false;
    if (s.threadRunning) return true;
    CThreadPool& target = pool != nullptr ? *pool : CThreadPool::GetInstance();
    auto* context = new std::shared_ptr<CTimerThreadState>(state);
    if (!target.StartThread(&ThreadMain, context, "%s", jobName)) {
        delete context;
        return false;
    }
    s.threadRunning = true;
    return true;
}

void CTimerThreadState::RequestStop() {
    platform::RecursiveLock guard(*frameworkMutex);
    stop = true;
    wakeup->Set();
}

void CTimerThreadState::ThreadMain(void* context) {
    auto* holder = static_cast<std::shared_ptr<CTimerThreadState>*>(context);
    const std::shared_ptr<CTimerThreadState> state = std::move(*holder);
    delete holder;
    state->Run();
}

void CTimerThreadState::Run() {
    uint32_t waitTime = platform::kInfinite;
    // The reading of the clock the wait time was worked out from: the wait
    // counts from there, not from when this thread gets to it.
    uint64_t waitFrom = 0;
    uint64_t waitDueTime = 0;
    bool waitIsForDueTime = false;
    for (;;) {
        const bool signalled = wakeup->WaitFrom(waitFrom, waitTime);
        platform::RecursiveLock guard(*frameworkMutex);
        if (stop) {
            threadRunning = false;
            return;
        }
        // Only the end of the wait decides: the clock is not read again. A
        // timer that became first during the wait has a different due time
        // and waits for a pass of its own.
        if (!signalled && waitIsForDueTime && HasTimers() && FirstDueTime() == waitDueTime) FireFirst();

        if (!HasTimers()) {
            waitTime = platform::kInfinite;
            waitIsForDueTime = false;
            continue;
        }
        const uint64_t due = FirstDueTime();
        const uint64_t now = clock.NowMs();
        waitFrom = now;
        if (now >= due) {
            waitTime = 0;
        } else if (due - now < platform::kInfinite) {
            waitTime = static_cast<uint32_t>(due - now);
        } else {
            // Too far off for one wait (the longest finite wait would read as
            // "no time-out"): wait as long as possible and compute again.
            waitTime = platform::kInfinite - 1;
            waitIsForDueTime = false;
            continue;
        }
        waitDueTime = due;
        waitIsForDueTime = true;
    }
}

}  // namespace Tav::Ng
