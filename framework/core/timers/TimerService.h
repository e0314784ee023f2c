#pragma once
// The base layer's timer service. Its timers belong to owners that implement
// ITimerItf; an owner names each timer by a timer reference, an address of its
// own choosing that is unique among the timers of one service, and receives
// OnTimer with it when the timer is due. The service runs one worker thread of
// its own and holds the lock given to Start for every pass of that thread, so
// every OnTimer runs under that lock. It keeps its own clock, counted from its
// start. The worker lives only while a timer is scheduled: it ends when none
// is left and the next scheduled timer starts it again, so an idle service
// holds no thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "framework/core/timers/TimerClock.h"
#include "framework/memdbs/MemDbs.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

namespace Tav {

// Owner interface of the base layer's timers.
class ITimerItf {
public:
    // The timer `timer` of this owner is due.
    virtual void OnTimer(void* timer) = 0;

protected:
    ~ITimerItf() = default;
};

// Every operation other than Start and Stop runs under the lock given to
// Start and takes it itself (it is recursive), so callers may but need not
// hold it. Before the service is started every timer operation does nothing.
class CTimerService {
public:
    // A timer fires when the service clock is at most this much before its
    // due time (the wait for it may end early on a coarse tick).
    static constexpr uint32_t kEarlyFiringMs = 10;

    // The process-wide service on the tick-count clock, built on the first
    // call without being started and destroyed at exit (stopping it).
    static CTimerService& GetInstance();

    explicit CTimerService(Ng::ITimerClock& clock = Ng::TickCountTimerClock());
    // Builds the service and starts it at once with `lock` (IsStarted tells
    // whether that worked).
    explicit CTimerService(platform::RecursiveMutex* lock, Ng::ITimerClock& clock = Ng::TickCountTimerClock());
    ~CTimerService();
    CTimerService(const CTimerService&) = delete;
    CTimerService& operator=(const CTimerService&) = delete;

    // Starts the service with `lock`: the clock starts again at 0, the timers
    // are forgotten, and the worker thread is created when none runs (with
    // nothing scheduled it ends at once). False when the worker could not be
    // created: the service is then not started and its timer operations keep
    // doing nothing. A worker that cannot be created later, when a timer is
    // scheduled, is not reported: no timer fires until a later scheduling
    // starts one.
    bool Start(platform::RecursiveMutex* lock);
    // Ends the worker (waiting for it), forgets every timer and lets go of the
    // lock: the service is not started any more, so timer operations do
    // nothing until the next Start. Call it without holding the lock: the
    // worker may need it to finish its pass.
    void Stop();
    bool IsStarted() const;

    // Schedules the timer at now + interval, or reschedules it when the
    // reference is known (paused ones too), taking the new owner, interval and
    // repeating flag.
    void SetTimer(ITimerItf* owner, void* timer, uint32_t interval, bool repeating);
    // Forgets the timer; an unknown reference is ignored.
    void KillTimer(void* timer);
    // Reschedules a known timer at now + its interval.
    void RestartTimer(void* timer);
    // Takes a scheduled timer out of the schedule, keeping the time it had
    // left (0 when it was due already). A paused or unknown timer is left as
    // it is.
    void PauseTimer(void* timer);
    // Schedules a paused timer at now + the time it had left. A scheduled or
    // unknown timer is left as it is.
    void ResumeTimer(void* timer);
    // True when the service is started and knows the timer (scheduled or paused).
    bool IsTimerSet(void* timer);
    // Kills every timer of `owner`.
    void KillOwnerTimers(ITimerItf* owner);
    // Kills every timer.
    void KillAllTimers();
    // The service clock: milliseconds since Start.
    uint64_t GetMilliseconds64();

private:
    friend class CTimerServiceTestPeer;

    struct TimerEntry {
        uint32_t interval = 0;
        bool repeating = false;
        // On the service clock; the time left while the timer is paused.
        uint64_t dueTime = 0;
        // Taken from the counter whenever the timer is (re)scheduled.
        uint32_t sequence = 0;
        void* timer = nullptr;
        ITimerItf* owner = nullptr;  // not owned
        bool paused = false;
    };
    // (due time high word, due time low word, sequence number): equal due
    // times in scheduling order.
    using DueKey = CMemDbsMWData<3>;
    static DueKey MakeDueKey(uint64_t dueTime, uint32_t sequence) {
        return DueKey{{static_cast<uint32_t>(dueTime >> 32), static_cast<uint32_t>(dueTime), sequence}};
    }
    static uint64_t DueTimeOf(const DueKey& key) { return (uint64_t(key.m_dw[0]) << 32) | key.m_dw[1]; }
    // The due time of the first scheduled timer (the table is not empty).
    uint64_t FirstDue() REQUIRES(m_startLock);

