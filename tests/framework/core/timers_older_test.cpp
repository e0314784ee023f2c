// The older framework timer service on fake time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/Timers.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"
#include "tests/framework/core/timers_test_support.h"
#include "tests/support/Threads.h"

using Tav::Ng::CFakeTimerClock;
using Tav::Ng::CThreadPool;
using Tav::Ng::Synchronization::CSynchronization;
using Tav::Ng::Timers::CTimers;
using Tav::Ng::Timers::ITimers;

namespace {

using timers_test::kSafetyNetMs;

struct Fire {
    void* id;
    uint64_t at;
    bool setDuringCall;  // IsTimerSet for the id inside the call
    bool lockHeld;
    uint32_t threadId;
};

class Client : public ITimers, public timers_test::FireLog<Fire, void*> {
public:
    Client(CFakeTimerClock& clock, CTimers& timers) : m_clock(clock), m_timers(timers) {}

    void OnTimer(void* timerId) override {
        Record({timerId, m_clock.NowMs(), m_timers.IsTimerSet(timerId),
                CSynchronization::GetFrameworkMutex()->IsHeldByCurrentThread(), platform::CurrentThreadId()},
               timerId);
    }

    std::vector<void*> Ids() { return Column(&Fire::id); }

private:
    CFakeTimerClock& m_clock;
    CTimers& m_timers;
};

class OlderTimers : public timers_test::PooledTimersTest<CTimers> {
protected:
    // Sets the repeating timer ids[0] every 100 ms and returns once its first
    // call has begun; that call holds on (with the framework lock) until
    // `released` is set.
    void HoldFirstCall() {
        client.action = [this](void*, size_t count) {
            if (count != 1) return;
            entered.Set();
            released.Wait(kSafetyNetMs);
        };
        timers.SetTimer(&client, &ids[0], 100, true);
        Settle();
        clock.Advance(100);
        ASSERT_TRUE(entered.Wait(kSafetyNetMs));
    }

    Client client{clock, timers};
    // Timer ids: addresses, as the clients use.
    char ids[4] = {};
    platform::Event entered{platform::Event::Reset::Manual};
    platform::Event released{platform::Event::Reset::Manual};
};

// The timer thread's life on a pool whose idle workers end at once, as the
// program's do after a few seconds.
class OlderTimersJob : public OlderTimers {
protected:
    void SetUp() override {
        pool.SetIdleEnd(1);
        OlderTimers::SetUp();
    }

    std::vector<std::string> Running() { return pool.GetRunningJobNames(); }
    // Polls until the pool has no worker left: no job runs, and the worker of
    // the last one has ended.
    bool NoWorker() {
        return testsupport::PollUntil([this] { return pool.GetWorkerCount() == 0 && Running().empty(); });
    }

    const std::vector<std::string> kJob{"CTimers::Init"};
};

}  // namespace

TEST_F(OlderTimers, OneShotTimerFiresOnceAndIsNoLongerSetDuringItsCall) {
    timers.SetTimer(&client, &ids[0], 100, false);
    EXPECT_TRUE(timers.IsTimerSet(&ids[0]));
    Settle();
    AdvanceTo(99);
    EXPECT_EQ(client.Count(), 0u);
    AdvanceTo(100);
    AdvanceTo(500);
    ASSERT_EQ(client.Count(), 1u);
    const Fire fire = client.Fires()[0];
    EXPECT_EQ(fire.id, &ids[0]);
    EXPECT_EQ(fire.at, 100u);
    EXPECT_FALSE(fire.setDuringCall);
    EXPECT_TRUE(fire.lockHeld);
    EXPECT_FALSE(timers.IsTimerSet(&ids[0]));
}

