#include "framework/memdbs/MemDbsTimerQueue.h"

#include <mutex>

#include "platform/time/Clock.h"

namespace {
// The worker oversleeps each due time by this much.
constexpr uint32_t kLateness = 16;
// The longest finite wait before the lateness is added.
constexpr uint32_t kLongestWait = platform::kInfinite - 1 - kLateness;
}  // namespace

CMemDbsTimerQueue::CMemDbsTimerQueue() = default;

CMemDbsTimerQueue::CMemDbsTimerQueue(TimerCallback callback, uintptr_t userData) { Start(callback, userData, nullptr); }

CMemDbsTimerQueue::CMemDbsTimerQueue(ICallback* wake) { Start(nullptr, 0, wake); }

CMemDbsTimerQueue::~CMemDbsTimerQueue() { Stop(); }

bool CMemDbsTimerQueue::Start(TimerCallback callback, uintptr_t userData, ICallback* defaultWake) {
    if (m_bStarted) return true;
    m_pfnCallback = callback;
    m_userData = userData;
    m_pDefaultWake = defaultWake;
    m_idTable.RemoveAll();
    m_dueTable.RemoveAll();
    m_dwSequence = 0;
    m_event.Reset();
    platform::RecursiveLock guard(m_lock);
    m_dwReferenceTick = platform::GetTickCount();
    m_qwClock = 0;
    m_bArmed = false;
    m_pCurrentWake = nullptr;
    m_bStop = false;
    // The worker is started here even with nothing armed, so that a queue
    // whose thread cannot start is reported as not started; it then ends at
    // once.
    if (!m_worker.Start([this] { Run(); })) return false;
    // Reclaimed when it ends by itself; Stop and the next start still wait
    // for its end.
    m_worker.Detach();
    m_bWorkerRunning = true;
    m_bServing = true;
    m_bStarted = true;
    return true;
}

void CMemDbsTimerQueue::Stop() {
    if (!m_bStarted) return;
    {
        platform::RecursiveLock guard(m_lock);
        m_bStop = true;
        m_bServing = false;
    }
    m_event.Set();
    m_worker.Join();
    m_bStarted = false;
}

void CMemDbsTimerQueue::EnsureWorker() {
    if (!m_bServing || m_bWorkerRunning) return;
    // A worker that ended no longer needs the lock: it cleared its flag
    // under it and then only returns.
    m_worker.Join();
    m_bWorkerRunning = m_worker.Start([this] { Run(); });
    if (m_bWorkerRunning) m_worker.Detach();
}

uint64_t CMemDbsTimerQueue::GetMilliseconds64() {
    platform::RecursiveLock guard(m_lock);
    const uint32_t tick = platform::GetTickCount();
    // The unsigned difference survives the wrap of the tick count; a tick
    // count that went backwards adds nothing.
    const uint32_t elapsed = tick - m_dwReferenceTick;
    if (elapsed < 0x80000000u) m_qwClock += elapsed;
    m_dwReferenceTick = tick;
    return m_qwClock;
}

void CMemDbsTimerQueue::Arm(const CTimerData& entry) {
    {
        platform::RecursiveLock guard(m_lock);
        m_bArmed = true;
        m_qwArmedDue = entry.m_qwDue;
        m_pCurrentWake = entry.m_pWake ? entry.m_pWake : m_pDefaultWake;
        EnsureWorker();
    }
    m_event.Set();
}

void CMemDbsTimerQueue::Disarm() {
    {
        platform::RecursiveLock guard(m_lock);
        m_bArmed = false;
    }
    m_event.Set();
}

void CMemDbsTimerQueue::AfterRemoval(uint64_t removedDue) {
    DueKey key;
    CTimerData first;
    if (m_dueTable.GetFirst(key, first)) {
        if (removedDue < first.m_qwDue) Arm(first);
    } else {
        Disarm();
    }
}

