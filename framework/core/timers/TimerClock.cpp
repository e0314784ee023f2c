/*
 * Supplies the time source and the matching wake-up for a timer thread, once over the platform's
 * events and once over a simulated time. The two real clocks differ only in where they read the
 * time and share one wake-up type, which turns a wait counted from an earlier reading into the
 * time still left. In the simulated clock, wake-ups register themselves with the clock and keep
 * their state under its mutex. One condition variable serves both the waiting timer threads and a
 * test in WaitUntilIdle, so each change of state notifies all of them and each rechecks its own
 * condition.
 */
#include "framework/core/timers/TimerClock.h"

#include <algorithm>
#include <chrono>

#include "framework/core/time/Milliseconds.h"
#include "platform/sync/Sync.h"
#include "platform/time/Clock.h"

namespace Tav::Ng {

namespace {

class CEventWakeup final : public ITimerWakeup {
public:
    explicit CEventWakeup(ITimerClock& clock) : m_clock(clock) {}
    void Set() override { m_event.Set(); }
    bool Wait(uint32_t timeoutMs) override { return m_event.Wait(timeoutMs); }
    bool WaitFrom(uint64_t startMs, uint32_t timeoutMs) override {
        if (timeoutMs == platform::kInfinite) return m_event.Wait(timeoutMs);
        // In 32 bits: the tick count wraps there, and no wait is longer.
        const auto elapsed = static_cast<uint32_t>(m_clock.NowMs() - startMs);
        // With a start of 0xFFFFFFF0, a present tick of 0x10 and a time-out of 100, elapsed is 32
        // and the wait lasts 68. Once elapsed reaches the time-out, the subtraction would wrap to
        // a huge wait, so 0 is passed instead.
        return m_event.Wait(elapsed >= timeoutMs ? 0 : timeoutMs - elapsed);
    }

private:
    // Held by reference, so the clock must outlive the wake-up; the two clocks that pass
    // themselves here are function-local statics.
    ITimerClock& m_clock;
    platform::Event m_event{platform::Event::Reset::Auto};
};

class CFrameworkClock final : public ITimerClock {
public:
    uint64_t NowMs() override { return GetMilliseconds64(); }
    std::unique_ptr<ITimerWakeup> CreateWakeup() override { return std::make_unique<CEventWakeup>(*this); }
};

class CTickCountClock final : public ITimerClock {
public:
    uint64_t NowMs() override { return platform::GetTickCount(); }
    std::unique_ptr<ITimerWakeup> CreateWakeup() override { return std::make_unique<CEventWakeup>(*this); }
};

}  // namespace

ITimerClock& FrameworkTimerClock() {
    static CFrameworkClock clock;
    return clock;
}

ITimerClock& TickCountTimerClock() {
    static CTickCountClock clock;
    return clock;
}

// ------------------------------------------------------------- fake clock

// Every field is guarded by the clock's mutex.
class CFakeTimerClock::CWakeup final : public ITimerWakeup {
public:
    explicit CWakeup(CFakeTimerClock& clock) : m_clock(clock) {
        std::lock_guard<std::mutex> guard(m_clock.m_mutex);
        m_clock.m_wakeups.push_back(this);
    }

    ~CWakeup() override {
        std::lock_guard<std::mutex> guard(m_clock.m_mutex);
        auto& all = m_clock.m_wakeups;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }

    // Signals do not add up: two calls before a wait end only one wait, though the signal count
    // rises by two.
    void Set() override {
        std::lock_guard<std::mutex> guard(m_clock.m_mutex);
        m_signalled = true;
        ++m_clock.m_signals;
        m_clock.m_changed.notify_all();
    }

    bool Wait(uint32_t timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_clock.m_mutex);
        return WaitLocked(lock, m_clock.m_now, timeoutMs);
    }

    bool WaitFrom(uint64_t startMs, uint32_t timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_clock.m_mutex);
        return WaitLocked(lock, startMs, timeoutMs);
    }

    void SetUnattended(bool unattended) override {
        std::lock_guard<std::mutex> guard(m_clock.m_mutex);
        m_unattended = unattended;
        m_clock.m_changed.notify_all();
    }

    // Call with the clock's mutex held. A thread whose signal or time-out has arrived but which
    // has not yet run again counts as busy, so WaitUntilIdle cannot succeed between Advance and
    // the thread's reaction to it.
    bool IdleLocked() const {
        if (!m_waiting) return m_unattended;
        return !m_signalled && !TimedOutLocked();
    }

private:
    bool WaitLocked(std::unique_lock<std::mutex>& lock, uint64_t startMs, uint32_t timeoutMs) {
        m_infinite = timeoutMs == platform::kInfinite;
        // Start 1000 and time-out 50 give 1050; if the fake time is already 1060, the loop ends
        // without blocking. For an infinite wait the sum means nothing and TimedOutLocked ignores
        // it.
        m_deadline = startMs + timeoutMs;
        // Remembered so that only an ExpireWaits call made after this point ends the wait.
        m_generation = m_clock.m_expireGeneration;
        m_waiting = true;
        m_clock.m_changed.notify_all();
        bool signalled = false;
        for (;;) {
            // Tested before the time-out, so a signal wins when both hold.
            if (m_signalled) {
                m_signalled = false;
                signalled = true;
                break;
            }
            if (TimedOutLocked()) break;
            m_clock.m_changed.wait(lock);
        }
        m_waiting = false;
        m_clock.m_changed.notify_all();
        return signalled;
    }

    bool TimedOutLocked() const {
        return !m_infinite && (m_clock.m_now >= m_deadline || m_clock.m_expireGeneration != m_generation);
    }

    CFakeTimerClock& m_clock;
    bool m_signalled = false;
    bool m_waiting = false;
    bool m_unattended = false;
    bool m_infinite = true;
    uint64_t m_deadline = 0;
    uint64_t m_generation = 0;
};

CFakeTimerClock::CFakeTimerClock(uint64_t startMs) : m_now(startMs) {}

CFakeTimerClock::~CFakeTimerClock() = default;

uint64_t CFakeTimerClock::NowMs() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_now;
}

std::unique_ptr<ITimerWakeup> CFakeTimerClock::CreateWakeup() { return std::make_unique<CWakeup>(*this); }

void CFakeTimerClock::Advance(uint64_t ms) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_now += ms;
    m_changed.notify_all();
}

void CFakeTimerClock::ExpireWaits() {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_expireGeneration;
    m_changed.notify_all();
}

size_t CFakeTimerClock::IdleWaitersLocked() const {
    size_t idle = 0;
    for (const CWakeup* wakeup : m_wakeups)
        if (wakeup->IdleLocked()) ++idle;
    return idle;
}

// On a real-time time-out the condition is tested once more, and that result is returned.
bool CFakeTimerClock::WaitUntilIdle(size_t waiters, uint32_t realTimeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                              [&] { return IdleWaitersLocked() >= waiters; });
}

uint64_t CFakeTimerClock::GetSignalCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_signals;
}

}  // namespace Tav::Ng
