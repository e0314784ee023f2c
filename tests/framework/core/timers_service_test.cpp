// The base layer's timer service on fake time, and its owner classes.
#include <gtest/gtest.h>

#include <memory>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerBase.h"
#include "framework/core/timers/TimerService.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"
#include "tests/framework/core/timers_test_support.h"
#include "tests/support/Threads.h"

// Reads the service's worker.
namespace Tav {
class CTimerServiceTestPeer {
public:
    // The kernel's id of the service's latest worker (0 until it runs).
    static uint32_t WorkerTid(CTimerService& service) {
        platform::RecursiveLock guard(*service.m_lock.load());
        return static_cast<uint32_t>(service.m_worker.NativeId());
    }
};
}  // namespace Tav

// This file's names, apart from those of the files compiled in its batch.
namespace timers_service_test {

using Tav::CTimerNr;
using Tav::CTimerRef;
using Tav::CTimerService;
using Tav::ITimerItf;
using Tav::Ng::CFakeTimerClock;
using Tav::Ng::Synchronization::CSynchronization;

namespace {

using timers_test::kSafetyNetMs;

struct Fire {
    void* timer;
    uint64_t at;         // service clock
    bool setDuringCall;  // IsTimerSet inside the call
    bool lockHeld;
};

class Owner : public ITimerItf, public timers_test::FireLog<Fire, void*> {
public:
    Owner(CTimerService& service, platform::RecursiveMutex& lock) : m_service(service), m_lock(lock) {}

    void OnTimer(void* timer) override {
        Record({timer, m_service.GetMilliseconds64(), m_service.IsTimerSet(timer), m_lock.IsHeldByCurrentThread()},
               timer);
    }

    std::vector<void*> Timers() { return Column(&Fire::timer); }

private:
    CTimerService& m_service;
    platform::RecursiveMutex& m_lock;
};

class BaseTimerService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Start(&lock));
        Settle();
    }
    void TearDown() override { service.Stop(); }

    void Settle() { ASSERT_TRUE(clock.WaitUntilIdle()); }
    // Moves the fake time on to `t` on the service clock and settles.
    void AdvanceTo(uint64_t t) {
        clock.Advance(t - service.GetMilliseconds64());
        Settle();
    }

    platform::RecursiveMutex lock;  // the framework mutex in the program
    CFakeTimerClock clock{5000};    // the service counts from its start
    CTimerService service{clock};
    Owner owner{service, lock};
    char refs[4] = {};
};

}  // namespace

TEST_F(BaseTimerService, TimerFiresAtItsDueTimeUnderTheLock) {
    service.SetTimer(&owner, &refs[0], 100, false);
    Settle();
    AdvanceTo(99);
    EXPECT_EQ(owner.Count(), 0u);
    AdvanceTo(100);
    AdvanceTo(1000);
    ASSERT_EQ(owner.Count(), 1u);
    const Fire fire = owner.Fires()[0];
    EXPECT_EQ(fire.timer, &refs[0]);
    EXPECT_EQ(fire.at, 100u);
    EXPECT_FALSE(fire.setDuringCall);  // a one-shot timer is forgotten before its call
    EXPECT_TRUE(fire.lockHeld);
}

TEST_F(BaseTimerService, TimerFiresUpToTenMillisecondsEarly) {
    service.SetTimer(&owner, &refs[0], 100, false);
    Settle();
    // Waits that the system ends early, as on a coarse tick.
    AdvanceTo(89);
    clock.ExpireWaits();
    Settle();
    EXPECT_EQ(owner.Count(), 0u);
    AdvanceTo(90);
    clock.ExpireWaits();
    ASSERT_TRUE(owner.fired.Wait(kSafetyNetMs));
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{90}));
}

