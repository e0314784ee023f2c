// The configuration's one-shot timers on a framework timer service, on fake
// time.
#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "framework/configuration/FrameworkTimers.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimersImplementation.h"
#include "tests/framework/core/timers_test_support.h"

namespace {

namespace cfg = Tav::Ng::Configuration;
using Tav::Ng::Synchronization::CSynchronization;
using Tav::Ng::TimersV2::_Private::TimersImplementation;

// Records the id and the fake time of each firing, and can arm its timer again from within the
// callback.
class Client final : public cfg::ITimerClient {
public:
    explicit Client(Tav::Ng::CFakeTimerClock& clock) : m_clock(clock) {}
    void OnTimer(uintptr_t id) override {
        std::lock_guard<std::mutex> guard(m_lock);
        fired.emplace_back(id, m_clock.NowMs());
        // Stays false once a single callback came without the framework lock. It is also true when
        // nothing fired, so it means something only together with Fired.
        lockHeld = lockHeld && CSynchronization::GetFrameworkMutex()->IsHeldByCurrentThread();
        // Cleared first, so the timer is armed again only once. StartOneShot is called with m_lock
        // held, so it must not call OnTimer directly; timers has to be set before rearm is.
        if (rearm) {
            rearm = false;
            timers->StartOneShot(this, id, 100);
        }
    }
    std::vector<std::pair<uintptr_t, uint64_t>> Fired() {
        std::lock_guard<std::mutex> guard(m_lock);
        return fired;
    }
    std::vector<std::pair<uintptr_t, uint64_t>> fired;
    bool lockHeld = true;
    bool rearm = false;
    cfg::ITimerService* timers = nullptr;

private:
    Tav::Ng::CFakeTimerClock& m_clock;
    std::mutex m_lock;
};

class FrameworkTimersTest : public timers_test::PooledTimersTest<TimersImplementation> {
protected:
    // Built on timers and clock from the base class, which exist before these members.
    cfg::CFrameworkTimers service{timers};
    Client client{clock};
    Client other{clock};
};

TEST_F(FrameworkTimersTest, EachClientAndIdIsOneTimerThatFiresOnceWithTheLockHeld) {
    ASSERT_TRUE(service.StartOneShot(&client, 1, 1000));
    ASSERT_TRUE(service.StartOneShot(&client, 2, 500));
    // The same id as the first timer but another client, hence a third timer.
    ASSERT_TRUE(service.StartOneShot(&other, 1, 700));
    EXPECT_EQ(service.GetArmedCount(), 3u);
    // Time goes forward in steps that stop at the due times, because a callback records the clock
    // as it finds it.
    AdvanceTo(499);
    EXPECT_TRUE(client.Fired().empty());
    AdvanceTo(500);
    AdvanceTo(700);
    AdvanceTo(999);
    EXPECT_EQ(client.Fired(), (std::vector<std::pair<uintptr_t, uint64_t>>{{2, 500}}));
    EXPECT_EQ(other.Fired(), (std::vector<std::pair<uintptr_t, uint64_t>>{{1, 700}}));
    AdvanceTo(1000);
    AdvanceTo(5000);
    EXPECT_EQ(client.Fired(), (std::vector<std::pair<uintptr_t, uint64_t>>{{2, 500}, {1, 1000}}));
    EXPECT_TRUE(client.lockHeld);
    EXPECT_EQ(service.GetArmedCount(), 0u);
    EXPECT_EQ(service.GetFiredCount(), 3u);
}

TEST_F(FrameworkTimersTest, ReArmingReplacesAndStopDisarms) {
    ASSERT_TRUE(service.StartOneShot(&client, 7, 100));
    // Had the first timer survived, the client would also have fired at 100.
    ASSERT_TRUE(service.StartOneShot(&client, 7, 300));  // replaces the first
    ASSERT_TRUE(service.StartOneShot(&other, 7, 200));
    service.Stop(&other, 7);
    service.Stop(&other, 8);  // not armed: nothing happens
    AdvanceTo(100);
    AdvanceTo(200);
    AdvanceTo(300);
    // Well past the last due time, to show that nothing fires twice.
    AdvanceTo(1000);
    EXPECT_EQ(client.Fired(), (std::vector<std::pair<uintptr_t, uint64_t>>{{7, 300}}));
    EXPECT_TRUE(other.Fired().empty());
}

TEST_F(FrameworkTimersTest, AClientReArmsFromItsOwnCallback) {
    client.timers = &service;
    client.rearm = true;
    ASSERT_TRUE(service.StartOneShot(&client, 3, 1000));
    AdvanceTo(1000);
    AdvanceTo(1100);
    // The new interval counts from the firing: 1000 + 100 = 1100. Arming the same id during its
    // own callback must not be undone when that callback ends.
    EXPECT_EQ(client.Fired(), (std::vector<std::pair<uintptr_t, uint64_t>>{{3, 1000}, {3, 1100}}));
}

TEST_F(FrameworkTimersTest, ANullClientIsRefused) { EXPECT_FALSE(service.StartOneShot(nullptr, 1, 10)); }

}  // namespace
