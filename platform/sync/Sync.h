#pragma once
// Locks and events in the manner the framework expects of its platform:
// a recursive mutex that a waiter can give up one level of, and auto- and
// manual-reset events with timed waits on one or two of them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "platform/sync/ThreadAnnotations.h"

namespace platform {

// Wait without a time limit.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A recursive mutex. The owner may take it again any number of times; it is
// free when every Lock has been matched by an Unlock. Unlock gives up one
// level only, so a thread that holds it twice keeps it across a wait that
// releases it once.
class CAPABILITY("mutex") RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void Lock() ACQUIRE();
    bool TryLock() TRY_ACQUIRE(true);
    // Takes the mutex within `timeoutMs`; false when that time passed.
    bool TryLockFor(uint32_t timeoutMs) TRY_ACQUIRE(true);
    void Unlock() RELEASE();

    bool IsHeldByCurrentThread() const;
    // Levels held by the calling thread (0 when another thread or nobody holds it).
    unsigned Depth() const;

    // BasicLockable, for std::lock_guard and std::unique_lock.
    void lock() ACQUIRE() { Lock(); }
    void unlock() RELEASE() { Unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return TryLock(); }

private:
    bool TimedLock(uint32_t timeoutMs);

    std::recursive_timed_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    unsigned m_depth = 0;
};

// Scoped guard of a RecursiveMutex (std::lock_guard, with the annotations
// that let clang check what the mutex guards).
class SCOPED_CAPABILITY RecursiveLock {
public:
    explicit RecursiveLock(RecursiveMutex& mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~RecursiveLock() RELEASE() { m_mutex.Unlock(); }
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

private:
    RecursiveMutex& m_mutex;
};

// A plain mutex: std::mutex with the annotations that let clang check what
// it guards.
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

// Scoped guard of a Mutex.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() RELEASE() { m_mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

// A read/write lock: std::shared_mutex with the annotations that let clang
// check what it guards.
class CAPABILITY("mutex") SharedMutex {
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }
    void lock_shared() ACQUIRE_SHARED() { m_mutex.lock_shared(); }
    void unlock_shared() RELEASE_SHARED() { m_mutex.unlock_shared(); }

private:
    std::shared_mutex m_mutex;
};

// Scoped guard of a SharedMutex for writing (alone).
class SCOPED_CAPABILITY WriteLock {
public:
    explicit WriteLock(SharedMutex& mutex) ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~WriteLock() RELEASE() { m_mutex.unlock(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    SharedMutex& m_mutex;
};

// Scoped guard of a SharedMutex for reading (beside other readers).
class SCOPED_CAPABILITY ReadLock {
public:
    explicit ReadLock(SharedMutex& mutex) ACQUIRE_SHARED(mutex) : m_mutex(mutex) { m_mutex.lock_shared(); }
    ~ReadLock() RELEASE() { m_mutex.unlock_shared(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    SharedMutex& m_mutex;
};

// The class library's critical section is recursive too.
using CriticalSection = RecursiveMutex;

class Event;

namespace detail {
// One thread's wait on one or more events.
struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
};
}  // namespace detail

// An event: auto-reset (a successful wait consumes the signal and wakes one
// waiter) or manual-reset (stays signalled until Reset, wakes every waiter).
class Event {
public:
    enum class Reset { Auto, Manual };
    explicit Event(Reset kind = Reset::Auto, bool initiallySignalled = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event();

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event was signalled within `timeoutMs` (kInfinite: no limit).
    bool Wait(uint32_t timeoutMs = kInfinite);

private:
    friend int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs);
    // Takes the signal when set (consuming it for an auto-reset event).
    bool TryConsumeLocked();

    const bool m_manual;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled;
    std::vector<detail::Waiter*> m_waiters;
};

// Waits until one of the events is signalled. Returns the index of the event
// that ended the wait (the lowest index when several are signalled, with its
// signal consumed if it is auto-reset), or -1 when the time ran out.
int WaitAny(Event* const* events, size_t count, uint32_t timeoutMs);
inline int WaitAny(Event& first, Event& second, uint32_t timeoutMs) {
    Event* events[2] = {&first, &second};
    return WaitAny(events, 2, timeoutMs);
}

}  // namespace platform