TEST_F(BaseTimerService, TimersDueTogetherFireInSchedulingOrder) {
    service.SetTimer(&owner, &refs[2], 100, false);
    service.SetTimer(&owner, &refs[0], 100, false);
    service.SetTimer(&owner, &refs[1], 300, true);
    Settle();
    AdvanceTo(100);
    EXPECT_EQ(owner.Timers(), (std::vector<void*>{&refs[2], &refs[0]}));

    // Rescheduled for one due time: the one rescheduled first fires first,
    // whatever the order of the references.
    Settle();
    AdvanceTo(200);
    service.SetTimer(&owner, &refs[3], 300, false);  // due 500
    service.RestartTimer(&refs[1]);                  // due 500
    Settle();
    AdvanceTo(500);
    EXPECT_EQ(owner.Timers(), (std::vector<void*>{&refs[2], &refs[0], &refs[3], &refs[1]}));
}

TEST_F(BaseTimerService, RepeatingTimerHeldUpForThreePeriodsFiresThreeTimesAndKeepsItsPhase) {
    service.SetTimer(&owner, &refs[0], 100, true);
    Settle();
    lock.Lock();  // the worker cannot take its lock
    clock.Advance(350);
    lock.Unlock();
    Settle();
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{350, 350, 350}));
    AdvanceTo(399);
    EXPECT_EQ(owner.Count(), 3u);
    AdvanceTo(400);
    EXPECT_EQ(owner.Times().back(), 400u);
    EXPECT_TRUE(owner.Fires().back().setDuringCall);
}

TEST_F(BaseTimerService, CallbackMayKillRestartOrSetItsOwnTimer) {
    // Killing its repeating timer: not rescheduled.
    owner.action = [this](void* timer, size_t count) {
        if (count == 1) service.KillTimer(timer);
    };
    service.SetTimer(&owner, &refs[0], 100, true);
    Settle();
    AdvanceTo(100);
    AdvanceTo(500);
    EXPECT_EQ(owner.Count(), 1u);
    EXPECT_FALSE(service.IsTimerSet(&refs[0]));

    // Restarting it: due one period after the restart.
    owner.action = [this](void* timer, size_t count) {
        if (count == 2) service.RestartTimer(timer);
    };
    service.SetTimer(&owner, &refs[1], 100, true);  // due 600
    Settle();
    AdvanceTo(630);  // fires late
    AdvanceTo(729);
    EXPECT_EQ(owner.Count(), 2u);
    AdvanceTo(730);
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{100, 630, 730}));
    service.KillTimer(&refs[1]);

    // Setting its one-shot timer again: armed afresh.
    owner.action = [this](void* timer, size_t count) {
        if (count == 4) service.SetTimer(&owner, timer, 50, false);
    };
    service.SetTimer(&owner, &refs[2], 100, false);  // due 830
    Settle();
    AdvanceTo(830);
    AdvanceTo(880);
    AdvanceTo(2000);
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{100, 630, 730, 830, 880}));
    EXPECT_FALSE(service.IsTimerSet(&refs[2]));
}

TEST_F(BaseTimerService, PausedTimerFiresItsRemainingTimeAfterResume) {
    service.SetTimer(&owner, &refs[0], 500, false);
    Settle();
    AdvanceTo(200);
    service.PauseTimer(&refs[0]);  // 300 left
    EXPECT_TRUE(service.IsTimerSet(&refs[0]));
    Settle();
    AdvanceTo(1000);
    EXPECT_EQ(owner.Count(), 0u);
    service.ResumeTimer(&refs[0]);
    Settle();
    AdvanceTo(1299);
    EXPECT_EQ(owner.Count(), 0u);
    AdvanceTo(1300);
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{1300}));
}

TEST_F(BaseTimerService, PausingAnOverdueTimerRemembersNothingLeft) {
    service.SetTimer(&owner, &refs[0], 100, false);
    Settle();
    lock.Lock();  // keeps the worker from firing it
    clock.Advance(150);
    service.PauseTimer(&refs[0]);
    lock.Unlock();
    Settle();
    EXPECT_EQ(owner.Count(), 0u);
    AdvanceTo(400);
    service.ResumeTimer(&refs[0]);
    ASSERT_TRUE(owner.fired.Wait(kSafetyNetMs));
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{400}));
}

