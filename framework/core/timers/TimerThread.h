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

class CTimerThreadState : public std::enable_shared_from_this<CTimerThreadState> {
public:
    // How long the thread runs once started.
    enum class Life {
        // Until a stop request, with or without timers.
        kUntilStopped,
        // Only while a timer is set: with none left it ends, and the next
        // timer set starts it again (StartForTimer).
        kWhileArmed,
    };

    explicit CTimerThreadState(ITimerClock& timerClock, Life life = Life::kUntilStopped);
    virtual ~CTimerThreadState() = default;
    CTimerThreadState(const CTimerThreadState&) = delete;
    CTimerThreadState& operator=(const CTimerThreadState&) = delete;

    // Starts the timer thread of `state` as the pool job `jobName` on `pool`
    // (the framework pool when null); the thread keeps `state` alive until it
    // ends. Clears a stop request; does nothing more while the thread runs.
    // False when the pool could not run it. A thread that lives only while
    // armed is started even with no timer set, so that one that cannot run
    // is reported here; it then ends at once.
    static bool StartThread(const std::shared_ptr<CTimerThreadState>& state, CThreadPool* pool, const char* jobName);
    // Tells the timer thread to end at its next pass; no timer fires after
    // that.
    void RequestStop();

    ITimerClock& clock;
    std::unique_ptr<ITimerWakeup> wakeup;
    platform::RecursiveMutex* const frameworkMutex;
    bool stop GUARDED_BY(frameworkMutex) = false;
    // A thread runs and has not decided to end. It clears this under the lock
    // as it ends, so a timer set after that finds no thread and starts one.
    bool threadRunning GUARDED_BY(frameworkMutex) = false;

protected:
    // Called by a service after it set a timer: a thread that lives only
    // while armed is started as StartThread does when none runs, once the
    // last StartThread succeeded and unless a stop was requested since. A
    // thread that cannot run is not reported: no timer fires until a later
    // timer set starts one.
    void StartForTimer(CThreadPool* pool, const char* jobName) REQUIRES(frameworkMutex);

    // True while any timer is set.
    virtual bool HasTimers() const REQUIRES(frameworkMutex) = 0;
    // The due time of the first timer; only while there is one.
    virtual uint64_t FirstDueTime() const REQUIRES(frameworkMutex) = 0;
    // Takes the first timer off (re-arming a repeating one) and calls its
    // client.
    virtual void FireFirst() REQUIRES(frameworkMutex) = 0;

private:
    // The wait of the thread's next pass.
    struct Wait {
        uint32_t time = platform::kInfinite;
        // The reading of the clock the time was worked out from: the wait
        // counts from there, not from when the thread gets to it.
        uint64_t from = 0;
        // The first timer's due time the wait runs out at, when it does.
        uint64_t dueTime = 0;
        bool forDueTime = false;
    };

    // Hands the thread to the pool; false when it does not run.
    bool Launch(CThreadPool* pool, const char* jobName) REQUIRES(frameworkMutex);
    static void ThreadMain(void* context);
    void Run();
    // Worked out from the first timer, if any (none: no time-out).
    Wait NextWait() REQUIRES(frameworkMutex);
    // The thread's last step under the lock before it returns.
    void Ending() REQUIRES(frameworkMutex);

    const Life m_life;
    // The last StartThread succeeded.
    bool m_started GUARDED_BY(frameworkMutex) = false;
};

}  // namespace Tav::Ng
