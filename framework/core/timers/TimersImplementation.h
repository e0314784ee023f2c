#pragma once
// The one implementation of the framework timer service.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/TimersV2.h"

namespace Tav::Ng {
class CThreadPool;
}
namespace Tav::Ng::Synchronization {
class CSynchronization;
}

namespace Tav::Ng::TimersV2::_Private {

// One started timer.
struct TimerRecord {
    ITimers* callback = nullptr;  // not owned
    uintptr_t userData = 0;
    uint32_t interval = 0;
    bool repeating = false;
    uint64_t dueTime = 0;  // on the service's clock
};

// The timers are kept ordered by (due time, handle): the first one is the next
// to fire, and among equal due times the smaller handle fires first.
//
// Every operation and the timer thread's passes run under the framework lock;
// the operations take it themselves (it is recursive), so callers may but need
// not hold it.
class TimersImplementation final : public Timers {
public:
    // The framework's service, on the framework clock and the framework pool.
    // Built on the first call, destroyed at exit. Building it plugs the
    // lock-usage timer of the framework lock into this service.
    static TimersImplementation& GetInstance();

    // A service on `clock`, whose timer thread runs on `pool` (the framework
    // pool when null). The framework uses only GetInstance.
    explicit TimersImplementation(ITimerClock& clock = FrameworkTimerClock(), CThreadPool* pool = nullptr);
    // Frees the timers that are left. A timer thread that still runs is told
    // to stop and ends at its next pass without touching a timer again.
    ~TimersImplementation();
    TimersImplementation(const TimersImplementation&) = delete;
    TimersImplementation& operator=(const TimersImplementation&) = delete;

    void StartTimer(uint32_t interval, bool repeating, ITimers* callback, uintptr_t userData,
                    TimerHandle& handle) override;
    void StartOneShotTimer(uint32_t interval, ITimers* callback, uintptr_t userData, TimerHandle& handle) override;
    void RestartTimer(TimerHandle handle, uint32_t interval) override;
    void Restart(TimerHandle handle) override;
    void StopTimer(TimerHandle handle) override;

    // Starts the timer thread as the pool job "TimersImplementation::Init".
    // False when the pool could not run it (no thread could be created); the
    // timers then do not fire until a later Init succeeds. Does nothing more
    // while the thread runs.
    bool Init();

    // Tells the timer thread to end at its next pass; no timer fires after
    // that. The operations keep working on the timers.
    void RequestStop();

    // Number of timers in the service (for diagnostics).
    size_t GetTimerCount() const;

private:
    struct State;

    // Shared with the timer thread, which keeps it alive until it ends.
    std::shared_ptr<State> m_state;
    CThreadPool* m_pool;
};

// Starts the lock-usage timer of `owner` on `service`: repeating every
// `intervalMs`, with the owner as callback and user data 0; the handle goes to
// `handleOut`. The framework service plugs this in for its own use when it is
// built.
bool StartLockUsageTimer(Timers& service, Synchronization::CSynchronization& owner, uint32_t intervalMs,
                         void*& handleOut);

// The same on the framework's service: the starter that GetInstance plugs
// into the framework lock.
bool StartFrameworkLockUsageTimer(Synchronization::CSynchronization& owner, uint32_t intervalMs, void*& handleOut);

}  // namespace Tav::Ng::TimersV2::_Private
