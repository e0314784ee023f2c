#pragma once
// The framework lock: one process-wide recursive mutex that serialises the
// framework's shared state, its scoped guard, and the two lock-usage
// thresholds with their periodic lock-usage timer.
//
// Code that must wait for another thread while it holds the lock releases one
// level of it for the wait (through GetFrameworkMutex) and takes it again
// afterwards; a caller that holds it more than once keeps it across the wait.
#include <cstdint>

#include "framework/core/timers/TimersV2.h"
#include "platform/sync/Sync.h"

// The framework mutex as clang's lock annotations name it: state that the
// framework lock guards is GUARDED_BY(TAV_FRAMEWORK_MUTEX), and code that
// must run under it REQUIRES(TAV_FRAMEWORK_MUTEX).
#define TAV_FRAMEWORK_MUTEX (::Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex())

namespace Tav::Ng::Synchronization {

class CSynchronization;

// Starts the periodic lock-usage timer of `owner` on the framework timer
// service and stores the timer's handle in `handleOut`; returns false when no
// timer could be started.
//
// The framework timer service plugs its own starter in here when it is built
// (StartTimer with the given interval, repeating, callback `owner`, user data
// 0, handle out `handleOut`); until then no starter is set and the lock-usage
// timer is simply not started. The handle is kept as an opaque pointer-sized
// value, as the timer service hands it out.
using LockUsageTimerStarter = bool (*)(CSynchronization& owner, uint32_t intervalMs, void*& handleOut);

// Installs the starter (null removes it) and returns the previous one.
LockUsageTimerStarter SetLockUsageTimerStarter(LockUsageTimerStarter starter);

class CSynchronization : public TimersV2::ITimers {
public:
    // Interval of the lock-usage timer.
    static constexpr uint32_t kLockUsageTimerIntervalMs = 10000;
    static constexpr uint32_t kDefaultHighLockUsageThreshold = 50;
    static constexpr uint32_t kLockUsageThresholdGap = 5;

    // The process-wide instance, built on the first call (during static
    // construction, before a second thread exists) and destroyed at exit.
    static CSynchronization& GetInstance();

    // The framework mutex of the process-wide instance; the pointer is cached
    // on the first call so that every guard pays only for the lock itself.
    static platform::RecursiveMutex* GetFrameworkMutex();

    // The framework uses only the process-wide instance; separate instances
    // exist for tests of the thresholds and the timer start.
    CSynchronization() = default;
    CSynchronization(const CSynchronization&) = delete;
    CSynchronization& operator=(const CSynchronization&) = delete;

    // Sets the high threshold, derives the low one (high minus the gap, or 0
    // when high is below the gap) and starts the lock-usage timer the first
    // time a timer starter is available. Runs under the framework lock.
    void SetHighLockUsageThreshold(uint32_t threshold);

    uint32_t GetHighLockUsageThreshold() const;
    uint32_t GetLowLockUsageThreshold() const;
    bool IsLockUsageTimerStarted() const;
    void* GetLockUsageTimerHandle() const;

    // Callback of the lock-usage timer. Nothing is measured against the
    // thresholds, so a tick has no effect.
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t userData) override;

    // This instance's mutex (GetFrameworkMutex gives the process-wide one).
    platform::RecursiveMutex& Mutex() { return m_frameworkMutex; }

private:
    mutable platform::RecursiveMutex m_frameworkMutex;
    bool m_lockUsageTimerStarted GUARDED_BY(m_frameworkMutex) = false;
    void* m_lockUsageTimerHandle GUARDED_BY(m_frameworkMutex) = nullptr;
    uint32_t m_highLockUsageThreshold GUARDED_BY(m_frameworkMutex) = kDefaultHighLockUsageThreshold;
    const uint32_t m_thresholdGap = kLockUsageThresholdGap;
    uint32_t m_lowLockUsageThreshold GUARDED_BY(m_frameworkMutex) =
        kDefaultHighLockUsageThreshold - kLockUsageThresholdGap;
};

// Scoped guard of the framework lock: takes the framework mutex without a
// time-out on construction and releases it once on destruction. Guards nest.
class SCOPED_CAPABILITY CFrameworkLock {
public:
    CFrameworkLock() ACQUIRE(TAV_FRAMEWORK_MUTEX) { CSynchronization::GetFrameworkMutex()->Lock(); }
    ~CFrameworkLock() RELEASE() { CSynchronization::GetFrameworkMutex()->Unlock(); }
    CFrameworkLock(const CFrameworkLock&) = delete;
    CFrameworkLock& operator=(const CFrameworkLock&) = delete;
};

// CSynchronizationConfig, the configuration listener that reads and follows
// the value "highlockusagethreshold" under the key "ngframeworklockusage",
// stands on the framework configuration store and is added with it.

}  // namespace Tav::Ng::Synchronization
