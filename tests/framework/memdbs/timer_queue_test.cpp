// The timer queue on fake time: the queue's clock reads the process-wide tick
// source, which the tests replace with a FakeTickSource, so no test waits for
// the time-outs it checks.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/memdbs/MemDbsTimerQueue.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"
#include "platform/time/Clock.h"
#include "tests/support/Threads.h"

// Reads the worker's armed state and nudges the worker.
class CMemDbsTimerQueueTestPeer {
public:
    static bool IsArmed(CMemDbsTimerQueue& queue) {
        platform::RecursiveLock guard(queue.m_lock);
        return queue.m_bArmed;
    }
    static uint64_t ArmedDue(CMemDbsTimerQueue& queue) {
        platform::RecursiveLock guard(queue.m_lock);
        return queue.m_qwArmedDue;
    }
    // The worker recomputes its wait, as after any arming.
    static void Wake(CMemDbsTimerQueue& queue) { queue.m_event.Set(); }
    static bool IsServing(CMemDbsTimerQueue& queue) {
        platform::RecursiveLock guard(queue.m_lock);
        return queue.m_bServing;
    }
    // The kernel's id of the queue's latest worker (0 until it runs).
    static uint32_t WorkerTid(CMemDbsTimerQueue& queue) {
        platform::RecursiveLock guard(queue.m_lock);
        return static_cast<uint32_t>(queue.m_worker.NativeId());
    }
    static uint32_t TimeoutFor(bool armed, uint64_t due, uint64_t now) {
        return CMemDbsTimerQueue::TimeoutFor(armed, due, now);
    }
};

namespace {

using Peer = CMemDbsTimerQueueTestPeer;
using testsupport::PollUntil;
using testsupport::ThreadExists;

class TimerQueue : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(queue.Start(nullptr, 0)); }

    // Takes out every due timer: the first id word of each, in order.
    std::vector<uint32_t> Due() {
        std::vector<uint32_t> ids;
        uint32_t a, b, c, d;
        while (queue.GetExpiredTimer(a, b, c, d)) {
            ids.push_back(a);
            if (ids.size() > 100) break;
        }
        return ids;
    }
    bool Set(uint32_t id, uint32_t interval, bool periodic = false) {
        return queue.SetTimer(id, 0, 0, 0, interval, periodic);
    }
    bool Active(uint32_t id) { return queue.IsTimerActive(id, 0, 0, 0); }
    void Advance(uint32_t ms) { ticks.Advance(ms); }

    platform::FakeTickSource ticks{5000};
    platform::ScopedTickSource scoped{ticks};
    CMemDbsTimerQueue queue;
};

using Ids = std::vector<uint32_t>;

TEST_F(TimerQueue, FiresInDueOrderAndTiesInSetOrder) {
    EXPECT_EQ(Due(), Ids{});
    ASSERT_TRUE(Set(1, 30));
    ASSERT_TRUE(Set(2, 10));
    ASSERT_TRUE(Set(3, 20));
    ASSERT_TRUE(Set(4, 10));
    ASSERT_TRUE(Set(5, 0));  // due at once
    EXPECT_EQ(Due(), Ids{5});
    Advance(9);
    EXPECT_EQ(Due(), Ids{});
    Advance(1);
    EXPECT_EQ(Due(), (Ids{2, 4}));
    Advance(20);
    EXPECT_EQ(Due(), (Ids{3, 1}));
    // One-shot timers are gone once taken out.
    for (uint32_t id = 1; id <= 5; ++id) EXPECT_FALSE(Active(id));
    EXPECT_FALSE(Peer::IsArmed(queue));
}

