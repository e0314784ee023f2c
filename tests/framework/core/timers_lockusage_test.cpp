// The framework lock's lock-usage timer on the framework timer service.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimersImplementation.h"

using Tav::Ng::CFakeTimerClock;
using Tav::Ng::CThreadPool;
using Tav::Ng::Synchronization::CFrameworkLock;
using Tav::Ng::Synchronization::CSynchronization;
using Tav::Ng::Synchronization::SetLockUsageTimerStarter;
using Tav::Ng::TimersV2::TimerHandle;
using Tav::Ng::TimersV2::_Private::StartFrameworkLockUsageTimer;
using Tav::Ng::TimersV2::_Private::StartLockUsageTimer;
using Tav::Ng::TimersV2::_Private::TimersImplementation;

namespace {

// A lock that counts its lock-usage ticks.
class CountingSynchronization : public CSynchronization {
public:
    void OnTimer(TimerHandle handle, uintptr_t userData) override {
        CSynchronization::OnTimer(handle, userData);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_ticks.push_back(handle);
        m_userData.push_back(userData);
    }
    std::vector<TimerHandle> Ticks() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_ticks;
    }
    std::vector<uintptr_t> UserData() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_userData;
    }

private:
    std::mutex m_mutex;
    std::vector<TimerHandle> m_ticks;
    std::vector<uintptr_t> m_userData;
};

TimersImplementation* g_service = nullptr;

bool StartOnTestService(CSynchronization& owner, uint32_t intervalMs, void*& handleOut) {
    return StartLockUsageTimer(*g_service, owner, intervalMs, handleOut);
}

}  // namespace

TEST(LockUsageTimer, StartsOnceOnTheFrameworkService) {
    // Building the framework service plugs its starter in. The lock's own
    // tests swap starters, so put it in place for this test whatever ran
    // before, and leave the hook as it was.
    const auto previous = SetLockUsageTimerStarter(&StartFrameworkLockUsageTimer);
    TimersImplementation& service = TimersImplementation::GetInstance();
    const size_t before = service.GetTimerCount();
    CSynchronization sync;
    sync.SetHighLockUsageThreshold(60);
    sync.SetHighLockUsageThreshold(70);
    EXPECT_TRUE(sync.IsLockUsageTimerStarted());
    EXPECT_NE(sync.GetLockUsageTimerHandle(), nullptr);
    EXPECT_EQ(service.GetTimerCount(), before + 1);
    // This lock goes before the service: take its timer away.
    service.StopTimer(sync.GetLockUsageTimerHandle());
    EXPECT_EQ(service.GetTimerCount(), before);
    SetLockUsageTimerStarter(previous);
}

TEST(LockUsageTimer, TicksEveryTenSecondsIntoTheLock) {
    CFakeTimerClock clock;
    CThreadPool pool;
    pool.Start();
    TimersImplementation service(clock, &pool);
    ASSERT_TRUE(service.Init());
    g_service = &service;
    const auto previous = SetLockUsageTimerStarter(&StartOnTestService);

    CountingSynchronization sync;
    sync.SetHighLockUsageThreshold(60);
    sync.SetHighLockUsageThreshold(50);
    EXPECT_EQ(service.GetTimerCount(), 1u);
    const TimerHandle handle = sync.GetLockUsageTimerHandle();
    ASSERT_TRUE(clock.WaitUntilIdle());
    clock.Advance(9999);
    ASSERT_TRUE(clock.WaitUntilIdle());
    EXPECT_TRUE(sync.Ticks().empty());
    clock.Advance(1);
    ASSERT_TRUE(clock.WaitUntilIdle());
    clock.Advance(10000);
    ASSERT_TRUE(clock.WaitUntilIdle());
    EXPECT_EQ(sync.Ticks(), (std::vector<TimerHandle>{handle, handle}));
    EXPECT_EQ(sync.UserData(), (std::vector<uintptr_t>{0, 0}));
    EXPECT_EQ(sync.GetHighLockUsageThreshold(), 50u);  // a tick changes nothing

    SetLockUsageTimerStarter(previous);
    service.RequestStop();
    pool.Shutdown();
    g_service = nullptr;
}
