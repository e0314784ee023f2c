#include "framework/core/timers/Timers.h"

#include <mutex>

#include "framework/core/timers/TimerThread.h"
#include "framework/memdbs/MemDbs.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::Timers {

namespace {
constexpr const char* kJobName = "CTimers::Init";
}  // namespace

// Everything here is guarded by the framework lock.
struct CTimers::State final : CTimerThreadState {
    // (due time, timer id): the first record is the next timer due.
    using DueTable = CMemDbs<CMemDbsCombi<CMemDbsUInt64, CMemDbsPtr>, TimerEntry>;
    using DueKey = DueTable::KeyType;
    using IdTable = CMemDbs<CMemDbsPtr, TimerEntry>;

    State(ITimerClock& timerClock, CThreadPool* threadPool)
        : CTimerThreadState(timerClock, Life::kWhileArmed), pool(threadPool) {}

    bool HasTimers() const override REQUIRES(frameworkMutex) { return dueTable.GetCount() != 0; }
    uint64_t FirstDueTime() const override REQUIRES(frameworkMutex) {
        DueKey key;
        TimerEntry entry;
        dueTable.GetFirst(key, entry);
        return key.m_a;
    }
    void FireFirst() override REQUIRES(frameworkMutex);
    static DueKey DueKeyOf(const TimerEntry& entry) { return DueKey(entry.dueTime, entry.timerId); }
    // After a timer was set: a thread runs while one is.
    void StartForTimer() REQUIRES(frameworkMutex) { CTimerThreadState::StartForTimer(pool, kJobName); }

    CThreadPool* const pool;  // the framework pool when null

    // Both tables hold a copy of each set timer's entry. Their lookups move
    // the tables' cursors, so const questions need them mutable.
    mutable DueTable dueTable GUARDED_BY(frameworkMutex){DueTable::kReplace};
    mutable IdTable idTable GUARDED_BY(frameworkMutex){IdTable::kReplace};
};

void CTimers::State::FireFirst() {
    DueKey key;
    TimerEntry fired;
    dueTable.GetFirst(key, fired);
    dueTable.Remove(key);
    if (fired.repeating) {
        // From the previous due time, so that the timer keeps its phase.
        TimerEntry next = fired;
        next.dueTime = fired.dueTime + fired.interval;
        dueTable.Add(DueKeyOf(next), next);
        idTable.Add(next.timerId, next);
    } else {
        idTable.Remove(fired.timerId);
    }
    fired.client->OnTimer(fired.timerId);
}

// --------------------------------------------------------------- service

CTimers& CTimers::GetInstance() {
    static CTimers instance;
    return instance;
}

CTimers::CTimers(ITimerClock& clock, CThreadPool* pool) : m_state(std::make_shared<State>(clock, pool)) {}

CTimers::~CTimers() {
    platform::RecursiveLock guard(*m_state->frameworkMutex);
    m_state->stop = true;
    m_state->wakeup->Set();
    m_state->idTable.RemoveAll();
    m_state->dueTable.RemoveAll();
}

bool CTimers::Init() { return CTimerThreadState::StartThread(m_state, m_state->pool, kJobName); }

void CTimers::RequestStop() { m_state->RequestStop(); }

void CTimers::SetTimer(ITimers* client, void* timerId, uint32_t interval, bool repeating) {
    State& s = *m_state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    TimerEntry* known = nullptr;
    if (s.idTable.LookupRef(timerId, known)) {
        const uint64_t firstDue = s.FirstDueTime();
        TimerEntry& entry = *known;
        s.dueTable.Remove(State::DueKeyOf(entry));
        entry.interval = interval;
        entry.repeating = repeating;
        entry.dueTime = s.clock.NowMs() + interval;
        s.dueTable.Add(State::DueKeyOf(entry), entry);
        if (s.FirstDueTime() != firstDue) s.wakeup->Set();
        s.StartForTimer();  // none runs when the last start failed
        return;
    }

    const bool wasEmpty = !s.HasTimers();
    const uint64_t firstDue = wasEmpty ? 0 : s.FirstDueTime();
    TimerEntry entry;
    entry.client = client;
    entry.timerId = timerId;
    entry.interval = interval;
    entry.repeating = repeating;
    entry.dueTime = s.clock.NowMs() + interval;
    s.dueTable.Add(State::DueKeyOf(entry), entry);
    s.idTable.Add(timerId, entry);
    if (wasEmpty || entry.dueTime < firstDue) s.wakeup->Set();
    s.StartForTimer();
}

void CTimers::KillTimer(void* timerId) {
    State& s = *m_state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    TimerEntry known;
    if (!s.idTable.Lookup(timerId, known)) return;
    s.dueTable.Remove(State::DueKeyOf(known));
    s.idTable.Remove(timerId);
    if (!s.HasTimers() || known.dueTime < s.FirstDueTime()) s.wakeup->Set();
}

bool CTimers::IsTimerSet(void* timerId) const {
    platform::RecursiveLock guard(*m_state->frameworkMutex);
    TimerEntry entry;
    return m_state->idTable.Lookup(timerId, entry);
}

}  // namespace Tav::Ng::Timers