TEST_F(TimerQueue, AllFourIdWordsNameATimer) {
    ASSERT_TRUE(queue.SetTimer(1, 2, 3, 4, 10, false));
    ASSERT_TRUE(queue.SetTimer(1, 2, 3, 5, 20, false));
    ASSERT_TRUE(queue.SetTimer(0xFFFFFFFF, 0x7F000000, 0, 0, 30, false));
    EXPECT_TRUE(queue.IsTimerActive(1, 2, 3, 4));
    EXPECT_FALSE(queue.IsTimerActive(1, 2, 3, 6));
    EXPECT_FALSE(queue.IsTimerActive(2, 2, 3, 4));
    Advance(30);
    uint32_t a, b, c, d;
    ASSERT_TRUE(queue.GetExpiredTimer(a, b, c, d));
    EXPECT_EQ((Ids{a, b, c, d}), (Ids{1, 2, 3, 4}));
    ASSERT_TRUE(queue.GetExpiredTimer(a, b, c, d));
    EXPECT_EQ((Ids{a, b, c, d}), (Ids{1, 2, 3, 5}));
    ASSERT_TRUE(queue.GetExpiredTimer(a, b, c, d));
    EXPECT_EQ((Ids{a, b, c, d}), (Ids{0xFFFFFFFF, 0x7F000000, 0, 0}));
    EXPECT_FALSE(queue.GetExpiredTimer(a, b, c, d));
}

TEST_F(TimerQueue, PeriodicTimersComeBackFromTheirOldDueTime) {
    ASSERT_TRUE(Set(7, 100, true));
    Advance(100);
    EXPECT_EQ(Due(), Ids{7});
    EXPECT_TRUE(Active(7));
    Advance(99);
    EXPECT_EQ(Due(), Ids{});
    Advance(1);
    EXPECT_EQ(Due(), Ids{7});
    // Taken out late: once for every period missed, then on the old beat.
    Advance(350);
    EXPECT_EQ(Due(), (Ids{7, 7, 7}));
    Advance(49);
    EXPECT_EQ(Due(), Ids{});
    Advance(1);
    EXPECT_EQ(Due(), Ids{7});
    EXPECT_TRUE(queue.KillTimer(7, 0, 0, 0));
    Advance(1000);
    EXPECT_EQ(Due(), Ids{});
}

TEST_F(TimerQueue, PeriodicTimerKeepsItsPlaceAmongEqualDueTimes) {
    ASSERT_TRUE(Set(1, 10, true));
    ASSERT_TRUE(Set(2, 20));
    Advance(10);
    EXPECT_EQ(Due(), Ids{1});
    Advance(10);
    EXPECT_EQ(Due(), (Ids{1, 2}));  // both due at 20: the one armed first
}

TEST_F(TimerQueue, PeriodicTimerOfIntervalZeroIsRefused) {
    EXPECT_FALSE(Set(1, 0, true));
    EXPECT_FALSE(Active(1));
    ASSERT_TRUE(Set(2, 50));
    EXPECT_FALSE(Set(2, 0, true));
    Advance(49);
    EXPECT_EQ(Due(), Ids{});
    Advance(1);
    EXPECT_EQ(Due(), Ids{2});
}

TEST_F(TimerQueue, SettingARunningTimerRearmsIt) {
    CMemDbsAllocator::CStatistics dueNodes, dueRecords, idNodes, idRecords;
    ASSERT_TRUE(Set(1, 100));
    queue.GetMemoryStatistics(dueNodes, dueRecords, idNodes, idRecords);
    const uint32_t oneDue = dueRecords.m_dwBytesInUse;
    const uint32_t oneId = idRecords.m_dwBytesInUse;
    EXPECT_GT(oneDue, 0u);
    Advance(50);
    ASSERT_TRUE(Set(1, 100));  // due from now: at 150
    queue.GetMemoryStatistics(dueNodes, dueRecords, idNodes, idRecords);
    EXPECT_EQ(dueRecords.m_dwBytesInUse, oneDue);  // still one entry in each table
    EXPECT_EQ(idRecords.m_dwBytesInUse, oneId);
    Advance(50);
    EXPECT_EQ(Due(), Ids{});
    Advance(50);
    EXPECT_EQ(Due(), Ids{1});  // once
    Advance(1000);
    EXPECT_EQ(Due(), Ids{});

    // Re-armed, it goes behind timers armed earlier for the same due time.
    ASSERT_TRUE(Set(3, 100));
    Advance(50);
    ASSERT_TRUE(Set(4, 50));
    ASSERT_TRUE(Set(3, 50));
    Advance(50);
    EXPECT_EQ(Due(), (Ids{4, 3}));

    // And it takes the new periodic flag.
    ASSERT_TRUE(Set(5, 10, true));
    ASSERT_TRUE(Set(5, 10, false));
    Advance(10);
    EXPECT_EQ(Due(), Ids{5});
    EXPECT_FALSE(Active(5));
}

