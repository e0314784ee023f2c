#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

// These tests take the recursive locks twice and release them in other
// functions on purpose, which clang's lock analysis cannot follow.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

using Tav::Ng::Synchronization::CFrameworkLock;
using Tav::Ng::Synchronization::CSynchronization;

namespace {

platform::RecursiveMutex& FrameworkMutex() { return *CSynchronization::GetFrameworkMutex(); }

// A second thread that tries the framework lock on request and reports
// whether it got it (and releases it again at once).
class LockProbe {
public:
    LockProbe() {
        EXPECT_TRUE(m_thread.Start([this] {
            for (;;) {
                m_request.Wait();
                if (m_stop) return;
                m_result = FrameworkMutex().TryLock();
                if (m_result) FrameworkMutex().Unlock();
                m_answer.Set();
            }
        }));
    }
    ~LockProbe() {
        m_stop = true;
        m_request.Set();
        m_thread.Join();
    }
    bool CanTake() {
        m_request.Set();
        m_answer.Wait();
        return m_result;
    }

private:
    platform::Event m_request{platform::Event::Reset::Auto};
    platform::Event m_answer{platform::Event::Reset::Auto};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_result{false};
    platform::Thread m_thread;
};

}  // namespace

TEST(FrameworkLock, MutexIsOneCachedInstance) {
    EXPECT_EQ(CSynchronization::GetFrameworkMutex(), CSynchronization::GetFrameworkMutex());
    EXPECT_EQ(CSynchronization::GetFrameworkMutex(), &CSynchronization::GetInstance().Mutex());
}

TEST(FrameworkLock, NestedGuardsFreeTheMutexOnlyAtTheLastRelease) {
    LockProbe probe;
    platform::Event gotIt{platform::Event::Reset::Manual};
    platform::Thread waiter;
    {
        CFrameworkLock first;
        {
            CFrameworkLock second;
            {
                CFrameworkLock third;
                EXPECT_EQ(FrameworkMutex().Depth(), 3u);
                ASSERT_TRUE(waiter.Start([&] {
                    CFrameworkLock guard;
                    gotIt.Set();
                }));
                EXPECT_FALSE(probe.CanTake());
            }
            EXPECT_FALSE(probe.CanTake());
        }
        EXPECT_FALSE(probe.CanTake());
        EXPECT_FALSE(gotIt.IsSet());
    }
    // Free after the third release: the blocked thread now proceeds.
    EXPECT_TRUE(gotIt.Wait());
    EXPECT_TRUE(waiter.Join());
    EXPECT_TRUE(probe.CanTake());
}

TEST(FrameworkLock, ReleaseForAWaitGivesUpOneLevelOnly) {
    LockProbe probe;
    // Held twice: released once for the wait, the caller still holds it, so
    // a worker that needs the lock cannot proceed during the wait.
    {
        CFrameworkLock outer;
        FrameworkMutex().Lock();
        FrameworkMutex().Unlock();  // release for the wait
        EXPECT_EQ(FrameworkMutex().Depth(), 1u);
        EXPECT_FALSE(probe.CanTake());
        FrameworkMutex().Lock();  // retake after the wait
        EXPECT_EQ(FrameworkMutex().Depth(), 2u);
        FrameworkMutex().Unlock();
    }
    // Held once: the same release lets the worker in for the wait.
    {
        FrameworkMutex().Lock();
        FrameworkMutex().Unlock();
        EXPECT_EQ(FrameworkMutex().Depth(), 0u);
        EXPECT_TRUE(probe.CanTake());
        FrameworkMutex().Lock();
        EXPECT_FALSE(probe.CanTake());
        FrameworkMutex().Unlock();
    }
    EXPECT_TRUE(probe.CanTake());
}

TEST(FrameworkLock, SerialisesThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    long counter = 0;  // guarded by the framework lock only
    std::vector<platform::Thread> threads(kThreads);
    for (auto& t : threads) {
        ASSERT_TRUE(t.Start([&] {
            for (int i = 0; i < kRounds; ++i) {
                CFrameworkLock outer;
                const long seen = counter;
                {
                    CFrameworkLock inner;  // a callee taking it again
                    counter = seen + 1;
                }
            }
        }));
    }
    for (auto& t : threads) EXPECT_TRUE(t.Join());
    CFrameworkLock guard;
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
}

