#pragma once
// Helpers shared by the timer service tests: a log of the expiries a test's
// callback saw, and a fixture for a framework service on fake time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimerClock.h"
#include "platform/sync/Sync.h"

namespace timers_test {

// Real-time limit of a wait in a test: only a safety net for a broken test.
constexpr uint32_t kSafetyNetMs = 20000;

// The expiries seen, in order. `Fire` is the test's record of one expiry,
// with its time in `at`; `Timer` is what names the timer that fired.
template <class Fire, class Timer>
class FireLog {
public:
    // Keeps the expiry, signals `fired`, then runs `action` with the timer
    // and the number of expiries so far. Called from the test's callback.
    void Record(const Fire& fire, Timer timer) {
        size_t count;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_fires.push_back(fire);
            count = m_fires.size();
        }
        fired.Set();
        if (action) action(timer, count);
    }

    std::vector<Fire> Fires() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_fires;
    }
    size_t Count() { return Fires().size(); }
    std::vector<uint64_t> Times() { return Column(&Fire::at); }

    // Set before the timers start; runs on the timer thread.
    std::function<void(Timer, size_t)> action;
    platform::Event fired{platform::Event::Reset::Auto};

protected:
    // One member of every expiry, in order.
    template <class Member>
    std::vector<Member> Column(Member Fire::*member) {
        std::vector<Member> column;
        for (const Fire& f : Fires()) column.push_back(f.*member);
        return column;
    }

private:
    std::mutex m_mutex;
    std::vector<Fire> m_fires;
};

// A clock over a fake clock that moves the fake time on by a step right after
// one reading, as if the thread that read it were held up that long before it
// got to its wait: that thread goes on with a reading the time has left
// behind. Its wake-ups are the fake clock's.
class HeldUpClock final : public Tav::Ng::ITimerClock {
public:
    explicit HeldUpClock(Tav::Ng::CFakeTimerClock& fake) : m_fake(fake) {}
    uint64_t NowMs() override {
        const uint64_t now = m_fake.NowMs();
        if (const uint64_t step = m_step.exchange(0); step != 0) m_fake.Advance(step);
        return now;
    }
    std::unique_ptr<Tav::Ng::ITimerWakeup> CreateWakeup() override { return m_fake.CreateWakeup(); }
    // The next reading, on whichever thread, moves the time on by `ms`.
    void HoldUpAfterNextReading(uint64_t ms) { m_step = ms; }

private:
    Tav::Ng::CFakeTimerClock& m_fake;
    std::atomic<uint64_t> m_step{0};
};

// A framework timer service on fake time whose timer thread runs on a pool of
// the test's own; the thread runs from before each test until after it.
template <class Service>
class PooledTimersTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool.Start();
        ASSERT_TRUE(timers.Init());
        Settle();
    }
    void TearDown() override {
        timers.RequestStop();
        pool.Shutdown();
    }

    // Waits until the timer thread has dealt with everything due now.
    void Settle() { ASSERT_TRUE(clock.WaitUntilIdle()); }
    void AdvanceTo(uint64_t t) {
        clock.Advance(t - clock.NowMs());
        Settle();
    }

    Tav::Ng::CFakeTimerClock clock;
    Tav::Ng::CThreadPool pool;
    Service timers{clock, &pool};
};

}  // namespace timers_test
