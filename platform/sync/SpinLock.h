#pragma once
// CSpinLock: a lock for short holds that are seldom contended. Taking it is
// one atomic exchange and giving it back one store, where a mutex costs a
// call into the C library each way. A thread that finds it taken spins a
// little, then gives its processor up until the holder lets it go.
#include <atomic>
#include <thread>

#include "platform/sync/ThreadAnnotations.h"

namespace platform {

class CAPABILITY("mutex") CSpinLock {
public:
    CSpinLock() = default;
    CSpinLock(const CSpinLock&) = delete;
    CSpinLock& operator=(const CSpinLock&) = delete;

    void lock() ACQUIRE() {
        while (m_taken.exchange(true, std::memory_order_acquire)) WaitWhileTaken();
    }
    void unlock() RELEASE() { m_taken.store(false, std::memory_order_release); }

private:
    void WaitWhileTaken() const {
        for (unsigned spins = 0; m_taken.load(std::memory_order_relaxed); ++spins) {
            if (spins < kSpins) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else {
                std::this_thread::yield();
            }
        }
    }

    static constexpr unsigned kSpins = 64;
    std::atomic<bool> m_taken{false};
};

// Scoped hold of a CSpinLock.
class SCOPED_CAPABILITY CSpinGuard {
public:
    explicit CSpinGuard(CSpinLock& lock) ACQUIRE(lock) : m_lock(lock) { m_lock.lock(); }
    ~CSpinGuard() RELEASE() { m_lock.unlock(); }
    CSpinGuard(const CSpinGuard&) = delete;
    CSpinGuard& operator=(const CSpinGuard&) = delete;

private:
    CSpinLock& m_lock;
};

}  // namespace platform