TEST_F(TimerQueue, KillingMissingOrKilledTimersReportsFalse) {
    EXPECT_FALSE(queue.KillTimer(1, 0, 0, 0));
    ASSERT_TRUE(Set(1, 10));
    EXPECT_FALSE(queue.KillTimer(1, 0, 0, 1));
    EXPECT_TRUE(queue.KillTimer(1, 0, 0, 0));
    EXPECT_FALSE(queue.KillTimer(1, 0, 0, 0));
    EXPECT_FALSE(Active(1));
    Advance(10);
    EXPECT_EQ(Due(), Ids{});
    EXPECT_FALSE(queue.RestartTimer(1, 0, 0, 0));
    EXPECT_FALSE(queue.PauseTimer(1, 0, 0, 0));
    EXPECT_FALSE(queue.ResumeTimer(1, 0, 0, 0));
}

TEST_F(TimerQueue, RestartCountsTheIntervalFromNow) {
    ASSERT_TRUE(Set(1, 100, true));
    Advance(60);
    ASSERT_TRUE(queue.RestartTimer(1, 0, 0, 0));
    Advance(99);
    EXPECT_EQ(Due(), Ids{});
    Advance(1);
    EXPECT_EQ(Due(), Ids{1});
    EXPECT_TRUE(Active(1));  // still periodic
    Advance(100);
    EXPECT_EQ(Due(), Ids{1});
}

TEST_F(TimerQueue, PausedTimersKeepTheirRemainingTime) {
    ASSERT_TRUE(Set(1, 100));
    Advance(30);
    ASSERT_TRUE(queue.PauseTimer(1, 0, 0, 0));
    EXPECT_TRUE(Active(1));
    EXPECT_FALSE(queue.PauseTimer(1, 0, 0, 0));  // already paused
    Advance(1000);
    EXPECT_EQ(Due(), Ids{});
    ASSERT_TRUE(queue.ResumeTimer(1, 0, 0, 0));
    EXPECT_FALSE(queue.ResumeTimer(1, 0, 0, 0));  // running
    Advance(69);
    EXPECT_EQ(Due(), Ids{});
    Advance(1);
    EXPECT_EQ(Due(), Ids{1});

    // A timer already due keeps no time at all.
    ASSERT_TRUE(Set(2, 10));
    Advance(20);
    ASSERT_TRUE(queue.PauseTimer(2, 0, 0, 0));
    EXPECT_EQ(Due(), Ids{});
    Advance(500);
    ASSERT_TRUE(queue.ResumeTimer(2, 0, 0, 0));
    EXPECT_EQ(Due(), Ids{2});

    // Setting or restarting a paused timer runs it again.
    ASSERT_TRUE(Set(3, 10));
    ASSERT_TRUE(queue.PauseTimer(3, 0, 0, 0));
    ASSERT_TRUE(queue.RestartTimer(3, 0, 0, 0));
    Advance(10);
    EXPECT_EQ(Due(), Ids{3});
    ASSERT_TRUE(Set(4, 10));
    ASSERT_TRUE(queue.PauseTimer(4, 0, 0, 0));
    ASSERT_TRUE(Set(4, 5));
    Advance(5);
    EXPECT_EQ(Due(), Ids{4});
    // Killing a paused timer.
    ASSERT_TRUE(Set(5, 10));
    ASSERT_TRUE(queue.PauseTimer(5, 0, 0, 0));
    EXPECT_TRUE(queue.KillTimer(5, 0, 0, 0));
    EXPECT_FALSE(Active(5));
}