TEST_F(BaseTimerService, PausingAPausedTimerOrResumingARunningOneChangesNothing) {
    service.SetTimer(&owner, &refs[0], 500, false);
    Settle();
    AdvanceTo(100);
    service.ResumeTimer(&refs[0]);  // running: ignored
    Settle();
    AdvanceTo(499);
    EXPECT_EQ(owner.Count(), 0u);
    AdvanceTo(500);
    AdvanceTo(2000);
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{500}));

    service.SetTimer(&owner, &refs[1], 500, false);  // due 2500
    Settle();
    AdvanceTo(2200);
    service.PauseTimer(&refs[1]);  // 300 left
    AdvanceTo(2300);
    service.PauseTimer(&refs[1]);  // paused: ignored, still 300 left
    AdvanceTo(2400);
    service.ResumeTimer(&refs[1]);
    service.ResumeTimer(&refs[1]);  // running: ignored
    Settle();
    AdvanceTo(2699);
    EXPECT_EQ(owner.Count(), 1u);
    AdvanceTo(2700);
    AdvanceTo(5000);
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{500, 2700}));
}

TEST_F(BaseTimerService, RepeatingTimerRestartedToItsOwnDueTimeIsNotDoubled) {
    // Fired 5 ms early and restarted in its callback with its 5 ms period, the
    // timer is due again exactly when it was due before; the worker must see
    // that the callback rescheduled it, or a stale entry stays behind and
    // fires after the timer was killed.
    owner.action = [this](void* timer, size_t count) {
        if (count == 1) service.RestartTimer(timer);
    };
    service.SetTimer(&owner, &refs[0], 5, true);
    Settle();
    clock.ExpireWaits();
    ASSERT_TRUE(owner.fired.Wait(kSafetyNetMs));
    Settle();
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{0}));
    service.KillTimer(&refs[0]);
    Settle();
    AdvanceTo(100);
    EXPECT_EQ(owner.Count(), 1u);
}

TEST_F(BaseTimerService, KillingTimers) {
    const uint64_t before = clock.GetSignalCount();
    service.SetTimer(&owner, &refs[0], 100, false);
    service.KillTimer(&refs[0]);  // the only one: disarms
    EXPECT_EQ(clock.GetSignalCount() - before, 2u);
    service.KillTimer(&refs[3]);  // unknown: ignored
    Settle();
    AdvanceTo(100000);
    EXPECT_EQ(owner.Count(), 0u);

    Owner other(service, lock);
    service.SetTimer(&owner, &refs[0], 100, false);
    service.SetTimer(&other, &refs[1], 100, true);
    service.SetTimer(&owner, &refs[2], 200, true);
    service.PauseTimer(&refs[2]);
    service.KillOwnerTimers(&owner);
    EXPECT_FALSE(service.IsTimerSet(&refs[0]));
    EXPECT_TRUE(service.IsTimerSet(&refs[1]));
    EXPECT_FALSE(service.IsTimerSet(&refs[2]));
    Settle();
    AdvanceTo(100100);
    EXPECT_EQ(owner.Count(), 0u);
    EXPECT_EQ(other.Count(), 1u);

    service.KillAllTimers();
    EXPECT_FALSE(service.IsTimerSet(&refs[1]));
    Settle();
    AdvanceTo(200000);
    EXPECT_EQ(other.Count(), 1u);
}

TEST_F(BaseTimerService, StopEndsTheWorkerAndForgetsTheTimers) {
    service.SetTimer(&owner, &refs[0], 100, true);
    Settle();
    service.Stop();
    EXPECT_FALSE(service.IsTimerSet(&refs[0]));
    clock.Advance(1000);
    EXPECT_EQ(owner.Count(), 0u);
}

