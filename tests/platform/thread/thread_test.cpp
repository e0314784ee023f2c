#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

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

namespace {

// Writes `bytes` of the calling thread's stack below the caller's frame.
__attribute__((noinline)) void TouchStack(size_t bytes) {
    volatile char* deep = static_cast<volatile char*>(__builtin_alloca(bytes));
    for (size_t at = 0; at < bytes; at += 512) deep[at] = 1;
}

// Where a thread's stack is, and the thread-local work its exit does.
struct StackRecord {
    uintptr_t frame = 0;
    std::atomic<bool> exitWorkRan{false};
};
struct ExitWork {
    StackRecord* record = nullptr;
    ~ExitWork() {
        if (record == nullptr) return;
        char scratch[256];
        std::memset(scratch, 7, sizeof scratch);  // the exit still has a usable stack
        record->exitWorkRan = scratch[100] == 7;
    }
};
thread_local ExitWork t_exitWork;

// The pages of [begin, end) that are in memory; -1 when the range is no
// longer mapped (its stack was given back whole).
int ResidentPages(uintptr_t begin, uintptr_t end) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((end - begin) / page);
    if (::mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) return -1;
    return static_cast<int>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

}  // namespace

// A thread that went deep keeps, once its body has returned, only the
// pages of its stack that its exit touches: the pages below the body's frame
// are given back (they read as zeros if touched again), and the exit's own
// work still runs on the stack that is left.
TEST(Thread, AnEndedThreadGivesBackTheStackPagesItsBodyTouched) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    StackRecord record;
    platform::Thread t;
    ASSERT_TRUE(t.Start([&] {
        t_exitWork.record = &record;
        volatile char here = 0;
        record.frame = reinterpret_cast<uintptr_t>(&here) & ~(page - 1);
        TouchStack(256 * 1024);
    }));
    ASSERT_TRUE(t.Join());
    EXPECT_TRUE(record.exitWorkRan);
    const uintptr_t end = record.frame - page;
    const int resident = ResidentPages(end - 240 * 1024, end);
    EXPECT_LE(resident, 1) << "pages of the body's stack still in memory";
}

// The calling thread (here the test's own) gives back what the calls it
// made touched below its frame, and goes on.
TEST(Thread, TheCallingThreadGivesBackTheStackBelowItsFrame) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    volatile char here = 0;
    const uintptr_t frame = reinterpret_cast<uintptr_t>(&here) & ~(page - 1);
    TouchStack(128 * 1024);
    platform::ReleaseStackBelowCurrentFrame();
    const uintptr_t end = frame - 4 * page;
    EXPECT_LE(ResidentPages(end - 96 * 1024, end), 1);
    TouchStack(64 * 1024);  // the stack is usable as before
    EXPECT_EQ(here, 0);
}
