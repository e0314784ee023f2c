#include <gtest/gtest.h>

#include <atomic>

#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"
#include "tests/support/Threads.h"

TEST(Thread, RunsAndJoins) {
    std::atomic<int> ran{0};
    platform::Thread t;
    ASSERT_TRUE(t.Start([&] {
        platform::SetCurrentThreadName("talmo-test-thread-long-name");
        EXPECT_EQ(platform::GetCurrentThreadName(), "talmo-test-thre");
        ++ran;
    }));
    EXPECT_TRUE(t.Join());
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(t.HasEnded());
}

TEST(Thread, JoinWithTimeoutKeepsRunningThread) {
    platform::Event release;
    platform::Thread t;
    ASSERT_TRUE(t.Start([&] { release.Wait(); }));
    EXPECT_FALSE(t.Join(0));
    EXPECT_FALSE(t.HasEnded());
    release.Set();
    EXPECT_TRUE(t.Join());
}

TEST(Thread, ADetachedThreadIsReclaimedAndJoinStillWaitsForIt) {
    platform::Event release;
    std::atomic<uint32_t> tid{0};
    std::atomic<bool> finished{false};
    platform::Thread t;
    ASSERT_TRUE(t.Start([&] {
        tid = platform::CurrentThreadId();
        release.Wait();
        finished = true;
    }));
    t.Detach();
    EXPECT_FALSE(t.Join(0));  // still running
    release.Set();
    EXPECT_TRUE(t.Join());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(testsupport::PollUntil([&] { return tid != 0 && !testsupport::ThreadExists(tid); }));
    // Joined: the object can start another.
    ASSERT_TRUE(t.Start([] {}));
    EXPECT_TRUE(t.Join());
}

TEST(Thread, InjectedStartFailureIsReported) {
    bool ran = false;
    platform::Thread t;
    {
        platform::ScopedThreadStartFailure fail(1);
        EXPECT_FALSE(t.Start([&] { ran = true; }));
    }
    EXPECT_FALSE(t.IsStarted());
    EXPECT_FALSE(t.Join(0));
    EXPECT_FALSE(ran);
}

TEST(Thread, IdlePriorityIsAccepted) {
    platform::Thread t;
    bool ok = false;
    ASSERT_TRUE(t.Start([&] { ok = platform::SetCurrentThreadPriority(platform::ThreadPriority::Idle); }));
    t.Join();
    EXPECT_TRUE(ok);
}
