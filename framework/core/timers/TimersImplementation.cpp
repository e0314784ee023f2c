#include "framework/core/timers/TimersImplementation.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerThread.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::TimersV2::_Private {

namespace {

uintptr_t ToKey(TimerHandle handle) { return reinterpret_cast<uintptr_t>(handle); }
TimerHandle ToHandle(uintptr_t key) { return reinterpret_cast<TimerHandle>(key); }

}  // namespace

bool StartFrameworkLockUsageTimer(Synchronization::CSynchronization& owner, uint32_t intervalMs, void*& handleOut) {
    return StartLockUsageTimer(TimersImplementation::GetInstance(), owner, intervalMs, handleOut);
}

bool StartLockUsageTimer(Timers& service, Synchronization::CSynchronization& owner, uint32_t intervalMs,
                         void*& handleOut) {
    TimerHandle handle = nullptr;
    service.StartTimer(intervalMs, true, &owner, 0, handle);
    handleOut = handle;
    return handle != nullptr;
}

// Everything here is guarded by the framework lock.
struct TimersImplementation::State final : CTimerThreadState {
    explicit State(ITimerClock& timerClock) : CTimerThreadState(timerClock) {}

    // The record of a live handle, or null.
    TimerRecord* Find(TimerHandle handle) REQUIRES(frameworkMutex) {
        auto found = records.find(ToKey(handle));
        return found == records.end() ? nullptr : &found->second;
    }
    bool HasTimers() const override REQUIRES(frameworkMutex) { return !timerSet.empty(); }
    uint64_t FirstDueTime() const override REQUIRES(frameworkMutex) { return timerSet.begin()->first; }
    void FireFirst() override REQUIRES(frameworkMutex);

    // Records by handle; handles count up from 1 and are never reused.
    std::map<uintptr_t, TimerRecord> records GUARDED_BY(frameworkMutex);
    // (due time, handle) of every live timer, first = next to fire.
    std::set<std::pair<uint64_t, uintptr_t>> timerSet GUARDED_BY(frameworkMutex);
    uintptr_t lastHandle GUARDED_BY(frameworkMutex) = 0;
};

void TimersImplementation::State::FireFirst() {
    const auto [dueTime, key] = *timerSet.begin();
    timerSet.erase(timerSet.begin());
    auto found = records.find(key);
    ITimers* const callback = found->second.callback;
    const uintptr_t userData = found->second.userData;
    if (found->second.repeating) {
        // From the previous due time, so that the timer keeps its phase.
        found->second.dueTime = dueTime + found->second.interval;
        timerSet.emplace(found->second.dueTime, key);
    } else {
        // A one-shot timer's handle dies before its callback runs.
        records.erase(found);
    }
    callback->OnTimer(ToHandle(key), userData);
}

// --------------------------------------------------------------- service

TimersImplementation& TimersImplementation::GetInstance() {
    static TimersImplementation instance;
    static const bool plugged = [] {
        Synchronization::SetLockUsageTimerStarter(&StartFrameworkLockUsageTimer);
        return true;
    }();
    (void)plugged;
    return instance;
}

TimersImplementation::TimersImplementation(ITimerClock& clock, CThreadPool* pool)
    : m_state(std::make_shared<State>(clock)), m_pool(pool) {}

TimersImplementation::~TimersImplementation() {
    platform::RecursiveLock guard(*m_state->frameworkMutex);
    m_state->stop = true;
    m_state->wakeup->Set();
    m_state->timerSet.clear();
    m_state->records.clear();
}

void TimersImplementation::StartTimer(uint32_t interval, bool repeating, ITimers* callback, uintptr_t userData,
                                      TimerHandle& handle) {
    State& s = *m_state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    const bool wasEmpty = s.timerSet.empty();
    const uint64_t firstDue = wasEmpty ? 0 : s.FirstDueTime();

    const uintptr_t key = ++s.lastHandle;
    TimerRecord& record = s.records[key];
    record.callback = callback;
    record.userData = userData;
    record.interval = interval;
    record.repeating = repeating;
    record.dueTime = s.clock.NowMs() + interval;
    s.timerSet.emplace(record.dueTime, key);

    if (wasEmpty || record.dueTime < firstDue) s.wakeup->Set();
    handle = ToHandle(key);
}

void TimersImplementation::StartOneShotTimer(uint32_t interval, ITimers* callback, uintptr_t userData,
                                             TimerHandle& handle) {
    StartTimer(interval, false, callback, userData, handle);
}

void TimersImplementation::RestartTimer(TimerHandle handle, uint32_t interval) {
    State& s = *m_state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    TimerRecord* record = s.Find(handle);
    if (record == nullptr) return;  // a dead handle
    const uint64_t firstDue = s.FirstDueTime();
    s.timerSet.erase({record->dueTime, ToKey(handle)});
    record->interval = interval;
    record->dueTime = s.clock.NowMs() + interval;
    s.timerSet.emplace(record->dueTime, ToKey(handle));
    if (s.FirstDueTime() != firstDue) s.wakeup->Set();
}

void TimersImplementation::Restart(TimerHandle handle) {
    State& s = *m_state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    TimerRecord* record = s.Find(handle);
    if (record == nullptr) return;
    RestartTimer(handle, record->interval);
}

void TimersImplementation::StopTimer(TimerHandle handle) {
    State& s = *m_state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    auto found = s.records.find(ToKey(handle));
    if (found == s.records.end()) return;  // a dead handle: stopped already, or a one-shot that fired
    const uint64_t dueTime = found->second.dueTime;
    s.timerSet.erase({dueTime, ToKey(handle)});
    s.records.erase(found);
    if (s.timerSet.empty() || dueTime < s.FirstDueTime()) s.wakeup->Set();
}

bool TimersImplementation::Init() {
    return CTimerThreadState::StartThread(m_state, m_pool, "TimersImplementation::Init");
}

void TimersImplementation::RequestStop() { m_state->RequestStop(); }

size_t TimersImplementation::GetTimerCount() const {
    platform::RecursiveLock guard(*m_state->frameworkMutex);
    return m_state->records.size();
}

}  // namespace Tav::Ng::TimersV2::_Private
