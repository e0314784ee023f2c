/*
 * Owns the process-wide framework mutex and keeps the high and low lock usage thresholds under it.
 * Setting the high threshold derives the low one and, until it has succeeded once, tries to start
 * a timer through a starter that is plugged in separately.
 */
#include "framework/core/sync/Synchronization.h"

#include <atomic>
#include <mutex>

namespace Tav::Ng::Synchronization {

namespace {
std::atomic<LockUsageTimerStarter> g_lockUsageTimerStarter{nullptr};
}  // namespace

// Plugging a starter in starts nothing by itself; the next SetHighLockUsageThreshold uses it.
LockUsageTimerStarter SetLockUsageTimerStarter(LockUsageTimerStarter starter) {
    return g_lockUsageTimerStarter.exchange(starter);
}

CSynchronization& CSynchronization::GetInstance() {
    static CSynchronization instance;
    return instance;
}

// The address is looked up on the first call and kept, so later calls skip GetInstance.
platform::RecursiveMutex* CSynchronization::GetFrameworkMutex() {
    static platform::RecursiveMutex* const mutex = &GetInstance().m_frameworkMutex;
    return mutex;
}

void CSynchronization::SetHighLockUsageThreshold(uint32_t threshold) {
    platform::RecursiveLock guard(m_frameworkMutex);
    m_highLockUsageThreshold = threshold;
    // Stops at 0, because the unsigned subtraction would otherwise wrap. With a gap of 30, a high
    // threshold of 100 gives 70 and one of 20 gives 0.
    m_lowLockUsageThreshold =
        m_highLockUsageThreshold >= m_thresholdGap ? m_highLockUsageThreshold - m_thresholdGap : 0;
    if (!m_lockUsageTimerStarted) {
        // The timer is never stopped: it ticks until the timer thread ends.
        LockUsageTimerStarter starter = g_lockUsageTimerStarter.load();
        // Without a starter, or when it returns false, the flag stays unset and the next call
        // tries again. The starter runs with the framework mutex held.
        if (starter != nullptr && starter(*this, kLockUsageTimerIntervalMs, m_lockUsageTimerHandle))
            m_lockUsageTimerStarted = true;
    }
}

uint32_t CSynchronization::GetHighLockUsageThreshold() const {
    platform::RecursiveLock guard(m_frameworkMutex);
    return m_highLockUsageThreshold;
}

uint32_t CSynchronization::GetLowLockUsageThreshold() const {
    platform::RecursiveLock guard(m_frameworkMutex);
    return m_lowLockUsageThreshold;
}

bool CSynchronization::IsLockUsageTimerStarted() const {
    platform::RecursiveLock guard(m_frameworkMutex);
    return m_lockUsageTimerStarted;
}

void* CSynchronization::GetLockUsageTimerHandle() const {
    platform::RecursiveLock guard(m_frameworkMutex);
    return m_lockUsageTimerHandle;
}

void CSynchronization::OnTimer(TimersV2::TimerHandle /*handle*/, uintptr_t /*userData*/) {}

}  // namespace Tav::Ng::Synchronization