// ----------------------------------------------------------------- thresholds

namespace {

int g_timerStarts = 0;
char g_timerRecord;

bool CountingStarter(CSynchronization&, uint32_t intervalMs, void*& handleOut) {
    ++g_timerStarts;
    EXPECT_EQ(intervalMs, 10000u);
    handleOut = &g_timerRecord;
    return true;
}

bool FailingStarter(CSynchronization&, uint32_t, void*&) {
    ++g_timerStarts;
    return false;
}

class LockUsageThresholds : public ::testing::Test {
protected:
    // The first use of the framework's timers plugs their starter in for the
    // whole process: these cases begin without one, whatever ran before.
    void SetUp() override {
        g_timerStarts = 0;
        m_previous = Tav::Ng::Synchronization::SetLockUsageTimerStarter(nullptr);
    }
    void TearDown() override { Tav::Ng::Synchronization::SetLockUsageTimerStarter(m_previous); }

    Tav::Ng::Synchronization::LockUsageTimerStarter m_previous = nullptr;
};

}  // namespace

TEST_F(LockUsageThresholds, DefaultsAreFiftyAndFortyFive) {
    CSynchronization sync;
    EXPECT_EQ(sync.GetHighLockUsageThreshold(), 50u);
    EXPECT_EQ(sync.GetLowLockUsageThreshold(), 45u);
    EXPECT_FALSE(sync.IsLockUsageTimerStarted());
}

TEST_F(LockUsageThresholds, LowIsHighMinusGapOrZero) {
    struct Case {
        uint32_t high;
        uint32_t low;
    };
    const Case cases[] = {{0, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 1}, {50, 45}, {0xFFFFFFFFu, 0xFFFFFFFAu}};
    CSynchronization sync;
    for (const Case& c : cases) {
        sync.SetHighLockUsageThreshold(c.high);
        EXPECT_EQ(sync.GetHighLockUsageThreshold(), c.high);
        EXPECT_EQ(sync.GetLowLockUsageThreshold(), c.low) << "high " << c.high;
    }
}

TEST_F(LockUsageThresholds, TimerStartsOnceOnTheFirstSetting) {
    Tav::Ng::Synchronization::SetLockUsageTimerStarter(&CountingStarter);
    CSynchronization sync;
    sync.SetHighLockUsageThreshold(60);
    sync.SetHighLockUsageThreshold(70);
    EXPECT_EQ(g_timerStarts, 1);
    EXPECT_TRUE(sync.IsLockUsageTimerStarted());
    EXPECT_EQ(sync.GetLockUsageTimerHandle(), &g_timerRecord);
    sync.OnTimer(&g_timerRecord, 0);  // a tick changes nothing
    EXPECT_EQ(sync.GetHighLockUsageThreshold(), 70u);
    EXPECT_EQ(sync.GetLowLockUsageThreshold(), 65u);
}

TEST_F(LockUsageThresholds, WithoutATimerServiceTheTimerStartsLater) {
    CSynchronization sync;
    sync.SetHighLockUsageThreshold(60);
    EXPECT_FALSE(sync.IsLockUsageTimerStarted());
    EXPECT_EQ(sync.GetLowLockUsageThreshold(), 55u);

    Tav::Ng::Synchronization::SetLockUsageTimerStarter(&FailingStarter);
    sync.SetHighLockUsageThreshold(60);
    EXPECT_FALSE(sync.IsLockUsageTimerStarted());

    Tav::Ng::Synchronization::SetLockUsageTimerStarter(&CountingStarter);
    sync.SetHighLockUsageThreshold(60);
    sync.SetHighLockUsageThreshold(60);
    EXPECT_TRUE(sync.IsLockUsageTimerStarted());
    EXPECT_EQ(g_timerStarts, 2);  // one failed attempt, one start
}