TEST_F(TimerQueue, WorkerIsArmedForTheEarliestTimer) {
    EXPECT_FALSE(Peer::IsArmed(queue));
    ASSERT_TRUE(Set(1, 300));
    EXPECT_TRUE(Peer::IsArmed(queue));
    EXPECT_EQ(Peer::ArmedDue(queue), 300u);
    ASSERT_TRUE(Set(2, 100));
    EXPECT_EQ(Peer::ArmedDue(queue), 100u);
    ASSERT_TRUE(Set(3, 200));
    EXPECT_EQ(Peer::ArmedDue(queue), 100u);
    // Killing the earliest moves the wait to the next one.
    ASSERT_TRUE(queue.KillTimer(2, 0, 0, 0));
    EXPECT_EQ(Peer::ArmedDue(queue), 200u);
    // Re-arming the earliest later moves it too.
    ASSERT_TRUE(Set(3, 400));
    EXPECT_EQ(Peer::ArmedDue(queue), 300u);
    ASSERT_TRUE(queue.PauseTimer(1, 0, 0, 0));
    EXPECT_EQ(Peer::ArmedDue(queue), 400u);
    ASSERT_TRUE(queue.ResumeTimer(1, 0, 0, 0));
    EXPECT_EQ(Peer::ArmedDue(queue), 300u);
    // Taking a timer out arms for the next one.
    Advance(300);
    EXPECT_EQ(Due(), Ids{1});
    EXPECT_EQ(Peer::ArmedDue(queue), 400u);
    // Killing the last makes the worker wait without a limit.
    ASSERT_TRUE(queue.KillTimer(3, 0, 0, 0));
    EXPECT_FALSE(Peer::IsArmed(queue));

    ASSERT_TRUE(Set(4, 10));
    ASSERT_TRUE(Set(5, 20));
    queue.KillAllTimers();
    EXPECT_FALSE(Peer::IsArmed(queue));
    EXPECT_FALSE(Active(4));
    EXPECT_FALSE(Active(5));
    Advance(20);
    EXPECT_EQ(Due(), Ids{});
}

TEST(TimerQueueWait, WorkerOversleepsTheDueTimeBy16Ms) {
    EXPECT_EQ(Peer::TimeoutFor(false, 0, 0), platform::kInfinite);
    EXPECT_EQ(Peer::TimeoutFor(true, 100, 100), 0u);  // due: no wait, nothing added
    EXPECT_EQ(Peer::TimeoutFor(true, 100, 150), 0u);
    EXPECT_EQ(Peer::TimeoutFor(true, 100, 0), 116u);
    EXPECT_EQ(Peer::TimeoutFor(true, 101, 100), 17u);
    // Waits beyond the 32-bit count stay long instead of wrapping round to a
    // short or endless wait.
    EXPECT_EQ(Peer::TimeoutFor(true, 0xFFFFFFEEull, 0), 0xFFFFFFFEu);
    EXPECT_EQ(Peer::TimeoutFor(true, 0xFFFFFFF0ull, 0), 0xFFFFFFFEu);
    EXPECT_EQ(Peer::TimeoutFor(true, 0x100000000ull + 5, 0), 0xFFFFFFFEu);
}

TEST_F(TimerQueue, ClockFollowsTheTickCountAcrossItsWrap) {
    EXPECT_EQ(queue.GetMilliseconds64(), 0u);
    Advance(250);
    EXPECT_EQ(queue.GetMilliseconds64(), 250u);
    // A tick count that goes backwards adds nothing.
    ticks.Set(ticks.GetTickCount() - 100);
    EXPECT_EQ(queue.GetMilliseconds64(), 250u);
    Advance(10);
    EXPECT_EQ(queue.GetMilliseconds64(), 260u);

    // Due times are not disturbed by the wrap of the tick count.
    ticks.Set(0xFFFFFF00u);
    queue.GetMilliseconds64();  // a backward step: nothing added
    ASSERT_TRUE(Set(1, 0x200));
    Advance(0x1FF);
    EXPECT_EQ(Due(), Ids{});
    Advance(1);
    EXPECT_EQ(Due(), Ids{1});
    EXPECT_EQ(queue.GetMilliseconds64(), 260u + 0x200);
}

TEST_F(TimerQueue, StartAgainKeepsTimersAndStopStartEmptiesThem) {
    ASSERT_TRUE(Set(1, 100));
    Advance(40);
    EXPECT_TRUE(queue.Start(nullptr, 0));  // started: nothing changes
    EXPECT_TRUE(Active(1));
    EXPECT_EQ(queue.GetMilliseconds64(), 40u);

    queue.Stop();
    EXPECT_FALSE(queue.IsStarted());
    queue.Stop();            // not started: nothing
    EXPECT_TRUE(Active(1));  // kept while stopped
    ASSERT_TRUE(queue.Start(nullptr, 0));
    EXPECT_FALSE(Active(1));
    EXPECT_EQ(queue.GetMilliseconds64(), 0u);
    Advance(1000);
    EXPECT_EQ(Due(), Ids{});
    queue.Shutdown();
    EXPECT_FALSE(queue.IsStarted());
}