TEST(BaseTimerServiceLifecycle, NothingHappensBeforeStart) {
    CFakeTimerClock clock;
    CTimerService service(clock);
    platform::RecursiveMutex lock;
    Owner owner(service, lock);
    char ref = 0;
    service.SetTimer(&owner, &ref, 0, false);
    service.PauseTimer(&ref);
    service.ResumeTimer(&ref);
    service.RestartTimer(&ref);
    EXPECT_FALSE(service.IsTimerSet(&ref));
    EXPECT_FALSE(service.IsStarted());
    EXPECT_EQ(service.GetMilliseconds64(), 0u);
}

// A stopped service lets go of its lock: its owner may destroy it, and the
// timer operations that follow neither take it nor keep a timer.
TEST(BaseTimerServiceLifecycle, AStoppedServiceTouchesItsLockNoMore) {
    CFakeTimerClock clock;
    CTimerService service(clock);
    auto lock = std::make_unique<platform::RecursiveMutex>();
    ASSERT_TRUE(service.Start(lock.get()));
    char ref = 0;
    {
        Owner owner(service, *lock);
        service.SetTimer(&owner, &ref, 60000, false);
        EXPECT_TRUE(service.IsTimerSet(&ref));
        service.Stop();
        EXPECT_FALSE(service.IsStarted());
    }
    lock.reset();  // freed: ASan reports any use of it
    platform::RecursiveMutex other;
    Owner later(service, other);
    service.SetTimer(&later, &ref, 0, false);
    service.KillTimer(&ref);
    EXPECT_FALSE(service.IsTimerSet(&ref));
    EXPECT_EQ(service.GetMilliseconds64(), 0u);
    ASSERT_TRUE(service.Start(&other));  // starts again with another lock
    service.SetTimer(&later, &ref, 0, false);
    ASSERT_TRUE(later.fired.Wait(kSafetyNetMs));
    service.Stop();
}

TEST(BaseTimerServiceLifecycle, StartReportsAWorkerThatCannotStart) {
    CFakeTimerClock clock;
    platform::RecursiveMutex lock;
    CTimerService service(clock);
    Owner owner(service, lock);
    char ref = 0;
    {
        platform::ScopedThreadStartFailure failure(2);
        EXPECT_FALSE(service.Start(&lock));
        CTimerService startedAtOnce(&lock, clock);
        EXPECT_FALSE(startedAtOnce.IsStarted());
    }
    EXPECT_FALSE(service.IsStarted());
    service.SetTimer(&owner, &ref, 0, false);
    EXPECT_FALSE(service.IsTimerSet(&ref));  // not taken: it would never fire

    ASSERT_TRUE(service.Start(&lock));
    service.SetTimer(&owner, &ref, 0, false);
    ASSERT_TRUE(owner.fired.Wait(kSafetyNetMs));
    service.Stop();
}

TEST(BaseTimerServiceLifecycle, ClockCountsFromTheStartAcrossTheWrapOfTheTickCount) {
    CFakeTimerClock clock(0xFFFFFF00u);  // the tick count wraps 256 ms after the start
    platform::RecursiveMutex lock;
    CTimerService service(clock);
    Owner owner(service, lock);
    char ref = 0;
    ASSERT_TRUE(service.Start(&lock));
    EXPECT_EQ(service.GetMilliseconds64(), 0u);
    service.SetTimer(&owner, &ref, 300, false);
    ASSERT_TRUE(clock.WaitUntilIdle());
    clock.Advance(299);
    ASSERT_TRUE(clock.WaitUntilIdle());
    EXPECT_EQ(owner.Count(), 0u);
    clock.Advance(1);
    ASSERT_TRUE(owner.fired.Wait(kSafetyNetMs));
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{300}));
    service.Stop();
}

