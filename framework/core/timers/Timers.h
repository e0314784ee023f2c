#pragma once
// The framework's older timer service. A client names each of its timers by
// an id of its own choosing (usually its own address) and receives
// ITimers::OnTimer with that id on the service's timer thread, with the
// framework lock held. Ids form one name space for the whole service. The
// timer thread, a job of the thread pool, runs only while a timer is set: it
// ends when none is left and the next timer set starts it again, so an idle
// service holds no pool worker.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/core/timers/TimerClock.h"

namespace Tav::Ng {
class CThreadPool;
}

namespace Tav::Ng::Timers {

class ITimers {
public:
    // The timer `timerId` is due.
    virtual void OnTimer(void* timerId) = 0;

protected:
    ~ITimers() = default;
};

// The timers are kept ordered by (due time, id): the first one is the next to
// fire, and among equal due times the smaller id fires first.
//
// Every operation and the timer thread's passes run under the framework lock;
// the operations take it themselves (it is recursive), so callers may but need
// not hold it.
class CTimers {
public:
    // One set timer.
    struct TimerEntry {
        ITimers* client = nullptr;  // not owned
        void* timerId = nullptr;
        uint32_t interval = 0;
        bool repeating = false;
        uint64_t dueTime = 0;  // on the service's clock
    };

    // The framework's service, on the framework clock and the framework pool.
    // Built on the first call, destroyed at exit.
    static CTimers& GetInstance();

    // A service on `clock`, whose timer thread runs on `pool` (the framework
    // pool when null). The framework uses only GetInstance.
    explicit CTimers(ITimerClock& clock = FrameworkTimerClock(), CThreadPool* pool = nullptr);
    // Forgets the timers that are left. A timer thread that still runs is
    // told to stop and ends at its next pass without touching a timer again.
    ~CTimers();
    CTimers(const CTimers&) = delete;
    CTimers& operator=(const CTimers&) = delete;

    // Starts the timer thread as the pool job "CTimers::Init" (with no timer
    // set it ends at once) and lets later timers start it again under that
    // name. False when the pool could not run it; the timers then do not fire
    // until a later Init succeeds. Does nothing more while the thread runs.
    // A thread that cannot run when a later timer is set is not reported: no
    // timer fires until another timer set starts one.
    bool Init();
    // Tells the timer thread to end at its next pass; no timer fires after
    // that, and setting timers starts no thread until the next Init.
    void RequestStop();

    // Starts the timer `timerId` due `interval` ms from now (again every
    // `interval` ms when repeating). An id that is set already is re-armed
    // from now with the new interval and repeating flag; its client stays the
    // one given when the id was first set.
    void SetTimer(ITimers* client, void* timerId, uint32_t interval, bool repeating);
    // Removes the timer; an id that is not set is ignored.
    void KillTimer(void* timerId);
    // True while the id is set. A one-shot timer is no longer set when its
    // OnTimer runs, so the client may set the same id again from there.
    bool IsTimerSet(void* timerId) const;

private:
    struct State;

    // Shared with the timer thread, which keeps it alive until it ends.
    std::shared_ptr<State> m_state;
};

}  // namespace Tav::Ng::Timers