TEST(TimerQueueStart, WorkerThatCannotStartIsReported) {
    CMemDbsTimerQueue queue;
    {
        platform::ScopedThreadStartFailure failure(1);
        EXPECT_FALSE(queue.Start(nullptr, 0));
    }
    EXPECT_FALSE(queue.IsStarted());
    EXPECT_TRUE(queue.Start(nullptr, 0));
    EXPECT_TRUE(queue.IsStarted());

    platform::ScopedThreadStartFailure failure(1);
    CMemDbsTimerQueue constructed([](uintptr_t) {}, 0);
    EXPECT_FALSE(constructed.IsStarted());
}

// The owner of a queue as the system's owners use it: its callback takes the
// owner's lock and takes out one timer.
struct Owner {
    std::mutex lock;
    CMemDbsTimerQueue queue;
    std::vector<uint32_t> fired;
    int callbacks = 0;
    size_t expected = 0;
    platform::Event done{platform::Event::Reset::Manual};

    static void OnTimer(uintptr_t self) { reinterpret_cast<Owner*>(self)->Take(); }
    void Take() {
        std::lock_guard<std::mutex> guard(lock);
        ++callbacks;
        uint32_t a, b, c, d;
        if (queue.GetExpiredTimer(a, b, c, d)) fired.push_back(a);
        if (fired.size() >= expected) done.Set();
    }
};

class TimerQueueWorker : public ::testing::Test {
protected:
    platform::FakeTickSource ticks{100};
    platform::ScopedTickSource scoped{ticks};
};

TEST_F(TimerQueueWorker, CallsBackAgainWhileTimersAreDue) {
    Owner owner;
    ASSERT_TRUE(owner.queue.Start(&Owner::OnTimer, reinterpret_cast<uintptr_t>(&owner)));
    {
        std::lock_guard<std::mutex> guard(owner.lock);
        owner.expected = 3;
        // Interval 0: due at once, no wait.
        ASSERT_TRUE(owner.queue.SetTimer(1, 0, 0, 0, 0, false));
        ASSERT_TRUE(owner.queue.SetTimer(2, 0, 0, 0, 0, false));
        ASSERT_TRUE(owner.queue.SetTimer(3, 0, 0, 0, 0, false));
    }
    ASSERT_TRUE(owner.done.Wait(10000));
    owner.queue.Stop();
    EXPECT_EQ(owner.fired, (Ids{1, 2, 3}));
    EXPECT_EQ(owner.callbacks, 3);  // then the worker waited for good
}

TEST_F(TimerQueueWorker, WakesTheOwnerForTimersThatFellDue) {
    Owner owner;
    ASSERT_TRUE(owner.queue.Start(&Owner::OnTimer, reinterpret_cast<uintptr_t>(&owner)));
    {
        std::lock_guard<std::mutex> guard(owner.lock);
        owner.expected = 4;
        ASSERT_TRUE(owner.queue.SetTimer(1, 0, 0, 0, 10, false));
        ASSERT_TRUE(owner.queue.SetTimer(2, 0, 0, 0, 10, false));
        ASSERT_TRUE(owner.queue.SetTimer(3, 0, 0, 0, 20, true));
        ASSERT_TRUE(owner.queue.SetTimer(4, 0, 0, 0, 1000, false));
        ticks.Advance(40);
        Peer::Wake(owner.queue);
    }
    ASSERT_TRUE(owner.done.Wait(10000));
    owner.queue.Stop();
    // Periodic 3 was due at 20 and again at 40.
    EXPECT_EQ(owner.fired, (Ids{1, 2, 3, 3}));
    EXPECT_TRUE(owner.queue.IsTimerActive(4, 0, 0, 0));
}

struct Wake : CMemDbsTimerQueue::ICallback {
    CMemDbsTimerQueue* queue = nullptr;
    std::mutex* lock = nullptr;
    std::vector<uint32_t>* fired = nullptr;
    platform::Event called{platform::Event::Reset::Manual};
    void OnTimerDue() override {
        std::lock_guard<std::mutex> guard(*lock);
        uint32_t a, b, c, d;
        if (queue->GetExpiredTimer(a, b, c, d)) fired->push_back(a);
        called.Set();
    }
};