TEST(BaseTimerServiceLifecycle, AWaitCountsFromTheReadingItWasWorkedOutFrom) {
    // The worker reads the clock, then is held up until the timer is due
    // before it waits: the wait has run out already and the timer fires now,
    // not one interval later.
    CFakeTimerClock fake;
    timers_test::HeldUpClock clock(fake);
    platform::RecursiveMutex lock;
    CTimerService service(clock);
    Owner owner(service, lock);
    char ref = 0;
    ASSERT_TRUE(service.Start(&lock));
    ASSERT_TRUE(fake.WaitUntilIdle());
    {
        // The worker's next pass reads the clock only once it has this lock.
        platform::RecursiveLock guard(lock);
        service.SetTimer(&owner, &ref, 100, false);
        clock.HoldUpAfterNextReading(100);
    }
    ASSERT_TRUE(fake.WaitUntilIdle());
    EXPECT_EQ(owner.Times(), (std::vector<uint64_t>{100}));
    service.Stop();
}

// ------------------------------------------------------ the worker's lifetime

namespace {

using testsupport::PollUntil;
using testsupport::ThreadExists;

// An owner that notes the thread of each call, and can hold a call up.
class ThreadOwner : public ITimerItf {
public:
    explicit ThreadOwner(platform::RecursiveMutex& lock) : m_lock(lock) {}
    void OnTimer(void*) override {
        workerTid = platform::CurrentThreadId();
        if (!m_lock.IsHeldByCurrentThread()) lockMissed = true;
        if (platform::GetCurrentThreadName() != "Timer service") nameMissed = true;
        entered.Set();
        if (hold) release.Wait(platform::kInfinite);
        ++count;
    }

    std::atomic<uint32_t> workerTid{0};
    std::atomic<size_t> count{0};
    std::atomic<bool> lockMissed{false};
    // The worker is named for itself, not after the thread that started it.
    std::atomic<bool> nameMissed{false};
    bool hold = false;
    platform::Event entered{platform::Event::Reset::Manual};
    platform::Event release{platform::Event::Reset::Manual};

private:
    platform::RecursiveMutex& m_lock;
};

class BaseTimerServiceWorker : public ::testing::Test {
protected:
    platform::RecursiveMutex lock;
    CFakeTimerClock clock;
    ThreadOwner owner{lock};
    char refs[2] = {};
};

}  // namespace

TEST_F(BaseTimerServiceWorker, AWorkerRunsOnlyWhileATimerIsScheduled) {
    const testsupport::ScopedThreadName name("scheduler");
    CTimerService service(clock);
    ASSERT_TRUE(service.Start(&lock));
    // Nothing scheduled: its worker ends at once.
    uint32_t started = 0;
    ASSERT_TRUE(PollUntil([&] {
        started = ::Tav::CTimerServiceTestPeer::WorkerTid(service);
        return started != 0 && !ThreadExists(started);
    }));

    service.SetTimer(&owner, &refs[0], 100, false);
    ASSERT_TRUE(clock.WaitUntilIdle());
    clock.Advance(100);
    ASSERT_TRUE(PollUntil([&] { return owner.count == 1; }));
    const uint32_t first = owner.workerTid;
    EXPECT_NE(first, started);
    EXPECT_NE(first, platform::CurrentThreadId());  // on the service's worker, under its lock
    EXPECT_FALSE(owner.lockMissed);
    ASSERT_TRUE(PollUntil([&] { return !ThreadExists(first); }));

    // A later timer starts a worker again, and a repeating one keeps it.
    service.SetTimer(&owner, &refs[1], 50, true);
    for (size_t expected = 2; expected <= 3; ++expected) {
        ASSERT_TRUE(clock.WaitUntilIdle());
        clock.Advance(50);
        ASSERT_TRUE(PollUntil([&] { return owner.count == expected; }));
    }
    const uint32_t second = owner.workerTid;
    EXPECT_NE(second, first);
    EXPECT_TRUE(ThreadExists(second));
    service.KillTimer(&refs[1]);
    ASSERT_TRUE(PollUntil([&] { return !ThreadExists(second); }));
    EXPECT_FALSE(owner.lockMissed);
    EXPECT_FALSE(owner.nameMissed);
    service.Stop();
}

