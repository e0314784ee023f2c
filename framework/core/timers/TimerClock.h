#pragma once
// The clock a timer service runs on: it tells the time in milliseconds and
// makes the wake-up on which the service's thread waits for its next timer,
// so that a wait with a time-out runs on the same clock as the due times.
//
// The services run on the real clocks below; tests give them a
// CFakeTimerClock, whose time moves only when told to and whose timed waits
// end when the fake time reaches their end.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Tav::Ng {

// An auto-reset wake-up event whose timed wait counts the clock's time.
class ITimerWakeup {
public:
    virtual ~ITimerWakeup() = default;
    // Signals the event; a signal given while nobody waits ends the next wait.
    virtual void Set() = 0;
    // Waits until the event is signalled (consuming the signal: true) or until
    // `timeoutMs` milliseconds of the clock have passed (false).
    // platform::kInfinite waits without a time-out.
    virtual bool Wait(uint32_t timeoutMs) = 0;
    // The same with the time-out counted from `startMs`, an earlier reading of
    // the clock's NowMs: the time that passed since that reading counts
    // toward it, so a wait worked out from a reading ends when it should
    // however late the waiting thread gets to it (a time already run out
    // ends the wait at once, a pending signal still first).
    virtual bool WaitFrom(uint64_t startMs, uint32_t timeoutMs) = 0;
    // Whether a thread is to wait on this wake-up: a service whose thread
    // ended with nothing to do leaves it unattended until it starts the next
    // one. Only the test clock takes note: there, an unattended wake-up counts
    // as idle, since nothing is left for a thread to do.
    virtual void SetUnattended(bool unattended) { (void)unattended; }
};

class ITimerClock {
public:
    virtual ~ITimerClock() = default;
    // Milliseconds on this clock.
    virtual uint64_t NowMs() = 0;
    // A new wake-up event, not signalled.
    virtual std::unique_ptr<ITimerWakeup> CreateWakeup() = 0;
};

// Tav::Ng::GetMilliseconds64, the framework's process-wide clock; waits run on
// the platform's events.
ITimerClock& FrameworkTimerClock();

// The platform's 32-bit tick count (platform::GetTickCount, which wraps after
// about 49.7 days); waits run on the platform's events. For services that
// keep their own clock from successive tick readings.
ITimerClock& TickCountTimerClock();

// A clock for tests. Its time moves only through Advance. A timed wait on one
// of its wake-ups ends when the fake time reaches the end of the wait (or at
// once for a wait of 0), never by the passing of real time.
class CFakeTimerClock final : public ITimerClock {
public:
    // Real-time limit of WaitUntilIdle: only a safety net for a broken test.
    static constexpr uint32_t kSafetyNetMs = 20000;

    explicit CFakeTimerClock(uint64_t startMs = 0);
    // Wake-ups made by this clock must be gone before it.
    ~CFakeTimerClock() override;
    CFakeTimerClock(const CFakeTimerClock&) = delete;
    CFakeTimerClock& operator=(const CFakeTimerClock&) = delete;

    uint64_t NowMs() override;
    std::unique_ptr<ITimerWakeup> CreateWakeup() override;

    // Moves the time on; waits whose end is reached then time out.
    void Advance(uint64_t ms);

    // Ends every timed wait in progress as timed out without moving the time,
    // as a system whose waits end on a coarse tick can do.
    void ExpireWaits();

    // Waits until at least `waiters` threads wait on wake-ups of this clock
    // with nothing to do at the present fake time: no signal pending and their
    // time not run out. A timer thread that is idle this way has dealt with
    // everything that was due; so has one whose thread ended and left its
    // wake-up unattended, which counts as such a waiter. False when that did
    // not happen within `realTimeoutMs` of real time.
    bool WaitUntilIdle(size_t waiters = 1, uint32_t realTimeoutMs = kSafetyNetMs);

    // How often a wake-up of this clock has been signalled.
    uint64_t GetSignalCount();

private:
    class CWakeup;
    friend class CWakeup;

    size_t IdleWaitersLocked() const;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_now;
    uint64_t m_expireGeneration = 0;
    uint64_t m_signals = 0;
    std::vector<CWakeup*> m_wakeups;
};

}  // namespace Tav::Ng