void CMemDbsTimerQueue::Rearm(const IdKey& id, CTimerData& entry) {
    DueKey key;
    CTimerData first;
    const bool hadFirst = m_dueTable.GetFirst(key, first);
    const uint64_t earliest = first.m_qwDue;
    if (!entry.m_bPaused) m_dueTable.Remove(DueKeyOf(entry));
    entry.m_qwDue = GetMilliseconds64() + entry.m_dwInterval;
    entry.m_dwSequence = m_dwSequence++;
    entry.m_bPaused = false;
    m_dueTable.Add(DueKeyOf(entry), entry);
    m_idTable.SetValue(id, entry);
    m_dueTable.GetFirst(key, first);
    if (!hadFirst || first.m_qwDue != earliest) Arm(first);
}

bool CMemDbsTimerQueue::SetTimer(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4, uint32_t interval,
                                 bool periodic) {
    return SetTimerEx(id1, id2, id3, id4, interval, nullptr, periodic);
}

bool CMemDbsTimerQueue::SetTimerEx(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4, uint32_t interval,
                                   ICallback* wake, bool periodic) {
    if (periodic && interval == 0) return false;
    const IdKey id{{id1, id2, id3, id4}};
    CTimerData* stored = nullptr;
    if (m_idTable.LookupRef(id, stored)) {
        CTimerData entry = *stored;
        entry.m_dwInterval = interval;
        entry.m_bPeriodic = periodic;
        Rearm(id, entry);
        return true;
    }

    CTimerData entry;
    entry.m_dwId1 = id1;
    entry.m_dwId2 = id2;
    entry.m_dwId3 = id3;
    entry.m_dwId4 = id4;
    entry.m_dwInterval = interval;
    entry.m_bPeriodic = periodic;
    entry.m_qwDue = GetMilliseconds64() + interval;
    entry.m_dwSequence = m_dwSequence++;
    entry.m_pWake = wake;
    DueKey key;
    CTimerData first;
    if (!m_dueTable.GetFirst(key, first) || entry.m_qwDue < first.m_qwDue) Arm(entry);
    m_dueTable.Add(DueKeyOf(entry), entry);
    m_idTable.Add(id, entry);
    return true;
}

bool CMemDbsTimerQueue::KillTimer(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4) {
    const IdKey id{{id1, id2, id3, id4}};
    CTimerData entry;
    if (!m_idTable.Lookup(id, entry)) return false;
    if (!entry.m_bPaused) {
        m_dueTable.Remove(DueKeyOf(entry));
        AfterRemoval(entry.m_qwDue);
    }
    m_idTable.Remove(id);
    return true;
}

bool CMemDbsTimerQueue::RestartTimer(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4) {
    const IdKey id{{id1, id2, id3, id4}};
    CTimerData entry;
    if (!m_idTable.Lookup(id, entry)) return false;
    Rearm(id, entry);
    return true;
}

bool CMemDbsTimerQueue::PauseTimer(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4) {
    const IdKey id{{id1, id2, id3, id4}};
    CTimerData entry;
    if (!m_idTable.Lookup(id, entry) || entry.m_bPaused) return false;
    m_dueTable.Remove(DueKeyOf(entry));
    AfterRemoval(entry.m_qwDue);
    const uint64_t now = GetMilliseconds64();
    entry.m_qwDue = now < entry.m_qwDue ? entry.m_qwDue - now : 0;
    entry.m_bPaused = true;
    m_idTable.SetValue(id, entry);
    return true;
}

bool CMemDbsTimerQueue::ResumeTimer(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4) {
    const IdKey id{{id1, id2, id3, id4}};
    CTimerData entry;
    if (!m_idTable.Lookup(id, entry) || !entry.m_bPaused) return false;
    entry.m_qwDue = GetMilliseconds64() + entry.m_qwDue;
    entry.m_bPaused = false;
    DueKey key;
    CTimerData first;
    if (!m_dueTable.GetFirst(key, first) || entry.m_qwDue < first.m_qwDue) Arm(entry);
    entry.m_dwSequence = m_dwSequence++;
    m_dueTable.Add(DueKeyOf(entry), entry);
    m_idTable.SetValue(id, entry);
    return true;
}

