#include "platform/sync/Sync.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include <pthread.h>

namespace platform {

// ---------------------------------------------------------------- RecursiveMutex

void RecursiveMutex::Lock() {
    m_mutex.lock();
    if (m_depth++ == 0) m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool RecursiveMutex::TryLock() {
    if (!m_mutex.try_lock()) return false;
    if (m_depth++ == 0) m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

bool RecursiveMutex::TryLockFor(uint32_t timeoutMs) {
    if (timeoutMs == kInfinite) {
        Lock();
        return true;
    }
    if (!TimedLock(timeoutMs)) return false;
    if (m_depth++ == 0) m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

// The standard timed take waits with pthread_mutex_clocklock, which the
// thread sanitizer of the compilers in use does not follow: it then reports
// the unlock of a mutex it never saw taken, and races on what the mutex
// guards. pthread_mutex_timedlock it follows. That call waits on the wall
// clock, so the wait goes in slices, each measured again on the steady
// clock: a clock set forward ends a slice early, never the wait.
bool RecursiveMutex::TimedLock(uint32_t timeoutMs) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Steady::now());
        if (left.count() <= 0) return m_mutex.try_lock();
        const int64_t slice = std::min<int64_t>(left.count(), 100'000'000);
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        const int64_t nanoseconds = int64_t(until.tv_nsec) + slice;
        until.tv_sec += time_t(nanoseconds / 1'000'000'000);
        until.tv_nsec = long(nanoseconds % 1'000'000'000);
        const int result = pthread_mutex_timedlock(m_mutex.native_handle(), &until);
        if (result == 0) return true;
        if (result != ETIMEDOUT) return false;
    }
}

void RecursiveMutex::Unlock() {
    // Releasing a mutex the caller does not hold is ignored: it reports
    // nothing and must not corrupt the owner's count.
    if (!IsHeldByCurrentThread()) return;
    if (--m_depth == 0) m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
}

bool RecursiveMutex::IsHeldByCurrentThread() const {
    return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

unsigned RecursiveMutex::Depth() const { return IsHeldByCurrentThread() ? m_depth : 0; }

// ------------------------------------------------------------------------ Event

Event::Event(enum Reset kind, bool initiallySignalled)
    : m_manual(kind == Reset::Manual), m_signalled(initiallySignalled) {}

Event::~Event() = default;

void Event::Set() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_signalled = true;
    for (detail::Waiter* w : m_waiters) {
        std::lock_guard<std::mutex> wg(w->mutex);
        w->signalled = true;
        w->cv.notify_all();
    }
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void Event::Reset() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_signalled = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_signalled;
}

bool Event::TryConsumeLocked() {
    if (!m_signalled) return false;
    if (!m_manual) m_signalled = false;
    return true;
}

bool Event::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeoutMs == kInfinite) {
        m_cv.wait(lock, [this] { return m_signalled; });
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; })) {
        return false;
    }
    TryConsumeLocked();
    return true;
}

int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    detail::Waiter waiter;
    auto poll = [&]() -> int {
        for (size_t i = 0; i < count; ++i) {
            std::lock_guard<std::mutex> guard(events[i]->m_mutex);
            if (events[i]->TryConsumeLocked()) return static_cast<int>(i);
        }
        return -1;
    };
    for (size_t i = 0; i < count; ++i) {
        std::lock_guard<std::mutex> guard(events[i]->m_mutex);
        events[i]->m_waiters.push_back(&waiter);
    }
    int result = -1;
    for (;;) {
        {
            std::lock_guard<std::mutex> wg(waiter.mutex);
            waiter.signalled = false;
        }
        result = poll();
        if (result >= 0) break;
        std::unique_lock<std::mutex> wl(waiter.mutex);
        if (timeoutMs == kInfinite) {
            waiter.cv.wait(wl, [&] { return waiter.signalled; });
        } else if (!waiter.cv.wait_until(wl, deadline, [&] { return waiter.signalled; })) {
            wl.unlock();
            result = poll();
            break;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        std::lock_guard<std::mutex> guard(events[i]->m_mutex);
        auto& ws = events[i]->m_waiters;
        ws.erase(std::remove(ws.begin(), ws.end(), &waiter), ws.end());
    }
    return result;
}

}  // namespace platform
