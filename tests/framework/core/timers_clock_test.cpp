#include <gtest/gtest.h>

#include <atomic>

#include "framework/core/time/Milliseconds.h"
#include "framework/core/timers/TimerClock.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

using Tav::Ng::CFakeTimerClock;
using Tav::Ng::ITimerWakeup;

namespace {

// A thread that waits once on a wake-up and reports how the wait ended.
class OneWait {
public:
    OneWait(ITimerWakeup& wakeup, uint32_t timeoutMs) {
        EXPECT_TRUE(m_thread.Start([this, &wakeup, timeoutMs] {
            m_signalled = wakeup.Wait(timeoutMs);
            m_done.Set();
        }));
    }
    // Counted from the clock reading `startMs`.
    OneWait(ITimerWakeup& wakeup, uint64_t startMs, uint32_t timeoutMs) {
        EXPECT_TRUE(m_thread.Start([this, &wakeup, startMs, timeoutMs] {
            m_signalled = wakeup.WaitFrom(startMs, timeoutMs);
            m_done.Set();
        }));
    }
    ~OneWait() { m_thread.Join(); }
    bool Done() const { return m_done.IsSet(); }
    // Waits (real time, as a safety net only) for the end of the wait.
    bool Finish() { return m_done.Wait(20000); }
    bool Signalled() const { return m_signalled; }

private:
    std::atomic<bool> m_signalled{false};
    platform::Event m_done{platform::Event::Reset::Manual};
    platform::Thread m_thread;
};

}  // namespace

TEST(FakeTimerClock, TimedWaitEndsWhenTheFakeTimeReachesItsEnd) {
    CFakeTimerClock clock(1000);
    auto wakeup = clock.CreateWakeup();
    OneWait wait(*wakeup, 100);
    ASSERT_TRUE(clock.WaitUntilIdle());
    clock.Advance(99);
    ASSERT_TRUE(clock.WaitUntilIdle());  // still waiting, nothing to do
    EXPECT_FALSE(wait.Done());
    clock.Advance(1);
    ASSERT_TRUE(wait.Finish());
    EXPECT_FALSE(wait.Signalled());
    EXPECT_EQ(clock.NowMs(), 1100u);
}

TEST(FakeTimerClock, SignalEndsTheWaitAndIsConsumed) {
    CFakeTimerClock clock;
    auto wakeup = clock.CreateWakeup();
    {
        OneWait wait(*wakeup, platform::kInfinite);
        ASSERT_TRUE(clock.WaitUntilIdle());
        wakeup->Set();
        ASSERT_TRUE(wait.Finish());
        EXPECT_TRUE(wait.Signalled());
    }
    // A signal given while nobody waits ends the next wait once.
    wakeup->Set();
    EXPECT_TRUE(wakeup->Wait(0));
    EXPECT_FALSE(wakeup->Wait(0));
    EXPECT_EQ(clock.GetSignalCount(), 2u);
}

TEST(FakeTimerClock, ExpireWaitsEndsTimedWaitsOnlyWithoutMovingTheTime) {
    CFakeTimerClock clock(50);
    auto timed = clock.CreateWakeup();
    auto untimed = clock.CreateWakeup();
    OneWait timedWait(*timed, 1000);
    OneWait untimedWait(*untimed, platform::kInfinite);
    ASSERT_TRUE(clock.WaitUntilIdle(2));
    clock.ExpireWaits();
    ASSERT_TRUE(timedWait.Finish());
    EXPECT_FALSE(timedWait.Signalled());
    ASSERT_TRUE(clock.WaitUntilIdle(1));
    EXPECT_FALSE(untimedWait.Done());
    EXPECT_EQ(clock.NowMs(), 50u);
    untimed->Set();
    ASSERT_TRUE(untimedWait.Finish());
}

TEST(FakeTimerClock, AWaitFromAnEarlierReadingCountsTheTimeSinceThen) {
    CFakeTimerClock clock(1000);
    auto wakeup = clock.CreateWakeup();
    const uint64_t reading = clock.NowMs();
    clock.Advance(60);
    {
        OneWait wait(*wakeup, reading, 100);
        ASSERT_TRUE(clock.WaitUntilIdle());
        clock.Advance(39);
        ASSERT_TRUE(clock.WaitUntilIdle());
        EXPECT_FALSE(wait.Done());
        clock.Advance(1);
        ASSERT_TRUE(wait.Finish());
        EXPECT_FALSE(wait.Signalled());
    }
    // Run out before it begins: it ends at once, a pending signal first.
    EXPECT_FALSE(wakeup->WaitFrom(reading, 100));
    wakeup->Set();
    EXPECT_TRUE(wakeup->WaitFrom(reading, 100));
}

TEST(FakeTimerClock, IdleNeedsTheWaitersAskedFor) {
    CFakeTimerClock clock;
    auto wakeup = clock.CreateWakeup();
    EXPECT_FALSE(clock.WaitUntilIdle(1, 10));  // nobody waits
    wakeup->Set();
    OneWait wait(*wakeup, platform::kInfinite);  // ends at once on the pending signal
    ASSERT_TRUE(wait.Finish());
    EXPECT_FALSE(clock.WaitUntilIdle(1, 10));
}

TEST(TimerClocks, RealClocksTellTheTimeAndWaitOnEvents) {
    Tav::Ng::ITimerClock& framework = Tav::Ng::FrameworkTimerClock();
    const uint64_t before = Tav::Ng::GetMilliseconds64();
    EXPECT_GE(framework.NowMs(), before);
    for (Tav::Ng::ITimerClock* clock : {&framework, &Tav::Ng::TickCountTimerClock()}) {
        auto wakeup = clock->CreateWakeup();
        EXPECT_FALSE(wakeup->Wait(0));
        wakeup->Set();
        EXPECT_TRUE(wakeup->Wait(0));
        EXPECT_FALSE(wakeup->Wait(0));
        // A wait from a reading a day back has run out: it ends at once
        // (without the reading it would take a minute).
        EXPECT_FALSE(wakeup->WaitFrom(clock->NowMs() - 86400000u, 60000));
        wakeup->Set();
        EXPECT_TRUE(wakeup->WaitFrom(clock->NowMs(), 60000));
    }
}
