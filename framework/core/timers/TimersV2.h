#pragma once
// The framework timer service as its clients see it: one-shot and repeating
// timers with millisecond intervals, all served by one timer thread, which
// calls the owner's ITimers::OnTimer with the framework lock held.
#include <cstdint>

namespace Tav::Ng::TimersV2 {

// The identity of one started timer: an opaque pointer-sized value, never
// null for a started timer. Every timer the service starts gets a handle of
// its own that is never handed out again, so a handle that has died (a
// stopped timer, a one-shot timer that fired) names no timer any more and the
// operations ignore it.
using TimerHandle = void*;

// Implemented by timer owners. OnTimer runs on the timer thread with the
// framework lock held; it may start, restart and stop timers, its own too.
class ITimers {
public:
    // The timer `handle` is due; `userData` is the value given at its start.
    virtual void OnTimer(TimerHandle handle, uintptr_t userData) = 0;

protected:
    ~ITimers() = default;
};

class Timers {
public:
    // Starts a timer due `interval` ms from now (again every `interval` ms
    // when repeating) and stores its handle in `handle` before returning.
    virtual void StartTimer(uint32_t interval, bool repeating, ITimers* callback, uintptr_t userData,
                            TimerHandle& handle) = 0;
    // StartTimer with repeating false.
    virtual void StartOneShotTimer(uint32_t interval, ITimers* callback, uintptr_t userData, TimerHandle& handle) = 0;
    // Gives the timer a new interval (kept for later periods) and makes it due
    // that many milliseconds from now.
    virtual void RestartTimer(TimerHandle handle, uint32_t interval) = 0;
    // RestartTimer with the timer's current interval.
    virtual void Restart(TimerHandle handle) = 0;
    // Removes the timer; its handle is dead afterwards.
    virtual void StopTimer(TimerHandle handle) = 0;

protected:
    ~Timers() = default;
};

}  // namespace Tav::Ng::TimersV2
