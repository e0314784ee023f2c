// The framework timer service on fake time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimersImplementation.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"
#include "tests/framework/core/timers_test_support.h"

// This file's names, apart from those of the files compiled in its batch.
namespace timers_v2_test {

using Tav::Ng::CFakeTimerClock;
using Tav::Ng::CThreadPool;
using Tav::Ng::Synchronization::CFrameworkLock;
using Tav::Ng::Synchronization::CSynchronization;
using Tav::Ng::TimersV2::ITimers;
using Tav::Ng::TimersV2::TimerHandle;
using Tav::Ng::TimersV2::_Private::TimersImplementation;

namespace {

using timers_test::kSafetyNetMs;

struct Fire {
    TimerHandle handle;
    uintptr_t userData;
    uint64_t at;    // fake time of the call
    bool lockHeld;  // the framework lock was held during the call
};

// Records every expiry; runs an optional action inside the callback, with the
// handle and the number of expiries so far.
class Recorder : public ITimers, public timers_test::FireLog<Fire, TimerHandle> {
public:
    explicit Recorder(CFakeTimerClock& clock) : m_clock(clock) {}

    void OnTimer(TimerHandle handle, uintptr_t userData) override {
        Record({handle, userData, m_clock.NowMs(), CSynchronization::GetFrameworkMutex()->IsHeldByCurrentThread()},
               handle);
    }

    std::vector<TimerHandle> Handles() { return Column(&Fire::handle); }

private:
    CFakeTimerClock& m_clock;
};

class FrameworkTimers : public timers_test::PooledTimersTest<TimersImplementation> {
protected:
    TimerHandle Start(uint32_t interval, bool repeating, uintptr_t userData = 0) {
        TimerHandle handle = nullptr;
        timers.StartTimer(interval, repeating, &recorder, userData, handle);
        return handle;
    }