TEST_F(BaseTimerServiceWorker, ATimerScheduledWhileTheWorkerEndsStillFires) {
    // Each timer is scheduled the moment the one before it fired, the worker
    // deciding to end at the same time; none may be lost.
    CTimerService service(clock);
    ASSERT_TRUE(service.Start(&lock));
    constexpr size_t kRounds = 300;
    for (size_t round = 1; round <= kRounds; ++round) {
        service.SetTimer(&owner, &refs[0], 0, false);
        ASSERT_TRUE(PollUntil([&] { return owner.count == round; })) << round;
    }
    service.Stop();
    EXPECT_EQ(owner.count, kRounds);
}

TEST_F(BaseTimerServiceWorker, StopWaitsForARunningCallbackAndNoneComesAfter) {
    CTimerService service(clock);
    ASSERT_TRUE(service.Start(&lock));
    owner.hold = true;
    // The repeating timer first: the held call keeps the service's lock,
    // which setting a timer after it has begun would wait for.
    service.SetTimer(&owner, &refs[1], 100, true);
    service.SetTimer(&owner, &refs[0], 0, false);
    ASSERT_TRUE(owner.entered.Wait(kSafetyNetMs));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        service.Stop();
        stopped = true;
    });
    EXPECT_FALSE(stopped);  // the held call has not returned
    owner.release.Set();
    stopper.join();
    EXPECT_EQ(owner.count, 1u);
    EXPECT_TRUE(PollUntil([&] { return !ThreadExists(owner.workerTid); }));
    clock.Advance(1000);
    EXPECT_EQ(owner.count, 1u);
}

TEST_F(BaseTimerServiceWorker, DestroyedWhileScheduledEndsItsWorker) {
    uint32_t worker = 0;
    {
        CTimerService service(clock);
        ASSERT_TRUE(service.Start(&lock));
        service.SetTimer(&owner, &refs[0], 100, true);
        ASSERT_TRUE(clock.WaitUntilIdle());
        clock.Advance(100);
        ASSERT_TRUE(PollUntil([&] { return owner.count == 1; }));
        worker = owner.workerTid;
        EXPECT_TRUE(ThreadExists(worker));
    }
    // Its end was waited for; the system reclaims the thread right after.
    EXPECT_TRUE(PollUntil([&] { return !ThreadExists(worker); }));
}

// ------------------------------------------------------------------ owners

namespace {

class RefOwner : public CTimerRef {
public:
    void OnTimer(void* timer) override { fired.push_back(timer); }
    std::vector<void*> fired;  // written by the worker, read after it settled
};

class NumberOwner : public CTimerNr {
public:
    void OnTimerNr(uint32_t number) override { fired.push_back(number); }
    std::vector<uint32_t> fired;
};

}  // namespace

TEST_F(BaseTimerService, TimerRefForwardsWhileBoundAndKillsItsTimersAtTheEnd) {
    char a = 0, b = 0;
    {
        RefOwner ref;
        ref.StartTimer(&a, 100, false);  // unbound: nothing
        EXPECT_FALSE(service.IsTimerSet(&a));
        ref.SetTimerService(&service);
        ref.StartTimer(&a, 100, false);
        ref.StartTimer(&b, 100, true);
        ref.PauseTimer(&b);
        Settle();
        AdvanceTo(100);
        EXPECT_EQ(ref.fired, (std::vector<void*>{&a}));
        ref.ResumeTimer(&b);
        ref.RestartTimer(&b);
        ref.KillTimer(&a);
        EXPECT_TRUE(service.IsTimerSet(&b));
    }
    EXPECT_FALSE(service.IsTimerSet(&b));
}