TEST_F(OlderTimers, SettingASetIdReArmsItFromNowWithoutFiring) {
    timers.SetTimer(&client, &ids[0], 100, false);
    Settle();
    AdvanceTo(80);
    timers.SetTimer(&client, &ids[0], 100, true);  // now repeating, due at 180
    Settle();
    AdvanceTo(179);
    EXPECT_EQ(client.Count(), 0u);
    AdvanceTo(180);
    AdvanceTo(280);
    EXPECT_EQ(client.Times(), (std::vector<uint64_t>{180, 280}));
    EXPECT_TRUE(client.Fires()[0].setDuringCall);
}

TEST_F(OlderTimers, OneShotTimerSetAgainFromItsCallbackIsArmedAfresh) {
    client.action = [this](void* id, size_t count) {
        if (count < 3) timers.SetTimer(&client, id, 50, false);
    };
    timers.SetTimer(&client, &ids[0], 100, false);
    Settle();
    AdvanceTo(100);
    AdvanceTo(150);
    AdvanceTo(200);
    AdvanceTo(1000);
    EXPECT_EQ(client.Times(), (std::vector<uint64_t>{100, 150, 200}));
    EXPECT_FALSE(timers.IsTimerSet(&ids[0]));
}

TEST_F(OlderTimers, TimersDueTogetherFireInIdOrder) {
    timers.SetTimer(&client, &ids[3], 100, false);
    timers.SetTimer(&client, &ids[1], 100, false);
    timers.SetTimer(&client, &ids[2], 100, false);
    Settle();
    AdvanceTo(100);
    EXPECT_EQ(client.Ids(), (std::vector<void*>{&ids[1], &ids[2], &ids[3]}));
}

TEST_F(OlderTimers, RepeatingTimerCatchesUpAfterASlowCallbackAndKeepsItsPhase) {
    HoldFirstCall();
    if (HasFatalFailure()) return;
    clock.Advance(350);
    released.Set();
    Settle();
    EXPECT_EQ(client.Times(), (std::vector<uint64_t>{100, 450, 450, 450}));
    AdvanceTo(500);
    EXPECT_EQ(client.Count(), 5u);
}

TEST_F(OlderTimers, KillingATimerAndTheWakeUps) {
    const uint64_t start = clock.GetSignalCount();
    timers.SetTimer(&client, &ids[0], 100, false);  // first: wakes
    timers.SetTimer(&client, &ids[1], 200, false);  // later: does not
    EXPECT_EQ(clock.GetSignalCount() - start, 1u);
    timers.KillTimer(&ids[1]);  // not the first: does not wake
    EXPECT_EQ(clock.GetSignalCount() - start, 1u);
    timers.KillTimer(&ids[2]);  // never set: ignored
    EXPECT_FALSE(timers.IsTimerSet(&ids[1]));
    timers.KillTimer(&ids[0]);  // the last: wakes
    EXPECT_EQ(clock.GetSignalCount() - start, 2u);
    Settle();
    AdvanceTo(1000);
    EXPECT_EQ(client.Count(), 0u);
}

TEST_F(OlderTimers, CallbackKillingItsOwnRepeatingTimerEndsIt) {
    client.action = [this](void* id, size_t) { timers.KillTimer(id); };
    timers.SetTimer(&client, &ids[0], 100, true);
    Settle();
    AdvanceTo(100);
    AdvanceTo(1000);
    EXPECT_EQ(client.Count(), 1u);
    EXPECT_FALSE(timers.IsTimerSet(&ids[0]));
}

TEST_F(OlderTimers, ASetIdKeepsItsFirstClient) {
    Client other(clock, timers);
    timers.SetTimer(&client, &ids[0], 100, false);
    timers.SetTimer(&other, &ids[0], 50, false);
    Settle();
    AdvanceTo(50);
    EXPECT_EQ(client.Count(), 1u);
    EXPECT_EQ(other.Count(), 0u);
}