    Recorder recorder{clock};
};

}  // namespace

TEST_F(FrameworkTimers, OneShotTimerFiresOnceAtItsDueTimeUnderTheLock) {
    TimerHandle handle = nullptr;
    timers.StartOneShotTimer(100, &recorder, 7, handle);
    ASSERT_NE(handle, nullptr);
    Settle();
    AdvanceTo(99);
    EXPECT_EQ(recorder.Count(), 0u);
    AdvanceTo(100);
    ASSERT_EQ(recorder.Count(), 1u);
    const Fire fire = recorder.Fires()[0];
    EXPECT_EQ(fire.handle, handle);
    EXPECT_EQ(fire.userData, 7u);
    EXPECT_EQ(fire.at, 100u);
    EXPECT_TRUE(fire.lockHeld);
    AdvanceTo(1000);
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(timers.GetTimerCount(), 0u);
}

TEST_F(FrameworkTimers, RepeatingTimerKeepsItsPhase) {
    Start(100, true);
    Settle();
    AdvanceTo(100);
    AdvanceTo(250);  // the expiry due at 200 comes late; the next one stays at 300
    AdvanceTo(299);
    AdvanceTo(300);
    EXPECT_EQ(recorder.Times(), (std::vector<uint64_t>{100, 250, 300}));
    EXPECT_EQ(timers.GetTimerCount(), 1u);
}

TEST_F(FrameworkTimers, IntervalZeroIsDueAtOnce) {
    Start(0, false);
    ASSERT_TRUE(recorder.fired.Wait(kSafetyNetMs));
    Settle();
    EXPECT_EQ(recorder.Times(), (std::vector<uint64_t>{0}));

    // A repeating one fires on every pass until it is stopped.
    recorder.action = [this](TimerHandle handle, size_t count) {
        if (count == 6) timers.StopTimer(handle);
    };
    Start(0, true);
    Settle();
    EXPECT_EQ(recorder.Count(), 6u);
    EXPECT_EQ(timers.GetTimerCount(), 0u);
}

TEST_F(FrameworkTimers, TimersDueTogetherFireInHandleOrder) {
    const TimerHandle a = Start(100, false);
    const TimerHandle b = Start(100, false);
    ASSERT_LT(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
    Settle();
    AdvanceTo(100);
    EXPECT_EQ(recorder.Handles(), (std::vector<TimerHandle>{a, b}));

    // Restarted in the other order to the same due time: still handle order.
    const TimerHandle c = Start(500, false);
    const TimerHandle d = Start(500, false);
    Settle();
    AdvanceTo(200);
    timers.RestartTimer(d, 100);
    timers.RestartTimer(c, 100);
    Settle();
    AdvanceTo(300);
    EXPECT_EQ(recorder.Handles(), (std::vector<TimerHandle>{a, b, c, d}));
}

TEST(FrameworkTimersWakeUp, OnlyAChangeOfTheEarliestDueTimeWakesTheThread) {
    CFakeTimerClock clock;
    TimersImplementation timers(clock);  // no thread needed to see the signals
    Recorder recorder(clock);
    auto start = [&](uint32_t interval) {
        TimerHandle handle = nullptr;
        timers.StartTimer(interval, false, &recorder, 0, handle);
        return handle;
    };
    TimerHandle a, b, c, d, e;
    struct Step {
        const char* what;
        std::function<void()> action;
        bool wakes;
    };
    const Step steps[] = {
        {"first timer", [&] { a = start(100); }, true},
        {"a later timer", [&] { b = start(200); }, false},
        {"a timer due with the first", [&] { c = start(100); }, false},
        {"an earlier timer", [&] { d = start(50); }, true},
        {"stopping a timer that is not first", [&] { timers.StopTimer(b); }, false},
        {"stopping the first", [&] { timers.StopTimer(d); }, true},
        {"stopping the first, the next one due with it", [&] { timers.StopTimer(a); }, false},
        {"a later timer again", [&] { e = start(400); }, false},
        {"restarting a timer that stays behind the first", [&] { timers.RestartTimer(e, 500); }, false},
        {"restarting a timer so that it becomes first", [&] { timers.RestartTimer(e, 50); }, true},
        {"restarting the first to a later time", [&] { timers.RestartTimer(e, 300); }, true},
        {"stopping the first of two", [&] { timers.StopTimer(c); }, true},
        {"stopping the last", [&] { timers.StopTimer(e); }, true},
    };
    for (const Step& step : steps) {
        const uint64_t before = clock.GetSignalCount();
        step.action();
        EXPECT_EQ(clock.GetSignalCount() - before, step.wakes ? 1u : 0u) << step.what;
    }
    EXPECT_EQ(timers.GetTimerCount(), 0u);
}

TEST_F(FrameworkTimers, CallbackSlowerThanThePeriodIsFollowedByOneExpiryPerMissedPeriod) {
    platform::Event entered{platform::Event::Reset::Manual};
    platform::Event release{platform::Event::Reset::Manual};
    recorder.action = [&](TimerHandle, size_t count) {
        if (count != 1) return;
        entered.Set();
        release.Wait(kSafetyNetMs);
    };
    Start(100, true);
    Settle();
    clock.Advance(100);
    ASSERT_TRUE(entered.Wait(kSafetyNetMs));
    clock.Advance(350);  // the first callback takes 350 ms
    release.Set();
    Settle();
    EXPECT_EQ(recorder.Times(), (std::vector<uint64_t>{100, 450, 450, 450}));
    AdvanceTo(499);
    EXPECT_EQ(recorder.Count(), 4u);
    AdvanceTo(500);
    EXPECT_EQ(recorder.Times().back(), 500u);
}

TEST_F(FrameworkTimers, RestartGivesANewIntervalForLaterPeriodsToo) {
    const TimerHandle handle = Start(100, true);
    Settle();
    AdvanceTo(50);
    timers.RestartTimer(handle, 300);
    Settle();
    AdvanceTo(349);
    EXPECT_EQ(recorder.Count(), 0u);
    AdvanceTo(350);
    AdvanceTo(650);
    EXPECT_EQ(recorder.Times(), (std::vector<uint64_t>{350, 650}));
    AdvanceTo(700);
    timers.Restart(handle);  // the current interval, from now
    Settle();
    AdvanceTo(999);
    EXPECT_EQ(recorder.Count(), 2u);
    AdvanceTo(1000);
    EXPECT_EQ(recorder.Times(), (std::vector<uint64_t>{350, 650, 1000}));
}

TEST_F(FrameworkTimers, CallbackRestartingItsOwnTimerCountsFromThePresentTime) {
    recorder.action = [this](TimerHandle handle, size_t count) {
        if (count == 1) timers.RestartTimer(handle, 50);
    };
    Start(100, true);
    Settle();
    AdvanceTo(130);  // fires late, at 130
    AdvanceTo(179);
    EXPECT_EQ(recorder.Count(), 1u);
    AdvanceTo(180);
    AdvanceTo(230);
    EXPECT_EQ(recorder.Times(), (std::vector<uint64_t>{130, 180, 230}));
}

TEST_F(FrameworkTimers, CallbackStoppingItsOwnRepeatingTimerEndsIt) {
    recorder.action = [this](TimerHandle handle, size_t) { timers.StopTimer(handle); };
    Start(100, true);
    Settle();
    AdvanceTo(100);
    AdvanceTo(1000);
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(timers.GetTimerCount(), 0u);
}

TEST_F(FrameworkTimers, DeadHandlesAreIgnored) {
    // A one-shot timer's handle dies before its callback runs; stopping or
    // restarting it there, or later, must touch nothing.
    TimerHandle oneShot = nullptr;
    recorder.action = [&](TimerHandle handle, size_t) {
        if (handle != oneShot) return;
        timers.StopTimer(handle);
        timers.RestartTimer(handle, 10);
        timers.Restart(handle);
    };
    oneShot = Start(100, false);
    const TimerHandle repeating = Start(100, true);
    Settle();
    AdvanceTo(100);
    EXPECT_EQ(recorder.Handles(), (std::vector<TimerHandle>{oneShot, repeating}));
    EXPECT_EQ(timers.GetTimerCount(), 1u);

    // A handle is never handed out again, so a stale one cannot hit a newer timer.
    const TimerHandle later = Start(50, false);
    EXPECT_NE(later, oneShot);
    timers.StopTimer(oneShot);
    timers.StopTimer(repeating);
    timers.StopTimer(repeating);  // twice
    Settle();
    AdvanceTo(150);
    EXPECT_EQ(recorder.Handles(), (std::vector<TimerHandle>{oneShot, repeating, later}));
    EXPECT_EQ(timers.GetTimerCount(), 0u);

    std::set<TimerHandle> seen;
    for (int i = 0; i < 100; ++i) {
        const TimerHandle handle = Start(1000, false);
        EXPECT_TRUE(seen.insert(handle).second);
        timers.StopTimer(handle);
    }
}

TEST_F(FrameworkTimers, TheEndOfTheWaitDecidesNotTheClock) {
    // Firing reads no clock: a wait that the system ends before its time
    // fires the timer it waited for.
    Start(100, false);
    Settle();
    clock.Advance(60);
    Settle();
    EXPECT_EQ(recorder.Count(), 0u);
    clock.ExpireWaits();
    ASSERT_TRUE(recorder.fired.Wait(kSafetyNetMs));
    EXPECT_EQ(recorder.Times(), (std::vector<uint64_t>{60}));
}

TEST_F(FrameworkTimers, LongestIntervalFiresInTime) {
    Start(0xFFFFFFFFu, false);
    Settle();
    AdvanceTo(0xFFFFFFFEull);
    EXPECT_EQ(recorder.Count(), 0u);
    AdvanceTo(0xFFFFFFFFull);
    EXPECT_EQ(recorder.Count(), 1u);
}

TEST_F(FrameworkTimers, RequestStopInACallbackEndsTheThreadBeforeTheNextTimer) {
    recorder.action = [this](TimerHandle, size_t) { timers.RequestStop(); };
    Start(100, false);
    Start(100, false);
    Settle();
    clock.Advance(100);
    ASSERT_TRUE(recorder.fired.Wait(kSafetyNetMs));
    pool.Shutdown();  // returns once the timer thread has ended
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(timers.GetTimerCount(), 1u);

    // The operations still work, but nothing fires any more.
    const TimerHandle handle = Start(10, false);
    EXPECT_NE(handle, nullptr);
    clock.Advance(1000);
    EXPECT_EQ(recorder.Count(), 1u);
}

TEST(FrameworkTimersThread, AWaitCountsFromTheReadingItWasWorkedOutFrom) {
    // The thread reads the clock, then is held up until the timer is due
    // before it waits: the wait has run out already and the timer fires now,
    // not one interval later.
    CFakeTimerClock fake;
    timers_test::HeldUpClock clock(fake);
    CThreadPool pool;
    pool.Start();
    TimersImplementation timers(clock, &pool);
    Recorder recorder(fake);
    ASSERT_TRUE(timers.Init());
    ASSERT_TRUE(fake.WaitUntilIdle());
    {
        // The thread's next pass reads the clock only once it has this lock.
        CFrameworkLock lock;
        TimerHandle handle = nullptr;
        timers.StartTimer(100, false, &recorder, 0, handle);
        clock.HoldUpAfterNextReading(100);
    }
    ASSERT_TRUE(fake.WaitUntilIdle());
    EXPECT_EQ(recorder.Times(), (std::vector<uint64_t>{100}));
    timers.RequestStop();
    pool.Shutdown();
}

TEST(FrameworkTimersThread, TimersStartedBeforeInitFireOnceTheThreadRuns) {
    CFakeTimerClock clock;
    CThreadPool pool;
    pool.Start();
    TimersImplementation timers(clock, &pool);
    Recorder recorder(clock);
    TimerHandle handle = nullptr;
    timers.StartTimer(100, false, &recorder, 0, handle);
    clock.Advance(100);
    ASSERT_TRUE(timers.Init());
    ASSERT_TRUE(recorder.fired.Wait(kSafetyNetMs));
    EXPECT_EQ(recorder.Count(), 1u);
    timers.RequestStop();
    pool.Shutdown();
}

TEST(FrameworkTimersThread, InitReportsAThreadThatCannotStart) {
    CFakeTimerClock clock;
    CThreadPool pool;
    pool.Start();
    TimersImplementation timers(clock, &pool);
    Recorder recorder(clock);
    {
        platform::ScopedThreadStartFailure failure;
        EXPECT_FALSE(timers.Init());
    }
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
    TimerHandle handle = nullptr;
    timers.StartTimer(0, false, &recorder, 0, handle);
    ASSERT_TRUE(timers.Init());
    ASSERT_TRUE(recorder.fired.Wait(kSafetyNetMs));
    EXPECT_EQ(pool.GetJobNames(), (std::vector<std::string>{"TimersImplementation::Init"}));
    EXPECT_TRUE(timers.Init());  // running already: no second thread
    EXPECT_EQ(pool.GetWorkerCount(), 1u);
    timers.RequestStop();
    pool.Shutdown();
}

TEST(FrameworkTimersThread, DestroyingARunningServiceEndsItsThread) {
    CFakeTimerClock clock;
    CThreadPool pool;
    pool.Start();
    Recorder recorder(clock);
    auto* timers = new TimersImplementation(clock, &pool);
    ASSERT_TRUE(timers->Init());
    TimerHandle handle = nullptr;
    timers->StartTimer(100, true, &recorder, 0, handle);
    ASSERT_TRUE(clock.WaitUntilIdle());
    delete timers;
    // The job returns, so its worker goes idle and the pool can shut down.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyNetMs);
    while (pool.GetIdleWorkerCount() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pool.GetIdleWorkerCount(), 1u);
    clock.Advance(1000);
    EXPECT_EQ(recorder.Count(), 0u);
    pool.Shutdown();
}

}  // namespace timers_v2_test
