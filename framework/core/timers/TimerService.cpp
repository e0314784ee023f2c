#include "framework/core/timers/TimerService.h"

#include <mutex>
#include <vector>

namespace Tav {

CTimerService::CServiceLock::CServiceLock(CTimerService& service) : m_mutex(service.m_lock.load()) {
    if (m_mutex != nullptr) m_mutex->Lock();
}

CTimerService::CServiceLock::~CServiceLock() {
    if (m_mutex != nullptr) m_mutex->Unlock();
}

CTimerService& CTimerService::GetInstance() {
    static CTimerService instance;
    return instance;
}

CTimerService::CTimerService(Ng::ITimerClock& clock) : m_clock(clock), m_wakeup(clock.CreateWakeup()) {}

CTimerService::CTimerService(platform::RecursiveMutex* lock, Ng::ITimerClock& clock) : CTimerService(clock) {
    Start(lock);
}

CTimerService::~CTimerService() { Stop(); }

bool CTimerService::Start(platform::RecursiveMutex* lock) {
    if (lock == nullptr) return false;
    platform::RecursiveLock guard(*lock);
    AssumeStartLockHeld();  // `lock` is the lock being given
    m_dueTable.RemoveAll();
    m_idTable.RemoveAll();
    m_referenceTick = static_cast<uint32_t>(m_clock.NowMs());
    m_now = 0;
    m_sequence = 0;
    // A stale armed due time from an earlier run would let the first
    // time-out fire a timer early.
    m_armed = false;
    m_armedDueTime = 0;
    m_stop = false;
    m_lock = lock;
    if (m_workerRunning) return true;
    // The worker is created here even with nothing scheduled, so that a
    // service whose worker cannot start is not taken for started; it then
    // ends at once.
    EnsureWorker();
    if (!m_workerRunning) {
        // Not started: the timer operations keep doing nothing instead of
        // taking timers that would never fire.
        m_lock = nullptr;
        return false;
    }
    return true;
}

void CTimerService::Stop() {
    platform::RecursiveMutex* lock = m_lock.load();
    if (lock == nullptr) return;
    {
        platform::RecursiveLock guard(*lock);
        AssumeStartLockHeld();  // `lock` is the lock Start was given
        m_stop = true;
    }
    m_wakeup->Set();
    m_worker.Join();
    {
        platform::RecursiveLock guard(*lock);
        AssumeStartLockHeld();
        m_workerRunning = false;
        m_dueTable.RemoveAll();
        m_idTable.RemoveAll();
        m_armed = false;
        // Stopped is not started: later timer operations do nothing and never
        // touch the lock, which its owner may destroy once the service stopped.
        m_lock = nullptr;
    }
}

void CTimerService::EnsureWorker() {
    if (m_workerRunning || m_stop) return;
    // A worker that ended no longer needs the lock: it cleared its flag under
    // it and then only returns.
    m_worker.Join();
    m_wakeup->SetUnattended(false);
    m_workerRunning = m_worker.Start([this] { Run(); });
    if (!m_workerRunning) {
        m_wakeup->SetUnattended(true);
        return;
    }
    // Reclaimed when it ends by itself, so that no ended worker lingers
    // unjoined; Stop and the next start still wait for its end.
    m_worker.Detach();
}

bool CTimerService::IsStarted() const { return m_lock.load() != nullptr; }

uint64_t CTimerService::Now() {
    m_lastReading = m_clock.NowMs();
    const auto tick = static_cast<uint32_t>(m_lastReading);
    m_now += static_cast<uint32_t>(tick - m_referenceTick);  // absorbs the wrap of the tick count
    m_referenceTick = tick;
    return m_now;
}

void CTimerService::Arm(uint64_t dueTime) {
    m_armed = true;
    m_armedDueTime = dueTime;
    EnsureWorker();
    m_wakeup->Set();
}

void CTimerService::Disarm() {
    m_armed = false;
    m_wakeup->Set();
}

uint64_t CTimerService::FirstDue() {
    DueKey key{};
    void* timer = nullptr;
    return m_dueTable.GetFirst(key, timer) ? DueTimeOf(key) : 0;
}

void CTimerService::RearmAfterRemoval(uint64_t removedDueTime) {
    if ((m_dueTable.GetCount() == 0)) {
        Disarm();
        return;
    }
    const uint64_t firstDue = FirstDue();
    if (removedDueTime < firstDue) Arm(firstDue);
}

void CTimerService::Reschedule(TimerEntry& entry) {
    const bool wasEmpty = (m_dueTable.GetCount() == 0);
    const uint64_t firstDueBefore = wasEmpty ? 0 : FirstDue();
    if (!entry.paused) m_dueTable.Remove(MakeDueKey(entry.dueTime, entry.sequence));
    entry.paused = false;
    entry.dueTime = Now() + entry.interval;
    entry.sequence = m_sequence++;
    m_dueTable.Add(MakeDueKey(entry.dueTime, entry.sequence), entry.timer);
    const uint64_t firstDue = FirstDue();
    if (wasEmpty || firstDue != firstDueBefore) Arm(firstDue);
}

void CTimerService::SetTimer(ITimerItf* owner, void* timer, uint32_t interval, bool repeating) {
    CServiceLock guard(*this);
    if (!guard.IsStarted()) return;
    TimerEntry* known = nullptr;
    if (m_idTable.LookupRef(timer, known)) {
        known->interval = interval;
        known->repeating = repeating;
        known->owner = owner;
        Reschedule(*known);
        return;
    }
    TimerEntry entry;
    entry.interval = interval;
    entry.repeating = repeating;
    entry.dueTime = Now() + interval;
    entry.timer = timer;
    entry.owner = owner;
    if ((m_dueTable.GetCount() == 0) || entry.dueTime < FirstDue()) Arm(entry.dueTime);
    entry.sequence = m_sequence++;
    m_dueTable.Add(MakeDueKey(entry.dueTime, entry.sequence), timer);
    m_idTable.Add(timer, entry);
}

void CTimerService::KillTimerLocked(void* timer) {
    TimerEntry entry;
    if (!m_idTable.Lookup(timer, entry)) return;
    m_idTable.Remove(timer);
    if (entry.paused) return;  // not in the schedule
    m_dueTable.Remove(MakeDueKey(entry.dueTime, entry.sequence));
    RearmAfterRemoval(entry.dueTime);
}

void CTimerService::KillTimer(void* timer) {
    CServiceLock guard(*this);
    if (!guard.IsStarted()) return;
    KillTimerLocked(timer);
}

void CTimerService::RestartTimer(void* timer) {
    CServiceLock guard(*this);
    if (!guard.IsStarted()) return;
    TimerEntry* known = nullptr;
    if (m_idTable.LookupRef(timer, known)) Reschedule(*known);
}

void CTimerService::PauseTimer(void* timer) {
    CServiceLock guard(*this);
    if (!guard.IsStarted()) return;
    TimerEntry* known = nullptr;
    // Pausing again would take the time left for a due time.
    if (!m_idTable.LookupRef(timer, known) || known->paused) return;
    TimerEntry& entry = *known;
    m_dueTable.Remove(MakeDueKey(entry.dueTime, entry.sequence));
    RearmAfterRemoval(entry.dueTime);
    const uint64_t now = Now();
    entry.dueTime = now < entry.dueTime ? entry.dueTime - now : 0;
    entry.paused = true;
}

void CTimerService::ResumeTimer(void* timer) {
    CServiceLock guard(*this);
    if (!guard.IsStarted()) return;
    TimerEntry* known = nullptr;
    // Resuming a scheduled timer would take its due time for the time left
    // and schedule it a second time.
    if (!m_idTable.LookupRef(timer, known) || !known->paused) return;
    TimerEntry& entry = *known;
    entry.dueTime = Now() + entry.dueTime;
    if ((m_dueTable.GetCount() == 0) || entry.dueTime < FirstDue()) Arm(entry.dueTime);
    entry.sequence = m_sequence++;
    entry.paused = false;
    m_dueTable.Add(MakeDueKey(entry.dueTime, entry.sequence), timer);
}

bool CTimerService::IsTimerSet(void* timer) {
    CServiceLock guard(*this);
    if (!guard.IsStarted()) return false;
    TimerEntry* entry = nullptr;
    return m_idTable.LookupRef(timer, entry);
}

void CTimerService::KillOwnerTimers(ITimerItf* owner) {
    CServiceLock guard(*this);
    if (!guard.IsStarted()) return;
    std::vector<void*> timers;
    void* timer = nullptr;
    TimerEntry* entry = nullptr;
    for (bool more = m_idTable.GetFirstRef(timer, entry); more; more = m_idTable.GetNextRef(timer, entry))
        if (entry->owner == owner) timers.push_back(timer);
    for (void* timer : timers) KillTimerLocked(timer);
}

void CTimerService::KillAllTimers() {
    CServiceLock guard(*this);
    if (!guard.IsStarted()) return;
    if ((m_idTable.GetCount() == 0)) return;
    Disarm();
    m_dueTable.RemoveAll();
    m_idTable.RemoveAll();
}

uint64_t CTimerService::GetMilliseconds64() {
    CServiceLock guard(*this);
    if (!guard.IsStarted()) return 0;
    return Now();
}

void CTimerService::FireFirst() {
    DueKey key{};
    void* timer = nullptr;
    if (!m_dueTable.GetFirst(key, timer)) return;
    TimerEntry fired;
    if (!m_idTable.Lookup(timer, fired)) {
        m_dueTable.Remove(key);  // cannot be: every scheduled timer is known
        return;
    }
    if (!fired.repeating) m_idTable.Remove(timer);

    fired.owner->OnTimer(timer);

    // The callback may have killed, paused, restarted or set the timer anew;
    // each of those took it out under this key and gave it a new sequence
    // number, so only a timer it left alone is rescheduled here.
    m_dueTable.Remove(key);
    TimerEntry* known = nullptr;
    if (m_idTable.LookupRef(timer, known) && !known->paused && known->sequence == fired.sequence &&
        known->dueTime == fired.dueTime) {
        // From the previous due time, so that the timer keeps its phase.
        known->dueTime += known->interval;
        m_dueTable.Add(MakeDueKey(known->dueTime, known->sequence), timer);
    }
    if ((m_dueTable.GetCount() == 0)) {
        m_armed = false;
    } else {
        m_armed = true;
        m_armedDueTime = FirstDue();
    }
}

void CTimerService::Run() {
    // Named for itself: the thread that schedules a timer starts it, and
    // would lend it its own name.
    platform::SetCurrentThreadName("Timer service");
    uint32_t waitTime = platform::kInfinite;
    // The reading of the clock the wait time was worked out from: the wait
    // counts from there, not from when this thread gets to it.
    uint64_t waitFrom = 0;
    // A worker may start with a timer scheduled already: its first pass only
    // works out the wait, as a pass after a signal does, and fires nothing.
    bool first = true;
    for (;;) {
        const bool signalled = first || m_wakeup->WaitFrom(waitFrom, waitTime);
        first = false;
        if (signalled && m_stop) return;
        CServiceLock guard(*this);  // the worker runs only while started
        if (!signalled && m_armed && Now() + kEarlyFiringMs >= m_armedDueTime) FireFirst();
        if (!m_armed) {
            // Nothing scheduled: the worker ends, and the next scheduled timer
            // starts another.
            m_workerRunning = false;
            m_wakeup->SetUnattended(true);
            return;
        }
        const uint64_t now = Now();
        waitFrom = m_lastReading;
        if (now >= m_armedDueTime)
            waitTime = 0;
        else if (m_armedDueTime - now < platform::kInfinite)
            waitTime = static_cast<uint32_t>(m_armedDueTime - now);
        else
            waitTime = platform::kInfinite - 1;  // the longest finite wait; the next pass waits again
    }
}

// ------------------------------------------------------------------ owners

CTimerRef::~CTimerRef() {
    if (m_service != nullptr) m_service->KillOwnerTimers(this);
    m_service = nullptr;
}

void CTimerRef::StartTimer(void* timer, uint32_t interval, bool repeating) {
    if (m_service != nullptr) m_service->SetTimer(this, timer, interval, repeating);
}

void CTimerRef::KillTimer(void* timer) {
    if (m_service != nullptr) m_service->KillTimer(timer);
}

void CTimerRef::RestartTimer(void* timer) {
    if (m_service != nullptr) m_service->RestartTimer(timer);
}

void CTimerRef::PauseTimer(void* timer) {
    if (m_service != nullptr) m_service->PauseTimer(timer);
}

void CTimerRef::ResumeTimer(void* timer) {
    if (m_service != nullptr) m_service->ResumeTimer(timer);
}

CTimerNr::~CTimerNr() {
    if (m_service != nullptr) m_service->KillOwnerTimers(this);
    m_references.clear();
    m_service = nullptr;
}

void CTimerNr::OnTimer(void* timer) { OnTimerNr(*static_cast<uint32_t*>(timer)); }

void* CTimerNr::Reference(uint32_t number) {
    std::unique_ptr<uint32_t>& reference = m_references[number];
    if (!reference) reference = std::make_unique<uint32_t>(number);
    return reference.get();
}

void CTimerNr::StartTimer(uint32_t number, uint32_t interval, bool repeating) {
    if (m_service != nullptr) m_service->SetTimer(this, Reference(number), interval, repeating);
}

void CTimerNr::KillTimer(uint32_t number) {
    if (m_service != nullptr) m_service->KillTimer(Reference(number));
}

void CTimerNr::RestartTimer(uint32_t number) {
    if (m_service != nullptr) m_service->RestartTimer(Reference(number));
}

void CTimerNr::PauseTimer(uint32_t number) {
    if (m_service != nullptr) m_service->PauseTimer(Reference(number));
}

void CTimerNr::ResumeTimer(uint32_t number) {
    if (m_service != nullptr) m_service->ResumeTimer(Reference(number));
}

bool CTimerNr::IsTimerSet(uint32_t number) { return m_service != nullptr && m_service->IsTimerSet(Reference(number)); }

}  // namespace Tav