TEST_F(OlderTimers, AfterRequestStopNoTimerFires) {
    timers.SetTimer(&client, &ids[0], 100, false);
    Settle();
    timers.RequestStop();
    pool.Shutdown();  // returns once the timer thread has ended
    clock.Advance(1000);
    EXPECT_EQ(client.Count(), 0u);
    EXPECT_TRUE(timers.IsTimerSet(&ids[0]));
}

TEST(OlderTimersThread, InitReportsAThreadThatCannotStart) {
    CFakeTimerClock clock;
    CThreadPool pool;
    pool.Start();
    CTimers timers(clock, &pool);
    Client client(clock, timers);
    char id = 0;
    {
        platform::ScopedThreadStartFailure failure;
        EXPECT_FALSE(timers.Init());
    }
    timers.SetTimer(&client, &id, 0, false);
    ASSERT_TRUE(timers.Init());
    ASSERT_TRUE(client.fired.Wait(kSafetyNetMs));
    EXPECT_EQ(pool.GetJobNames(), (std::vector<std::string>{"CTimers::Init"}));
    timers.RequestStop();
    pool.Shutdown();
}

TEST(OlderTimersThread, TimersSetBeforeInitWaitForIt) {
    CFakeTimerClock clock;
    CThreadPool pool;
    pool.Start();
    CTimers timers(clock, &pool);
    Client client(clock, timers);
    char id = 0;
    timers.SetTimer(&client, &id, 100, false);
    EXPECT_EQ(pool.GetWorkerCount(), 0u);  // not started: no thread yet
    clock.Advance(100);
    ASSERT_TRUE(timers.Init());
    ASSERT_TRUE(client.fired.Wait(kSafetyNetMs));
    EXPECT_EQ(client.Times(), (std::vector<uint64_t>{100}));
    timers.RequestStop();
    pool.Shutdown();
}

TEST_F(OlderTimersJob, RunsOnlyWhileATimerIsSetAndFiresInOrderAcrossItsStarts) {
    // Init ran the job, which found nothing set and ended.
    ASSERT_TRUE(NoWorker());

    timers.SetTimer(&client, &ids[2], 100, false);
    timers.SetTimer(&client, &ids[1], 100, false);
    timers.SetTimer(&client, &ids[0], 50, false);
    EXPECT_EQ(Running(), kJob);
    EXPECT_EQ(pool.GetWorkerCount(), 1u);
    Settle();
    AdvanceTo(50);
    EXPECT_EQ(Running(), kJob);  // two timers left
    AdvanceTo(100);
    EXPECT_EQ(client.Ids(), (std::vector<void*>{&ids[0], &ids[1], &ids[2]}));
    const uint32_t firstThread = client.Fires().back().threadId;
    ASSERT_TRUE(NoWorker());
    EXPECT_TRUE(testsupport::PollUntil([&] { return !testsupport::ThreadExists(firstThread); }));

    // The next timer starts the job again under its name; a repeating timer
    // keeps it running until it is killed.
    timers.SetTimer(&client, &ids[3], 10, true);
    EXPECT_EQ(Running(), kJob);
    Settle();
    AdvanceTo(110);
    AdvanceTo(120);
    EXPECT_EQ(client.Times(), (std::vector<uint64_t>{50, 100, 100, 110, 120}));
    EXPECT_EQ(Running(), kJob);
    timers.KillTimer(&ids[3]);
    ASSERT_TRUE(NoWorker());
    AdvanceTo(1000);
    EXPECT_EQ(client.Count(), 5u);
}

TEST_F(OlderTimersJob, ArmingJustAsTheJobEndsIsNeverLost) {
    // Two threads each set a timer due at once and set it again as soon as
    // it fired: again and again the job finds nothing set and ends just as
    // the next timer comes, or finds the other thread's timer and goes on.
    constexpr size_t kRounds = 300;
    Client other(clock, timers);
    auto arm = [this](Client& owner, void* id) {
        for (size_t round = 1; round <= kRounds; ++round) {
            timers.SetTimer(&owner, id, 0, false);
            if (!owner.fired.Wait(kSafetyNetMs)) return;
        }
    };
    platform::Thread second;
    ASSERT_TRUE(second.Start([&] { arm(other, &ids[1]); }));
    arm(client, &ids[0]);
    second.Join();
    EXPECT_EQ(client.Count(), kRounds);
    EXPECT_EQ(other.Count(), kRounds);
    EXPECT_TRUE(NoWorker());
}