TEST_F(TimerQueueWorker, CallsTheTimersWakeObjectOrTheDefaultOne) {
    std::mutex lock;
    std::vector<uint32_t> byDefault, byOwn;
    CMemDbsTimerQueue queue;
    Wake defaultWake, ownWake;
    defaultWake.queue = ownWake.queue = &queue;
    defaultWake.lock = ownWake.lock = &lock;
    defaultWake.fired = &byDefault;
    ownWake.fired = &byOwn;
    ASSERT_TRUE(queue.Start(&defaultWake));
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_TRUE(queue.SetTimerEx(1, 0, 0, 0, 0, &ownWake, false));
    }
    ASSERT_TRUE(ownWake.called.Wait(10000));
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_TRUE(queue.SetTimer(2, 0, 0, 0, 0, false));
    }
    ASSERT_TRUE(defaultWake.called.Wait(10000));
    queue.Stop();
    EXPECT_EQ(byOwn, Ids{1});
    EXPECT_EQ(byDefault, Ids{2});
}

TEST_F(TimerQueueWorker, StopsWhileWaitingAndOnDestruction) {
    Owner owner;
    ASSERT_TRUE(owner.queue.Start(&Owner::OnTimer, reinterpret_cast<uintptr_t>(&owner)));
    {
        std::lock_guard<std::mutex> guard(owner.lock);
        ASSERT_TRUE(owner.queue.SetTimer(1, 0, 0, 0, 0xFFFFFFF0u, false));  // far out of reach
    }
    owner.queue.Stop();
    EXPECT_EQ(owner.callbacks, 0);
    ASSERT_TRUE(owner.queue.Start(&Owner::OnTimer, reinterpret_cast<uintptr_t>(&owner)));
    // The destructor stops the running worker.
}

// ------------------------------------------------------ the worker's lifetime

// An owner that notes the thread of each callback and can hold a callback.
struct ThreadOwner {
    std::mutex lock;
    CMemDbsTimerQueue queue;
    std::vector<uint32_t> fired;
    std::atomic<uint32_t> workerTid{0};
    std::atomic<int> taken{0};
    std::atomic<bool> nameMissed{false};
    platform::Event inCallback{platform::Event::Reset::Manual};
    platform::Event release{platform::Event::Reset::Manual};
    bool hold = false;

    static void OnTimer(uintptr_t self) { reinterpret_cast<ThreadOwner*>(self)->Take(); }
    void Take() {
        workerTid = platform::CurrentThreadId();
        // Named for itself, not after the thread that armed the timer.
        if (platform::GetCurrentThreadName() != "Timer queue") nameMissed = true;
        inCallback.Set();
        if (hold) release.Wait(platform::kInfinite);
        std::lock_guard<std::mutex> guard(lock);
        uint32_t a, b, c, d;
        if (queue.GetExpiredTimer(a, b, c, d)) {
            fired.push_back(a);
            ++taken;
        }
    }
    bool Set(uint32_t id, uint32_t interval, bool periodic = false) {
        std::lock_guard<std::mutex> guard(lock);
        return queue.SetTimer(id, 0, 0, 0, interval, periodic);
    }
};

