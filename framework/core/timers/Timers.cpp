#include "framework/core/timers/Timers.h"

#include <map>
#include <mutex>
#include <utility>

#include "framework/core/timers/TimerThread.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::Timers {

namespace {
uintptr_t ToKey(const void* timerId) { return reinterpret_cast<uintptr_t>(timerId); }
}  // namespace

// Everything here is guarded by the framework lock.
struct CTimers::State final : CTimerThreadState {
    using DueKey = std::pair<uint64_t, uintptr_t>;  // (due time, id)

    explicit State(ITimerClock& timerClock) : CTimerThreadState(timerClock) {}

    bool HasTimers() const override REQUIRES(frameworkMutex) { return !dueTable.empty(); }
    uint64_t FirstDueTime() const override REQUIRES(frameworkMutex) { return dueTable.begin()->first.first; }
    void FireFirst() override REQUIRES(frameworkMutex);

    // Both tables hold a copy of each set timer's entry.
    std::map<DueKey, TimerEntry> dueTable GUARDED_BY(frameworkMutex);
    std::map<uintptr_t, TimerEntry> idTable GUARDED_BY(frameworkMutex);
};

void CTimers::State::FireFirst() {
    const TimerEntry fired = dueTable.begin()->second;
    dueTable.erase(dueTable.begin());
    if (fired.repeating) {
        // From the previous due time, so that the timer keeps its phase.
        TimerEntry next = fired;
        next.dueTime = fired.dueTime + fired.interval;
        dueTable.emplace(DueKey(next.dueTime, ToKey(next.timerId)), next);
        idTable[ToKey(next.timerId)] = next;
    } else {
        idTable.erase(ToKey(fired.timerId));
    }
    fired.client->OnTimer(fired.timerId);
}

// --------------------------------------------------------------- service

CTimers& CTimers::GetInstance() {
    static CTimers instance;
    return instance;
}

CTimers::CTimers(ITimerClock& clock, CThreadPool* pool) : m_state(std::make_shared<State>(clock)), m_pool(pool) {}

CTimers::~CTimers() {
    platform::RecursiveLock guard(*m_state->frameworkMutex);
    m_state->stop = true;
    m_state->wakeup->Set();
    m_state->idTable.clear();
    m_state->dueTable.clear();
}

bool CTimers::Init() { return CTimerThreadState::StartThread(m_state, m_pool, "CTimers::Init"); }

void CTimers::RequestStop() { m_state->RequestStop(); }

void CTimers::SetTimer(ITimers* client, void* timerId, uint32_t interval, bool repeating) {
    State& s = *m_state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    const uintptr_t key = ToKey(timerId);
    auto known = s.idTable.find(key);
    if (known != s.idTable.end()) {
        const uint64_t firstDue = s.FirstDueTime();
        TimerEntry& entry = known->second;
        s.dueTable.erase(State::DueKey(entry.dueTime, key));
        entry.interval = interval;
        entry.repeating = repeating;
        entry.dueTime = s.clock.NowMs() + interval;
        s.dueTable.emplace(State::DueKey(entry.dueTime, key), entry);
        if (s.FirstDueTime() != firstDue) s.wakeup->Set();
        return;
    }

    const bool wasEmpty = s.dueTable.empty();
    const uint64_t firstDue = wasEmpty ? 0 : s.FirstDueTime();
    TimerEntry entry;
    entry.client = client;
    entry.timerId = timerId;
    entry.interval = interval;
    entry.repeating = repeating;
    entry.dueTime = s.clock.NowMs() + interval;
    s.dueTable.emplace(State::DueKey(entry.dueTime, key), entry);
    s.idTable.emplace(key, entry);
    if (wasEmpty || entry.dueTime < firstDue) s.wakeup->Set();
}

void CTimers::KillTimer(void* timerId) {
    State& s = *m_state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    auto known = s.idTable.find(ToKey(timerId));
    if (known == s.idTable.end()) return;
    const uint64_t dueTime = known->second.dueTime;
    s.dueTable.erase(State::DueKey(dueTime, ToKey(timerId)));
    s.idTable.erase(known);
    if (s.dueTable.empty() || dueTime < s.FirstDueTime()) s.wakeup->Set();
}

bool CTimers::IsTimerSet(void* timerId) const {
    platform::RecursiveLock guard(*m_state->frameworkMutex);
    return m_state->idTable.count(ToKey(timerId)) != 0;
}

}  // namespace Tav::Ng::Timers
