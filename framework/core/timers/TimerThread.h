#pragma once
// The timer thread of the framework's timer services (Timers.h and
// TimersImplementation.h). A service's state derives from CTimerThreadState
// and keeps its timers in tables of its own; the thread waits on the
// service's wake-up until the first timer is due, fires it, and works out the
// next wait.
//
// Everything here is guarded by the framework lock.
#include <cstdint>
#include <memory>

#include "framework/core/timers/TimerClock.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng {

class CThreadPool;

class CTimerThreadState {
public:
    explicit CTimerThreadState(ITimerClock& timerClock);
    virtual ~CTimerThreadState() = default;
    CTimerThreadState(const CTimerThreadState&) = delete;
    CTimerThreadState& operator=(const CTimerThreadState&) = delete;

    // Starts the timer thread of `state` as the pool job `jobName` on `pool`
    // (the framework pool when null); the thread keeps `state` alive until it
    // ends. Clears a stop request; does nothing more while the thread runs.
    // False when the pool could not run it.
    static bool StartThread(const std::shared_ptr<CTimerThreadState>& state, CThreadPool* pool, const char* jobName);
    // Tells the timer thread to end at its next pass; no timer fires after
    // that.
    void RequestStop();

    ITimerClock& clock;
    std::unique_ptr<ITimerWakeup> wakeup;
    platform::RecursiveMutex* const frameworkMutex;
    bool stop GUARDED_BY(frameworkMutex) = false;
    bool threadRunning GUARDED_BY(frameworkMutex) = false;

protected:
    // True while any timer is set.
    virtual bool HasTimers() const REQUIRES(frameworkMutex) = 0;
    // The due time of the first timer; only while there is one.
    virtual uint64_t FirstDueTime() const REQUIRES(frameworkMutex) = 0;
    // Takes the first timer off (re-arming a repeating one) and calls its
    // client.
    virtual void FireFirst() REQUIRES(frameworkMutex) = 0;

private:
    static void ThreadMain(void* context);
    void Run();
};

}  // namespace Tav::Ng