    uint64_t Now() REQUIRES(m_startLock);
    void Arm(uint64_t dueTime) REQUIRES(m_startLock);
    void Disarm() REQUIRES(m_startLock);
    // After a scheduled timer left the due table at `removedDueTime`.
    void RearmAfterRemoval(uint64_t removedDueTime) REQUIRES(m_startLock);
    void Reschedule(TimerEntry& entry) REQUIRES(m_startLock);
    void KillTimerLocked(void* timer) REQUIRES(m_startLock);
    void FireFirst() REQUIRES(m_startLock);
    // Starts the worker when none runs (joining one that ended), unless the
    // service is being stopped.
    void EnsureWorker() REQUIRES(m_startLock);
    void Run();

    // Stands, in clang's lock analysis, for the lock given to Start: the
    // fields below are guarded by it and CServiceLock takes it.
    class CAPABILITY("mutex") CStartLock {};

    // Holds the lock given to Start while the service is started; a service
    // that is not started leaves nothing held (IsStarted false), and the
    // caller then touches nothing. Locking that depends on the state is out
    // of clang's sight, hence the unchecked constructor and destructor.
    class SCOPED_CAPABILITY CServiceLock {
    public:
        explicit CServiceLock(CTimerService& service) ACQUIRE(service.m_startLock) NO_THREAD_SAFETY_ANALYSIS;
        ~CServiceLock() RELEASE() NO_THREAD_SAFETY_ANALYSIS;
        CServiceLock(const CServiceLock&) = delete;
        CServiceLock& operator=(const CServiceLock&) = delete;
        bool IsStarted() const { return m_mutex != nullptr; }

    private:
        platform::RecursiveMutex* const m_mutex;
    };

    // In Start, which holds the lock it is about to give.
    void AssumeStartLockHeld() ASSERT_CAPABILITY(m_startLock) {}

    Ng::ITimerClock& m_clock;
    std::atomic<platform::RecursiveMutex*> m_lock{nullptr};
    CStartLock m_startLock;
    // The fields below are guarded by the lock (Start and Stop own them while
    // no worker runs).
    uint32_t m_referenceTick GUARDED_BY(m_startLock) = 0;
    // The clock's reading behind m_now.
    uint64_t m_lastReading GUARDED_BY(m_startLock) = 0;
    uint64_t m_now GUARDED_BY(m_startLock) = 0;
    uint32_t m_sequence GUARDED_BY(m_startLock) = 0;
    // The schedule and the timers by reference, in the framework's own tables.
    CMemDbs<CMemDbsMW<3>, void*> m_dueTable GUARDED_BY(m_startLock){CMemDbs<CMemDbsMW<3>, void*>::kReplace};
    CMemDbs<CMemDbsPtr, TimerEntry> m_idTable GUARDED_BY(m_startLock){CMemDbs<CMemDbsPtr, TimerEntry>::kReplace};
    bool m_armed GUARDED_BY(m_startLock) = false;
    uint64_t m_armedDueTime GUARDED_BY(m_startLock) = 0;
    std::unique_ptr<Ng::ITimerWakeup> m_wakeup;
    // Set under the lock by Stop: from then on no worker is started.
    std::atomic<bool> m_stop{false};
    // Started and joined under the lock, but for Stop's join, which comes
    // after m_stop keeps everyone else from starting another.
    platform::Thread m_worker;
    // A worker runs and has not decided to end; it clears this under the lock
    // as it ends for want of timers, so scheduling never finds a worker that
    // will not look at the armed state again.
    bool m_workerRunning GUARDED_BY(m_startLock) = false;
};

// Binds an owner to any service; each operation does nothing while unbound.
class CTimerRef : public ITimerItf {
public:
    CTimerRef() = default;
    // Kills all its timers and unbinds.
    ~CTimerRef();
    CTimerRef(const CTimerRef&) = delete;
    CTimerRef& operator=(const CTimerRef&) = delete;

    void SetTimerService(CTimerService* service) { m_service = service; }

    void StartTimer(void* timer, uint32_t interval, bool repeating);
    void KillTimer(void* timer);
    void RestartTimer(void* timer);
    void PauseTimer(void* timer);
    void ResumeTimer(void* timer);

private:
    CTimerService* m_service = nullptr;
};

// An owner that numbers its timers. The reference of a number is the address
// of a heap integer holding it, made on the number's first use and kept until
// the destructor.
class CTimerNr : public ITimerItf {
public:
    CTimerNr() = default;
    // When bound, kills all its timers; frees the numbers and unbinds.
    ~CTimerNr();
    CTimerNr(const CTimerNr&) = delete;
    CTimerNr& operator=(const CTimerNr&) = delete;

    void SetTimerService(CTimerService* service) { m_service = service; }

    // Calls OnTimerNr with the number stored at the reference.
    void OnTimer(void* timer) override;
    // The owner's handler.
    virtual void OnTimerNr(uint32_t number) = 0;

    void StartTimer(uint32_t number, uint32_t interval, bool repeating);
    void KillTimer(uint32_t number);
    void RestartTimer(uint32_t number);
    void PauseTimer(uint32_t number);
    void ResumeTimer(uint32_t number);
    bool IsTimerSet(uint32_t number);

private:
    void* Reference(uint32_t number);

    CTimerService* m_service = nullptr;
    std::unordered_map<uint32_t, std::unique_ptr<uint32_t>> m_references;
};

}  // namespace Tav