bool CMemDbsTimerQueue::IsTimerActive(uint32_t id1, uint32_t id2, uint32_t id3, uint32_t id4) {
    const IdKey id{{id1, id2, id3, id4}};
    CTimerData* stored = nullptr;
    return m_idTable.LookupRef(id, stored);
}

void CMemDbsTimerQueue::KillAllTimers() {
    if (m_idTable.GetCount() == 0) return;
    Disarm();
    m_idTable.RemoveAll();
    m_dueTable.RemoveAll();
}

bool CMemDbsTimerQueue::GetExpiredTimer(uint32_t& id1, uint32_t& id2, uint32_t& id3, uint32_t& id4) {
    DueKey key;
    CTimerData entry;
    if (!m_dueTable.GetFirst(key, entry)) return false;
    if (GetMilliseconds64() < entry.m_qwDue) return false;
    id1 = entry.m_dwId1;
    id2 = entry.m_dwId2;
    id3 = entry.m_dwId3;
    id4 = entry.m_dwId4;
    m_dueTable.Remove(key);
    const IdKey id{{entry.m_dwId1, entry.m_dwId2, entry.m_dwId3, entry.m_dwId4}};
    if (entry.m_bPeriodic) {
        // The next period counts from the old due time, so missed periods
        // come out at once.
        entry.m_qwDue += entry.m_dwInterval;
        m_dueTable.Add(DueKeyOf(entry), entry);
        m_idTable.SetValue(id, entry);
    } else {
        m_idTable.Remove(id);
    }
    CTimerData first;
    const bool any = m_dueTable.GetFirst(key, first);
    platform::RecursiveLock guard(m_lock);
    if (any) {
        m_bArmed = true;
        m_qwArmedDue = first.m_qwDue;
        m_pCurrentWake = first.m_pWake ? first.m_pWake : m_pDefaultWake;
        EnsureWorker();
    } else {
        m_bArmed = false;
    }
    return true;
}

void CMemDbsTimerQueue::GetMemoryStatistics(CMemDbsAllocator::CStatistics& dueNodes,
                                            CMemDbsAllocator::CStatistics& dueRecords,
                                            CMemDbsAllocator::CStatistics& idNodes,
                                            CMemDbsAllocator::CStatistics& idRecords) const {
    m_dueTable.GetMemoryStatistics(dueNodes, dueRecords);
    m_idTable.GetMemoryStatistics(idNodes, idRecords);
}

uint32_t CMemDbsTimerQueue::TimeoutFor(bool armed, uint64_t armedDue, uint64_t now) {
    if (!armed) return platform::kInfinite;
    if (now >= armedDue) return 0;
    // A wait too long for the 32-bit count is cut short rather than wrapped
    // round; the worker then only recomputes it.
    const uint64_t left = armedDue - now;
    return (left > kLongestWait ? kLongestWait : static_cast<uint32_t>(left)) + kLateness;
}

void CMemDbsTimerQueue::Run() {
    // Named for itself: the thread that arms a timer starts it, and would
    // lend it its own name.
    platform::SetCurrentThreadName("Timer queue");
    for (;;) {
        uint32_t timeout;
        {
            platform::RecursiveLock guard(m_lock);
            // Stopped, or nothing armed: the worker ends, and the next
            // arming starts another.
            if (m_bStop || !m_bArmed) {
                m_bWorkerRunning = false;
                return;
            }
            timeout = TimeoutFor(true, m_qwArmedDue, GetMilliseconds64());
        }
        // A signal (an arming, a stop) only makes the worker look again.
        if (m_event.Wait(timeout)) continue;
        if (m_pfnCallback) {
            m_pfnCallback(m_userData);
        } else {
            ICallback* wake;
            {
                platform::RecursiveLock guard(m_lock);
                wake = m_pCurrentWake;
            }
            if (wake) wake->OnTimerDue();
        }
    }
}
