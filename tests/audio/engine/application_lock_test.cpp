// The application lock as the engine's threads take it: a thread that was
// refused gets it before one that let go and tries again at once, and a
// turn its thread left lapses.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "audio/engine/ApplicationLock.h"
#include "tests/audio/jitter/FakeMultimediaTimer.h"

using namespace VoiceEngine;

namespace {

// One thread of its own that runs what it is given, one call at a time, so
// that a test can take turns between it and the test's thread.
class CWorker {
public:
    CWorker() : m_thread([this] { Loop(); }) {}
    ~CWorker() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool Run(std::function<bool()> task) {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_task = std::move(task);
        m_done = false;
        m_wake.notify_all();
        m_wake.wait(guard, [this] { return m_done; });
        return m_result;
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> guard(m_mutex);
        for (;;) {
            m_wake.wait(guard, [this] { return m_quit || m_task; });
            if (m_quit) return;
            auto task = std::move(m_task);
            m_task = nullptr;
            guard.unlock();
            const bool result = task();
            guard.lock();
            m_result = result;
            m_done = true;
            m_wake.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<bool()> m_task;
    bool m_done = false, m_result = false, m_quit = false;
    std::thread m_thread;
};

struct ApplicationLockTest : ::testing::Test {
    platform::RecursiveMutex mutex;
    jittertest::FakeTimer timer;
    CApplicationLock lock{timer};
    CWorker playout;
    void SetUp() override { lock.Attach(&mutex); }
};

TEST_F(ApplicationLockTest, AThreadRefusedGetsItBeforeOneThatLetGoAndTriesAgain) {
    ASSERT_TRUE(lock.TryLock());
    EXPECT_FALSE(playout.Run([&] { return lock.TryLock(); }));
    lock.Unlock();
    // The capture thread, working off a backlog, tries again at once.
    EXPECT_FALSE(lock.TryLock());
    timer.now += 5;
    EXPECT_FALSE(lock.TryLock());
    EXPECT_TRUE(playout.Run([&] {
        if (!lock.TryLock()) return false;
        lock.Unlock();
        return true;
    }));
    // The turn is over with it.
    ASSERT_TRUE(lock.TryLock());
    lock.Unlock();
}

TEST_F(ApplicationLockTest, ItsHolderTakesItAgainWhileAnotherWaitsItsTurn) {
    ASSERT_TRUE(lock.TryLock());
    EXPECT_FALSE(playout.Run([&] { return lock.TryLock(); }));
    ASSERT_TRUE(lock.TryLock());
    EXPECT_EQ(mutex.Depth(), 2u);
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(mutex.Depth(), 0u);
}

TEST_F(ApplicationLockTest, ATurnLapsesWhenItsThreadStopsTrying) {
    const auto takes = [&] {
        if (!lock.TryLock()) return false;
        lock.Unlock();
        return true;
    };
    CWorker capture;
    // Refused while the user interface holds the mutex, the playout thread
    // tries again within the lapse and keeps its turn.
    mutex.Lock();
    EXPECT_FALSE(playout.Run([&] { return lock.TryLock(); }));
    mutex.Unlock();
    EXPECT_FALSE(capture.Run(takes));
    timer.now += CApplicationLock::kTurnLapseMs - 1;
    EXPECT_TRUE(playout.Run(takes));
    // Refused again, then it tries no more: its turn keeps the others out
    // only until it lapses.
    mutex.Lock();
    EXPECT_FALSE(playout.Run([&] { return lock.TryLock(); }));
    mutex.Unlock();
    EXPECT_FALSE(capture.Run(takes));
    timer.now += CApplicationLock::kTurnLapseMs;
    EXPECT_TRUE(capture.Run(takes));
}

TEST_F(ApplicationLockTest, NoMutexLetsEveryThreadIn) {
    CApplicationLock open;
    EXPECT_TRUE(open.TryLock());
    EXPECT_TRUE(playout.Run([&] { return open.TryLock(); }));
    open.Unlock();
}

// A thread that lets go and takes the lock again without a pause, beside
// one that tries it in a loop: once the second was refused, the first takes
// the lock at most twice more (the hold it had, and one try under way).
TEST(ApplicationLockThreads, AThreadThatRetakesItAtOnceDoesNotKeepItFromAPoller) {
    platform::RecursiveMutex mutex;
    jittertest::FakeTimer timer;  // no turn lapses
    CApplicationLock lock{timer};
    lock.Attach(&mutex);
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread backlog([&] {
        while (!stop) {
            if (!lock.TryLock()) continue;
            ++taken;
            lock.Unlock();
        }
    });
    while (taken < 100) std::this_thread::yield();
    int refusedAt = -1;
    while (!lock.TryLock()) {
        if (refusedAt < 0) refusedAt = taken;
        std::this_thread::yield();
    }
    const int takenSince = refusedAt < 0 ? 0 : taken - refusedAt;
    lock.Unlock();
    stop = true;
    backlog.join();
    EXPECT_LE(takenSince, 2);
}

}  // namespace