TEST_F(OlderTimersJob, ATimerWhoseJobCannotStartFiresOnceALaterTimerStartsIt) {
    ASSERT_TRUE(NoWorker());
    {
        platform::ScopedThreadStartFailure failure;
        timers.SetTimer(&client, &ids[0], 100, false);  // not reported
    }
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
    Settle();
    AdvanceTo(100);
    EXPECT_EQ(client.Count(), 0u);

    timers.SetTimer(&client, &ids[1], 50, false);
    EXPECT_EQ(Running(), kJob);
    Settle();
    AdvanceTo(150);
    EXPECT_EQ(client.Times(), (std::vector<uint64_t>{100, 150}));
    EXPECT_TRUE(NoWorker());
}

TEST_F(OlderTimersJob, StopDuringAHeldCallbackEndsTheJobAndSettingTimersStartsNoneUntilInit) {
    HoldFirstCall();
    if (HasFatalFailure()) return;
    // The callback holds the framework lock, so the stop waits for it.
    platform::Thread stopper;
    ASSERT_TRUE(stopper.Start([this] { timers.RequestStop(); }));
    released.Set();
    stopper.Join();
    ASSERT_TRUE(NoWorker());
    AdvanceTo(1100);
    EXPECT_EQ(client.Count(), 1u);
    EXPECT_TRUE(timers.IsTimerSet(&ids[0]));

    // Stopped, timers are kept but start no job.
    timers.SetTimer(&client, &ids[1], 0, false);
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
    AdvanceTo(2000);
    EXPECT_EQ(client.Count(), 1u);

    // Init starts it again: the timer due now fires, the repeating one is
    // killed, and with nothing left the job ends.
    client.action = nullptr;
    timers.KillTimer(&ids[0]);
    ASSERT_TRUE(timers.Init());
    Settle();
    EXPECT_EQ(client.Ids(), (std::vector<void*>{&ids[0], &ids[1]}));
    EXPECT_TRUE(NoWorker());
}

TEST_F(OlderTimersJob, StopWhileArmedEndsTheJobWithItsTimersKept) {
    timers.SetTimer(&client, &ids[0], 100, false);
    Settle();
    EXPECT_EQ(Running(), kJob);
    timers.RequestStop();
    ASSERT_TRUE(NoWorker());
    AdvanceTo(500);
    EXPECT_EQ(client.Count(), 0u);
    EXPECT_TRUE(timers.IsTimerSet(&ids[0]));

    // The next Init fires what was due meanwhile and then ends the job.
    ASSERT_TRUE(timers.Init());
    Settle();
    EXPECT_EQ(client.Times(), (std::vector<uint64_t>{500}));
    EXPECT_TRUE(NoWorker());
}

TEST_F(OlderTimersJob, DestroyingAServiceWhileArmedEndsItsJob) {
    Client other(clock, timers);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto service = std::make_unique<CTimers>(clock, &pool);
        ASSERT_TRUE(service->Init());
        ASSERT_TRUE(NoWorker());
        // Armed and destroyed before its job's first pass, or after it.
        service->SetTimer(&other, &ids[0], round % 2 == 0 ? 0 : 100, true);
        if (round % 2 == 0) {
            ASSERT_TRUE(other.fired.Wait(kSafetyNetMs));
        }
        service.reset();
        ASSERT_TRUE(NoWorker());
    }
    const size_t fired = other.Count();
    AdvanceTo(1000);
    EXPECT_EQ(other.Count(), fired);
}
