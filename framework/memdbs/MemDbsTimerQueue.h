#pragma once
// CMemDbsTimerQueue: the timers of one owner object.
//
// The owner names each timer by four 32-bit id words of its own choosing. The
// queue keeps the timers in two tables, one keyed by the id and one ordered by
// due time, keeps its own 64-bit millisecond clock counted from its start
// (read from the process-wide tick source, platform::GetTickCount), and runs
// one worker thread that wakes the owner 16 ms after the earliest due time.
// The worker lives only while a timer is armed: it ends when the last timer
// is gone and the next armed timer starts it again, so an idle queue holds no
// thread.
// The wake-up carries no timer: the owner takes due timers out one at a time
// with GetExpiredTimer, which also re-queues periodic ones. While the earliest
// armed due time has passed, the worker calls back again at once after each
// callback, so an owner that takes one timer per callback drains every due
// timer.
//
// The queue's lock guards only its clock, the worker's armed state and
// whether a worker runs. The owner serialises every other call with a lock of its own, the calls it makes
// in its callback included. The callback runs on the worker thread without the
// queue's lock; it may call every operation but Stop.
#include <cstdint>

#include "framework/memdbs/MemDbs.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

class CMemDbsTimerQueue {
public:
    // A plain function called with the owner's user data.
    typedef void (*TimerCallback)(uintptr_t userData);

    // A wake object, called when no callback function is set.
    class ICallback {
    public:
        virtual void OnTimerDue() = 0;

    protected:
        ~ICallback() = default;
    };

    // A timer's entry, in both tables.
    struct CTimerData {
        uint32_t m_dwId1 = 0;
        uint32_t m_dwId2 = 0;
        uint32_t m_dwId3 = 0;
        uint32_t m_dwId4 = 0;
        uint32_t m_dwInterval = 0;  // milliseconds
        bool m_bPeriodic = false;
        bool m_bPaused = false;
        // Queue clock; while the timer is paused, its remaining time instead.
        uint64_t m_qwDue = 0;
        uint32_t m_dwSequence = 0;  // the third word of its due-table key
        ICallback* m_pWake = nullptr;
    };

    CMemDbsTimerQueue();
    CMemDbsTimerQueue(TimerCallback callback, uintptr_t userData);
    explicit CMemDbsTimerQueue(ICallback* wake);
    ~CMemDbsTimerQueue();
    CMemDbsTimerQueue(const CMemDbsTimerQueue&) = delete;
    CMemDbsTimerQueue& operator=(const CMemDbsTimerQueue&) = delete;

    // Starts the worker with empty tables and the clock at 0; true at once
    // when started. False when the worker thread could not be started: the
    // queue then stays stopped and can be started again. With no timer armed
    // the worker ends at once; arming a timer starts it again (a worker that
    // cannot be started then is not reported, and no callback comes until a
    // later arming starts one).
    bool Start(TimerCallback callback, uintptr_t userData, ICallback* defaultWake);
    bool Start(TimerCallback callback, uintptr_t userData) { return Start(callback, userData, nullptr); }
    bool Start(ICallback* defaultWake) { return Start(nullptr, 0, defaultWake); }
    // Ends the worker and waits for it (a callback that runs is finished
    // when it returns); the timers stay until the next Start.
    // Not to be called from the callback, nor while holding a lock that the
    // callback takes.
    void Stop();
    void Shutdown() { Stop(); }
    bool IsStarted() const { return m_bStarted; }

    // Starts the timer of this id, or re-arms it (due from now, with the new
    // interval and periodic flag) when it exists. False only for a periodic
    // timer of interval 0, which would be due for ever.
    bool SetTimer(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4, uint32_t interval, bool periodic);
    bool SetTimerEx(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4, uint32_t interval, ICallback* wake,
                    bool periodic);
    // False when no timer has this id.
    bool KillTimer(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4);
    // The timer becomes due at now plus its interval; false when absent.
    bool RestartTimer(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4);
    // Takes a running timer out of the due order keeping its remaining time,
    // and puts a paused one back. False when no timer has this id, or when it
    // is not running (pause) or not paused (resume).
    bool PauseTimer(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4);
    bool ResumeTimer(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4);
    // True when a timer of this id exists, running or paused.
    bool IsTimerActive(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4);
    void KillAllTimers();
    // True and the id words of the earliest timer when it is due.
    bool GetExpiredTimer(uint32_t& id1, uint32_t& id2, uint32_t& id3, uint32_t& id4);

    // The queue's clock: milliseconds since Start.
    uint64_t GetMilliseconds64();
    void GetMemoryStatistics(CMemDbsAllocator::CStatistics& dueNodes, CMemDbsAllocator::CStatistics& dueRecords,
                             CMemDbsAllocator::CStatistics& idNodes, CMemDbsAllocator::CStatistics& idRecords) const;

private:
    friend class CMemDbsTimerQueueTestPeer;

    using DueKey = CMemDbsMWData<3>;
    using IdKey = CMemDbsMWData<4>;

    static DueKey DueKeyOf(const CTimerData& entry) {
        return {{static_cast<uint32_t>(entry.m_qwDue >> 32), static_cast<uint32_t>(entry.m_qwDue), entry.m_dwSequence}};
    }
    void Arm(const CTimerData& entry);
    void Disarm();
    // After a running timer left the due table: re-arms for the new first
    // entry when the removed one was earlier, or disarms when none is left.
    void AfterRemoval(uint64_t removedDue);
    // The existing-id branch of SetTimerEx, RestartTimer.
    void Rearm(const IdKey& id, CTimerData& entry);
    // The worker's next wait: without a limit while disarmed, none once the
    // armed due time has passed, else until 16 ms after it.
    static uint32_t TimeoutFor(bool armed, uint64_t armedDue, uint64_t now);
    // Starts the worker when the queue is served and none runs (after
    // joining one that ended).
    void EnsureWorker() REQUIRES(m_lock);
    void Run();

    TimerCallback m_pfnCallback = nullptr;
    uintptr_t m_userData = 0;
    ICallback* m_pCurrentWake = nullptr;
    ICallback* m_pDefaultWake = nullptr;
    bool m_bStarted = false;
    uint32_t m_dwReferenceTick = 0;
    uint64_t m_qwClock = 0;
    uint32_t m_dwSequence = 0;
    CMemDbs<CMemDbsMW<3>, CTimerData> m_dueTable{CMemDbs<CMemDbsMW<3>, CTimerData>::kReplace};
    CMemDbs<CMemDbsMW<4>, CTimerData> m_idTable{CMemDbs<CMemDbsMW<4>, CTimerData>::kReplace};
    // Guards the armed state between the callers and the worker (the
    // tables are the caller's to guard).
    platform::RecursiveMutex m_lock;
    bool m_bArmed GUARDED_BY(m_lock) = false;
    uint64_t m_qwArmedDue GUARDED_BY(m_lock) = 0;
    platform::Event m_event{platform::Event::Reset::Auto};
    bool m_bStop GUARDED_BY(m_lock) = false;
    // Between Start and Stop: an armed timer starts the worker.
    bool m_bServing GUARDED_BY(m_lock) = false;
    // A worker runs and has not decided to end; it clears this under the
    // lock as it ends, so arming never finds a worker that will not look at
    // the armed state again.
    bool m_bWorkerRunning GUARDED_BY(m_lock) = false;
    // Started and joined under the lock, except in Stop, which joins it after
    // the stop flag has kept everyone else from starting another.
    platform::Thread m_worker;
};
