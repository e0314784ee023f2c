/*
 * Keeps each live timer in two tables, its record under its handle and the handle under (due time,
 * handle), and changes both within one hold of the framework lock. Starting, restarting or
 * stopping a timer sets the wakeup when the earliest due time changes, so that a waiting timer
 * thread can work out its wait anew. The thread's side reaches the tables through State's
 * overrides, where FireFirst re-arms or removes a timer before calling its client. No timer fires
 * until Init has started the thread.
 */
#include "framework/core/timers/TimersImplementation.h"

#include <mutex>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerThread.h"
#include "framework/memdbs/MemDbs.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::TimersV2::_Private {

namespace {

// A handle is a counter value in pointer form: the first timer gets 1. It serves as a table key
// and must not be dereferenced.
TimerHandle ToHandle(uintptr_t key) { return reinterpret_cast<TimerHandle>(key); }

}  // namespace

bool StartFrameworkLockUsageTimer(Synchronization::CSynchronization& owner, uint32_t intervalMs, void*& handleOut) {
    return StartLockUsageTimer(TimersImplementation::GetInstance(), owner, intervalMs, handleOut);
}

bool StartLockUsageTimer(Timers& service, Synchronization::CSynchronization& owner, uint32_t intervalMs,
                         void*& handleOut) {
    // Starts as null so that the result tells whether the service stored a handle. The service
    // keeps a plain pointer to the owner, which must therefore outlive the timer.
    TimerHandle handle = nullptr;
    service.StartTimer(intervalMs, true, &owner, 0, handle);
    handleOut = handle;
    return handle != nullptr;
}

// Everything here is guarded by the framework lock.
struct TimersImplementation::State final : CTimerThreadState {
    explicit State(ITimerClock& timerClock) : CTimerThreadState(timerClock) {}

    // (due time, handle) of every live timer: the first record is the next
    // to fire. Its records name the timer by its handle rather than by the
    // record's address, so that a dead handle is never taken for a live one.
    using TimerTable = CMemDbs<CMemDbsCombi<CMemDbsUInt64, CMemDbsPtr>, TimerHandle>;
    using DueKey = TimerTable::KeyType;
    using RecordTable = CMemDbs<CMemDbsPtr, TimerRecord>;

    // The record of a live handle, or null.
    TimerRecord* Find(TimerHandle handle) REQUIRES(frameworkMutex) {
        TimerRecord* record = nullptr;
        return records.LookupRef(handle, record) ? record : nullptr;
    }
    bool HasTimers() const override REQUIRES(frameworkMutex) { return timerTable.GetCount() != 0; }
    // Needs at least one timer in the table, since the result of GetFirst is not checked.
    // StartTimer and StopTimer test HasTimers first; RestartTimer has already found a live record.
    uint64_t FirstDueTime() const override REQUIRES(frameworkMutex) {
        DueKey key;
        TimerHandle handle = nullptr;
        timerTable.GetFirst(key, handle);
        return key.m_a;
    }
    void FireFirst() override REQUIRES(frameworkMutex);

    // Records by handle; handles count up from 1 and are never reused.
    RecordTable records GUARDED_BY(frameworkMutex){RecordTable::kReplace};
    // Finding the first record moves the table's cursor, hence mutable.
    mutable TimerTable timerTable GUARDED_BY(frameworkMutex){TimerTable::kReplace};
    uintptr_t lastHandle GUARDED_BY(frameworkMutex) = 0;
};

void TimersImplementation::State::FireFirst() {
    DueKey key;
    TimerHandle handle = nullptr;
    timerTable.GetFirst(key, handle);
    timerTable.Remove(key);
    TimerRecord* record = Find(handle);
    // Copied out because the record may be gone by the time of the call: a one-shot's is removed
    // below, and OnTimer may stop a repeating timer.
    ITimers* const callback = record->callback;
    const uintptr_t userData = record->userData;
    // A timer due at 1000 with interval 100 that is served at 1030 is next due at 1100, not 1130.
    // It is back in the table before OnTimer runs, so a stop or restart made there acts on the new
    // entry.
    if (record->repeating) {
        // From the previous due time, so that the timer keeps its phase.
        record->dueTime = key.m_a + record->interval;
        timerTable.Add(DueKey(record->dueTime, handle), handle);
    } else {
        // A one-shot timer's handle dies before its callback runs.
        records.Remove(handle);
    }
    callback->OnTimer(handle, userData);
}

// --------------------------------------------------------------- service

TimersImplementation& TimersImplementation::GetInstance() {
    static TimersImplementation instance;
    // Comes after the instance because the starter itself goes through GetInstance. Being a
    // static's initialiser, it runs once even when several threads call.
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
    // Released at the end of the body, before the member m_state drops its share of the State that
    // the mutex is reached through.
    platform::RecursiveLock guard(*m_state->frameworkMutex);
    m_state->stop = true;
    m_state->wakeup->Set();
    m_state->timerTable.RemoveAll();
    m_state->records.RemoveAll();
}

void TimersImplementation::StartTimer(uint32_t interval, bool repeating, ITimers* callback, uintptr_t userData,
                                      TimerHandle& handle) {
    State& s = *m_state;
    platform::RecursiveLock guard(*s.frameworkMutex);
    const bool wasEmpty = !s.HasTimers();
    // Read before the new timer goes in, for the comparison below.
    const uint64_t firstDue = wasEmpty ? 0 : s.FirstDueTime();

    const TimerHandle started = ToHandle(++s.lastHandle);
    TimerRecord record;
    record.callback = callback;
    record.userData = userData;
    record.interval = interval;
    record.repeating = repeating;
    record.dueTime = s.clock.NowMs() + interval;
    s.records.Add(started, record);
    s.timerTable.Add(State::DueKey(record.dueTime, started), started);

    // With the first timer due at 500, a new one due at 300 must cut the wait short, while one due
    // at 500 or 700 leaves it as it is.
    if (wasEmpty || record.dueTime < firstDue) s.wakeup->Set();
    // Stored with the lock still held, so the timer thread cannot call OnTimer before the client
    // has its handle.
    handle = started;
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
    // The old due time is part of the key, so the entry has to go before the record's dueTime is
    // overwritten.
    s.timerTable.Remove(State::DueKey(record->dueTime, handle));
    record->interval = interval;
    record->dueTime = s.clock.NowMs() + interval;
    s.timerTable.Add(State::DueKey(record->dueTime, handle), handle);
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
    TimerRecord* record = s.Find(handle);
    if (record == nullptr) return;  // a dead handle: stopped already, or a one-shot that fired
    const uint64_t dueTime = record->dueTime;
    s.timerTable.Remove(State::DueKey(dueTime, handle));
    s.records.Remove(handle);
    // True when the last timer went or the next one is due later. With timers due at 100 and 250,
    // stopping the first sets the wakeup and stopping the second does not.
    if (!s.HasTimers() || dueTime < s.FirstDueTime()) s.wakeup->Set();
}

bool TimersImplementation::Init() {
    return CTimerThreadState::StartThread(m_state, m_pool, "TimersImplementation::Init");
}

void TimersImplementation::RequestStop() { m_state->RequestStop(); }

size_t TimersImplementation::GetTimerCount() const {
    platform::RecursiveLock guard(*m_state->frameworkMutex);
    return static_cast<size_t>(m_state->records.GetCount());
}

}  // namespace Tav::Ng::TimersV2::_Private