TEST_F(TimerQueueWorker, AWorkerRunsOnlyWhileATimerIsArmed) {
    const testsupport::ScopedThreadName name("armer");
    ThreadOwner owner;
    ASSERT_TRUE(owner.queue.Start(&ThreadOwner::OnTimer, reinterpret_cast<uintptr_t>(&owner)));
    // Started with nothing armed: its worker ends at once.
    uint32_t started = 0;
    ASSERT_TRUE(PollUntil([&] {
        started = Peer::WorkerTid(owner.queue);
        return started != 0 && !ThreadExists(started);
    }));

    ASSERT_TRUE(owner.Set(1, 0));
    ASSERT_TRUE(PollUntil([&] { return owner.taken == 1; }));
    const uint32_t first = owner.workerTid;
    EXPECT_NE(first, started);
    EXPECT_NE(first, platform::CurrentThreadId());  // on the queue's own thread
    // The last timer taken out: the worker ends.
    ASSERT_TRUE(PollUntil([&] { return !ThreadExists(first); }));

    // A later timer starts a worker again, and a periodic one keeps it.
    ASSERT_TRUE(owner.Set(2, 10, true));
    ticks.Advance(30);
    ASSERT_TRUE(PollUntil([&] { return owner.taken == 4; }));
    const uint32_t second = owner.workerTid;
    EXPECT_NE(second, first);
    EXPECT_TRUE(ThreadExists(second));
    {
        std::lock_guard<std::mutex> guard(owner.lock);
        EXPECT_TRUE(owner.queue.KillTimer(2, 0, 0, 0));
    }
    ASSERT_TRUE(PollUntil([&] { return !ThreadExists(second); }));
    owner.queue.Stop();
    EXPECT_EQ(owner.fired, (Ids{1, 2, 2, 2}));
    EXPECT_FALSE(owner.nameMissed);
}

TEST_F(TimerQueueWorker, ATimerArmedWhileTheWorkerEndsStillFires) {
    // Each timer is armed the moment the one before it was taken out, the
    // worker deciding to end at the same time; none may be lost.
    ThreadOwner owner;
    ASSERT_TRUE(owner.queue.Start(&ThreadOwner::OnTimer, reinterpret_cast<uintptr_t>(&owner)));
    constexpr int kRounds = 300;
    for (int round = 1; round <= kRounds; ++round) {
        ASSERT_TRUE(owner.Set(static_cast<uint32_t>(round), 0));
        ASSERT_TRUE(PollUntil([&] { return owner.taken == round; })) << round;
    }
    owner.queue.Stop();
    EXPECT_EQ(owner.fired.size(), static_cast<size_t>(kRounds));
}

TEST_F(TimerQueueWorker, StopWaitsForARunningCallbackAndNoneComesAfter) {
    ThreadOwner owner;
    owner.hold = true;
    ASSERT_TRUE(owner.queue.Start(&ThreadOwner::OnTimer, reinterpret_cast<uintptr_t>(&owner)));
    ASSERT_TRUE(owner.Set(1, 0));
    ASSERT_TRUE(owner.Set(2, 0));
    ASSERT_TRUE(owner.inCallback.Wait(10000));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        owner.queue.Stop();
        stopped = true;
    });
    // The stop is under way (its flag set) while the callback still runs.
    ASSERT_TRUE(PollUntil([&] { return !Peer::IsServing(owner.queue); }));
    EXPECT_FALSE(stopped);
    owner.release.Set();
    stopper.join();
    EXPECT_TRUE(stopped);
    // The held callback finished; timer 2 never came.
    EXPECT_EQ(owner.fired, Ids{1});
    EXPECT_TRUE(owner.queue.IsTimerActive(2, 0, 0, 0));
    // The worker is gone, and arming after the stop starts none.
    ASSERT_TRUE(PollUntil([&] { return !ThreadExists(owner.workerTid); }));
    EXPECT_EQ(Peer::WorkerTid(owner.queue), owner.workerTid);
    ASSERT_TRUE(owner.Set(3, 0));
    EXPECT_EQ(Peer::WorkerTid(owner.queue), owner.workerTid);
    EXPECT_EQ(owner.fired, Ids{1});
}

TEST_F(TimerQueueWorker, DestroyedWhileArmedEndsItsWorker) {
    uint32_t worker = 0;
    {
        ThreadOwner owner;
        ASSERT_TRUE(owner.queue.Start(&ThreadOwner::OnTimer, reinterpret_cast<uintptr_t>(&owner)));
        ASSERT_TRUE(owner.Set(1, 0xFFFFFFF0u, false));
        ASSERT_TRUE(owner.Set(2, 1000, true));
        // The worker of the start goes on, or another has started.
        ASSERT_TRUE(PollUntil([&] {
            worker = Peer::WorkerTid(owner.queue);
            return worker != 0;
        }));
        EXPECT_TRUE(ThreadExists(worker));  // armed: it stays
    }
    // Its end was waited for; the system reclaims the thread right after.
    EXPECT_TRUE(PollUntil([&] { return !ThreadExists(worker); }));
}

}  // namespace
