#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sync/Sync.h"

// These tests take the recursive locks twice and release them in other
// functions on purpose, which clang's lock analysis cannot follow.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

using platform::Event;
using platform::RecursiveMutex;

TEST(RecursiveMutex, NestedTakesNeedAsManyReleases) {
    RecursiveMutex m;
    m.Lock();
    m.Lock();
    m.Lock();
    EXPECT_EQ(m.Depth(), 3u);
    std::atomic<bool> taken{false};
    std::thread other([&] {
        m.Lock();
        taken = true;
        m.Unlock();
    });
    m.Unlock();
    m.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken.load()) << "still held once";
    m.Unlock();
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_FALSE(m.IsHeldByCurrentThread());
}

TEST(RecursiveMutex, UnlockByNonOwnerIsIgnored) {
    RecursiveMutex m;
    m.Lock();
    std::thread([&] { m.Unlock(); }).join();
    EXPECT_EQ(m.Depth(), 1u);
    m.Unlock();
    EXPECT_TRUE(m.TryLock());
    m.Unlock();
}

TEST(RecursiveMutex, TimedTakeGivesUp) {
    RecursiveMutex m;
    m.Lock();
    bool got = true;
    std::thread([&] { got = m.TryLockFor(10); }).join();
    EXPECT_FALSE(got);
    m.Unlock();
}

// What a timed take guards is guarded: two threads, one taking with a
// time limit and one without, add to a plain counter. Under the thread
// sanitizer a timed take that it cannot see fails this test (a race, or
// the unlock of a mutex it never saw taken).
TEST(RecursiveMutex, ATimedTakeGuardsWhatTheMutexGuards) {
    RecursiveMutex m;
    int counter = 0;
    constexpr int kRounds = 2000;
    std::thread timed([&] {
        for (int i = 0; i < kRounds;) {
            if (!m.TryLockFor(1000)) continue;
            ++counter;
            ++i;
            m.Unlock();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        m.Lock();
        ++counter;
        m.Unlock();
    }
    timed.join();
    m.Lock();
    EXPECT_EQ(counter, 2 * kRounds);
    m.Unlock();
}

TEST(RecursiveMutex, ATimedTakeWaitsForTheHolderToLetGo) {
    RecursiveMutex m;
    m.Lock();
    Event asked(Event::Reset::Manual);
    bool got = false;
    std::thread other([&] {
        asked.Set();
        got = m.TryLockFor(60000);
        if (got) m.Unlock();
    });
    asked.Wait(platform::kInfinite);
    m.Unlock();
    other.join();
    EXPECT_TRUE(got);
}

TEST(Event, AutoResetWakesOnceManualStaysSet) {
    Event autoEvent(Event::Reset::Auto);
    autoEvent.Set();
    EXPECT_TRUE(autoEvent.Wait(0));
    EXPECT_FALSE(autoEvent.Wait(0));

    Event manual(Event::Reset::Manual);
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(5));
}

TEST(Event, WaitReturnsWhenAnotherThreadSets) {
    Event e;
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        e.Set();
    });
    EXPECT_TRUE(e.Wait(platform::kInfinite));
    t.join();
}

TEST(Event, WaitAnyPrefersLowerIndexAndTimesOut) {
    Event wake(Event::Reset::Auto), stop(Event::Reset::Manual);
    EXPECT_EQ(platform::WaitAny(wake, stop, 5), -1);
    wake.Set();
    stop.Set();
    EXPECT_EQ(platform::WaitAny(wake, stop, 0), 0);
    EXPECT_FALSE(wake.IsSet()) << "auto-reset signal consumed";
    EXPECT_EQ(platform::WaitAny(wake, stop, 0), 1);
    EXPECT_TRUE(stop.IsSet()) << "manual-reset signal kept";
}

TEST(Event, WaitAnyWakesFromOtherThread) {
    Event a, b;
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        b.Set();
    });
    EXPECT_EQ(platform::WaitAny(a, b, platform::kInfinite), 1);
    t.join();
}