TEST_F(BaseTimerService, TimerNrNumbersItsTimers) {
    {
        NumberOwner numbers;
        numbers.StartTimer(7, 100, false);
        EXPECT_FALSE(numbers.IsTimerSet(7));  // unbound
        numbers.SetTimerService(&service);
        numbers.StartTimer(7, 100, false);
        numbers.StartTimer(9, 50, true);
        EXPECT_TRUE(numbers.IsTimerSet(7));
        Settle();
        AdvanceTo(100);
        EXPECT_EQ(numbers.fired, (std::vector<uint32_t>{9, 7, 9}));
        EXPECT_FALSE(numbers.IsTimerSet(7));
        numbers.PauseTimer(9);
        EXPECT_TRUE(numbers.IsTimerSet(9));
        numbers.ResumeTimer(9);
        numbers.RestartTimer(9);
        numbers.KillTimer(7);
    }
    Settle();
    AdvanceTo(1000);  // its repeating timer went with it
}

// ------------------------------------------------------------- CTimerBase

namespace {

// A call-like owner with two timers, each a period field.
class TimedObject : public CTimerBase {
public:
    void OnTimer(void* timer) override {
        const bool active = IsTimerActive(static_cast<uint32_t*>(timer));
        size_t count;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_fired.push_back(timer);
            m_activeDuringCall.push_back(active);
            count = m_fired.size();
        }
        m_changed.notify_all();
        if (timer == &m_retry && count == 1) StartTimer(&m_retry, false);  // once more
    }
    const char* GetTimerName(void* timer) override {
        if (timer == &m_retry) return "Retry";
        if (timer == &m_duration) return "Duration";
        return "Unknown";
    }
    // Waits (real time only as a safety net) for the `count`th expiry.
    bool WaitForExpiries(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kSafetyNetMs),
                                  [&] { return m_fired.size() >= count; });
    }
    std::vector<void*> Fired() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_fired;
    }
    std::vector<bool> ActiveDuringCall() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_activeDuringCall;
    }

    uint32_t m_retry = 0;
    uint32_t m_duration = 600000;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<void*> m_fired;
    std::vector<bool> m_activeDuringCall;
};

}  // namespace

TEST(TimerBase, ForwardsToTheProcessWideServiceWithTheFieldsPeriod) {
    // Started with the framework mutex, as in the program; that lock outlives
    // the process-wide service.
    platform::RecursiveMutex* lock = CSynchronization::GetFrameworkMutex();
    CTimerService& service = CTimerService::GetInstance();
    TimedObject object;
    ASSERT_TRUE(service.Start(lock));

    // The period comes from the field; 0 is due at once.
    object.StartTimer(&object.m_retry, false);
    ASSERT_TRUE(object.WaitForExpiries(2));  // started again from its own callback
    EXPECT_EQ(object.Fired(), (std::vector<void*>{&object.m_retry, &object.m_retry}));
    EXPECT_FALSE(object.IsTimerActive(&object.m_retry));

    // A long timer paused, then started afresh with the period now in its field.
    object.StartTimer(&object.m_duration, true);
    object.PauseTimer(&object.m_duration);
    EXPECT_TRUE(object.IsTimerActive(&object.m_duration));
    object.m_duration = 0;
    object.StartTimer(&object.m_duration, false);
    ASSERT_TRUE(object.WaitForExpiries(3));
    EXPECT_EQ(object.Fired().back(), &object.m_duration);
    EXPECT_EQ(object.ActiveDuringCall(), (std::vector<bool>{false, false, false}));
    EXPECT_STREQ(object.GetTimerName(&object.m_duration), "Duration");

    object.StopTimer(&object.m_duration);
    object.RestartTimer(&object.m_duration);  // unknown: nothing
    object.ResumeTimer(&object.m_duration);
    EXPECT_FALSE(object.IsTimerActive(&object.m_duration));
    service.Stop();
}

}  // namespace timers_service_test
