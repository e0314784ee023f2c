#include "framework/core/timers/TimerThread.h"

#include <memory>
#include <mutex>
#include <utility>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"

namespace Tav::Ng {

CTimerThreadState::CTimerThreadState(ITimerClock& timerClock, Life life)
    : clock(timerClock),
      wakeup(timerClock.CreateWakeup()),
      frameworkMutex(Synchronization::CSynchronization::GetFrameworkMutex()),
      m_life(life) {}

bool CTimerThreadState::StartThread(const std::shared_ptr<CTimerThreadState>& state, CThreadPool* pool,
                                    const char* jobName) {
    CTimerThreadState& s = *state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    s.stop = false;
    s.m_started = s.threadRunning || s.Launch(pool, jobName);
    return s.m_started;
}

void CTimerThreadState::StartForTimer(CThreadPool* pool, const char* jobName) {
    if (m_life != Life::kWhileArmed || threadRunning || stop || !m_started) return;
    Launch(pool, jobName);
}

bool CTimerThreadState::Launch(CThreadPool* pool, const char* jobName) {
    CThreadPool& target = pool != nullptr ? *pool : CThreadPool::GetInstance();
    auto context = std::make_unique<std::shared_ptr<CTimerThreadState>>(shared_from_this());
    if (m_life == Life::kWhileArmed) wakeup->SetUnattended(false);
    if (!target.StartThread(&ThreadMain, context.get(), "%s", jobName)) {
        if (m_life == Life::kWhileArmed) wakeup->SetUnattended(true);
        return false;
    }
    context.release();  // the thread's own now
    threadRunning = true;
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

void CTimerThreadState::Ending() {
    // A timer set from now on finds no thread (and starts another unless the
    // service was stopped); until then no thread waits on the wake-up.
    threadRunning = false;
    if (m_life == Life::kWhileArmed) wakeup->SetUnattended(true);
}

CTimerThreadState::Wait CTimerThreadState::NextWait() {
    Wait wait;
    if (!HasTimers()) return wait;
    const uint64_t due = FirstDueTime();
    const uint64_t now = clock.NowMs();
    wait.from = now;
    if (now >= due) {
        wait.time = 0;
    } else if (due - now < platform::kInfinite) {
        wait.time = static_cast<uint32_t>(due - now);
    } else {
        // Too far off for one wait (the longest finite wait would read as
        // "no time-out"): wait as long as possible and compute again.
        wait.time = platform::kInfinite - 1;
        return wait;
    }
    wait.dueTime = due;
    wait.forDueTime = true;
    return wait;
}

void CTimerThreadState::Run() {
    Wait wait;
    // A thread may start with timers set or with none: its first pass only
    // works out its wait, as a pass after a signal does, and fires nothing.
    bool first = true;
    for (;;) {
        const bool signalled = first || wakeup->WaitFrom(wait.from, wait.time);
        first = false;
        platform::RecursiveLock guard(*frameworkMutex);
        if (stop) {
            Ending();
            return;
        }
        // Only the end of the wait decides: the clock is not read again. A
        // timer that became first during the wait has a different due time
        // and waits for a pass of its own.
        if (!signalled && wait.forDueTime && HasTimers() && FirstDueTime() == wait.dueTime) FireFirst();
        if (m_life == Life::kWhileArmed && !HasTimers()) {
            Ending();
            return;
        }
        wait = NextWait();
    }
}

}  // namespace Tav::Ng
