// The older framework timer service on fake time.
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/Timers.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"
#include "tests/framework/core/timers_test_support.h"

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
};

class Client : public ITimers, public timers_test::FireLog<Fire, void*> {
public:
    Client(CFakeTimerClock& clock, CTimers& timers) : m_clock(clock), m_timers(timers) {}

    void OnTimer(void* timerId) override {
        Record({timerId, m_clock.NowMs(), m_timers.IsTimerSet(timerId),
                CSynchronization::GetFrameworkMutex()->IsHeldByCurrentThread()},
               timerId);
    }

    std::vector<void*> Ids() { return Column(&Fire::id); }

private:
    CFakeTimerClock& m_clock;
    CTimers& m_timers;
};

class OlderTimers : public timers_test::PooledTimersTest<CTimers> {
protected:
    Client client{clock, timers};
    // Timer ids: addresses, as the clients use.
    char ids[4] = {};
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
    platform::Event entered{platform::Event::Reset::Manual};
    platform::Event release{platform::Event::Reset::Manual};
    client.action = [&](void*, size_t count) {
        if (count != 1) return;
        entered.Set();
        release.Wait(kSafetyNetMs);
    };
    timers.SetTimer(&client, &ids[0], 100, true);
    Settle();
    clock.Advance(100);
    ASSERT_TRUE(entered.Wait(kSafetyNetMs));
    clock.Advance(350);
    release.Set();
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
